#include "core/store/utf8.h"

#include <cstdint>
#include <cstring>

namespace vokil::internal {
namespace {

constexpr char16_t kReplacement = u'\uFFFD';

bool IsContinuation(std::uint8_t b) { return (b & 0xC0) == 0x80; }

bool Ascii8(const std::uint8_t* p) {
  std::uint64_t word;
  std::memcpy(&word, p, sizeof word);
  return (word & 0x8080808080808080u) == 0;
}

// The code point of the well-formed sequence of `length` bytes at `p` whose first byte is `b`
// (length 2 to 4, all bytes there), or -1. The allowed range of the second byte excludes overlong
// forms, surrogates and codes above U+10FFFF.
long Sequence(const std::uint8_t* p, int length) {
  const std::uint8_t b = p[0];
  std::uint8_t low = 0x80, high = 0xBF;
  if (b == 0xE0) low = 0xA0;
  if (b == 0xED) high = 0x9F;
  if (b == 0xF0) low = 0x90;
  if (b == 0xF4) high = 0x8F;
  if (p[1] < low || p[1] > high) return -1;
  long code = b & (0x7F >> length);
  for (int k = 1; k < length; ++k) {
    if (!IsContinuation(p[k])) return -1;
    code = code << 6 | (p[k] & 0x3F);
  }
  return code;
}

// How many bytes a sequence that begins with `b` takes, 0 for a byte that begins none.
int LengthOf(std::uint8_t b) {
  if (b >= 0xC2 && b <= 0xDF) return 2;
  if (b >= 0xE0 && b <= 0xEF) return 3;
  if (b >= 0xF0 && b <= 0xF4) return 4;
  return 0;
}

}  // namespace

std::u16string DecodeUtf8(std::string_view bytes) {
  const auto* p = reinterpret_cast<const std::uint8_t*>(bytes.data());
  const std::size_t n = bytes.size();
  std::u16string text;
  text.reserve(n);  // never more code units than bytes
  std::size_t i = 0;
  while (i < n) {
    if (n - i >= 8 && Ascii8(p + i)) {
      text.append(p + i, p + i + 8);
      i += 8;
      continue;
    }
    const std::uint8_t b = p[i];
    if (b < 0x80) {
      text.push_back(char16_t(b));
      ++i;
      continue;
    }
    const int length = LengthOf(b);
    const long code = length > 0 && n - i >= std::size_t(length) ? Sequence(p + i, length) : -1;
    if (code < 0) {
      text.push_back(kReplacement);
      ++i;
    } else if (code < 0x10000) {
      text.push_back(char16_t(code));
      i += length;
    } else {
      text.push_back(char16_t(0xD800 + ((code - 0x10000) >> 10)));
      text.push_back(char16_t(0xDC00 + ((code - 0x10000) & 0x3FF)));
      i += length;
    }
  }
  return text;
}

void AppendUtf8(std::u16string_view text, std::string& out) {
  out.reserve(out.size() + text.size());  // ASCII, the common case, takes a byte per code unit
  const std::size_t n = text.size();
  for (std::size_t i = 0; i < n; ++i) {
    const char32_t unit = text[i];
    if (unit < 0x80) {
      out.push_back(char(unit));
    } else if (unit < 0x800) {
      out.push_back(char(0xC0 | unit >> 6));
      out.push_back(char(0x80 | (unit & 0x3F)));
    } else if (unit < 0xD800 || unit > 0xDFFF) {
      out.push_back(char(0xE0 | unit >> 12));
      out.push_back(char(0x80 | (unit >> 6 & 0x3F)));
      out.push_back(char(0x80 | (unit & 0x3F)));
    } else if (unit < 0xDC00 && i + 1 < n && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
      const char32_t code = 0x10000 + ((unit - 0xD800) << 10) + (text[++i] - 0xDC00);
      out.push_back(char(0xF0 | code >> 18));
      out.push_back(char(0x80 | (code >> 12 & 0x3F)));
      out.push_back(char(0x80 | (code >> 6 & 0x3F)));
      out.push_back(char(0x80 | (code & 0x3F)));
    } else {
      out.push_back('?');
    }
  }
}

std::string EncodeUtf8(std::u16string_view text) {
  std::string out;
  AppendUtf8(text, out);
  return out;
}

}  // namespace vokil::internal
