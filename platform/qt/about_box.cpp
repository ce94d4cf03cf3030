/*
 * Builds the version dialog and returns it without showing it. The caller owns the dialog, which
 * in turn owns its labels, buttons and layouts as Qt children. A given parent would delete the
 * dialog too, so the returned pointer must be destroyed before that parent.
 */
#include "platform/qt/about_box.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

#include "core/window/note_menu.h"

namespace vokil {

std::unique_ptr<QDialog> MakeAboutBox(const QString& text, const QIcon& icon, QWidget* parent) {
  auto box = std::make_unique<QDialog>(parent);
  box->setWindowTitle(QString::fromStdU16String(std::u16string(kAboutTitle)));
  box->setWindowIcon(icon);

  auto* picture = new QLabel(box.get());
  picture->setObjectName(QStringLiteral("icon"));
  const int side = box->style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, box.get());
  // Half as large again as the style's message box icon: a metric of 32 asks for 48 by 48.
  picture->setPixmap(icon.pixmap(QSize(side, side) * 3 / 2));
  picture->setAlignment(Qt::AlignTop | Qt::AlignHCenter);

  auto* words = new QLabel(box.get());
  words->setObjectName(QStringLiteral("text"));
  // QLabel would otherwise guess the format, and text that looks like markup would be rendered as
  // such.
  words->setTextFormat(Qt::PlainText);
  words->setText(text);
  // The lines are broken by hand between words; the label makes no break of its own.
  words->setWordWrap(false);
  // The path of the data file is there to be copied.
  words->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);

  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, box.get());
  QObject::connect(buttons, &QDialogButtonBox::accepted, box.get(), &QDialog::accept);

  auto* row = new QHBoxLayout;
  row->addWidget(picture);
  row->addWidget(words, 1);
  auto* column = new QVBoxLayout(box.get());
  column->addLayout(row);
  column->addWidget(buttons);
  // Keeps the dialog at its layout's size hint, so the user cannot resize it.
  column->setSizeConstraint(QLayout::SetFixedSize);
  buttons->button(QDialogButtonBox::Ok)->setDefault(true);
  buttons->button(QDialogButtonBox::Ok)->setFocus();
  return box;
}

}  // namespace vokil
