// The note's earlier versions on Qt: a dialog titled kVersionsTitle with the list of versions,
// one row each, and below it, read-only, the text of the selected one, which is asked for only
// when the selection comes to its row (a version may be megabytes). Keyboard only works
// throughout: the list has the focus first, Alt+V and Alt+T go to the list and the text, Tab
// goes on to the buttons, Return or Alt+R restores the selected version, Escape closes.
#pragma once

#include <QDialog>
#include <QIcon>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/window/version_list.h"

class QPlainTextEdit;
class QPushButton;
class QTreeWidget;

namespace vokil {

class VersionDialog final : public QDialog {
  Q_OBJECT

 public:
  // `textOf` gives a row's text with CR LF line breaks; it is kept for the dialog's life.
  VersionDialog(const std::vector<VersionRow>& rows,
                std::function<std::u16string(std::size_t row)> textOf, const QIcon& icon,
                QWidget* parent);

  // Shows the dialog, modal, until the user closes it: the row to restore, or nothing when the
  // user closed it otherwise.
  [[nodiscard]] std::optional<std::size_t> Ask();

 private:
  // Shows the text of the list's current row.
  void ShowCurrent();
  // The selected row, if any.
  [[nodiscard]] std::optional<std::size_t> Selected() const;

  std::function<std::u16string(std::size_t)> textOf_;
  QTreeWidget* list_ = nullptr;     // owned by the dialog; none when there are no rows
  QPlainTextEdit* text_ = nullptr;  // owned by the dialog; none when there are no rows
  QPushButton* restore_ = nullptr;  // owned by the dialog
};

}  // namespace vokil
