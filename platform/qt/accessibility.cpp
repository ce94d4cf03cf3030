/*
 * Gives the note's own widgets their accessibility roles through a factory that Qt calls with an
 * object whose interface is wanted. The factory goes by the object's C++ type and ignores the
 * class name passed with it.
 */
#include "platform/qt/accessibility.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QLabel>

#include "platform/qt/note_widget.h"
#include "platform/qt/notice.h"

namespace vokil {
namespace {

// A notice: a notification whose name is what it says.
class NoticeInterface final : public QAccessibleWidget {
 public:
  explicit NoticeInterface(Notice* notice) : QAccessibleWidget(notice, QAccessible::Notification) {}

  QString text(QAccessible::Text kind) const override {
    // Read from the label at each call, so the name follows a changed text.
    if (kind == QAccessible::Name) return static_cast<const QLabel*>(widget())->text();
    return QAccessibleWidget::text(kind);
  }
};

QAccessibleInterface* NoteInterfaces(const QString&, QObject* object) {
  if (auto* notice = dynamic_cast<Notice*>(object)) return new NoticeInterface(notice);
  if (auto* window = dynamic_cast<NoteWidget*>(object)) {
    return new QAccessibleWidget(window, QAccessible::Window);
  }
  // Null leaves the object to Qt's other factories.
  return nullptr;
}

}  // namespace

void InstallAccessibility() { QAccessible::installFactory(NoteInterfaces); }

}  // namespace vokil
