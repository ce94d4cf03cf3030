// Code page 932 (Shift_JIS with Microsoft's extensions and Microsoft's mapping), the encoding of
// every data file the Windows note wrote. Internal to the store; exposed for tests and the fuzzer.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace vokil::internal {

// Decodes bytes into UTF-16 in one pass and never fails. Bytes outside Microsoft's table are kept
// as the code points Windows gives them (0x80 -> U+0080, 0xA0 -> U+F8F0, 0xFD..0xFF ->
// U+F8F1..U+F8F3), so they survive a read and a write. A lead byte without a valid trail byte,
// and a well-formed pair that the table leaves unassigned, become U+FFFD; the byte after a lone
// lead byte is read on its own, so nothing else is dropped. `replaced`, when given, is set to
// whether the result holds U+FFFD, found while each part of the result is still in the cache so
// that a reader need not scan the whole text again.
std::u16string DecodeCp932(std::string_view bytes, bool* replaced = nullptr);

// DecodeCp932 onto the end of `text`, for bytes that come in parts: with `cut`, the bytes are
// not the last, and a lead byte that ends them is left for the next part (whose first byte may
// be its trail byte). Returns how many bytes were decoded: all of them, or all but that lead
// byte. `replaced`, when given, is set when U+FFFD was made, and left set when it was.
std::size_t DecodeCp932Onto(std::string_view bytes, std::u16string& text, bool cut,
                            bool* replaced = nullptr);

// Appends UTF-16 `text` in code page 932 to `out` and returns true, or returns false when the
// text holds a character code page 932 cannot hold (then `out` is left with its original size).
// With `doubleQuotes`, each '"' is written twice, as the data file's quoted text needs, in the
// same pass.
bool AppendCp932(std::u16string_view text, std::string& out, bool doubleQuotes = false);

}  // namespace vokil::internal
