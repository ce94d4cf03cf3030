// The window services' contract on the Qt services, offscreen and in process: the user's input
// comes as Qt's key events and the clipboard's paste into the note's own text area.
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTimer>
#include <QWidget>
#include <cstdint>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "core/window/text_edits.h"
#include "core/window/version_list.h"
#include "platform/qt/qt_window_services.h"
#include "tests/core/window/window_services_contract.h"

namespace vokil {
namespace {

QString ToQString(std::u16string_view text) {
  return QString(reinterpret_cast<const QChar*>(text.data()), qsizetype(text.size()));
}

std::u16string FromQString(const QString& text) {
  return std::u16string(reinterpret_cast<const char16_t*>(text.utf16()),
                        static_cast<std::size_t>(text.size()));
}

// The note's window: the top-level widget that holds the text area.
QWidget* NoteWindow() {
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    if (widget->findChild<QPlainTextEdit*>()) return widget;
  }
  return nullptr;
}

QPlainTextEdit* TextArea() {
  QWidget* window = NoteWindow();
  return window ? window->findChild<QPlainTextEdit*>() : nullptr;
}

// The text area's text as the services hand it, CR LF line breaks.
std::u16string NoteText() {
  std::u16string text;
  for (const QChar c : TextArea()->document()->toRawText()) {
    if (c == QChar::ParagraphSeparator || c == QChar::LineSeparator) {
      text += u"\r\n";
    } else {
      text += c.unicode();
    }
  }
  return text;
}

// Where unit `position` of the note's text is in the document, which holds a line break as one
// character.
int InDocument(std::size_t position) {
  const std::u16string text = NoteText();
  int breaks = 0;
  for (std::size_t at = 0; at + 1 < position && at + 1 < text.size(); ++at) {
    if (text[at] == u'\r' && text[at + 1] == u'\n') ++breaks;
  }
  return static_cast<int>(position) - breaks;
}

// Where the document's `position` is in the note's text.
std::size_t InNote(int position) {
  const std::u16string text = NoteText();
  std::size_t at = 0;
  for (int shown = 0; shown < position; ++shown) {
    at += text.compare(at, 2, u"\r\n") == 0 ? 2 : 1;
  }
  return at;
}

ContractDesktop MakeQt() {
  static int argc = 1;
  static char name[] = "window_services_contract_qt";
  static char* argv[] = {name, nullptr};
  ContractDesktop desktop;
  desktop.services = CreateQtWindowServices(argc, argv, "offscreen");
  desktop.paste = [](std::u16string_view text) {
    QApplication::clipboard()->setText(ToQString(text));
    TextArea()->paste();
  };
  desktop.type = [](std::u16string_view character) {
    QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, ToQString(character));
    QApplication::sendEvent(TextArea(), &press);
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, ToQString(character));
    QApplication::sendEvent(TextArea(), &release);
  };
  desktop.showsNotice = [](std::u16string_view message) {
    const auto* notice = TextArea()->findChild<QLabel*>(QStringLiteral("notice"));
    return notice && !notice->isHidden() && notice->text() == ToQString(message);
  };
  desktop.title = [] { return FromQString(NoteWindow()->windowTitle()); };
  desktop.caretToEnd = [] { TextArea()->moveCursor(QTextCursor::End); };
  desktop.select = [](std::size_t anchor, std::size_t caret) {
    QTextCursor cursor = TextArea()->textCursor();
    cursor.setPosition(InDocument(anchor));
    cursor.setPosition(InDocument(caret), QTextCursor::KeepAnchor);
    TextArea()->setTextCursor(cursor);
  };
  desktop.selection = [] {
    const QTextCursor cursor = TextArea()->textCursor();
    return std::pair{InNote(cursor.selectionStart()), InNote(cursor.selectionEnd())};
  };
  desktop.undo = [] {
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Z, Qt::ControlModifier);
    QApplication::sendEvent(TextArea(), &press);
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_Z, Qt::ControlModifier);
    QApplication::sendEvent(TextArea(), &release);
  };
  // The menu opens as the Menu key opens it; once it shows, the entry is made the active one
  // and Return picks it, as the arrow keys and Return would.
  desktop.pickMenuEntry = [](std::u16string_view label) {
    const QString wanted = ToQString(label);
    QTimer::singleShot(0, [wanted] {
      auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
      ASSERT_NE(menu, nullptr) << "no context menu shows";
      for (QAction* action : menu->actions()) {
        if (action->text() == wanted) menu->setActiveAction(action);
      }
      ASSERT_NE(menu->activeAction(), nullptr) << wanted.toStdString();
      QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
      QApplication::sendEvent(menu, &enter);
    });
    QWidget* viewport = TextArea()->viewport();
    QContextMenuEvent open(QContextMenuEvent::Keyboard, QPoint(5, 5),
                           viewport->mapToGlobal(QPoint(5, 5)));
    QApplication::sendEvent(viewport, &open);
  };
  return desktop;
}

INSTANTIATE_TEST_SUITE_P(Qt, WindowServicesContract,
                         ::testing::Values(ContractImplementation{"Qt", MakeQt}),
                         [](const auto& info) { return std::string(info.param.name); });

// Qt's text area keeps many undo steps: after the edits' one, the user's typing before them can
// still be taken back.
TEST(QtTextArea, TheTypingBeforeEditsCanStillBeUndoneAfterThem) {
  const ContractDesktop desktop = MakeQt();
  ASSERT_TRUE(desktop.services->SetText(u"first\r\nsecond"));
  desktop.caretToEnd();
  desktop.type(u"!");
  const auto edits = TextEditsBetween(u"first\r\nsecond!", u"1st\r\nsecond!\r\nthird");
  ASSERT_TRUE(edits);
  ASSERT_TRUE(desktop.services->ApplyTextEdits(*edits));
  ASSERT_EQ(NoteText(), u"1st\r\nsecond!\r\nthird");
  desktop.undo();
  EXPECT_EQ(NoteText(), u"first\r\nsecond!");
  desktop.undo();
  EXPECT_EQ(NoteText(), u"first\r\nsecond");
}

// Lines "line 0" to "line 399".
std::u16string NumberedLines() {
  std::u16string text;
  for (int line = 0; line < 400; ++line) {
    if (line > 0) text += u"\r\n";
    const std::string number = std::to_string(line);
    text += u"line " + std::u16string(number.begin(), number.end());
  }
  return text;
}

// The view stays on the lines it showed while lines go in above them, also with the caret out of
// sight, which the view does not go after.
TEST(QtTextArea, TheViewStaysOnItsLinesThroughEdits) {
  const ContractDesktop desktop = MakeQt();
  const std::u16string note = NumberedLines();
  ASSERT_TRUE(desktop.services->SetText(note));
  desktop.services->SetTextWidth(400);
  desktop.services->SetTextHeight(300);
  NoteWindow()->resize(400, 300);
  NoteWindow()->show();
  QApplication::processEvents();
  TextArea()->moveCursor(QTextCursor::Start);
  TextArea()->verticalScrollBar()->setValue(300);
  const auto topLine = [] {
    return TextArea()->cursorForPosition(QPoint(2, 2)).block().text().toStdString();
  };
  ASSERT_EQ(topLine(), "line 300");
  std::u16string merged = note;
  for (int line = 0; line < 50; ++line) merged.insert(0, u"new\r\n");
  merged += u"\r\nlast";
  const auto edits = TextEditsBetween(note, merged);
  ASSERT_TRUE(edits);
  ASSERT_TRUE(desktop.services->ApplyTextEdits(*edits));
  QApplication::processEvents();
  EXPECT_EQ(topLine(), "line 300");
}

// Shift+Return breaks a line inside the document's paragraph (U+2028), which the note's text
// holds as CR LF like a paragraph's end: the edits' positions count it as two units too.
TEST(QtTextArea, EditsCountALineBrokenInsideAParagraphAsCrLf) {
  const ContractDesktop desktop = MakeQt();
  ASSERT_TRUE(desktop.services->SetText(u"ab\r\ncd"));
  desktop.select(2, 2);
  QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::ShiftModifier, QStringLiteral("\r"));
  QApplication::sendEvent(TextArea(), &press);
  const std::u16string held = NoteText();
  ASSERT_EQ(held, u"ab\r\n\r\ncd");
  ASSERT_EQ(TextArea()->document()->blockCount(), 2) << "no break inside a paragraph";
  desktop.select(7, 7);  // after "c"
  const auto edits = TextEditsBetween(held, u"ab\r\n\r\nXcd");
  ASSERT_TRUE(edits);
  ASSERT_TRUE(desktop.services->ApplyTextEdits(*edits));
  EXPECT_EQ(NoteText(), u"ab\r\n\r\nXcd");
  EXPECT_EQ(desktop.selection(), (std::pair<std::size_t, std::size_t>{8, 8}));
}

// Window logic that, once running, has the user select part of the note and type over it, and
// records what the services tell it before the edit and what the text held then.
class TypesOverASelection final : public WindowEvents {
 public:
  TypesOverASelection(WindowServices& services, const ContractDesktop& desktop)
      : services_(services), desktop_(desktop) {}
  std::vector<std::pair<std::uint64_t, std::uint64_t>> told;  // selected, total
  std::u16string textWhenTold;

  void Load() override { services_.SetRecheckDelay(0); }
  void Resize() override {}
  CloseAnswer Unload() override { return CloseAnswer::Close; }
  void Timer() override {}
  void Settled() override {}
  void EndSession() override {}
  void Abandoned() override {}
  void NoteFileChanged() override {}
  void MenuChosen(NoteMenuEntry) override {}
  void Recheck() override {
    EXPECT_TRUE(services_.SetText(u"ab\r\ncd\r\nef"));
    desktop_.select(1, 9);  // "b\r\ncd\r\ne"
    desktop_.type(u"x");
    services_.Quit(0);
  }
  void SelectionAboutToBeReplaced(std::uint64_t selected, std::uint64_t total) override {
    told.emplace_back(selected, total);
    textWhenTold = NoteText();
  }

 private:
  WindowServices& services_;
  const ContractDesktop& desktop_;
};

TEST(QtWindowServices, TellTheLogicBeforeTheUserTypesOverASelection) {
  const ContractDesktop desktop = MakeQt();
  TypesOverASelection logic(*desktop.services, desktop);
  EXPECT_EQ(desktop.services->Run(logic), 0);
  EXPECT_EQ(logic.told, (std::vector<std::pair<std::uint64_t, std::uint64_t>>{{8, 10}}));
  EXPECT_EQ(logic.textWhenTold, u"ab\r\ncd\r\nef");
  EXPECT_EQ(NoteText(), u"axf");
}

// The earlier versions' dialog is the note window's own, modal, and answers the row the user
// chose there.
TEST(QtWindowServices, ChooseVersionAsksInADialogOfTheNoteWindow) {
  const ContractDesktop desktop = MakeQt();
  ASSERT_TRUE(desktop.services->SetText(u"the note\r\nas it is"));
  NoteWindow()->show();
  const std::vector<VersionRow> rows = {{u"2027/01/03 14:52:07", u"自動保存", u"一", u"1 文字"},
                                        {u"2027/01/03 12:00:00", u"自動保存", u"二", u"1 文字"}};
  std::vector<std::size_t> asked;
  QWidget* owner = nullptr;
  QString title;
  QObject driver;  // takes the pending keys away with it, should no dialog come
  QTimer::singleShot(0, &driver, [&] {
    QWidget* dialog = QApplication::activeModalWidget();
    ASSERT_NE(dialog, nullptr) << "no dialog shows";
    owner = dialog->parentWidget();
    title = dialog->windowTitle();
    if (QTest::qWaitForWindowActive(dialog)) {
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    }
    if (dialog->isVisible()) dialog->close();  // the test fails, rather than waits for ever
  });
  const std::optional<std::size_t> chosen =
      desktop.services->ChooseVersion(rows, [&asked](std::size_t row) {
        asked.push_back(row);
        return std::u16string(u"text");
      });
  EXPECT_EQ(chosen, std::optional<std::size_t>(1));
  EXPECT_EQ(owner, NoteWindow());
  EXPECT_EQ(title, ToQString(kVersionsTitle));
  EXPECT_EQ(asked, (std::vector<std::size_t>{0, 1}));
  EXPECT_EQ(NoteText(), u"the note\r\nas it is") << "the dialog changed the note";
}

}  // namespace
}  // namespace vokil
