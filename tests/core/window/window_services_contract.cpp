#include "tests/core/window/window_services_contract.h"

#include <vector>

#include "core/window/text_edits.h"
#include "core/window/typing_limit.h"
#include "core/window/window_title.h"

namespace vokil {

// The pieces are joined in the order they arrive, so one that is lost, repeated or out of place
// shows up as a difference in the text.
std::u16string WindowServicesContract::Text() {
  std::u16string text;
  Services().ReadText([&](std::u16string_view piece) { text += piece; });
  return text;
}

namespace {

TEST_P(WindowServicesContract, HandsALargeTextBackWholeInOrder) {
  // Lines of different lengths, CR LF between them, kana and emoji across any piece's edge.
  std::u16string text;
  // Line lengths cycle from 0 to 96 kana, plus five units for the emoji, x and CR LF, so the pairs
  // and breaks fall at shifting offsets.
  for (int line = 0; text.size() < 200000; ++line) {
    text += std::u16string(static_cast<std::size_t>(line % 97), u'あ');
    text += u"😀x\r\n";
  }
  // Kept for the comparison, because the original is moved into SetText.
  const std::u16string given = text;
  ASSERT_TRUE(Services().SetText(std::move(text)));
  EXPECT_EQ(Text(), given);
}

TEST_P(WindowServicesContract, KeepsCrLfLineBreaksAsTheyCame) {
  // The last text starts with U+FEFF, which must come back as part of the text and not be dropped
  // as a byte order mark.
  for (const std::u16string text : {u"a\r\nb", u"\r\n\r\nlast\r\n", u"", u"\uFEFFmark first"}) {
    ASSERT_TRUE(Services().SetText(text));
    EXPECT_EQ(Text(), text);
  }
}

// A text area may hold a line end otherwise than it was given (Qt's document has one break per
// line, which reads back as CR LF): it then must not answer that it holds the text whole, or
// the note takes the file's bytes for its own and loses what only the file held.
TEST_P(WindowServicesContract, AnswersWholeOnlyWhenItHoldsTheVeryText) {
  for (const std::u16string text :
       {u"a\nb", u"a\rb", u"\n", u"a\r\nb\nc", u"x\r", u"line\u2028sep", u"para\u2029sep"}) {
    const bool whole = Services().SetText(text);
    EXPECT_EQ(whole, Text() == text) << "SetText answered " << whole << " for a text of "
                                     << text.size() << " units";
  }
}

TEST_P(WindowServicesContract, ReportsTheFrameInWholePixels) {
  // Sizes go in as twips, 15 to a pixel, and the client size is read in pixels: 6780 / 15 = 452
  // and 4125 / 15 = 275.
  Services().SetClientGeometry(2295, 1755, 6780, 4125);
  EXPECT_EQ(Services().ClientWidth(), 452);
  EXPECT_EQ(Services().ClientHeight(), 275);
  Services().SetLeft(2302.5f);  // 153.5 pixels: the even neighbour
  Services().SetTop(1500);
  Services().SetWidth(6817);  // 454.47 pixels
  Services().SetHeight(4500);
  // These getters answer in twips, but of whole pixels: 153.5 becomes 154, and 154 * 15 = 2310;
  // 454.47 becomes 454, giving 6810. 1500 and 4500 are exact multiples and stay as they were.
  EXPECT_EQ(Services().Left(), 2310.0f);
  EXPECT_EQ(Services().Top(), 1500.0f);
  EXPECT_EQ(Services().Width(), 6810.0f);
  EXPECT_EQ(Services().Height(), 4500.0f);
  EXPECT_EQ(Services().State(), WindowState::Normal);
}

TEST_P(WindowServicesContract, KeepsTheFontSizeToFourDigitsAndRefusesWhatItCannotTake) {
  Services().SetFontSize(10.123456f);
  EXPECT_EQ(Services().FontSize(), 10.1235);
  // A refused size leaves the last accepted one in force. 2161 is just past the largest size,
  // 2160, which is itself accepted below.
  for (const float refused : {0.0f, -12.0f, 2161.0f, std::numeric_limits<float>::infinity()}) {
    Services().SetFontSize(refused);
    EXPECT_EQ(Services().FontSize(), 10.1235) << refused;
  }
  Services().SetFontSize(2160);
  EXPECT_EQ(Services().FontSize(), 2160);
}

TEST_P(WindowServicesContract, APasteAtTheLimitTakesWholeCharactersAndSaysSo) {
  ASSERT_TRUE(Services().SetText(std::u16string(kTypingLimit - 3, u'a')));
  desktop_.caretToEnd();
  // Room for 3: "b", then the emoji's two units; the line break would be two more.
  desktop_.paste(u"b😀\r\nc");
  EXPECT_EQ(Text(), std::u16string(kTypingLimit - 3, u'a') + u"b😀");
  // The two refused characters are the line break, counted once, and c.
  EXPECT_TRUE(desktop_.showsNotice(TypingLimitMessage(2, InputKind::Paste)));
}

TEST_P(WindowServicesContract, TypingAtTheLimitNeverSplitsASurrogatePair) {
  ASSERT_TRUE(Services().SetText(std::u16string(kTypingLimit - 1, u'a')));
  desktop_.caretToEnd();
  desktop_.type(u"😀");
  EXPECT_EQ(Text(), std::u16string(kTypingLimit - 1, u'a'));
  EXPECT_TRUE(desktop_.showsNotice(TypingLimitMessage(1, InputKind::Typing)));
  // The refused emoji must not use up the one unit left, so a plain letter still fits and brings
  // the text exactly to the limit.
  desktop_.type(u"b");
  EXPECT_EQ(Text(), std::u16string(kTypingLimit - 1, u'a') + u"b");
}

// The limit binds what the user enters, not what the program sets, so a text 500 units over it
// must come back whole.
TEST_P(WindowServicesContract, TextSetPastTheLimitIsNeverCut) {
  const std::u16string text(kTypingLimit + 500, u'z');
  ASSERT_TRUE(Services().SetText(text));
  EXPECT_EQ(Text(), text);
}

// A note being typed into, "call the dentist on " (11 to 31) its second line.
constexpr std::u16string_view kTyped = u"buy bread\r\ncall the dentist on \r\nwater the plants";

// The edits that turn what the text area holds into `text`, applied.
void ApplyEditsTo(WindowServices& services, std::u16string_view from, std::u16string_view text) {
  const auto edits = TextEditsBetween(from, text);
  ASSERT_TRUE(edits);
  ASSERT_TRUE(services.ApplyTextEdits(*edits));
}

struct CaretCase {
  const char* name;
  std::size_t caret;           // in kTyped
  std::u16string_view merged;  // what another writer's edit made of kTyped
  std::u16string_view typed;   // the merged text once the user typed '#'
};

TEST_P(WindowServicesContract, TheUsersNextKeyAfterEditsLandsWhereTheyWereTyping) {
  static const CaretCase kCases[] = {
      {"an edit before the caret", 31,
       u"buy bread and milk\r\ncall the dentist on \r\nwater the plants",
       u"buy bread and milk\r\ncall the dentist on #\r\nwater the plants"},
      {"an edit after the caret", 31, u"buy bread\r\ncall the dentist on \r\nwater the roses",
       u"buy bread\r\ncall the dentist on #\r\nwater the roses"},
      {"lines before the caret's line", 11,
       u"tea\r\nbuy bread\r\n\r\ncall the dentist on \r\nwater the plants",
       u"tea\r\nbuy bread\r\n\r\n#call the dentist on \r\nwater the plants"},
      {"a line after the caret's line", 31,
       u"buy bread\r\ncall the dentist on \r\nmilk\r\nwater the plants",
       u"buy bread\r\ncall the dentist on #\r\nmilk\r\nwater the plants"},
      {"a line after the last, where the caret is", 49,
       u"buy bread\r\ncall the dentist on \r\nwater the plants\r\nmilk",
       u"buy bread\r\ncall the dentist on \r\nwater the plants#\r\nmilk"},
      {"an edit around the caret", 14,
       u"buy bread\r\nphone the dentist on \r\nwater the plants",
       u"buy bread\r\nphone# the dentist on \r\nwater the plants"},
      {"the caret's line taken out", 20, u"buy bread\r\nwater the plants",
       u"buy bread\r\n#water the plants"},
  };
  for (const CaretCase& c : kCases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(Services().SetText(std::u16string(kTyped)));
    desktop_.select(c.caret, c.caret);
    ApplyEditsTo(Services(), kTyped, c.merged);
    EXPECT_EQ(Text(), c.merged);
    desktop_.type(u"#");
    EXPECT_EQ(Text(), c.typed);
  }
}

TEST_P(WindowServicesContract, TheSelectionKeepsToItsTextThroughEdits) {
  ASSERT_TRUE(Services().SetText(std::u16string(kTyped)));
  desktop_.select(27, 20);  // "dentist", selected backwards
  const std::u16string merged =
      u"tea\r\nbuy bread\r\ncall the dentist at ten\r\nwater the plants";
  ApplyEditsTo(Services(), kTyped, merged);
  EXPECT_EQ(Text(), merged);
  const auto [start, end] = desktop_.selection();
  EXPECT_EQ(start, 25u);
  EXPECT_EQ(end, 32u);
  EXPECT_EQ(Text().substr(start, end - start), u"dentist");
}

TEST_P(WindowServicesContract, OneUndoTakesTheEditsBackWholeAndLeavesTheTypingBeforeThem) {
  const std::u16string typed = std::u16string(kTyped) + u"!";
  for (const std::u16string_view merged : {
           // Two edits far apart, the second one at the typed character.
           u"buy bread and milk\r\ncall the dentist on \r\nwater the roses!",
           // A line put in right after the typed character, as typing on would be.
           u"buy bread\r\ncall the dentist on \r\nwater the plants!\r\nmilk",
       }) {
    ASSERT_TRUE(Services().SetText(std::u16string(kTyped)));
    desktop_.caretToEnd();
    desktop_.type(u"!");
    ASSERT_EQ(Text(), typed);
    ApplyEditsTo(Services(), typed, merged);
    ASSERT_EQ(Text(), merged);
    desktop_.undo();
    EXPECT_EQ(Text(), typed);
  }
}

TEST_P(WindowServicesContract, EditsThatDoNotFitTheTextChangeNothing) {
  ASSERT_TRUE(Services().SetText(std::u16string(kTyped)));
  desktop_.select(3, 3);
  const std::vector<TextEdit> refused[] = {
      {{50, 50, u"past the end"}},
      {{20, 27, u"x"}, {0, 3, u"y"}},  // out of order
      {{10, 10, u"inside a line break"}},
  };
  for (const std::vector<TextEdit>& edits : refused) {
    EXPECT_FALSE(Services().ApplyTextEdits(edits));
    EXPECT_EQ(Text(), kTyped);
  }
  EXPECT_EQ(desktop_.selection(), (std::pair<std::size_t, std::size_t>{3, 3}));
}

TEST_P(WindowServicesContract, OneChangedLineOfALargeNoteGoesInAsOneSmallEdit) {
  std::u16string note;
  for (int line = 0; note.size() < 4'000'000; ++line) {
    note += u"line " + std::u16string(static_cast<std::size_t>(line % 61), u'あ') + u"\r\n";
  }
  const std::size_t caret = note.find(u"\r\n", note.size() / 2);  // at a line's end
  std::u16string merged = note;
  merged.insert(note.find(u"\r\n", caret + 2), u" ♪");  // the next line changed
  ASSERT_TRUE(Services().SetText(note));
  desktop_.select(caret, caret);
  const auto edits = TextEditsBetween(note, merged);
  ASSERT_TRUE(edits);
  ASSERT_EQ(edits->size(), 1u);
  ASSERT_TRUE(Services().ApplyTextEdits(*edits));
  EXPECT_TRUE(Text() == merged) << "the large note differs";
  // Past the typing limit no key goes in: the caret shows where it stayed.
  EXPECT_EQ(desktop_.selection(), (std::pair{caret, caret}));
}

TEST_P(WindowServicesContract, ShowsANoticeInTheNote) {
  Services().ShowNotice(u"コピーを残しました");
  EXPECT_TRUE(desktop_.showsNotice(u"コピーを残しました"));
}

TEST_P(WindowServicesContract, TheTitleIsTheCaptionWithItsNotice) {
  Services().SetCaption(u"簡易付箋紙システム");
  EXPECT_EQ(desktop_.title(), u"簡易付箋紙システム");
  Services().SetCaptionNotice(u" ― 保存できません");
  EXPECT_EQ(desktop_.title(), WindowTitle(u"簡易付箋紙システム", u" ― 保存できません"));
  Services().SetCaptionNotice(u"");
  EXPECT_EQ(desktop_.title(), u"簡易付箋紙システム");
}

// Window logic that asks for a recheck at Load and quits when it comes.
class RecheckThenQuit final : public WindowEvents {
 public:
  explicit RecheckThenQuit(WindowServices& services) : services_(services) {}
  std::vector<std::string> events;

  void Load() override {
    events.push_back("Load");
    services_.SetRecheckDelay(5000);  // replaced by the next
    services_.SetRecheckDelay(20);
  }
  void Resize() override {
    // A desktop may report several sizes in a row, so repeats fold into one entry. back() needs a
    // non-empty list, so Load must come before the first Resize.
    if (events.back() != "Resize") events.push_back("Resize");
  }
  CloseAnswer Unload() override { return CloseAnswer::Close; }
  void Timer() override {}
  void Settled() override {}
  void EndSession() override {}
  void Abandoned() override {}
  void NoteFileChanged() override {}
  void Recheck() override {
    events.push_back("Recheck");
    services_.Quit(7);
  }
  void MenuChosen(NoteMenuEntry) override { events.push_back("MenuChosen"); }

 private:
  WindowServices& services_;
};

TEST_P(WindowServicesContract, TheRecheckComesOnceAndQuitEndsTheRunWithItsStatus) {
  RecheckThenQuit logic(Services());
  EXPECT_EQ(Services().Run(logic), 7);
  // The exact list fixes the order and shows that a second Recheck did not arrive.
  EXPECT_EQ(logic.events, (std::vector<std::string>{"Load", "Resize", "Recheck"}));
}

// Quit during Load ends the start before the window shows.
class QuitAtLoad final : public WindowEvents {
 public:
  explicit QuitAtLoad(WindowServices& services) : services_(services) {}
  int resizes = 0;
  // Quit is called while Run is still starting, so Run must remember the status and return 3.
  void Load() override { services_.Quit(3); }
  void Resize() override { ++resizes; }
  CloseAnswer Unload() override { return CloseAnswer::Close; }
  void Timer() override {}
  void Settled() override {}
  void EndSession() override {}
  void Abandoned() override {}
  void NoteFileChanged() override {}
  void Recheck() override {}
  void MenuChosen(NoteMenuEntry) override {}

 private:
  WindowServices& services_;
};

TEST_P(WindowServicesContract, QuitDuringLoadEndsTheStart) {
  QuitAtLoad logic(Services());
  EXPECT_EQ(Services().Run(logic), 3);
}

// Window logic that, once running and settled after its first show, has the program put a text
// in, whole and by edits, and then the user type, and counts the Settled events after each.
class CountsSettles final : public WindowEvents {
 public:
  CountsSettles(WindowServices& services, const ContractDesktop& desktop)
      : services_(services), desktop_(desktop) {}
  int settled = 0;
  int settledBefore = -1;        // once the first show settled
  int settledAfterOwnText = -1;  // after the program's text, before the user typed

  void Load() override {
    services_.SetSettleDelay(10, 10);
    services_.SetRecheckDelay(0);
  }
  void Resize() override {}
  CloseAnswer Unload() override { return CloseAnswer::Close; }
  void Timer() override {}
  void Settled() override { ++settled; }
  void EndSession() override {}
  void Abandoned() override {}
  void NoteFileChanged() override {}
  void MenuChosen(NoteMenuEntry) override {}
  // Each step waits for the settle delay many times over before the next.
  void Recheck() override {
    switch (step_++) {
      case 0:
        services_.SetRecheckDelay(400);
        return;
      case 1:
        settledBefore = settled;
        EXPECT_TRUE(services_.SetText(u"a\r\nb"));
        EXPECT_TRUE(services_.ApplyTextEdits({{0, 1, u"A"}, {3, 4, u"B"}}));
        services_.SetRecheckDelay(400);
        return;
      case 2:
        settledAfterOwnText = settled;
        desktop_.caretToEnd();
        desktop_.type(u"c");
        services_.SetRecheckDelay(400);
        return;
      default:
        services_.Quit(0);
    }
  }

 private:
  WindowServices& services_;
  const ContractDesktop& desktop_;
  int step_ = 0;
};

TEST_P(WindowServicesContract, TheTextTheProgramPutsInIsNotTheUsersChange) {
  CountsSettles logic(Services(), desktop_);
  EXPECT_EQ(Services().Run(logic), 0);
  EXPECT_EQ(Text(), u"A\r\nBc");
  EXPECT_EQ(logic.settledAfterOwnText, logic.settledBefore);
  EXPECT_EQ(logic.settled, logic.settledBefore + 1) << "the user's typing settles";
}

// Window logic that, once running, has the user pick each of the note's own menu entries in
// turn, from the last to the first, and records what reaches it.
class PicksMenuEntries final : public WindowEvents {
 public:
  PicksMenuEntries(WindowServices& services, const ContractDesktop& desktop)
      : services_(services), desktop_(desktop) {}
  std::vector<NoteMenuEntry> chosen;

  // Puts the picks off until Recheck, when the loop is running and can deliver the choices.
  void Load() override { services_.SetRecheckDelay(0); }
  void Resize() override {}
  CloseAnswer Unload() override { return CloseAnswer::Close; }
  void Timer() override {}
  void Settled() override {}
  void EndSession() override {}
  void Abandoned() override {}
  void NoteFileChanged() override {}
  void Recheck() override {
    for (auto item = kNoteMenuItems.rbegin(); item != kNoteMenuItems.rend(); ++item) {
      desktop_.pickMenuEntry(item->label);
    }
    services_.Quit(0);
  }
  void MenuChosen(NoteMenuEntry entry) override { chosen.push_back(entry); }

 private:
  WindowServices& services_;
  const ContractDesktop& desktop_;
};

TEST_P(WindowServicesContract, EachOfTheNotesMenuEntriesReachesTheLogicOnceAsItself) {
  PicksMenuEntries logic(Services(), desktop_);
  EXPECT_EQ(Services().Run(logic), 0);
  EXPECT_EQ(logic.chosen,
            (std::vector<NoteMenuEntry>{NoteMenuEntry::About, NoteMenuEntry::EditSettings,
                                        NoteMenuEntry::History}));
}

}  // namespace
}  // namespace vokil
