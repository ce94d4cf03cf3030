// The window services' contract on the Qt services, offscreen and in process: the user's input
// comes as Qt's key events and the clipboard's paste into the note's own text area.
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTextCursor>
#include <QTimer>
#include <QWidget>
#include <memory>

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

}  // namespace
}  // namespace vokil
