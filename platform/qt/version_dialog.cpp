#include "platform/qt/version_dialog.h"

#include <QDialogButtonBox>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QSplitter>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <string_view>
#include <utility>

#include "core/window/accessible_names.h"

namespace vokil {
namespace {

// Qt's string of the same UTF-16 units; QString::fromStdU16String would drop a leading U+FEFF.
QString ToQString(std::u16string_view text) {
  return QString(reinterpret_cast<const QChar*>(text.data()), qsizetype(text.size()));
}

// The columns as kVersionColumns orders them.
constexpr int kFirstWordsColumn = 2;
constexpr int kLengthColumn = 3;  // figures, which read best flush right
// The size the dialog opens at where its columns need no more, in logical pixels.
constexpr QSize kDefaultSize(640, 400);

// `buddy` under a label whose access key ("&V") takes the keyboard to it.
QWidget* Labelled(std::u16string_view label, QWidget* buddy, QWidget* parent) {
  auto* part = new QWidget(parent);
  auto* words = new QLabel(ToQString(label), part);
  words->setBuddy(buddy);
  auto* column = new QVBoxLayout(part);
  column->setContentsMargins(0, 0, 0, 0);
  column->addWidget(words);
  column->addWidget(buddy, 1);
  return part;
}

QTreeWidget* MakeList(const std::vector<VersionRow>& rows, QWidget* parent) {
  auto* list = new QTreeWidget(parent);
  list->setObjectName(QStringLiteral("versions"));
  list->setAccessibleName(ToQString(kVersionListName));
  QStringList headings;
  for (const std::u16string_view heading : kVersionColumns) headings << ToQString(heading);
  list->setColumnCount(static_cast<int>(headings.size()));
  list->setHeaderLabels(headings);
  list->headerItem()->setTextAlignment(kLengthColumn, Qt::AlignRight | Qt::AlignVCenter);
  // A flat list of whole rows, one selected at a time, newest first as the rows come.
  list->setRootIsDecorated(false);
  list->setItemsExpandable(false);
  list->setUniformRowHeights(true);
  list->setAllColumnsShowFocus(true);
  list->setSelectionMode(QAbstractItemView::SingleSelection);
  list->setSelectionBehavior(QAbstractItemView::SelectRows);
  list->setEditTriggers(QAbstractItemView::NoEditTriggers);
  list->setSortingEnabled(false);
  QList<QTreeWidgetItem*> items;
  items.reserve(static_cast<qsizetype>(rows.size()));
  for (const VersionRow& row : rows) {
    // An item's text is shown as it is: an "&" in the first words is no access key.
    auto* item = new QTreeWidgetItem(QStringList{ToQString(row.when), ToQString(row.kind),
                                                 ToQString(row.firstWords),
                                                 ToQString(row.length)});
    item->setTextAlignment(kLengthColumn, Qt::AlignRight | Qt::AlignVCenter);
    items << item;
  }
  list->addTopLevelItems(items);
  for (int column = 0; column < list->columnCount(); ++column) {
    list->resizeColumnToContents(column);
  }
  return list;
}

QPlainTextEdit* MakeText(QWidget* parent) {
  auto* text = new QPlainTextEdit(parent);
  text->setObjectName(QStringLiteral("text"));
  text->setAccessibleName(ToQString(kVersionTextName));
  text->setReadOnly(true);
  // A caret the keys move, so that the text can be read through and copied without a mouse;
  // Tab goes on to the buttons.
  text->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  text->setTabChangesFocus(true);
  text->setUndoRedoEnabled(false);
  text->setLineWrapMode(QPlainTextEdit::WidgetWidth);
  text->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  return text;
}

// The width the list needs to show every column whole.
int ColumnsWidth(const QTreeWidget& list) {
  int width = 2 * list.frameWidth() + list.verticalScrollBar()->sizeHint().width();
  for (int column = 0; column < list.columnCount(); ++column) {
    width += list.header()->sectionSize(column);
  }
  return width;
}

}  // namespace

VersionDialog::VersionDialog(const std::vector<VersionRow>& rows,
                             std::function<std::u16string(std::size_t row)> textOf,
                             const QIcon& icon, QWidget* parent)
    : QDialog(parent), textOf_(std::move(textOf)) {
  setWindowTitle(ToQString(kVersionsTitle));
  setWindowIcon(icon);
  setSizeGripEnabled(true);
  auto* buttons = new QDialogButtonBox(this);
  restore_ = buttons->addButton(ToQString(kRestoreVersionLabel), QDialogButtonBox::AcceptRole);
  restore_->setAccessibleName(ToQString(kRestoreVersionName));
  QPushButton* close = buttons->addButton(ToQString(kCloseVersionsLabel),
                                          QDialogButtonBox::RejectRole);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  auto* column = new QVBoxLayout(this);

  if (rows.empty()) {
    auto* none = new QLabel(ToQString(kNoVersionsText), this);
    none->setObjectName(QStringLiteral("none"));
    column->addWidget(none, 1);
    column->addWidget(buttons);
    restore_->setEnabled(false);
    close->setDefault(true);
    close->setFocus();
    return;
  }

  list_ = MakeList(rows, this);
  text_ = MakeText(this);
  auto* split = new QSplitter(Qt::Vertical, this);
  split->setChildrenCollapsible(false);
  split->addWidget(Labelled(kVersionListLabel, list_, split));
  split->addWidget(Labelled(kVersionTextLabel, text_, split));
  split->setStretchFactor(0, 2);
  split->setStretchFactor(1, 3);
  column->addWidget(split, 1);
  column->addWidget(buttons);
  restore_->setDefault(true);  // Return restores, wherever the focus is but on Close
  setTabOrder(list_, text_);
  setTabOrder(text_, restore_);
  setTabOrder(restore_, close);

  // The dialog opens wide enough for the columns as they are filled, within the screen; the
  // first words then take what is left, cut short when the user makes the dialog narrower.
  const QMargins margins = column->contentsMargins();
  QSize size(std::max(kDefaultSize.width(),
                      ColumnsWidth(*list_) + margins.left() + margins.right()),
             kDefaultSize.height());
  if (const QScreen* screen = parent ? parent->screen() : QGuiApplication::primaryScreen()) {
    size = size.boundedTo(screen->availableGeometry().size() * 9 / 10);
  }
  resize(size);
  list_->header()->setStretchLastSection(false);
  list_->header()->setSectionResizeMode(kFirstWordsColumn, QHeaderView::Stretch);

  connect(list_, &QTreeWidget::currentItemChanged, this, [this] { ShowCurrent(); });
  connect(list_, &QTreeWidget::itemSelectionChanged, this,
          [this] { restore_->setEnabled(Selected().has_value()); });
  list_->setCurrentItem(list_->topLevelItem(0));  // selects it and shows its text
  list_->setFocus();
}

std::optional<std::size_t> VersionDialog::Ask() {
  if (exec() != QDialog::Accepted || !list_) return std::nullopt;
  return Selected();
}

void VersionDialog::ShowCurrent() {
  const QModelIndex current = list_->currentIndex();
  if (!current.isValid()) {
    text_->clear();
    return;
  }
  // Asked for here only, row by row as the user comes to it: a version may be megabytes.
  text_->setPlainText(ToQString(textOf_(static_cast<std::size_t>(current.row()))));
}

std::optional<std::size_t> VersionDialog::Selected() const {
  const QModelIndexList selected = list_->selectionModel()->selectedRows();
  if (selected.isEmpty()) return std::nullopt;
  return static_cast<std::size_t>(selected.front().row());
}

}  // namespace vokil
