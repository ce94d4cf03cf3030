// A thin, non-modal notice along the bottom of a widget: it tells the user something in passing,
// never takes the keyboard or the mouse, and goes away by itself.
#pragma once

#include <QLabel>
#include <QString>
#include <QTimer>

namespace vokil {

class Notice final : public QLabel {
 public:
  // `parent` is the widget the notice lies over; it owns the notice.
  explicit Notice(QWidget* parent);

  // Shows `message` along the parent's bottom edge, replacing any notice already shown, for
  // kNoticeShownMs.
  void Tell(const QString& message);
  // Hides the notice now; does nothing when none is shown.
  void Dismiss();
  // Lays the notice along the bottom of `area` (the parent's coordinates); call when it changes.
  void PlaceIn(const QRect& area);

 private:
  QTimer expiry_;
  QRect area_;
};

}  // namespace vokil
