#include "core/store/utf8.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__) && !defined(VOKIL_UTF8_PORTABLE)
#define VOKIL_UTF8_SSE2 1
#include <emmintrin.h>
#endif

namespace vokil::internal {

// Both directions in one pass, written through a pointer into room made once per chunk (no
// push_back and its test of the capacity per code unit), runs of ASCII 16 bytes or 8 code units
// at a time. A result grows by chunks filled by resize() and overwritten while still in the
// cache, as in code page 932 (cp932.cpp): a string cannot be sized without filling it.

namespace {

constexpr char16_t kReplacement = u'\uFFFD';
constexpr std::size_t kChunkUnits = 8192;
constexpr std::size_t kChunkBytes = 16384;
// The most one step of the encoder writes: eight code units, the eighth perhaps the first half
// of a pair, at three bytes each but four for the pair.
constexpr std::size_t kStepBytes = 7 * 3 + 4;

bool IsContinuation(std::uint8_t b) { return (b & 0xC0) == 0x80; }

#if defined(VOKIL_UTF8_SSE2)

bool Ascii16(const std::uint8_t* p) {
  return _mm_movemask_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p))) == 0;
}

void Widen16(const std::uint8_t* p, char16_t* out) {
  const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  const __m128i zero = _mm_setzero_si128();
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_unpacklo_epi8(v, zero));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 8), _mm_unpackhi_epi8(v, zero));
}

// Writes 8 code units as 8 bytes and returns true if all of them are below 0x80 and, with
// `noQuote`, none is a double quote.
bool NarrowAscii8(const char16_t* units, std::uint8_t* out, bool noQuote) {
  const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(units));
  const __m128i above = _mm_and_si128(v, _mm_set1_epi16(short(0xFF80)));
  __m128i plain = _mm_cmpeq_epi16(above, _mm_setzero_si128());
  if (noQuote) plain = _mm_andnot_si128(_mm_cmpeq_epi16(v, _mm_set1_epi16(u'"')), plain);
  if (_mm_movemask_epi8(plain) != 0xFFFF) return false;
  _mm_storel_epi64(reinterpret_cast<__m128i*>(out), _mm_packus_epi16(v, v));
  return true;
}

#else

bool Ascii16(const std::uint8_t* p) {
  std::uint64_t w[2];
  std::memcpy(w, p, sizeof w);
  return ((w[0] | w[1]) & 0x8080808080808080u) == 0;
}

void Widen16(const std::uint8_t* p, char16_t* out) {
  for (int j = 0; j < 16; ++j) out[j] = p[j];
}

bool NarrowAscii8(const char16_t* units, std::uint8_t* out, bool noQuote) {
  unsigned other = 0;
  for (int j = 0; j < 8; ++j) other |= unsigned(units[j] >= 0x80 || (noQuote && units[j] == u'"'));
  if (other != 0) return false;
  for (int j = 0; j < 8; ++j) out[j] = std::uint8_t(units[j]);
  return true;
}

#endif

// How many bytes a sequence that begins with `b` takes, 0 for a byte that begins none.
int LengthOf(std::uint8_t b) {
  if (b >= 0xC2 && b <= 0xDF) return 2;
  if (b >= 0xE0 && b <= 0xEF) return 3;
  if (b >= 0xF0 && b <= 0xF4) return 4;
  return 0;
}

// Decodes the character at `p` (`left` bytes there, at least one) into `out`: one or two code
// units, or U+FFFD for a byte that does not begin a well-formed sequence (then only that byte is
// taken). Returns the bytes taken; adds the code units written to `out`. The allowed range of the
// second byte excludes overlong forms, surrogates and codes above U+10FFFF.
std::size_t DecodeOne(const std::uint8_t* p, std::size_t left, char16_t*& out, bool& malformed) {
  const std::uint8_t b = p[0];
  if (b < 0x80) {
    *out++ = b;
    return 1;
  }
  const int length = LengthOf(b);
  std::uint8_t low = 0x80, high = 0xBF;
  if (b == 0xE0) low = 0xA0;
  if (b == 0xED) high = 0x9F;
  if (b == 0xF0) low = 0x90;
  if (b == 0xF4) high = 0x8F;
  bool ok = length > 0 && left >= std::size_t(length) && p[1] >= low && p[1] <= high;
  for (int k = 2; ok && k < length; ++k) ok = IsContinuation(p[k]);
  if (!ok) {
    *out++ = kReplacement;
    malformed = true;
    return 1;
  }
  char32_t code = b & (0x7F >> length);
  for (int k = 1; k < length; ++k) code = code << 6 | (p[k] & 0x3F);
  if (code < 0x10000) {
    *out++ = char16_t(code);
  } else {
    *out++ = char16_t(0xD800 + ((code - 0x10000) >> 10));
    *out++ = char16_t(0xDC00 + ((code - 0x10000) & 0x3FF));
  }
  return std::size_t(length);
}

// DecodeOne for bytes with at least four there, with the common characters first: ASCII, and
// the three-byte sequences of Japanese text, tested with no branch of their own. A three-byte
// sequence is well-formed when its two bytes after the first are continuation bytes and its code
// is neither overlong (below U+0800) nor a surrogate, which is what DecodeOne's range of the
// second byte says for 0xE0 and 0xED.
inline std::size_t DecodeOneOfFour(const std::uint8_t* p, char16_t*& out, bool& malformed) {
  const unsigned b = p[0];
  if (b < 0x80) {
    *out++ = char16_t(b);
    return 1;
  }
  if ((b & 0xF0) == 0xE0) {
    const unsigned c1 = p[1], c2 = p[2];
    const unsigned code = (b & 0x0F) << 12 | (c1 & 0x3F) << 6 | (c2 & 0x3F);
    const bool ok = ((c1 & 0xC0) == 0x80) & ((c2 & 0xC0) == 0x80) & (code >= 0x800) &
                    ((code & 0xF800) != 0xD800);
    if (ok) {
      *out++ = char16_t(code);
      return 3;
    }
  }
  return DecodeOne(p, 4, out, malformed);
}

// How many bytes at the end of `bytes` begin a character that they cut short: the bytes from
// the last lead byte among the last three, when it announces more bytes than follow it. No
// well-formed character runs over a lead byte, so decoding up to it and then on from it, with
// the bytes after it, decodes as the bytes joined would.
std::size_t CutCharacter(std::string_view bytes) {
  const std::size_t n = bytes.size();
  for (std::size_t back = 1; back <= 3 && back <= n; ++back) {
    const auto b = std::uint8_t(bytes[n - back]);
    if (b < 0xC0) continue;
    const std::size_t length = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : 2;
    return length > back ? back : 0;
  }
  return 0;
}

}  // namespace

std::size_t DecodeUtf8Onto(std::string_view bytes, std::u16string& text, bool cut,
                           bool* malformed) {
  const auto* p = reinterpret_cast<const std::uint8_t*>(bytes.data());
  const std::size_t n = cut ? bytes.size() - CutCharacter(bytes) : bytes.size();
  // Never more code units than bytes, so the chunks below never reallocate; a caller that
  // reserved room for the whole text keeps it.
  text.reserve(text.size() + n);
  bool broken = malformed != nullptr && *malformed;
  std::size_t i = 0;
  while (i < n) {
    // Room for what the rest can give (a code unit per byte at most), at most a chunk.
    const std::size_t made = text.size();
    text.resize(made + std::min(kChunkUnits, n - i));
    char16_t* const first = text.data() + made;
    char16_t* const end = text.data() + text.size();
    char16_t* out = first;
    // Each step takes at most 16 bytes and gives at most 16 code units.
    while (n - i >= 16 && end - out >= 16) {
      if (Ascii16(p + i)) {
        Widen16(p + i, out);
        out += 16;
        i += 16;
        continue;
      }
      for (int k = 0; k < 4; ++k) i += DecodeOneOfFour(p + i, out, broken);  // 16 bytes at most
    }
    // The last bytes, or the end of a chunk: while there is room for what a character gives.
    while (i < n && end - out >= 2) i += DecodeOne(p + i, n - i, out, broken);
    if (i < n && end - out == 1 && (p[i] < 0xF0 || n - i < 4)) {
      i += DecodeOne(p + i, n - i, out, broken);  // one code unit, unless a four-byte sequence
    }
    text.resize(made + std::size_t(out - first));
  }
  if (malformed != nullptr) *malformed = broken;
  return n;
}

std::u16string DecodeUtf8(std::string_view bytes, bool* malformed) {
  std::u16string text;
  if (malformed != nullptr) *malformed = false;
  DecodeUtf8Onto(bytes, text, false, malformed);
  return text;
}

std::u16string DecodeUtf16(std::string_view bytes, bool bigEndian, bool* malformed) {
  const auto* p = reinterpret_cast<const std::uint8_t*>(bytes.data());
  const std::size_t units = bytes.size() / 2;
  std::u16string text(units, u'\0');
  const int high = bigEndian ? 0 : 1;
  for (std::size_t k = 0; k < units; ++k) {
    text[k] = char16_t(p[2 * k + high] << 8 | p[2 * k + 1 - high]);
  }
  bool broken = bytes.size() % 2 != 0;
  if (broken) text.push_back(kReplacement);  // half a code unit
  for (std::size_t k = 0; k < units; ++k) {
    const bool lead = text[k] >= 0xD800 && text[k] <= 0xDBFF;
    const bool trail = text[k] >= 0xDC00 && text[k] <= 0xDFFF;
    const bool paired = k + 1 < units && text[k + 1] >= 0xDC00 && text[k + 1] <= 0xDFFF;
    if (lead && paired) {
      ++k;
    } else if (lead || trail) {
      text[k] = kReplacement;
      broken = true;
    }
  }
  if (malformed != nullptr) *malformed = broken;
  return text;
}

namespace {

// The most bytes `text` takes in UTF-8, in one pass that the compiler makes vector operations:
// one byte a code unit, one more from U+0080 and another from U+0800, but two for a surrogate
// (four for a pair, '?' for one alone) and two for a quote that is doubled.
std::size_t Utf8Bound(std::u16string_view text, bool doubleQuotes) {
  // Without doubling, U+FFFF stands in for the quote: the bound is then a byte more than it
  // need be for each U+FFFF, which a bound may be.
  const char16_t quote = doubleQuotes ? u'"' : char16_t(0xFFFF);
  std::size_t bytes = text.size();
  constexpr std::size_t kBlock = 4096;  // the sum of a block fits in 32 bits
  for (std::size_t i = 0; i < text.size(); i += kBlock) {
    const std::size_t end = std::min(text.size(), i + kBlock);
    std::uint32_t extra = 0;
    for (std::size_t j = i; j < end; ++j) {
      const char16_t unit = text[j];
      extra += std::uint32_t(unit >= 0x80) + std::uint32_t(unit >= 0x800) -
               std::uint32_t((unit & 0xF800) == 0xD800) + std::uint32_t(unit == quote);
    }
    bytes += extra;
  }
  return bytes;
}

}  // namespace

void AppendUtf8(std::u16string_view text, std::string& out, bool doubleQuotes) {
  const std::size_t n = text.size();
  const char16_t* const units = text.data();
  // Reserved once: the chunks below never reach past it, so the result is never moved.
  const std::size_t last = out.size() + Utf8Bound(text, doubleQuotes);
  out.reserve(last + kStepBytes);
  std::size_t i = 0;
  while (i < n) {
    // Room for what the rest can take, at most a chunk, and what one step can take beyond it.
    const std::size_t made = out.size();
    out.resize(made + std::min(kChunkBytes, last - made) + kStepBytes);
    auto* const first = reinterpret_cast<std::uint8_t*>(out.data()) + made;
    auto* const end = reinterpret_cast<std::uint8_t*>(out.data()) + out.size();
    std::uint8_t* next = first;
    while (i < n && end - next >= std::ptrdiff_t(kStepBytes)) {
      if (n - i >= 8 && NarrowAscii8(units + i, next, doubleQuotes)) {
        next += 8;
        i += 8;
        continue;
      }
      for (const std::size_t stop = std::min(n, i + 8); i < stop; ++i) {
        const char32_t unit = units[i];
        if (unit < 0x80) {
          *next++ = std::uint8_t(unit);
          if (doubleQuotes && unit == u'"') *next++ = '"';
        } else if (unit < 0x800) {
          *next++ = std::uint8_t(0xC0 | unit >> 6);
          *next++ = std::uint8_t(0x80 | (unit & 0x3F));
        } else if (unit < 0xD800 || unit > 0xDFFF) {
          *next++ = std::uint8_t(0xE0 | unit >> 12);
          *next++ = std::uint8_t(0x80 | (unit >> 6 & 0x3F));
          *next++ = std::uint8_t(0x80 | (unit & 0x3F));
        } else if (unit < 0xDC00 && i + 1 < n && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF) {
          const char32_t code = 0x10000 + ((unit - 0xD800) << 10) + (units[++i] - 0xDC00);
          *next++ = std::uint8_t(0xF0 | code >> 18);
          *next++ = std::uint8_t(0x80 | (code >> 12 & 0x3F));
          *next++ = std::uint8_t(0x80 | (code >> 6 & 0x3F));
          *next++ = std::uint8_t(0x80 | (code & 0x3F));
        } else {
          *next++ = '?';
        }
      }
    }
    out.resize(made + std::size_t(next - first));
  }
}

std::string EncodeUtf8(std::u16string_view text) {
  std::string out;
  AppendUtf8(text, out);
  return out;
}

}  // namespace vokil::internal
