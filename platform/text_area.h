// Text1 on Qt: a plain-text editor that wraps at its width, scrolls only vertically, and holds
// what the user adds to at most kTypingLimit characters.
#pragma once

#include <QFont>
#include <QPlainTextEdit>
#include <QString>

namespace vokil {

// Characters the user may bring into the note by typing, pasting or the input method. A line
// break counts as two, as CR LF does in the note's text.
inline constexpr int kTypingLimit = 10000;

class TextArea final : public QPlainTextEdit {
 public:
  explicit TextArea(QWidget* parent);

  // The whole text with CR LF line breaks. SetText is never cut by the typing limit.
  QString Text() const;
  void SetText(const QString& text);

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

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void inputMethodEvent(QInputMethodEvent* event) override;
  void insertFromMimeData(const QMimeData* source) override;

 private:
  void FontChanged();

  QFont wantedFont_;
  bool fontApplied_ = false;
};

// The length of `text` as the note counts it: a line break counts as two characters.
int NoteLength(QStringView text);
// The longest head of `text` whose NoteLength is at most `room`, never splitting a surrogate
// pair or a CR LF.
QString FitToRoom(const QString& text, int room);

}  // namespace vokil
