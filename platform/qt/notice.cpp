#include "platform/qt/notice.h"

#include <QApplication>
#include <QPalette>

#include "core/window/window_title.h"

namespace vokil {

Notice::Notice(QWidget* parent) : QLabel(parent) {
  setObjectName(QStringLiteral("notice"));
  // The keyboard stays in the text, and clicks go through to it.
  setFocusPolicy(Qt::NoFocus);
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setWordWrap(true);
  setMargin(3);
  setAutoFillBackground(true);
  // The colours of a tool tip: the desktop's own way of saying something in passing.
  QPalette colours = palette();
  colours.setColor(QPalette::Window, colours.color(QPalette::ToolTipBase));
  colours.setColor(QPalette::WindowText, colours.color(QPalette::ToolTipText));
  setPalette(colours);
  // The desktop's own font, fully resolved so that it is not the parent's: a note zoomed to
  // 72 points still gets a notice of the usual size.
  QFont font = QApplication::font();
  font.setResolveMask(QFont::AllPropertiesResolved);
  setFont(font);
  hide();
  expiry_.setSingleShot(true);
  expiry_.setInterval(kNoticeShownMs);
  connect(&expiry_, &QTimer::timeout, this, &Notice::Dismiss);
}

void Notice::Tell(const QString& message) {
  // Shown anew, so that a screen reader announces this notice too, not only the first.
  if (isVisible()) hide();
  setText(message);
  PlaceIn(area_.isValid() ? area_ : parentWidget()->rect());
  show();
  raise();
  expiry_.start();
}

void Notice::Dismiss() {
  expiry_.stop();
  hide();
}

void Notice::PlaceIn(const QRect& area) {
  area_ = area;
  const int height = std::min(heightForWidth(area.width()), area.height());
  setGeometry(area.left(), area.bottom() + 1 - height, area.width(), height);
}

}  // namespace vokil
