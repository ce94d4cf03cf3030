#include "platform/text_area.h"

#include <QFont>
#include <QFontDatabase>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QScrollBar>
#include <QSet>
#include <QTextBlock>
#include <QTextDocument>
#include <cmath>

namespace vokil {
namespace {

// Installed Japanese gothic fonts to fall back on when the note's own font is missing.
const QStringList& GothicFallbacks() {
  static const QStringList fallbacks = {
      QStringLiteral("MS PGothic"),        QStringLiteral("Noto Sans CJK JP"),
      QStringLiteral("Noto Sans JP"),      QStringLiteral("IPAPGothic"),
      QStringLiteral("VL PGothic"),        QStringLiteral("TakaoPGothic"),
      QStringLiteral("Source Han Sans JP")};
  return fallbacks;
}

bool IsLineBreak(QChar c) {
  return c == u'\n' || c == u'\r' || c == QChar::ParagraphSeparator || c == QChar::LineSeparator;
}

// Turns the note's line breaks (CR LF, or a lone CR or LF) into the editor's LF.
QString ToEditorBreaks(const QString& text) {
  QString result = text;
  result.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  result.replace(u'\r', u'\n');
  return result;
}

}  // namespace

int NoteLength(QStringView text) {
  qsizetype length = 0;
  for (qsizetype i = 0; i < text.size(); ++i) {
    if (text[i] == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') ++i;
    length += IsLineBreak(text[i]) ? 2 : 1;
  }
  return static_cast<int>(std::min<qsizetype>(length, INT_MAX));
}

QString FitToRoom(const QString& text, int room) {
  qsizetype end = 0;
  int used = 0;
  while (end < text.size()) {
    qsizetype next = end + 1;
    int cost = 1;
    if (text[end].isHighSurrogate() && next < text.size() && text[next].isLowSurrogate()) {
      ++next;
      cost = 2;
    } else if (IsLineBreak(text[end])) {
      if (text[end] == u'\r' && next < text.size() && text[next] == u'\n') ++next;
      cost = 2;
    }
    if (used + cost > room) break;
    used += cost;
    end = next;
  }
  return text.left(end);
}

TextArea::TextArea(QWidget* parent) : QPlainTextEdit(parent) {
  setLineWrapMode(QPlainTextEdit::WidgetWidth);
  setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  setFrameShape(QFrame::NoFrame);
}

QString TextArea::Text() const {
  // Block by block into one string, rather than toPlainText and a second copy for the CR LFs:
  // a large note is then held twice at most while it is saved, not three times.
  const QTextDocument* doc = document();
  QString text;
  text.reserve(doc->characterCount() + doc->blockCount());
  for (QTextBlock block = doc->begin(); block.isValid(); block = block.next()) {
    if (block != doc->begin()) text += QStringLiteral("\r\n");
    QString line = block.text();
    // Shift+Return breaks a line inside a block.
    line.replace(QChar::LineSeparator, QStringLiteral("\r\n"));
    text += line;
  }
  return text;
}

void TextArea::SetText(const QString& text) {
  ApplyFont();
  setPlainText(ToEditorBreaks(text));
}

void TextArea::SetFontName(const QString& family) {
  // Families that are not installed only cost a fallback search for every script in the text,
  // so the first installed one of the list leads.
  // The installed families are looked up by name; QFontDatabase::hasFamily would ask
  // fontconfig to resolve each name as an alias, which costs more than the rest of the start.
  const QStringList installedList = QFontDatabase::families();
  const QSet<QString> installed(installedList.begin(), installedList.end());
  QStringList families;
  for (const QString& candidate : QStringList{family} + GothicFallbacks()) {
    if (installed.contains(candidate)) families << candidate;
  }
  if (families.isEmpty()) families = QStringList{family} + GothicFallbacks();
  wantedFont_.setFamilies(families);
  wantedFont_.setStyleHint(QFont::SansSerif);
  wantedFont_.setWeight(QFont::Normal);
  wantedFont_.setItalic(false);
  wantedFont_.setUnderline(false);
  wantedFont_.setStrikeOut(false);
  FontChanged();
}

void TextArea::SetFontSize(float points) {
  // Qt takes sizes above zero; beyond what a screen can show, the editor would stall laying out.
  if (!std::isfinite(points) || points <= 0.0f) return;
  wantedFont_.setPointSizeF(points);
  FontChanged();
}

double TextArea::FontSize() const { return wantedFont_.pointSizeF(); }

void TextArea::FontChanged() {
  fontApplied_ = false;
  // Before the first show the font waits, so that it is set once, with its final size, before
  // any text is laid out.
  if (isVisible()) ApplyFont();
}

void TextArea::ApplyFont() {
  if (fontApplied_) return;
  setFont(wantedFont_);
  fontApplied_ = true;
}

int TextArea::Room() const {
  const QTextDocument* doc = document();
  // Every block but the last ends in a line break, which the note counts as two characters.
  const int length = doc->characterCount() - 1 + doc->blockCount() - 1;
  const int selected = NoteLength(textCursor().selectedText());
  return std::max(0, kTypingLimit - (length - selected));
}

void TextArea::keyPressEvent(QKeyEvent* event) {
  const QString typed = event->text();
  const bool inserts = !typed.isEmpty() && (typed[0].isPrint() || typed[0] == u'\r' ||
                                            typed[0] == u'\n' || typed[0] == u'\t');
  if (inserts && !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier)) &&
      NoteLength(typed == QStringLiteral("\r") ? QStringLiteral("\n") : typed) > Room()) {
    event->accept();
    return;
  }
  QPlainTextEdit::keyPressEvent(event);
}

void TextArea::inputMethodEvent(QInputMethodEvent* event) {
  const QString commit = event->commitString();
  if (commit.isEmpty() || NoteLength(commit) <= Room()) {
    QPlainTextEdit::inputMethodEvent(event);
    return;
  }
  QInputMethodEvent fitted(event->preeditString(), event->attributes());
  fitted.setCommitString(FitToRoom(commit, Room()), event->replacementStart(),
                         event->replacementLength());
  QPlainTextEdit::inputMethodEvent(&fitted);
}

void TextArea::insertFromMimeData(const QMimeData* source) {
  if (!source || !source->hasText()) return;
  const QString text = source->text();
  insertPlainText(ToEditorBreaks(FitToRoom(text, Room())));
}

}  // namespace vokil
