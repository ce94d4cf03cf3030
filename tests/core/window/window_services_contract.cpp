#include "tests/core/window/window_services_contract.h"

#include <vector>

#include "core/window/typing_limit.h"
#include "core/window/window_title.h"

namespace vokil {

std::u16string WindowServicesContract::Text() {
  std::u16string text;
  Services().ReadText([&](std::u16string_view piece) { text += piece; });
  return text;
}

namespace {

TEST_P(WindowServicesContract, HandsALargeTextBackWholeInOrder) {
  // Lines of different lengths, CR LF between them, kana and emoji across any piece's edge.
  std::u16string text;
  for (int line = 0; text.size() < 200000; ++line) {
    text += std::u16string(static_cast<std::size_t>(line % 97), u'あ');
    text += u"😀x\r\n";
  }
  const std::u16string given = text;
  ASSERT_TRUE(Services().SetText(std::move(text)));
  EXPECT_EQ(Text(), given);
}

TEST_P(WindowServicesContract, KeepsCrLfLineBreaksAsTheyCame) {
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
  Services().SetClientGeometry(2295, 1755, 6780, 4125);
  EXPECT_EQ(Services().ClientWidth(), 452);
  EXPECT_EQ(Services().ClientHeight(), 275);
  Services().SetLeft(2302.5f);  // 153.5 pixels: the even neighbour
  Services().SetTop(1500);
  Services().SetWidth(6817);  // 454.47 pixels
  Services().SetHeight(4500);
  EXPECT_EQ(Services().Left(), 2310.0f);
  EXPECT_EQ(Services().Top(), 1500.0f);
  EXPECT_EQ(Services().Width(), 6810.0f);
  EXPECT_EQ(Services().Height(), 4500.0f);
  EXPECT_EQ(Services().State(), WindowState::Normal);
}

TEST_P(WindowServicesContract, KeepsTheFontSizeToFourDigitsAndRefusesWhatItCannotTake) {
  Services().SetFontSize(10.123456f);
  EXPECT_EQ(Services().FontSize(), 10.1235);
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
  EXPECT_TRUE(desktop_.showsNotice(TypingLimitMessage(2, InputKind::Paste)));
}

TEST_P(WindowServicesContract, TypingAtTheLimitNeverSplitsASurrogatePair) {
  ASSERT_TRUE(Services().SetText(std::u16string(kTypingLimit - 1, u'a')));
  desktop_.caretToEnd();
  desktop_.type(u"😀");
  EXPECT_EQ(Text(), std::u16string(kTypingLimit - 1, u'a'));
  EXPECT_TRUE(desktop_.showsNotice(TypingLimitMessage(1, InputKind::Typing)));
  desktop_.type(u"b");
  EXPECT_EQ(Text(), std::u16string(kTypingLimit - 1, u'a') + u"b");
}

TEST_P(WindowServicesContract, TextSetPastTheLimitIsNeverCut) {
  const std::u16string text(kTypingLimit + 500, u'z');
  ASSERT_TRUE(Services().SetText(text));
  EXPECT_EQ(Text(), text);
}

TEST_P(WindowServicesContract, ShowsANoticeInTheNote) {
  Services().ShowNotice(u"コピーを残しました");
  EXPECT_TRUE(desktop_.showsNotice(u"コピーを残しました"));
}

TEST_P(WindowServicesContract, TheTitleIsTheCaptionWithItsNotice) {
  Services().SetCaption(u"簡易付箋紙システム");
  EXPECT_EQ(desktop_.title(), u"簡易付箋紙システム");
  Services().SetCaptionNotice(u" ― 保存できていません");
  EXPECT_EQ(desktop_.title(), WindowTitle(u"簡易付箋紙システム", u" ― 保存できていません"));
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
  EXPECT_EQ(logic.events, (std::vector<std::string>{"Load", "Resize", "Recheck"}));
}

// Quit during Load ends the start before the window shows.
class QuitAtLoad final : public WindowEvents {
 public:
  explicit QuitAtLoad(WindowServices& services) : services_(services) {}
  int resizes = 0;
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

// Window logic that, once running, has the user pick each of the note's own menu entries in
// turn, from the last to the first, and records what reaches it.
class PicksMenuEntries final : public WindowEvents {
 public:
  PicksMenuEntries(WindowServices& services, const ContractDesktop& desktop)
      : services_(services), desktop_(desktop) {}
  std::vector<NoteMenuEntry> chosen;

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
  EXPECT_EQ(logic.chosen, (std::vector<NoteMenuEntry>{NoteMenuEntry::About,
                                                       NoteMenuEntry::EditSettings}));
}

}  // namespace
}  // namespace vokil
