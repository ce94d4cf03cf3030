// UTF-8 to UTF-16 and back, for the text of a note kept in UTF-8 and for showing paths. Internal
// to the store; exposed for tests.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace vokil::internal {

// Decodes strictly and never fails. A leading U+FEFF is text like any other character. Each byte
// that does not begin a well-formed sequence (an overlong form, a surrogate, a code above
// U+10FFFF, a sequence cut short) becomes one U+FFFD, and decoding goes on at the next byte.
// `malformed`, when given, is set to whether any byte was so replaced.
std::u16string DecodeUtf8(std::string_view bytes, bool* malformed = nullptr);

// DecodeUtf8 onto the end of `text`, for bytes that come in parts: with `cut`, the bytes are not
// the last, and a character they end in the middle of is left for the next part. Returns how
// many bytes were decoded. `malformed`, when given, is set when a byte was replaced, and left set
// when it was.
std::size_t DecodeUtf8Onto(std::string_view bytes, std::u16string& text, bool cut,
                           bool* malformed = nullptr);

// Decodes UTF-16 (the bytes after a byte order mark; big-endian or little-endian) and never
// fails: a surrogate without its other half, and an odd last byte, become U+FFFD, and
// `malformed`, when given, says whether any did.
std::u16string DecodeUtf16(std::string_view bytes, bool bigEndian, bool* malformed = nullptr);

// Appends UTF-16 `text` to `out` as UTF-8. A surrogate without its other half is written as '?'.
// With `doubleQuotes`, each '"' is written twice, as the data file's quoted text needs.
void AppendUtf8(std::u16string_view text, std::string& out, bool doubleQuotes = false);

// `text` as UTF-8, as AppendUtf8 writes it.
std::string EncodeUtf8(std::u16string_view text);

}  // namespace vokil::internal
