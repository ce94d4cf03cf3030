// The typing limit: how much the user may bring into the note by typing, pasting or the input
// method, how the note measures it, where an input that does not fit is cut, and what the note
// says about the part it refused. Both desktops ask this one place.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace vokil {

// Characters the user may bring into the note. A line break counts as two, as CR LF does in the
// note's text; text the note reads from its file or sets itself is never cut to it.
inline constexpr int kTypingLimit = 10000;

// The length of `text` as the limit counts it: UTF-16 units, each line break (CR LF, a lone CR
// or LF, U+2028, U+2029) as two.
[[nodiscard]] int NoteLength(std::u16string_view text);

// The characters of `text` as the user sees them: one for each letter with the marks that go
// with it (combining marks, variation selectors, skin tones, characters joined by ZWJ, the two
// halves of a flag), one for each line break, one for a stray half of a surrogate pair.
[[nodiscard]] int VisibleLength(std::u16string_view text);

// How many more characters the user may add to a text of NoteLength `length` when `selected` of
// them are selected (and so replaced by what comes); 0 once the text is at or over the limit.
[[nodiscard]] int RoomLeft(int length, int selected);

// The part of an input that goes in.
struct TypingFit {
  std::size_t units = 0;  // the head of the input that goes in, in UTF-16 units
  int refused = 0;        // the characters left out, as VisibleLength counts them
};

// The longest head of `text` made of whole characters (as VisibleLength counts them, so never
// half a surrogate pair, a letter without its marks, or half a CR LF) whose NoteLength is at
// most `room`.
[[nodiscard]] TypingFit FitToRoom(std::u16string_view text, int room);

// `text` whole when its NoteLength is at most `room`, else none of it: an input-method commit
// or a typed key is one word or letter, which the note never cuts.
[[nodiscard]] TypingFit FitWhole(std::u16string_view text, int room);

// What brought the refused characters: the wording says which.
enum class InputKind { Paste, Typing };

// The notice the user gets when `refused` characters did not fit; when the count is unknown
// (0), that no more go in.
[[nodiscard]] std::u16string TypingLimitMessage(int refused, InputKind kind);

}  // namespace vokil
