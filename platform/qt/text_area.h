// Text1 on Qt: a plain-text editor that wraps at its width, scrolls only vertically, holds
// what the user adds to at most kTypingLimit characters (never cutting a character or an input
// method's commit, and saying so when it refuses some), and takes the usual gestures for a larger
// or smaller font, Ctrl+Y for redo and F5 for the time and date. Its context menu adds the
// note's own entries after the editing ones. Before the user's own edit takes out a selection it
// says so, while the selection is still there.
#pragma once

#include <QFont>
#include <QMenu>
#include <QPlainTextEdit>
#include <QString>
#include <QStringView>
#include <QTimer>
#include <QtGlobal>
#include <functional>
#include <vector>

#include "core/window/font_size.h"
#include "core/window/note_menu.h"
#include "core/window/text_edits.h"
#include "core/window/typing_limit.h"

namespace vokil {

class Notice;

// Qt's redo entry in `menu` (a text area's standard context menu) names Ctrl+Y, the key the
// note documents, instead of the toolkit's key; a menu that names no keys stays as it is.
void ShowRedoAsCtrlY(QMenu& menu);

class TextArea final : public QPlainTextEdit {
  Q_OBJECT

 public:
  explicit TextArea(QWidget* parent);

  // The whole text with CR LF line breaks. SetText is never cut by the typing limit.
  QString Text() const;
  // Hands the same text to `take` in pieces, in order, each valid during its call only.
  void ReadText(const std::function<void(QStringView)>& take) const;
  void SetText(const QString& text);
  // Applies `edits` of the text as Text() gives it (CR LF line breaks) as one undo step, never
  // cut by the typing limit, with the caret, the selection and the line at the top of the view
  // where PositionAfterEdits says. Returns false, changing nothing, when they do not fit the
  // text.
  [[nodiscard]] bool ApplyEdits(const std::vector<TextEdit>& edits);

  void SetFontName(const QString& family);
  // Leaves the font as it is when the size is one the font cannot take.
  void SetFontSize(float points);
  // Points.
  double FontSize() const;
  // Sets the font asked for, if it is not set yet. Until the text area is shown, the font is
  // set only when text goes in or by this call.
  void ApplyFont();

  // How many more characters the user may add, with the selection counted as removed.
  int Room() const;
  // The length of Text(), in UTF-16 units, each line break counted as the two of CR LF.
  [[nodiscard]] quint64 NoteUnits() const;

  // Tells the user `message` in the notice along the bottom, in passing.
  void Tell(const QString& message);

  // The notice that tells of refused characters; owned by the text area.
  const Notice& LimitNotice() const { return *notice_; }

 signals:
  // The user changed the font size (by the keys or the wheel); SetFontSize does not emit it.
  void FontSizeChanged();
  // The user picked one of the note's own entries in the context menu.
  void MenuEntryChosen(vokil::NoteMenuEntry entry);
  // The user's own edit is about to take out the selection (typing or an input method's text
  // over it, a paste over it, Cut, Delete, Backspace), which the text area still holds:
  // `selected` units of the `total` its text holds, as NoteUnits counts them. Once an edit,
  // before it; never for SetText or ApplyEdits. A receiver must not change the text area.
  void SelectionAboutToBeReplaced(quint64 selected, quint64 total);

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void inputMethodEvent(QInputMethodEvent* event) override;
  void insertFromMimeData(const QMimeData* source) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  // ReadText's pass over the document's raw text; the length of that copy.
  qsizetype ReadRawText(const std::function<void(QStringView)>& take) const;
  void FontChanged();
  // The user's font size gesture: applied at once, and told through FontSizeChanged.
  void ChangeFontSize(FontGesture gesture);
  // Handles a font size gesture; false when the key is none.
  bool FontKey(const QKeyEvent& event);
  // Ctrl+Y and F5; false when the key is neither.
  bool EditKey(const QKeyEvent& event);
  // Scrolls the view so that the line that holds the document's `position` is at its top.
  void ShowAtTop(int position);
  // Types the local time and date where the caret is, within the typing limit.
  void TypeTimeStamp();
  // Beeps and tells the user that `refused` characters of an input of `kind` did not fit;
  // nothing when none.
  void Refuse(int refused, InputKind kind);
  // Emits SelectionAboutToBeReplaced when the user may edit and something is selected: for an
  // edit of the user's that is about to go in.
  void BeforeSelectionGoes();
  // In `menu`, the standard context menu, Cut and Delete take out the selection only after
  // BeforeSelectionGoes (the toolkit's own entries would edit first); Paste comes through
  // insertFromMimeData.
  void AnnounceMenuEdits(QMenu& menu);

  QFont wantedFont_;
  bool fontApplied_ = false;
  FontWheel wheel_;           // turned with Ctrl held, not yet a whole notch
  Notice* notice_ = nullptr;   // owned by this widget
  // Hands the heap's free pages back after the event that read a large text (ReadText).
  mutable QTimer handBack_;
};

}  // namespace vokil
