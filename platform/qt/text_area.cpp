#include "platform/qt/text_area.h"

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QDateTime>
#include <QFont>
#include <QFontDatabase>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QKeySequence>
#include <QMenu>
#include <QMimeData>
#include <QScrollBar>
#include <QSet>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <QWheelEvent>
#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#ifdef __GLIBC__
#include <malloc.h>
#endif

#include "core/window/login_start.h"
#include "core/window/time_stamp.h"
#include "platform/qt/login_start.h"
#include "platform/qt/notice.h"

namespace vokil {
namespace {

// Installed Japanese gothic fonts to fall back on when the note's own font is missing.
const QStringList& GothicFallbacks() {
  static const QStringList fallbacks = {
      QStringLiteral("MS PGothic"),        QStringLiteral("Noto Sans CJK JP"),
      QStringLiteral("Noto Sans JP"),      QStringLiteral("IPAPGothic"),
      QStringLiteral("VL PGothic"),        QStringLiteral("TakaoPGothic"),
      QStringLiteral("Source Han Sans JP"),
      // Last, for the characters no text font has: emoji show as themselves, not as boxes.
      QStringLiteral("Noto Color Emoji")};
  return fallbacks;
}

// The same UTF-16 units, as the core takes them.
std::u16string_view View(QStringView text) {
  return {text.utf16(), static_cast<std::size_t>(text.size())};
}

// Whether a key's text is what the editor types: a printable character (an emoji too, which
// comes as a surrogate pair), a line break or a tab; control characters are shortcuts.
bool InsertsText(QStringView typed) {
  if (typed.isEmpty()) return false;
  const char32_t first = typed.size() > 1 && typed[0].isHighSurrogate() && typed[1].isLowSurrogate()
                             ? QChar::surrogateToUcs4(typed[0], typed[1])
                             : typed[0].unicode();
  return QChar::isPrint(first) || first == u'\r' || first == u'\n' || first == u'\t';
}

// Whether the toolkit's text control takes `event` as typed text (as QInputControl's
// isAcceptableInput does): a printable character, a surrogate pair, a tab or a formatting
// character, but not with Ctrl alone or Ctrl+Shift, which are shortcuts.
bool TypesText(const QKeyEvent& event) {
  const QString text = event.text();
  if (text.isEmpty()) return false;
  const QChar first = text.front();
  if (first.category() == QChar::Other_Format) return true;
  const Qt::KeyboardModifiers held = event.modifiers();
  if (held == Qt::ControlModifier || held == (Qt::ControlModifier | Qt::ShiftModifier)) {
    return false;
  }
  return first.isPrint() || first.category() == QChar::Other_PrivateUse || first == u'\t' ||
         (first.isHighSurrogate() && text.size() > 1 && text[1].isLowSurrogate());
}

// Whether the toolkit's text control edits the text for `event`, taking out the selection
// first where there is one: the keys that delete, cut, break a line or type, in the order the
// control tries them, so that a key it takes as a copy, an undo or a redo does not count. The
// cursor keys type nothing and are none of these. A paste counts where its text goes in
// (insertFromMimeData), for the keys and the menu alike.
bool EditsOverSelection(const QKeyEvent& event) {
  if (event.matches(QKeySequence::SelectAll) || event.matches(QKeySequence::Copy)) return false;
  if (event.key() == Qt::Key_Backspace && !(event.modifiers() & ~Qt::ShiftModifier)) return true;
  if (event.matches(QKeySequence::InsertParagraphSeparator) ||
      event.matches(QKeySequence::InsertLineSeparator)) {
    return true;
  }
  for (const QKeySequence::StandardKey other :
       {QKeySequence::Undo, QKeySequence::Redo, QKeySequence::Paste}) {
    if (event.matches(other)) return false;
  }
  for (const QKeySequence::StandardKey removing :
       {QKeySequence::Cut, QKeySequence::Delete, QKeySequence::Backspace,
        QKeySequence::DeleteEndOfWord, QKeySequence::DeleteStartOfWord,
        QKeySequence::DeleteEndOfLine}) {
    if (event.matches(removing)) return true;
  }
  return TypesText(event);
}

// Whether the text control takes `event` as input, which first takes out the selection: a
// commit, a replacement, or a composition other than `shown`, the one it shows now (the first
// composition over a selection takes it out, before anything is committed).
bool TakesInput(const QInputMethodEvent& event, const QString& shown) {
  return !event.commitString().isEmpty() || event.replacementLength() > 0 ||
         event.preeditString() != shown;
}

// Qt's string of the same UTF-16 units; QString::fromStdU16String would drop a leading U+FEFF.
QString ToQString(std::u16string_view text) {
  return QString(reinterpret_cast<const QChar*>(text.data()), qsizetype(text.size()));
}

// Positions of the note's text (CR LF line breaks) in the document, which holds each line break
// as one character, asked for in ascending order: one pass over the text for all of them.
class DocumentPositions final {
 public:
  explicit DocumentPositions(std::u16string_view text) : text_(text), next_(Find(0)) {}

  int At(std::size_t position) {
    for (; next_ + 2 <= position; next_ = Find(next_ + 2)) ++breaks_;
    return static_cast<int>(position - breaks_);
  }

 private:
  // The next line break from `from` on; past any position when there is none.
  std::size_t Find(std::size_t from) const {
    const std::size_t at = text_.find(u"\r\n", from);
    return at == std::u16string_view::npos ? std::u16string_view::npos / 2 : at;
  }

  std::u16string_view text_;
  std::size_t next_;        // where the next line break not yet counted starts
  std::size_t breaks_ = 0;  // the line breaks counted, all before the last position asked for
};

// Where the document's position `position` is in the note's text (CR LF line breaks).
std::size_t NotePosition(std::u16string_view text, int position) {
  std::size_t at = 0;  // the start of a line of the text, `shown` in the document
  for (std::size_t shown = 0;;) {
    const std::size_t end = std::min(text.find(u"\r\n", at), text.size());
    const std::size_t wanted = static_cast<std::size_t>(std::max(position, 0));
    if (wanted <= shown + (end - at) || end == text.size()) {
      return at + std::min(wanted - std::min(wanted, shown), end - at);
    }
    shown += end - at + 1;
    at = end + 2;
  }
}

// Turns the note's line breaks (CR LF, or a lone CR or LF) into the editor's LF.
QString ToEditorBreaks(const QString& text) {
  QString result = text;
  result.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  result.replace(u'\r', u'\n');
  return result;
}

// A copy of the text this long (1 MiB of UTF-16) or longer has its pages handed back once
// freed: see TextArea::ReadText.
constexpr qsizetype kLargeCopy = qsizetype{1} << 19;

}  // namespace

// Qt's redo entry names Ctrl+Shift+Z, the toolkit's key; the note documents Ctrl+Y, which
// works as well (EditKey), and that is the key a Japanese user knows from Windows.
void ShowRedoAsCtrlY(QMenu& menu) {
  for (QAction* action : menu.actions()) {
    if (action->objectName() != QLatin1String("edit-redo")) continue;
    const QString text = action->text();
    const qsizetype tab = text.indexOf(u'\t');
    // Where the style shows no keys in context menus, none is added.
    if (tab < 0) return;
    action->setText(text.left(tab + 1) +
                    QKeySequence(Qt::CTRL | Qt::Key_Y).toString(QKeySequence::NativeText));
  }
}

TextArea::TextArea(QWidget* parent) : QPlainTextEdit(parent) {
  handBack_.setSingleShot(true);
  handBack_.setInterval(0);
  connect(&handBack_, &QTimer::timeout, this, [] {
#ifdef __GLIBC__
    malloc_trim(0);
#endif
  });
  setLineWrapMode(QPlainTextEdit::WidgetWidth);
  setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  setFrameShape(QFrame::NoFrame);
  notice_ = new Notice(this);
}

QString TextArea::Text() const {
  QString text;
  text.reserve(document()->characterCount() + document()->blockCount());
  ReadText([&text](QStringView piece) { text += piece; });
  return text;
}

void TextArea::ReadText(const std::function<void(QStringView)>& take) const {
  // glibc keeps the pages of a block freed inside its heap, and raises the size from which a
  // block is a mapping of its own (which goes back when freed) to that of the largest such
  // block freed, so that the copy of the text each save reads comes from the heap after the
  // first: a note of 4 M units held 10 MiB more after its first autosave. The heap's free
  // pages are handed back once the event at hand is done: the reads of one save (its digest,
  // its write) share the copy's pages, and a close, after which the event loop runs no more,
  // spends nothing on it.
  if (ReadRawText(take) >= kLargeCopy) handBack_.start();
}

qsizetype TextArea::ReadRawText(const std::function<void(QStringView)>& take) const {
  // The document's raw text comes in one pass; block by block, each line would cost a search
  // of the document's tree, ten times as long for a note of many lines.
  const QString raw = document()->toRawText();
  const QStringView all(raw);
  // Lines are parted by U+2029 between blocks and U+2028 where Shift+Return broke one inside a
  // block: each becomes CR LF, in pieces of at most kPieceUnits and one more. The text between
  // two breaks is found by the toolkit's vectorised search and copied whole.
  constexpr qsizetype kPieceUnits = 32 * 1024;
  QString piece(kPieceUnits + 1, Qt::Uninitialized);
  QChar* const out = piece.data();
  qsizetype used = 0;
  const auto give = [&](qsizetype from, qsizetype to) {
    while (from < to) {
      const qsizetype n = std::min(to - from, kPieceUnits - used);
      std::copy_n(all.data() + from, n, out + used);
      used += n;
      from += n;
      if (used >= kPieceUnits) {
        take(QStringView(out, used));
        used = 0;
      }
    }
  };
  // Where the next break of each kind is, at or after `at`; -1 for none left.
  const auto nextOf = [&all](QChar separator, qsizetype at) { return all.indexOf(separator, at); };
  qsizetype paragraph = nextOf(QChar::ParagraphSeparator, 0);
  qsizetype line = nextOf(QChar::LineSeparator, 0);
  for (qsizetype at = 0;;) {
    if (paragraph >= 0 && paragraph < at) paragraph = nextOf(QChar::ParagraphSeparator, at);
    if (line >= 0 && line < at) line = nextOf(QChar::LineSeparator, at);
    const qsizetype next = paragraph < 0 ? line : line < 0 ? paragraph : std::min(paragraph, line);
    if (next < 0) {
      give(at, all.size());
      break;
    }
    give(at, next);
    out[used++] = u'\r';
    out[used++] = u'\n';
    if (used >= kPieceUnits) {
      take(QStringView(out, used));
      used = 0;
    }
    at = next + 1;
  }
  if (used > 0) take(QStringView(out, used));
  return raw.size();
}

void TextArea::SetText(const QString& text) {
  ApplyFont();
  // A text that replaces another while the user may be typing (a merge of someone else's edit)
  // leaves the caret at the same place in the text and the view where it was.
  const bool shown = isVisible();
  const int caret = textCursor().position();
  const int top = verticalScrollBar()->value();
  const int left = horizontalScrollBar()->value();
  // The document breaks lines at CR LF, a lone CR and LF alike: the note's text goes in as it
  // is, without a copy with other line breaks beside it while a large note fills the document.
  setPlainText(text);
  if (!shown) return;
  QTextCursor cursor = textCursor();
  cursor.setPosition(std::clamp(caret, 0, document()->characterCount() - 1));
  setTextCursor(cursor);
  verticalScrollBar()->setValue(top);
  horizontalScrollBar()->setValue(left);
}

bool TextArea::ApplyEdits(const std::vector<TextEdit>& edits) {
  std::u16string before;
  ReadText([&before](QStringView piece) { before += View(piece); });
  if (!EditsFit(edits, before)) return false;
  if (edits.empty()) return true;
  std::vector<std::pair<int, int>> ranges;  // each edit's, in the document
  ranges.reserve(edits.size());
  DocumentPositions inDocument(before);
  for (const TextEdit& edit : edits) {
    const int start = inDocument.At(edit.start);
    ranges.emplace_back(start, inDocument.At(edit.end));
  }
  const QTextCursor shown = textCursor();
  const std::size_t anchor = PositionAfterEdits(NotePosition(before, shown.anchor()), edits);
  const std::size_t caret = PositionAfterEdits(NotePosition(before, shown.position()), edits);
  const int topShown = cursorForPosition(QPoint(0, 0)).position();
  const std::size_t top = PositionAfterEdits(NotePosition(before, topShown), edits);
  // One edit block is one step of the document's undo history; from the last edit to the
  // first, so that the positions of those before it still hold.
  QTextCursor cursor(document());
  cursor.beginEditBlock();
  for (std::size_t i = edits.size(); i-- > 0;) {
    cursor.setPosition(ranges[i].first);
    cursor.setPosition(ranges[i].second, QTextCursor::KeepAnchor);
    // CR LF, a lone CR and a lone LF each become a paragraph separator, as in SetText.
    if (edits[i].text.empty()) {
      cursor.removeSelectedText();
    } else {
      cursor.insertText(ToQString(edits[i].text));
    }
  }
  cursor.endEditBlock();
  const std::u16string after = TextAfterEdits(before, edits);
  std::u16string().swap(before);
  QTextCursor selection = textCursor();
  selection.setPosition(DocumentPositions(after).At(anchor));
  selection.setPosition(DocumentPositions(after).At(caret), QTextCursor::KeepAnchor);
  setTextCursor(selection);
  ShowAtTop(DocumentPositions(after).At(top));
  return true;
}

void TextArea::ShowAtTop(int position) {
  // The vertical scroll bar counts the lines the document is laid out in.
  const QTextBlock block = document()->findBlock(position);
  if (!block.isValid()) return;
  const QTextLayout* layout = block.layout();
  const QTextLine line =
      layout ? layout->lineForTextPosition(position - block.position()) : QTextLine();
  verticalScrollBar()->setValue(block.firstLineNumber() + (line.isValid() ? line.lineNumber() : 0));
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
  if (!TakesFontSize(points)) return;
  wantedFont_.setPointSizeF(points);
  FontChanged();
}

double TextArea::FontSize() const { return wantedFont_.pointSizeF(); }

void TextArea::ChangeFontSize(FontGesture gesture) {
  const double points = FontSizeAfter(FontSize(), gesture);
  if (points == FontSize()) return;
  SetFontSize(static_cast<float>(points));
  emit FontSizeChanged();
}

bool TextArea::FontKey(const QKeyEvent& event) {
  // The keypad's keys count as the main ones; Shift is what some maps need for plus.
  const Qt::KeyboardModifiers held = event.modifiers() & ~Qt::KeypadModifier;
  if (!(held & Qt::ControlModifier) || (held & (Qt::AltModifier | Qt::MetaModifier))) return false;
  const bool shift = held & Qt::ShiftModifier;
  switch (event.key()) {
    case Qt::Key_Plus:
    case Qt::Key_Equal:
    case Qt::Key_Colon:  // Ctrl+Shift+; where a Japanese keyboard has plus on that key
      ChangeFontSize(FontGesture::Larger);
      return true;
    case Qt::Key_Semicolon:
      if (!shift) return false;
      ChangeFontSize(FontGesture::Larger);
      return true;
    case Qt::Key_Minus:
      ChangeFontSize(FontGesture::Smaller);
      return true;
    case Qt::Key_0:
      if (shift) return false;
      ChangeFontSize(FontGesture::Reset);
      return true;
    default:
      return false;
  }
}

void TextArea::wheelEvent(QWheelEvent* event) {
  if (!(event->modifiers() & Qt::ControlModifier)) {
    wheel_.Release();
    QPlainTextEdit::wheelEvent(event);
    return;
  }
  // QPlainTextEdit would zoom its own font, which the note does not save; steps of the note's
  // own list instead, one a notch, with a fine-grained wheel's small turns added up.
  event->accept();
  const int notches = wheel_.Turn(event->angleDelta().y());
  for (int i = 0; i < std::abs(notches); ++i) {
    ChangeFontSize(notches > 0 ? FontGesture::Larger : FontGesture::Smaller);
  }
}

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
  // The selection's paragraph separators are line breaks, which NoteLength counts as two.
  return RoomLeft(length, NoteLength(View(textCursor().selectedText())));
}

quint64 TextArea::NoteUnits() const {
  // As ReadText hands the text: each break between blocks and each one inside a block becomes
  // CR LF.
  const QString raw = document()->toRawText();
  const qsizetype breaks = raw.count(QChar::ParagraphSeparator) + raw.count(QChar::LineSeparator);
  return static_cast<quint64>(raw.size() + breaks);
}

void TextArea::BeforeSelectionGoes() {
  if (isReadOnly()) return;
  const QTextCursor cursor = textCursor();
  if (!cursor.hasSelection()) return;
  // The selection's paragraph separators are line breaks, which NoteLength counts as two.
  const int selected = NoteLength(View(cursor.selectedText()));
  emit SelectionAboutToBeReplaced(static_cast<quint64>(selected), NoteUnits());
}

void TextArea::AnnounceMenuEdits(QMenu& menu) {
  // The toolkit's own entries edit as soon as they are triggered: each is replaced by one that
  // looks the same and tells of the edit before it makes it.
  const auto announce = [this, &menu](QLatin1StringView name, std::function<void()> edit) {
    const QList<QAction*> actions = menu.actions();
    const auto found = std::ranges::find_if(
        actions, [name](const QAction* action) { return action->objectName() == name; });
    if (found == actions.end()) return;
    QAction* original = *found;
    auto* entry = new QAction(original->icon(), original->text(), &menu);
    entry->setObjectName(original->objectName());
    entry->setEnabled(original->isEnabled());
    menu.insertAction(original, entry);
    menu.removeAction(original);
    connect(entry, &QAction::triggered, this, [this, edit = std::move(edit)] {
      BeforeSelectionGoes();
      edit();
    });
  };
  announce(QLatin1StringView("edit-cut"), [this] { cut(); });
  announce(QLatin1StringView("edit-delete"), [this] {
    QTextCursor cursor = textCursor();
    cursor.removeSelectedText();
  });
}

void TextArea::Refuse(int refused, InputKind kind) {
  if (refused <= 0) return;
  QApplication::beep();
  notice_->PlaceIn(viewport()->geometry());  // the scroll bar may have come or gone since
  notice_->Tell(QString::fromStdU16String(TypingLimitMessage(refused, kind)));
}

void TextArea::Tell(const QString& message) {
  notice_->PlaceIn(viewport()->geometry());
  notice_->Tell(message);
}

void TextArea::resizeEvent(QResizeEvent* event) {
  QPlainTextEdit::resizeEvent(event);
  notice_->PlaceIn(viewport()->geometry());
}

void TextArea::keyPressEvent(QKeyEvent* event) {
  // The next key the user presses answers the notice; a modifier alone may start a paste.
  static constexpr std::array kModifierKeys = {Qt::Key_Shift, Qt::Key_Control, Qt::Key_Alt,
                                               Qt::Key_Meta,  Qt::Key_AltGr,   Qt::Key_Super_L,
                                               Qt::Key_Super_R};
  if (std::ranges::find(kModifierKeys, event->key()) == kModifierKeys.end()) notice_->Dismiss();
  if (FontKey(*event) || EditKey(*event)) {
    event->accept();
    return;
  }
  const QString typed = event->text();
  const bool inserts = InsertsText(typed);
  // A key's text (a letter, or an emoji as one surrogate pair) goes in whole or not at all.
  if (inserts && !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
    const TypingFit fit = FitWhole(View(typed), Room());
    if (fit.refused > 0) {
      event->accept();
      Refuse(fit.refused, InputKind::Typing);
      return;
    }
  }
  if (EditsOverSelection(*event)) BeforeSelectionGoes();
  QPlainTextEdit::keyPressEvent(event);
}

bool TextArea::EditKey(const QKeyEvent& event) {
  const Qt::KeyboardModifiers held = event.modifiers() & ~Qt::KeypadModifier;
  // Ctrl+Y redoes, as on Windows, beside Qt's own Ctrl+Shift+Z.
  if (event.key() == Qt::Key_Y && held == Qt::ControlModifier) {
    if (!isReadOnly()) redo();
    return true;
  }
  if (event.key() == Qt::Key_F5 && held == Qt::NoModifier) {
    if (!isReadOnly()) TypeTimeStamp();
    return true;
  }
  return false;
}

void TextArea::TypeTimeStamp() {
  const QDateTime now = QDateTime::currentDateTime();
  const QDate date = now.date();
  const QTime time = now.time();
  const QString stamp = QString::fromStdU16String(
      TimeStampText({date.year(), date.month(), date.day(), time.hour(), time.minute()}));
  // Typed as one input: all of it where it fits, none of it where it does not.
  const TypingFit fit = FitWhole(View(stamp), Room());
  if (fit.refused > 0) {
    Refuse(fit.refused, InputKind::Typing);
    return;
  }
  BeforeSelectionGoes();
  insertPlainText(stamp);
}

void TextArea::contextMenuEvent(QContextMenuEvent* event) {
  const std::unique_ptr<QMenu> menu(createStandardContextMenu(event->pos()));
  ShowRedoAsCtrlY(*menu);
  AnnounceMenuEdits(*menu);
  menu->addSeparator();
  // Checked when the desktop starts this program at login, as the desktop holds it now.
  QAction* loginStart =
      menu->addAction(QString::fromStdU16String(std::u16string(kLoginStartLabel)));
  loginStart->setCheckable(true);
  loginStart->setChecked(StartsAtLogin());
  for (const NoteMenuItem& item : kNoteMenuItems) {
    QAction* action = menu->addAction(QString::fromStdU16String(std::u16string(item.label)));
    action->setData(static_cast<int>(item.entry));
  }
  const QAction* chosen = menu->exec(event->globalPos());
  if (chosen == loginStart) {
    // The action has already toggled its mark: it says what the user asks for.
    if (const std::optional<QString> failure = SetStartAtLogin(chosen->isChecked())) {
      QApplication::beep();
      Tell(*failure);
    }
    return;
  }
  if (!chosen || !chosen->data().isValid() || chosen->data().typeId() != QMetaType::Int) return;
  const int entry = chosen->data().toInt();
  for (const NoteMenuItem& item : kNoteMenuItems) {
    if (static_cast<int>(item.entry) == entry) emit MenuEntryChosen(item.entry);
  }
}

void TextArea::inputMethodEvent(QInputMethodEvent* event) {
  const QString commit = event->commitString();
  const TypingFit fit = FitWhole(View(commit), Room());
  const QTextLayout* layout = textCursor().block().layout();
  const QString composing = layout ? layout->preeditAreaText() : QString();
  if (fit.refused == 0) {
    if (TakesInput(*event, composing)) BeforeSelectionGoes();
    QPlainTextEdit::inputMethodEvent(event);
    return;
  }
  // A commit is a word the user chose: none of it goes in rather than part of it. The
  // composition still ends (or goes on) as the input method says.
  QInputMethodEvent refused(event->preeditString(), event->attributes());
  if (TakesInput(refused, composing)) BeforeSelectionGoes();
  QPlainTextEdit::inputMethodEvent(&refused);
  Refuse(fit.refused, InputKind::Typing);
}

void TextArea::insertFromMimeData(const QMimeData* source) {
  if (!source || !source->hasText()) return;
  const QString text = source->text();
  const TypingFit fit = FitToRoom(View(text), Room());
  // What does not fit at all leaves the note, its selection too, as it was. A drop comes here
  // with the caret at the drop point and nothing selected: a drop from elsewhere adds to the
  // text, and a drop of the note's own selection moves that text, which stays in the note.
  if (fit.units > 0) {
    BeforeSelectionGoes();
    insertPlainText(ToEditorBreaks(text.left(static_cast<qsizetype>(fit.units))));
  }
  Refuse(fit.refused, InputKind::Paste);
}

}  // namespace vokil
