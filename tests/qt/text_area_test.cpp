// The text area as the user meets it: font size gestures, the typing limit's notice, the
// toolkit's texts in Japanese, and what it says before the user's edit takes out a selection.
#include "platform/qt/text_area.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDropEvent>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QTextBlock>
#include <QTextLayout>
#include <QTimer>
#include <QWheelEvent>
#include <memory>
#include <optional>
#include <vector>

#include "core/window/login_start.h"
#include "platform/qt/notice.h"
#include "platform/qt/toolkit_translation.h"
#include "tests/core/window/font_wheel_cases.h"

namespace vokil {
namespace {

// The expected text comes from the core's own message function, so a test built on it checks the
// count and the kind of input and follows any rewording. The literal phrase in OverTheLimitTest is
// what ties the tests to the Japanese words.
QString Message(int refused, InputKind kind) {
  return QString::fromStdU16String(TypingLimitMessage(refused, kind));
}

// A shown text area with the keyboard in it, as the note has it.
class TextAreaTest : public testing::Test {
 protected:
  void SetUp() override {
    area_ = std::make_unique<TextArea>(nullptr);
    area_->resize(400, 300);
    area_->SetFontName(QStringLiteral("Noto Sans CJK JP"));
    area_->SetFontSize(12);
    area_->ApplyFont();
    area_->show();
    // Focus only takes effect inside the active window, so the area is made active before
    // setFocus. OverTheLimitTest relies on this when it asks for the application's focus widget.
    QApplication::setActiveWindow(area_.get());
    area_->setFocus();
  }

  // Sends the press and the release straight to the area, so both are fully handled when this
  // returns and a test can check at once. `text` is what the key would insert; the font gestures
  // leave it empty.
  void Key(int key, Qt::KeyboardModifiers modifiers, const QString& text = {}) {
    QKeyEvent press(QEvent::KeyPress, key, modifiers, text);
    QApplication::sendEvent(area_.get(), &press);
    QKeyEvent release(QEvent::KeyRelease, key, modifiers, text);
    QApplication::sendEvent(area_.get(), &release);
  }

  // The angle is in eighths of a degree, so 120 is one notch of an ordinary wheel, positive away
  // from the user. The event goes to the viewport, where a scroll area gets its wheel input, and
  // carries no pixel delta.
  void Wheel(int degreesEighths, Qt::KeyboardModifiers modifiers) {
    const QPointF inside(50, 50);
    QWheelEvent wheel(inside, area_->viewport()->mapToGlobal(inside), QPoint(),
                      QPoint(0, degreesEighths), Qt::NoButton, modifiers, Qt::NoScrollPhase,
                      false);
    QApplication::sendEvent(area_->viewport(), &wheel);
  }

  // A drop is only accepted after an enter and a move, so all three are sent, sharing one `data`
  // that outlives them. The point lies 5 pixels in from the bottom right corner: with the view
  // scrolled to its end, the text lands after the last character, as the paste case does.
  void Drop(const QString& text) {
    QMimeData data;
    data.setText(text);
    const QPoint at = area_->viewport()->rect().bottomRight() - QPoint(5, 5);
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(area_->viewport(), &enter);
    QDragMoveEvent move(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(area_->viewport(), &move);
    QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(area_->viewport(), &drop);
  }

  std::unique_ptr<TextArea> area_;
};

struct GestureCase {
  const char* name;
  int key;
  Qt::KeyboardModifiers modifiers;
  double size;  // after the gesture, from 12
};

// Adds the parameter to the plain fixture, so that these cases use its helpers while TextAreaTest
// itself stays usable with TEST_F.
class FontGestureTest : public TextAreaTest, public testing::WithParamInterface<GestureCase> {};

TEST_P(FontGestureTest, ChangesTheSavedSizeAndTellsOfIt) {
  QSignalSpy changed(area_.get(), &TextArea::FontSizeChanged);
  Key(GetParam().key, GetParam().modifiers);
  EXPECT_EQ(area_->FontSize(), GetParam().size);
  EXPECT_EQ(area_->font().pointSizeF(), GetParam().size) << "the size is not shown";
  // 12 is also the starting size, so a case expecting 12 is one where nothing changes and no
  // signal may come.
  EXPECT_EQ(changed.count(), GetParam().size == 12 ? 0 : 1);
  EXPECT_EQ(area_->toPlainText(), QString()) << "the gesture typed text";
}

// The steps are uneven: from 12, one step up gives 14 and one step down gives 11. With Alt held as
// well, Ctrl and plus is no gesture and leaves the size alone.
INSTANTIATE_TEST_SUITE_P(
    Keys, FontGestureTest,
    testing::Values(
        GestureCase{"CtrlPlus", Qt::Key_Plus, Qt::ControlModifier | Qt::ShiftModifier, 14},
        GestureCase{"CtrlEqual", Qt::Key_Equal, Qt::ControlModifier, 14},
        GestureCase{"CtrlShiftColon", Qt::Key_Colon, Qt::ControlModifier | Qt::ShiftModifier, 14},
        GestureCase{"KeypadPlus", Qt::Key_Plus, Qt::ControlModifier | Qt::KeypadModifier, 14},
        GestureCase{"CtrlMinus", Qt::Key_Minus, Qt::ControlModifier, 11},
        GestureCase{"KeypadMinus", Qt::Key_Minus, Qt::ControlModifier | Qt::KeypadModifier, 11},
        GestureCase{"CtrlZeroAt12", Qt::Key_0, Qt::ControlModifier, 12},
        GestureCase{"CtrlAltPlus", Qt::Key_Plus, Qt::ControlModifier | Qt::AltModifier, 12}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(TextAreaTest, CtrlZeroGoesBackToTwelve) {
  // Starting away from 12 makes the reset a real change, which must be signalled once; the
  // CtrlZeroAt12 case covers the reset that changes nothing.
  area_->SetFontSize(36);
  QSignalSpy changed(area_.get(), &TextArea::FontSizeChanged);
  Key(Qt::Key_0, Qt::ControlModifier);
  EXPECT_EQ(area_->FontSize(), 12);
  EXPECT_EQ(changed.count(), 1);
}

TEST_F(TextAreaTest, SettingTheSizeIsNotTheUsersChange) {
  QSignalSpy changed(area_.get(), &TextArea::FontSizeChanged);
  area_->SetFontSize(20);
  EXPECT_EQ(changed.count(), 0);
}

// The signal comes once per step, not once per wheel event: 12 to 14, nothing for the first half
// notch, 14 to 16 when the second half completes 120, then two steps down to 12 for -240, which
// makes four.
TEST_F(TextAreaTest, CtrlWheelStepsANotchAtATime) {
  QSignalSpy changed(area_.get(), &TextArea::FontSizeChanged);
  Wheel(120, Qt::ControlModifier);
  EXPECT_EQ(area_->FontSize(), 14);
  Wheel(60, Qt::ControlModifier);  // half a notch of a fine wheel: not yet
  EXPECT_EQ(area_->FontSize(), 14);
  Wheel(60, Qt::ControlModifier);
  EXPECT_EQ(area_->FontSize(), 16);
  Wheel(-240, Qt::ControlModifier);
  EXPECT_EQ(area_->FontSize(), 12);
  EXPECT_EQ(area_->font().pointSizeF(), 12) << "the toolkit zoomed its own font";
  EXPECT_EQ(changed.count(), 4);
  Wheel(-120, Qt::NoModifier);  // scrolls
  EXPECT_EQ(area_->FontSize(), 12);
}

class WheelTurnsTest : public TextAreaTest, public testing::WithParamInterface<WheelCase> {};

// A plain scroll between two Ctrl turns of a fine-grained wheel: the text area forgets what the
// first left over, so the second does not finish its notch.
TEST_P(WheelTurnsTest, StepsForWholeNotchesSinceTheLastPlainScroll) {
  area_->SetText(QStringLiteral("line\n").repeated(200));  // something to scroll
  for (const WheelTurn& turn : GetParam().turns) {
    Wheel(turn.eighths, turn.ctrl ? Qt::ControlModifier : Qt::NoModifier);
  }
  EXPECT_EQ(area_->FontSize(), SizeAfterSteps(12, GetParam().steps));
}

INSTANTIATE_TEST_SUITE_P(Turns, WheelTurnsTest, testing::ValuesIn(WheelCases()),
                         [](const auto& info) { return std::string(info.param.name); });

struct InsertCase {
  const char* name;
  bool drop;  // else pasted
};

class OverTheLimitTest : public TextAreaTest, public testing::WithParamInterface<InsertCase> {};

// The limit is 10000, so after 1500 letters 8500 of the 9000 kana fit and 500 are refused. A drop
// is reported with the same wording as a paste.
TEST_P(OverTheLimitTest, KeepsWhatFitsAndSaysHowMuchDidNot) {
  area_->SetText(QString(1500, u'a'));
  area_->moveCursor(QTextCursor::End);
  const QString big(9000, u'あ');
  if (GetParam().drop) {
    Drop(big);
  } else {
    QApplication::clipboard()->setText(big);
    area_->paste();
  }
  EXPECT_EQ(area_->Text(), QString(1500, u'a') + QString(8500, u'あ'));
  const Notice& notice = area_->LimitNotice();
  EXPECT_TRUE(notice.isVisible());
  EXPECT_EQ(notice.text(), Message(500, InputKind::Paste));
  EXPECT_TRUE(notice.text().contains(QStringLiteral("500文字を貼り付けられませんでした")));
  EXPECT_EQ(QApplication::focusWidget(), area_.get()) << "the notice took the keyboard";
  EXPECT_EQ(notice.geometry().bottom(), area_->viewport()->geometry().bottom());
}

INSTANTIATE_TEST_SUITE_P(Inserts, OverTheLimitTest,
                         testing::Values(InsertCase{"Paste", false}, InsertCase{"Drop", true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(TextAreaTest, TypingAtTheLimitTellsAndTheNextKeyDismisses) {
  area_->SetText(QString(kTypingLimit, u'a'));
  area_->moveCursor(QTextCursor::End);
  Key(Qt::Key_B, Qt::NoModifier, QStringLiteral("b"));
  EXPECT_EQ(area_->Text().size(), kTypingLimit);
  EXPECT_TRUE(area_->LimitNotice().isVisible());
  EXPECT_EQ(area_->LimitNotice().text(), Message(1, InputKind::Typing));
  Key(Qt::Key_Shift, Qt::ShiftModifier);  // a modifier alone leaves it
  EXPECT_TRUE(area_->LimitNotice().isVisible());
  // Backspace both hides the notice and brings the note down to 9999, so the `c` that follows fits
  // exactly and must not raise the notice again.
  Key(Qt::Key_Backspace, Qt::NoModifier);
  EXPECT_FALSE(area_->LimitNotice().isVisible());
  Key(Qt::Key_C, Qt::NoModifier, QStringLiteral("c"));
  EXPECT_TRUE(area_->Text().endsWith(u'c'));
  EXPECT_FALSE(area_->LimitNotice().isVisible());
}

TEST_F(TextAreaTest, TheNoticeKeepsTheDesktopsFontWhateverTheNotesSize) {
  area_->SetFontSize(72);
  area_->SetText(QString(kTypingLimit, u'a'));
  Key(Qt::Key_B, Qt::NoModifier, QStringLiteral("b"));
  // Without the note really being shown at 72 points, the comparison of the notice's font below
  // would prove nothing, so the test stops here.
  ASSERT_EQ(area_->font().pointSizeF(), 72);
  EXPECT_EQ(area_->LimitNotice().font().pointSizeF(), QApplication::font().pointSizeF());
  EXPECT_LT(area_->LimitNotice().height(), area_->viewport()->height() / 2);
}

TEST_F(TextAreaTest, WhatFitsTellsNothing) {
  // Three units are left and three are pasted: filling the note to exactly 10000 is not going over
  // the limit.
  area_->SetText(QString(kTypingLimit - 3, u'a'));
  area_->moveCursor(QTextCursor::End);
  QApplication::clipboard()->setText(QStringLiteral("xyz"));
  area_->paste();
  EXPECT_EQ(area_->Text().size(), kTypingLimit);
  EXPECT_FALSE(area_->LimitNotice().isVisible());
}

// Input at the edge of the limit goes in by whole characters, an input method's commit whole
// or not at all, and the notice counts what was refused as the user sees it.
enum class Via { Paste, Commit, Key };

// `kept` counts UTF-16 units, as the limit does, but `refused` counts characters as the user sees
// them, so an emoji of two units is one refused character.
struct EdgeCase {
  const char* name;
  int kept;       // characters in the note before, the caret at its end
  QString input;  // pasted, committed by the input method, or a key's text
  Via via;
  QString added;  // what the note gains
  int refused;    // what the notice says did not go in; 0: no notice
};

// GoogleTest finds this by its argument's type and prints the case's name; otherwise it would
// print the raw bytes of the struct.
void PrintTo(const EdgeCase& c, std::ostream* out) { *out << c.name; }

class AtTheEdgeTest : public TextAreaTest, public testing::WithParamInterface<EdgeCase> {
 protected:
  // The input method shows the word being composed, then commits it.
  void Commit(const QString& word) {
    // The composed word is shown in the layout without being part of the text. The commit event
    // carries no composition of its own, so it has to clear that word even when the commit is
    // refused, which the test checks at its end.
    QInputMethodEvent composing(word, {});
    QApplication::sendEvent(area_.get(), &composing);
    QInputMethodEvent commit;
    commit.setCommitString(word);
    QApplication::sendEvent(area_.get(), &commit);
  }
};

TEST_P(AtTheEdgeTest, TakesWholeCharactersAndCountsWhatItRefused) {
  const EdgeCase& c = GetParam();
  const QString kept(c.kept, u'a');
  area_->SetText(kept);
  area_->moveCursor(QTextCursor::End);
  switch (c.via) {
    case Via::Paste:
      QApplication::clipboard()->setText(c.input);
      area_->paste();
      break;
    case Via::Commit:
      Commit(c.input);
      break;
    case Via::Key:
      // The key code says nothing here; the event's text alone carries the emoji, both halves of
      // the surrogate pair in one press.
      Key(Qt::Key_unknown, Qt::NoModifier, c.input);
      break;
  }
  // What was added and what was there before are compared separately, so a failure tells which
  // changed. The UTF-8 strings make GoogleTest print readable text.
  EXPECT_EQ(area_->Text().mid(c.kept).toStdString(), c.added.toStdString());
  EXPECT_EQ(area_->Text().left(c.kept), kept);
  EXPECT_EQ(area_->LimitNotice().isVisible(), c.refused > 0);
  if (c.refused > 0) {
    const InputKind kind = c.via == Via::Paste ? InputKind::Paste : InputKind::Typing;
    EXPECT_EQ(area_->LimitNotice().text().toStdString(), Message(c.refused, kind).toStdString());
  }
  EXPECT_EQ(area_->textCursor().block().layout()->preeditAreaText(), QString())
      << "the composition was left behind";
}

const QString kGrin = QStringLiteral("\U0001F600");
// Three emoji of two units each and two joiners: eight units that the user sees as one character.
const QString kFamily = QStringLiteral("\U0001F468\u200D\U0001F469\u200D\U0001F467");

// Room is 10000 less `kept`. At 9990, ten units take five emoji and refuse 15. At 9993, seven
// units cannot hold the family's eight, so none of it goes in. At 9997, "ab" leaves one unit, too
// few for CR LF, so the break and `c` make two refused. The commit at 9999 is refused whole, all
// three kana, though one would fit.
INSTANTIATE_TEST_SUITE_P(
    Inputs, AtTheEdgeTest,
    testing::Values(
        EdgeCase{"PasteEmojiWithOneUnitLeft", 9999, kGrin, Via::Paste, {}, 1},
        EdgeCase{"PasteTwentyEmojiFiveFit", 9990, kGrin.repeated(20), Via::Paste,
                 kGrin.repeated(5), 15},
        EdgeCase{"PasteKanaWithItsVoicedMark", 9999, QStringLiteral("\u304B\u3099"),
                 Via::Paste, {}, 1},
        EdgeCase{"PasteLetterWithItsAccent", 9998, QStringLiteral("e\u0301x"), Via::Paste,
                 QStringLiteral("e\u0301"), 1},
        EdgeCase{"PasteZwjSequence", 9993, kFamily, Via::Paste, {}, 1},
        EdgeCase{"PasteLineBreakAtTheEdge", 9997, QStringLiteral("ab\r\nc"), Via::Paste,
                 QStringLiteral("ab"), 2},
        EdgeCase{"PasteAtTheLimit", 10000, QStringLiteral("xyz"), Via::Paste, {}, 3},
        EdgeCase{"CommitWithOneLeft", 9999, QStringLiteral("きょう"), Via::Commit, {}, 3},
        EdgeCase{"CommitThatFits", 9997, QStringLiteral("きょう"), Via::Commit,
                 QStringLiteral("きょう"), 0},
        EdgeCase{"KeyEmojiWithOneUnitLeft", 9999, kGrin, Via::Key, {}, 1},
        EdgeCase{"KeyEmojiThatFits", 9998, kGrin, Via::Key, kGrin, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(TextAreaTest, APasteOfWhichNothingFitsLeavesTheSelection) {
  area_->SetText(QString(kTypingLimit, u'a'));
  area_->moveCursor(QTextCursor::End);
  // Replacing the selected letter would free one unit, but the emoji needs two. The paste must
  // find that out before it removes the selection, or the user would lose the letter and gain
  // nothing.
  area_->moveCursor(QTextCursor::Left, QTextCursor::KeepAnchor);  // room for one unit
  QApplication::clipboard()->setText(kGrin);
  area_->paste();
  EXPECT_EQ(area_->Text(), QString(kTypingLimit, u'a'));
  EXPECT_EQ(area_->textCursor().selectedText(), QStringLiteral("a"));
  EXPECT_EQ(area_->LimitNotice().text(), Message(1, InputKind::Paste));
}

// The note's line breaks go in as CR LF, a lone CR or LF and come back as CR LF, the line break
// of Shift+Return too; the pieces make the whole text, many short lines gathered and a long line
// as it is.
TEST_F(TextAreaTest, GivesItsTextBackWithCrLfWholeAndInPieces) {
  QString lines;
  QString expected;
  for (int i = 0; i < 4000; ++i) {
    const QString line = QStringLiteral("行%1").arg(i);
    // The three kinds of break take turns. Each line starts with a character, so a lone CR is
    // never followed by an LF that would turn the two into one break.
    lines += line + (i % 3 == 0 ? QStringLiteral("\r\n") : i % 3 == 1 ? QStringLiteral("\r")
                                                                        : QStringLiteral("\n"));
    expected += line + QStringLiteral("\r\n");
  }
  // Far beyond the typing limit on purpose: text set by the program, and the insertPlainText
  // below, go in whole.
  const QString longLine(70000, u'長');
  area_->SetText(lines + longLine);
  expected += longLine;
  area_->moveCursor(QTextCursor::End);
  area_->insertPlainText(QString(QChar::LineSeparator) + u'a');  // what Shift+Return puts in
  expected += QStringLiteral("\r\na");

  QString joined;
  qsizetype pieces = 0;
  area_->ReadText([&](QStringView piece) {
    joined += piece;
    ++pieces;
  });
  // Compared inside EXPECT_TRUE so that a failure does not print two texts of nearly 97,000 units.
  EXPECT_TRUE(joined == expected);
  EXPECT_TRUE(area_->Text() == expected);
  // The text has 4002 lines, so one piece per line would far exceed the upper bound, while a
  // single piece would mean it was not split at all.
  EXPECT_GT(pieces, 1);
  EXPECT_LT(pieces, 100) << "short lines are to be gathered";
}

// Every break comes back as CR LF wherever it falls: at the start and the end, one after another
// of both kinds, and on each side of where the text is cut into pieces.
TEST_F(TextAreaTest, GivesEveryBreakBackAsCrLfWhereverItFalls) {
  const QString crLf = QStringLiteral("\r\n");
  for (const qsizetype length : {0, 1, 32766, 32767, 32768, 32769, 65535, 65536}) {
    SCOPED_TRACE(length);
    area_->SetText(crLf + QString(length, u'a') + crLf + QString(length, u'b'));
    area_->moveCursor(QTextCursor::End);
    const QChar line = QChar::LineSeparator;  // what Shift+Return puts in
    area_->insertPlainText(QString(line) + u'c' + line + line + QChar::ParagraphSeparator + line);
    const QString expected = crLf + QString(length, u'a') + crLf + QString(length, u'b') + crLf +
                             u'c' + crLf + crLf + crLf + crLf;
    QString joined;
    area_->ReadText([&](QStringView piece) {
      EXPECT_LE(piece.size(), 32 * 1024 + 1);
      joined += piece;
    });
    EXPECT_TRUE(joined == expected);
  }
}

// A text put in while the note is shown (a merge of someone else's edit) leaves the caret at the
// same place in the text, clamped to the new text, and the view where the user had it.
TEST_F(TextAreaTest, ANewTextKeepsTheCaretAndTheView) {
  QString lines;
  for (int i = 0; i < 300; ++i) lines += QStringLiteral("line %1\r\n").arg(i);
  area_->SetText(lines);
  QTextCursor cursor = area_->textCursor();
  cursor.setPosition(1234);
  area_->setTextCursor(cursor);
  // Setting the cursor scrolls it into view, so the scroll position is set afterwards. The check
  // that follows makes sure the text is long enough for 150 not to be clamped.
  area_->verticalScrollBar()->setValue(150);
  ASSERT_EQ(area_->verticalScrollBar()->value(), 150);

  area_->SetText(QStringLiteral("added above\r\n") + lines + QStringLiteral("added below"));
  // The caret keeps its offset, not its words: the line added above moves the text under it, and
  // the position is still 1234.
  EXPECT_EQ(area_->textCursor().position(), 1234);
  EXPECT_EQ(area_->verticalScrollBar()->value(), 150);

  area_->SetText(QStringLiteral("short"));
  // "short" has five characters, so 1234 is clamped to its end.
  EXPECT_EQ(area_->textCursor().position(), 5);
}

TEST_F(TextAreaTest, ContextMenuSpeaksJapanese) {
  // The menu's labels are translated when the menu is built, so the translation has to be loaded
  // first.
  ASSERT_TRUE(LoadToolkitTranslation(*QCoreApplication::instance()))
      << "qtbase_ja.qm is not installed (Debian: qt6-translations-l10n)";
  const std::unique_ptr<QMenu> menu(area_->createStandardContextMenu());
  QStringList texts;
  for (const QAction* action : menu->actions()) {
    // "元に戻す(&U)\tCtrl+Z": the words alone.
    if (!action->isSeparator()) texts << action->text().section(u'\t', 0, 0).section(u'(', 0, 0);
  }
  EXPECT_EQ(texts.join(u' ').toStdString(),
            "元に戻す やり直す 切り取り コピー 貼り付け 削除 すべてを選択");
}

TEST(RedoEntryTest, NamesCtrlYWhereTheToolkitNamedItsOwnKey) {
  QMenu menu;
  QAction* redo = menu.addAction(QStringLiteral("やり直す(&R)\tCtrl+Shift+Z"));
  redo->setObjectName(QStringLiteral("edit-redo"));
  QAction* undo = menu.addAction(QStringLiteral("元に戻す(&U)\tCtrl+Z"));
  undo->setObjectName(QStringLiteral("edit-undo"));
  ShowRedoAsCtrlY(menu);
  EXPECT_EQ(redo->text().toStdString(), "やり直す(&R)\tCtrl+Y");
  EXPECT_EQ(undo->text().toStdString(), "元に戻す(&U)\tCtrl+Z");

  QMenu plain;  // a style that shows no keys in context menus
  QAction* bare = plain.addAction(QStringLiteral("やり直す(&R)"));
  bare->setObjectName(QStringLiteral("edit-redo"));
  ShowRedoAsCtrlY(plain);
  EXPECT_EQ(bare->text().toStdString(), "やり直す(&R)");
}

// The menu the user opens: redo names Ctrl+Y, the key the note documents; then the login
// start's check and the note's own entries with their access keys.
TEST_F(TextAreaTest, TheShownMenuNamesCtrlYAndEndsWithTheNotesEntries) {
  ASSERT_TRUE(LoadToolkitTranslation(*QCoreApplication::instance()));
  QStringList shown;
  QString redo;
  bool checkable = false;
  QTimer::singleShot(0, [&] {
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    ASSERT_NE(menu, nullptr) << "no context menu shows";
    for (const QAction* action : menu->actions()) {
      if (action->isSeparator()) continue;
      if (action->objectName() == QLatin1String("edit-redo")) redo = action->text();
      if (action->text() == QString::fromStdU16String(std::u16string(kLoginStartLabel))) {
        checkable = action->isCheckable();
      }
      shown << action->text();
    }
    menu->close();
  });
  const QPoint at(5, 5);
  QContextMenuEvent event(QContextMenuEvent::Keyboard, at, area_->mapToGlobal(at));
  QApplication::sendEvent(area_.get(), &event);

  EXPECT_TRUE(redo.endsWith(u"\tCtrl+Y")) << redo.toStdString();
  EXPECT_TRUE(checkable);
  ASSERT_GE(shown.size(), 4);
  EXPECT_EQ(shown.mid(shown.size() - 4).join(u'|').toStdString(),
            "ログイン時に起動(&L)|以前の版(&H)…|設定ファイルを開く(&S)…|バージョン情報(&A)");
}

// What the text area said before an edit, and what it held as it said it.
struct Announced {
  quint64 selected = 0;
  quint64 total = 0;
  QString text;       // Text() at that moment
  QString selection;  // the selected text at that moment
};

// The user's gestures on a note, with or without a selection.
enum class Gesture {
  TypeLetter,
  Return,
  Tab,
  Backspace,
  Delete,
  CtrlBackspace,
  CtrlDelete,
  CtrlX,
  ShiftDelete,
  CtrlV,
  ShiftInsert,
  TimeStamp,
  ComposeAndCommit,
  CommitAlone,
  MenuCut,
  MenuPaste,
  MenuDelete,
  // none of these takes out a selection
  Left,
  ShiftRight,
  CtrlC,
  CtrlA,
  Escape,
  MenuCopy,
  DropFromElsewhere,
};

struct ReplaceCase {
  const char* name;
  Gesture gesture;
  bool selected;   // a selection is there before the gesture
  bool announced;  // the text area tells of it, once, before the edit
};

void PrintTo(const ReplaceCase& c, std::ostream* out) { *out << c.name; }

// The note "ab", "cd", "ef" and, after Shift+Return's break inside a line, "g": 13 units as the
// window logic reads it. The selection runs from "b" to the break before "g": 11 of them.
class SelectionReplacedTest : public TextAreaTest,
                              public testing::WithParamInterface<ReplaceCase> {
 protected:
  static constexpr quint64 kTotal = 13;
  static constexpr quint64 kSelected = 11;
  const QString kText = QStringLiteral("ab\r\ncd\r\nef\r\ng");
  const QString kSelection = QStringLiteral("b\u2029cd\u2029ef\u2028");

  void SetUp() override {
    TextAreaTest::SetUp();
    area_->SetText(QStringLiteral("ab\r\ncd\r\nef"));
    area_->moveCursor(QTextCursor::End);
    area_->insertPlainText(QString(QChar::LineSeparator) + u'g');  // what Shift+Return puts in
    QApplication::clipboard()->setText(QStringLiteral("pasted"));
    QObject::connect(area_.get(), &TextArea::SelectionAboutToBeReplaced, area_.get(),
                     [this](quint64 selected, quint64 total) {
                       heard_.push_back({selected, total, area_->Text(),
                                         area_->textCursor().selectedText()});
                     });
  }

  void Select(int from, int to) {
    QTextCursor cursor = area_->textCursor();
    cursor.setPosition(from);
    cursor.setPosition(to, QTextCursor::KeepAnchor);
    area_->setTextCursor(cursor);
  }

  // Opens the context menu from the keyboard and picks the toolkit's entry `name` in it.
  void Choose(const char* name) {
    bool picked = false;
    QTimer::singleShot(0, [&] {
      auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
      if (!menu) return;
      for (QAction* action : menu->actions()) {
        if (action->objectName() != QLatin1String(name)) continue;
        menu->setActiveAction(action);
        QTest::keyClick(menu, Qt::Key_Return);
        picked = true;
      }
      if (!picked) menu->close();
    });
    const QPoint at(5, 5);
    QContextMenuEvent event(QContextMenuEvent::Keyboard, at, area_->mapToGlobal(at));
    QApplication::sendEvent(area_.get(), &event);
    EXPECT_TRUE(picked) << "the menu has no " << name;
  }

  void InputMethod(const QString& composing, const QString& committed) {
    QInputMethodEvent event(composing, {});
    event.setCommitString(committed);
    QApplication::sendEvent(area_.get(), &event);
  }

  void Perform(Gesture gesture) {
    switch (gesture) {
      case Gesture::TypeLetter: return Key(Qt::Key_X, Qt::NoModifier, QStringLiteral("x"));
      case Gesture::Return: return Key(Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
      case Gesture::Tab: return Key(Qt::Key_Tab, Qt::NoModifier, QStringLiteral("\t"));
      case Gesture::Backspace: return Key(Qt::Key_Backspace, Qt::NoModifier);
      case Gesture::Delete: return Key(Qt::Key_Delete, Qt::NoModifier);
      case Gesture::CtrlBackspace: return Key(Qt::Key_Backspace, Qt::ControlModifier);
      case Gesture::CtrlDelete: return Key(Qt::Key_Delete, Qt::ControlModifier);
      case Gesture::CtrlX: return Key(Qt::Key_X, Qt::ControlModifier, QStringLiteral("\x18"));
      case Gesture::ShiftDelete: return Key(Qt::Key_Delete, Qt::ShiftModifier);
      case Gesture::CtrlV: return Key(Qt::Key_V, Qt::ControlModifier, QStringLiteral("\x16"));
      case Gesture::ShiftInsert: return Key(Qt::Key_Insert, Qt::ShiftModifier);
      case Gesture::TimeStamp: return Key(Qt::Key_F5, Qt::NoModifier);
      case Gesture::ComposeAndCommit:
        InputMethod(QStringLiteral("きょう"), {});
        return InputMethod({}, QStringLiteral("今日"));
      case Gesture::CommitAlone: return InputMethod({}, QStringLiteral("今日"));
      case Gesture::MenuCut: return Choose("edit-cut");
      case Gesture::MenuPaste: return Choose("edit-paste");
      case Gesture::MenuDelete: return Choose("edit-delete");
      case Gesture::Left: return Key(Qt::Key_Left, Qt::NoModifier);
      case Gesture::ShiftRight: return Key(Qt::Key_Right, Qt::ShiftModifier);
      case Gesture::CtrlC: return Key(Qt::Key_C, Qt::ControlModifier, QStringLiteral("\x03"));
      case Gesture::CtrlA: return Key(Qt::Key_A, Qt::ControlModifier, QStringLiteral("\x01"));
      case Gesture::Escape: return Key(Qt::Key_Escape, Qt::NoModifier, QStringLiteral("\x1b"));
      case Gesture::MenuCopy: return Choose("edit-copy");
      case Gesture::DropFromElsewhere: return Drop(QStringLiteral("dropped"));
    }
  }

  std::vector<Announced> heard_;
};

TEST_P(SelectionReplacedTest, TellsOnceBeforeAnEditTakesOutTheSelection) {
  const ReplaceCase& c = GetParam();
  if (c.selected) Select(1, 9);
  ASSERT_EQ(area_->Text(), kText);
  Perform(c.gesture);
  if (!c.announced) {
    EXPECT_TRUE(heard_.empty()) << "told of " << heard_.front().selected << " units";
    if (c.selected) {
      EXPECT_TRUE(area_->Text().contains(QStringLiteral("b\r\ncd\r\nef\r\n")))
          << "the selection went without a word: " << area_->Text().toStdString();
    }
    if (c.gesture == Gesture::DropFromElsewhere) {
      EXPECT_TRUE(area_->Text().contains(QStringLiteral("dropped"))) << "nothing was dropped";
    }
    return;
  }
  ASSERT_EQ(heard_.size(), 1u);
  EXPECT_EQ(heard_[0].selected, kSelected);
  EXPECT_EQ(heard_[0].total, kTotal);
  EXPECT_EQ(heard_[0].text, kText) << "told after the edit";
  EXPECT_EQ(heard_[0].selection, kSelection) << "told without the selection";
  EXPECT_FALSE(area_->Text().contains(QStringLiteral("cd"))) << "the edit did not go in";
}

INSTANTIATE_TEST_SUITE_P(
    Gestures, SelectionReplacedTest,
    testing::Values(ReplaceCase{"TypeLetter", Gesture::TypeLetter, true, true},
                    ReplaceCase{"Return", Gesture::Return, true, true},
                    ReplaceCase{"Tab", Gesture::Tab, true, true},
                    ReplaceCase{"Backspace", Gesture::Backspace, true, true},
                    ReplaceCase{"Delete", Gesture::Delete, true, true},
                    ReplaceCase{"CtrlBackspace", Gesture::CtrlBackspace, true, true},
                    ReplaceCase{"CtrlDelete", Gesture::CtrlDelete, true, true},
                    ReplaceCase{"CtrlX", Gesture::CtrlX, true, true},
                    ReplaceCase{"ShiftDelete", Gesture::ShiftDelete, true, true},
                    ReplaceCase{"CtrlV", Gesture::CtrlV, true, true},
                    ReplaceCase{"ShiftInsert", Gesture::ShiftInsert, true, true},
                    ReplaceCase{"TimeStamp", Gesture::TimeStamp, true, true},
                    ReplaceCase{"ComposeAndCommit", Gesture::ComposeAndCommit, true, true},
                    ReplaceCase{"CommitAlone", Gesture::CommitAlone, true, true},
                    ReplaceCase{"MenuCut", Gesture::MenuCut, true, true},
                    ReplaceCase{"MenuPaste", Gesture::MenuPaste, true, true},
                    ReplaceCase{"MenuDelete", Gesture::MenuDelete, true, true},
                    ReplaceCase{"Left", Gesture::Left, true, false},
                    ReplaceCase{"ShiftRight", Gesture::ShiftRight, true, false},
                    ReplaceCase{"CtrlC", Gesture::CtrlC, true, false},
                    ReplaceCase{"CtrlA", Gesture::CtrlA, true, false},
                    ReplaceCase{"Escape", Gesture::Escape, true, false},
                    ReplaceCase{"MenuCopy", Gesture::MenuCopy, true, false},
                    // A drop goes in at the drop point, beside the selection.
                    ReplaceCase{"DropFromElsewhere", Gesture::DropFromElsewhere, true, false},
                    ReplaceCase{"TypeLetterUnselected", Gesture::TypeLetter, false, false},
                    ReplaceCase{"BackspaceUnselected", Gesture::Backspace, false, false},
                    ReplaceCase{"CtrlXUnselected", Gesture::CtrlX, false, false},
                    ReplaceCase{"MenuPasteUnselected", Gesture::MenuPaste, false, false},
                    ReplaceCase{"CommitUnselected", Gesture::ComposeAndCommit, false, false}),
    [](const auto& info) { return std::string(info.param.name); });

// The program's own changes of the text, and input that does not go in, take out nothing.
TEST_F(SelectionReplacedTest, TellsNothingOfTheProgramsEditsOrOfInputRefused) {
  Select(1, 9);
  ASSERT_TRUE(area_->ApplyEdits({{1, 5, u"zz"}}));
  area_->selectAll();
  area_->SetText(QStringLiteral("new"));
  area_->SetText(QString(kTypingLimit, u'a'));
  Select(kTypingLimit - 1, kTypingLimit);  // room for one unit
  QApplication::clipboard()->setText(kGrin);
  area_->paste();
  InputMethod({}, QStringLiteral("今日"));
  EXPECT_EQ(area_->Text(), QString(kTypingLimit, u'a'));
  EXPECT_TRUE(heard_.empty()) << "told of " << heard_.front().selected << " units";
}

}  // namespace
}  // namespace vokil

int main(int argc, char** argv) {
  // No X server: these tests need none, and CTest lists them without one.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  // Qt picks its platform plugin while the application object is constructed, so the variable is
  // set before it. The object also has to outlive every test, since widgets cannot exist without
  // it.
  QApplication app(argc, argv);
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
