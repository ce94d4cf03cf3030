#include "core/store/note_format.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

#include "core/store/cp932.h"
#include "core/store/utf8.h"

namespace vokil::internal {
namespace {

struct Field {
  const char* name;
  int record;
};

// The nine fields in file order; the index of a field is its position in the file.
constexpr std::array<Field, 9> kFields = {{
    {"FontSize", 1},
    {"BlankOnStart", 1},
    {"StayOnTop", 1},
    {"CornerFocus", 1},
    {"Width", 2},
    {"Height", 2},
    {"Top", 2},
    {"Left", 2},
    {"Text", 3},
}};
constexpr int kTextField = 8;

enum class Encoding { kCp932, kUtf8 };

// How many characters of a wrong field a message quotes.
constexpr std::size_t kQuotedChars = 24;

bool IsBlank(char c) { return c == ' ' || c == '\t'; }
bool IsLineEnd(char c) { return c == '\r' || c == '\n'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

std::size_t SkipDigits(std::string_view s, std::size_t i) {
  while (i < s.size() && IsDigit(s[i])) ++i;
  return i;
}

// A decimal number as BASIC writes and reads one: an optional sign, digits with an optional
// point (at least one digit), and an optional exponent. Rejects what std::from_chars would also
// take but a note never holds: "inf", "nan", hexadecimal.
bool IsDecimalNumber(std::string_view s) {
  std::size_t i = 0;
  const std::size_t n = s.size();
  if (i < n && (s[i] == '+' || s[i] == '-')) ++i;
  const std::size_t int_begin = i;
  i = SkipDigits(s, i);
  std::size_t digits = i - int_begin;
  if (i < n && s[i] == '.') {
    const std::size_t frac_begin = ++i;
    i = SkipDigits(s, i);
    digits += i - frac_begin;
  }
  if (digits == 0) return false;
  if (i < n && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    if (i < n && (s[i] == '+' || s[i] == '-')) ++i;
    const std::size_t exp_begin = i;
    i = SkipDigits(s, i);
    if (i == exp_begin) return false;
  }
  return i == n;
}

// The power of ten of the leading nonzero digit of a valid decimal number, roughly (the exponent
// saturates). Tells an overflow from an underflow when std::from_chars reports a range error.
long DecimalMagnitude(std::string_view s) {
  std::size_t i = (s[0] == '+' || s[0] == '-') ? 1 : 0;
  const std::size_t n = s.size();
  while (i < n && s[i] == '0') ++i;
  const std::size_t int_begin = i;
  i = SkipDigits(s, i);
  long magnitude = long(i - int_begin) - 1;
  if (i < n && s[i] == '.') {
    ++i;
    if (magnitude < 0) {
      const std::size_t zeros_begin = i;
      while (i < n && s[i] == '0') ++i;
      magnitude = -1 - long(i - zeros_begin);
    }
    i = SkipDigits(s, i);
  }
  if (i < n) {  // exponent
    ++i;
    const bool negative = s[i] == '-';
    if (s[i] == '+' || s[i] == '-') ++i;
    long exponent = 0;
    for (; i < n; ++i) exponent = std::min(exponent * 10 + (s[i] - '0'), 100000L);
    magnitude += negative ? -exponent : exponent;
  }
  return magnitude;
}

enum class Conversion { kOk, kNotNumber, kOutOfRange };

// Reads a valid decimal number into float or double. A value too small for the type reads as
// zero; one too large is out of range.
template <typename T>
Conversion ParseDecimal(std::string_view s, T& value) {
  if (!IsDecimalNumber(s)) return Conversion::kNotNumber;
  const std::string_view digits = s[0] == '+' ? s.substr(1) : s;  // from_chars takes no '+'
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  if (error == std::errc::result_out_of_range) {
    if (DecimalMagnitude(s) > 0) return Conversion::kOutOfRange;
    value = s[0] == '-' ? -T(0) : T(0);
    return Conversion::kOk;
  }
  return error == std::errc() && end == digits.data() + digits.size() ? Conversion::kOk
                                                                      : Conversion::kNotNumber;
}

// What one pass over some bytes learned of them as UTF-8.
struct Utf8Scan {
  bool valid = true;       // well-formed UTF-8: no overlong form, surrogate or code above U+10FFFF
  bool non_ascii = false;  // a byte from 0x80 up (when valid: a multi-byte character)
  bool wide = false;       // a character from U+0800 up, which takes three or four bytes
  std::size_t end = 0;     // when valid: where the bytes stop being whole characters
};

bool IsContinuation(std::uint8_t b) { return (b & 0xC0) == 0x80; }

// Runs of ASCII go eight bytes at a time; the scan stops at the first malformed sequence. With
// `cut`, the bytes are the start of a longer run, and a character they end in the middle of is
// left for the next bytes: the scan stops in front of it, at `end`, and stays valid.
Utf8Scan ScanUtf8(std::string_view bytes, bool cut = false) {
  const auto* p = reinterpret_cast<const std::uint8_t*>(bytes.data());
  const std::size_t n = bytes.size();
  Utf8Scan scan;
  std::size_t i = 0;
  while (i < n) {
    std::uint64_t word;
    if (i + 8 <= n && (std::memcpy(&word, p + i, 8), (word & 0x8080808080808080u) == 0)) {
      i += 8;
      continue;
    }
    const std::uint8_t b = p[i];
    if (b < 0x80) {
      ++i;
      continue;
    }
    scan.non_ascii = true;
    // The allowed range of the second byte excludes overlong forms, surrogates and codes above
    // U+10FFFF; the bytes after it are plain continuation bytes.
    std::uint8_t low = 0x80, high = 0xBF;
    std::size_t length = 0;
    if (b >= 0xC2 && b <= 0xDF) {
      length = 2;
    } else if (b >= 0xE0 && b <= 0xEF) {
      length = 3;
      if (b == 0xE0) low = 0xA0;
      if (b == 0xED) high = 0x9F;
    } else if (b >= 0xF0 && b <= 0xF4) {
      length = 4;
      if (b == 0xF0) low = 0x90;
      if (b == 0xF4) high = 0x8F;
    }
    const std::size_t present = std::min(length, n - i);
    bool ok = length > 0 && (present == 1 || (p[i + 1] >= low && p[i + 1] <= high));
    for (std::size_t k = 2; ok && k < present; ++k) ok = IsContinuation(p[i + k]);
    if (ok && present < length && cut) {
      scan.end = i;
      return scan;
    }
    if (!ok || present < length) {
      scan.valid = false;
      return scan;
    }
    scan.wide = scan.wide || length >= 3;
    i += length;
  }
  scan.end = n;
  return scan;
}

// The text of record 3. With a byte order mark it is UTF-8. Without one it is code page 932, as
// the original program wrote it, unless its bytes are well-formed UTF-8 that code page 932 does
// not take for its own: code page 932 Japanese is practically never valid UTF-8 (its lead bytes
// 0x81-0x9F are continuation bytes there), while UTF-8 Japanese often is valid code page 932, so
// a character from U+0800 up decides for UTF-8. Only text of two-byte characters valid both ways
// (a pair of half-width katakana, say) stays code page 932. Text that decodes in neither way has
// U+FFFD where its bytes were, which code page 932 cannot hold; `reading` says so.
std::u16string DecodeText(std::string_view text, bool bom, NoteFileReading* reading) {
  NoteFileReading learned;
  std::u16string decoded;
  if (bom) {  // no need to scan first: the decoder says whether any byte was malformed
    learned.encoding = NoteEncoding::Utf8;
    decoded = DecodeUtf8(text, &learned.undecodable);
    if (reading) *reading = learned;
    return decoded;
  }
  const Utf8Scan scan = ScanUtf8(text);
  if (scan.valid && scan.wide) {
    learned.encoding = NoteEncoding::Utf8;
    decoded = DecodeUtf8(text);
  } else {
    bool replaced = false;
    decoded = DecodeCp932(text, &replaced);
    const bool broken = scan.non_ascii && replaced;
    if (broken && scan.valid) {
      learned.encoding = NoteEncoding::Utf8;
      decoded = DecodeUtf8(text);
    } else {
      learned.undecodable = broken;
    }
  }
  if (reading) *reading = learned;
  return decoded;
}

// The parts of a message, joined.
template <typename... Parts>
std::string Message(const Parts&... parts) {
  std::string message;
  (message.append(parts), ...);
  return message;
}

// The note's text as the file holds it, and in what form.
struct TextField {
  std::string_view bytes;
  bool irregular = false;   // not in the form the note writes
  bool unfinished = false;  // quoted, and the quote never closes
};

// Cuts the fields of a whole file one after another. A comma or a line end (CR LF, LF or CR)
// closes a field; line ends mean nothing more, so fields are counted across the file.
class FieldReader {
 public:
  FieldReader(std::string_view bytes, Encoding encoding, std::string_view path)
      : p_(bytes.data()), n_(bytes.size()), encoding_(encoding), path_(path) {}

  // An empty number field reads as zero, as BASIC's Input # reads it.
  float ReadFloat(int field) {
    const std::string_view token = NumberToken(field);
    float value = 0;
    if (token.empty()) return value;
    const Conversion conversion = ParseDecimal(token, value);
    if (conversion != Conversion::kOk) {
      FailNumber(field, token, conversion,
                 "the range of a single-precision number (about \u00B13.4E+38)");
    }
    return value;
  }

  // A fraction is rounded to the nearest integer, halves to even, as BASIC converts a number
  // to Integer: "1.6" reads as 2, "2.5" as 2, "2E1" as 20.
  std::int16_t ReadInt16(int field) {
    const std::string_view token = NumberToken(field);
    if (token.empty()) return 0;
    double value = 0;
    Conversion conversion = ParseDecimal(token, value);
    if (conversion == Conversion::kOk) {
      value = std::nearbyint(value);  // the default rounding mode rounds halves to even
      if (value < std::numeric_limits<std::int16_t>::min() ||
          value > std::numeric_limits<std::int16_t>::max()) {
        conversion = Conversion::kOutOfRange;
      }
    }
    if (conversion != Conversion::kOk) {
      FailNumber(field, token, conversion, "the range -32768 to 32767");
    }
    return static_cast<std::int16_t>(value);
  }

  // The last field, the note's text, read to the end of the file, its bytes not yet decoded.
  // In the form the note writes it (quoted, each quote inside doubled, nothing but blanks and
  // line ends after the closing quote) it is the quoted bytes with each doubled quote made
  // single. Other forms are read as their writer meant them, since the original program wrote
  // quotes undoubled and a person editing the file may write anything:
  // - quoted, with words after the closing quote: up to the last quote of the file, quotes as
  //   they stand; when that last quote is the closing one, the quoted text and the words ignored;
  // - not quoted: to the end of the file, less its last line end;
  // - a quote that never closes: what follows it to the end of the file, less its last line end,
  //   doubled quotes made single (the bytes are in the note's own form as far as they go).
  // The bytes are the file's own (never copied) unless quotes had to be made single; then they
  // are the reader's, valid while it lives.
  // Whether the text field, the next, begins with its opening quote at the last byte there is.
  bool TextQuoteIsLast() {
    Begin(kTextField);
    return i_ + 1 == n_ && p_[i_] == '"';
  }

  TextField ReadText() {
    Begin(kTextField);
    if (i_ == n_ || p_[i_] != '"') return UnquotedText();
    const std::size_t begin = ++i_;
    bool doubled = false;
    for (;;) {
      const auto* quote = static_cast<const char*>(std::memchr(p_ + i_, '"', n_ - i_));
      if (quote == nullptr) {
        return {QuotedBytes(begin, WithoutLastLineEnd(begin), doubled), true, true};
      }
      i_ = std::size_t(quote - p_) + 1;
      if (i_ == n_ || p_[i_] != '"') break;
      doubled = true;
      ++i_;
    }
    const std::size_t closing = i_ - 1;
    if (OnlyBlanksAndLineEndsFrom(i_)) return {QuotedBytes(begin, closing, doubled), false, false};
    const std::size_t last = std::string_view(p_, n_).rfind('"');
    if (last == closing) return {QuotedBytes(begin, closing, doubled), true, false};
    return {std::string_view(p_ + begin, last - begin), true, false};
  }

 private:
  // Skips the blanks in front of a field. The file has ended before the field when nothing is
  // left but blanks, unless a comma promised the field.
  void Begin(int field) {
    while (i_ < n_ && IsBlank(p_[i_])) ++i_;
    if (i_ == n_ && !after_comma_) {
      Fail(FieldFailure(NoteFileProblem::kEndsEarly, field, {}),
           Message(path_, " ends before the field ", kFields[field].name, " (record ",
                   std::to_string(kFields[field].record), ")."));
    }
  }

  // A number ends at a comma, a blank or a line end; whatever follows up to the next comma or
  // line end is skipped, and that delimiter is consumed.
  std::string_view NumberToken(int field) {
    Begin(field);
    const std::size_t begin = i_;
    while (i_ < n_ && p_[i_] != ',' && !IsBlank(p_[i_]) && !IsLineEnd(p_[i_])) ++i_;
    const std::string_view token(p_ + begin, i_ - begin);
    while (i_ < n_ && p_[i_] != ',' && !IsLineEnd(p_[i_])) ++i_;
    ConsumeDelimiter();
    return token;
  }

  // The text without quotes around it. It is as the old reading of the field found it, and so
  // in a form a note may be written in, when it holds no comma and no line end.
  TextField UnquotedText() const {
    const std::string_view text(p_ + i_, WithoutLastLineEnd(i_) - i_);
    return {text, text.find_first_of(",\r\n") != std::string_view::npos, false};
  }

  // Where the file ends without its last line end (CR LF, LF or CR), but not before `begin`.
  std::size_t WithoutLastLineEnd(std::size_t begin) const {
    std::size_t end = n_;
    if (end > begin && p_[end - 1] == '\n') --end;
    if (end > begin && p_[end - 1] == '\r') --end;
    return end;
  }

  bool OnlyBlanksAndLineEndsFrom(std::size_t i) const {
    for (; i < n_; ++i) {
      if (!IsBlank(p_[i]) && !IsLineEnd(p_[i])) return false;
    }
    return true;
  }

  void ConsumeDelimiter() {
    after_comma_ = i_ < n_ && p_[i_] == ',';
    if (i_ == n_) return;
    if (IsLineEnd(p_[i_])) ++line_;
    if (p_[i_] == '\r' && i_ + 1 < n_ && p_[i_ + 1] == '\n') ++i_;
    ++i_;
  }

  // The quoted bytes [begin, end), each doubled quote made single. Inside them quotes come only
  // in pairs. A double quote byte is never part of a multi-byte character in code page 932 or
  // UTF-8, so the bytes are safe to edit before decoding.
  std::string_view QuotedBytes(std::size_t begin, std::size_t end, bool doubled) {
    if (!doubled) return std::string_view(p_ + begin, end - begin);
    unquoted_.clear();
    unquoted_.reserve(end - begin);
    const char* next = p_ + begin;
    const char* const last = p_ + end;
    while (next < last) {
      const auto* quote =
          static_cast<const char*>(std::memchr(next, '"', std::size_t(last - next)));
      const char* const copy_end = quote == nullptr ? last : quote + 1;
      unquoted_.append(next, copy_end);
      next = quote == nullptr ? last : quote + 2;
    }
    return unquoted_;
  }

  std::u16string Decode(std::string_view bytes) const {
    return encoding_ == Encoding::kCp932 ? DecodeCp932(bytes) : DecodeUtf8(bytes);
  }

  [[noreturn]] void FailNumber(int field, std::string_view token, Conversion conversion,
                               std::string_view range) const {
    const std::u16string found = Quoted(token);
    const std::string shown = EncodeUtf8(found);
    const char* const name = kFields[field].name;
    const std::string record = std::to_string(kFields[field].record);
    if (conversion == Conversion::kNotNumber) {
      Fail(FieldFailure(NoteFileProblem::kNotANumber, field, found),
           Message(path_, ": the field ", name, " (record ", record,
                   ") should be a number but holds \"", shown, "\"."));
    }
    Fail(FieldFailure(NoteFileProblem::kOutOfRange, field, found),
         Message(path_, ": the field ", name, " (record ", record, ") holds \"", shown,
                 "\", which is outside ", range, "."));
  }

  NoteFileFailure FieldFailure(NoteFileProblem problem, int field,
                               const std::u16string& found) const {
    NoteFileFailure failure;
    failure.problem = problem;
    failure.field = kFields[field].name;
    failure.line = line_;
    failure.found = found;
    return failure;
  }

  // The start of a wrong field, for a message.
  std::u16string Quoted(std::string_view token) const {
    // Four bytes per character are enough for either encoding.
    const std::size_t take = std::min(token.size(), 4 * kQuotedChars + 4);
    std::u16string found = Decode(token.substr(0, take));
    if (found.size() > kQuotedChars || take < token.size()) {
      std::size_t keep = std::min(found.size(), kQuotedChars);
      if (keep > 0 && found[keep - 1] >= 0xD800 && found[keep - 1] <= 0xDBFF) --keep;
      found.resize(keep);
      found += u'\u2026';  // ellipsis
    }
    return Visible(found);
  }

  // `text` with what would cut or scramble a message shown as its own: a control character
  // (a NUL ends a dialog's string on Windows, a line break splits the log's one line) as its
  // picture (U+2400...), and one that turns or breaks lines unseen as "[U+XXXX]".
  static std::u16string Visible(std::u16string_view text) {
    std::u16string shown;
    shown.reserve(text.size());
    for (const char16_t c : text) {
      if (c < 0x20) {
        shown += char16_t(0x2400 + c);
      } else if (c == 0x7F) {
        shown += u'\u2421';
      } else if ((c >= 0x80 && c <= 0x9F) || c == 0x061C || c == 0x200E || c == 0x200F ||
                 (c >= 0x2028 && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069)) {
        constexpr char16_t kDigits[] = u"0123456789ABCDEF";
        shown += u"[U+";
        for (int shift = 12; shift >= 0; shift -= 4) shown += kDigits[(c >> shift) & 0xF];
        shown += u']';
      } else {
        shown += c;
      }
    }
    return shown;
  }

  [[noreturn]] static void Fail(NoteFileFailure failure, const std::string& message) {
    throw NoteFileError(std::move(failure), message);
  }

  const char* p_;
  std::size_t n_;
  std::size_t i_ = 0;
  bool after_comma_ = false;  // the last field was closed by a comma
  int line_ = 1;              // of the file, at i_
  Encoding encoding_;
  std::string_view path_;
  std::string unquoted_;  // the text's bytes when quotes had to be made single
};

void AppendFloat(std::string& out, float value, int field, std::string_view path) {
  if (!std::isfinite(value)) {
    NoteFileFailure failure;
    failure.problem = NoteFileProblem::kNotFinite;
    failure.step = NoteFileStep::kWrite;
    failure.field = kFields[field].name;
    throw NoteFileError(std::move(failure),
                        Message("Cannot save ", path, ": the field ", kFields[field].name,
                                " (record ", std::to_string(kFields[field].record), ") is ",
                                std::isnan(value) ? "NaN" : "infinite", ", not a finite number."));
  }
  if (value == 0) value = 0;  // BASIC writes a negative zero as 0
  // The shortest digits that read back to the same float, never with an exponent; 48 characters
  // hold the longest (the smallest subnormal).
  char buffer[64];
  const auto result =
      std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
  out.append(buffer, result.ptr);
}

void AppendInt16(std::string& out, std::int16_t value) {
  char buffer[8];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  out.append(buffer, result.ptr);
}

// A save's bytes go out in blocks of at least kBlockBytes; the text is encoded kStepUnits code
// units at a time, which code page 932 makes at most 2 bytes each and UTF-8 at most 3, so one
// buffer of under a megabyte holds every block and stays in the cache.
constexpr std::size_t kBlockBytes = std::size_t{512} * 1024;
constexpr std::size_t kStepUnits = std::size_t{128} * 1024;

bool IsHighSurrogate(char16_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool IsLowSurrogate(char16_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

// How much of `text` one step encodes: at most kStepUnits, never half a surrogate pair.
std::size_t StepLength(std::u16string_view text) {
  if (text.size() <= kStepUnits) return text.size();
  return IsHighSurrogate(text[kStepUnits - 1]) ? kStepUnits - 1 : kStepUnits;
}

// The text in code page 932 after `numbers`, block by block into `out`. Returns false, with
// bytes already in `out`, when the file must be UTF-8 instead: code page 932 cannot hold the
// text, or its bytes are well-formed UTF-8 with a character from U+0800 up and would read back
// as that. Each block is checked as UTF-8 before it goes, the start of a character cut at its end
// kept for the next; once the bytes are not UTF-8 nothing more is checked, which for Japanese is
// at once.
bool WriteCp932(std::string_view numbers, const TextPieces& text, ByteSink& out) {
  std::string block;
  block.reserve(kBlockBytes + 2 * kStepUnits + 8);
  block.append(numbers);
  bool held = true;        // code page 932 holds all of the text so far
  bool checking = true;    // the bytes so far are well-formed UTF-8
  bool wide = false;       // ... and hold a character from U+0800 up
  const auto hand_on = [&](bool last) {
    std::size_t whole = block.size();
    if (checking) {
      const Utf8Scan scan = ScanUtf8(block, !last);
      checking = scan.valid;
      wide = wide || scan.wide;
      if (checking) whole = scan.end;
    }
    out.Append(std::string_view(block).substr(0, whole));
    block.erase(0, whole);
  };
  text([&](std::u16string_view piece) {
    while (held && !piece.empty()) {
      const std::size_t step = StepLength(piece);
      held = AppendCp932(piece.substr(0, step), block, true);
      piece.remove_prefix(step);
      if (block.size() >= kBlockBytes) hand_on(false);
    }
  });
  if (!held) return false;
  block.append("\"\r\n");
  hand_on(true);
  return !(checking && wide);
}

// The text in UTF-8 after the byte order mark and `numbers`, block by block into `out`. A
// surrogate pair split between two pieces is joined again.
void WriteUtf8(std::string_view numbers, const TextPieces& text, ByteSink& out) {
  std::string block;
  block.reserve(kBlockBytes + 3 * kStepUnits + 8);
  block.append(kUtf8Bom);
  block.append(numbers);
  char16_t pending = 0;  // a high surrogate that ended the last piece
  const auto encode = [&](std::u16string_view units) {
    AppendUtf8(units, block, true);
    if (block.size() < kBlockBytes) return;
    out.Append(block);
    block.clear();
  };
  text([&](std::u16string_view piece) {
    if (piece.empty()) return;
    if (pending != 0) {
      const char16_t pair[2] = {pending, piece[0]};
      const bool joined = IsLowSurrogate(piece[0]);
      encode(std::u16string_view(pair, joined ? 2 : 1));
      if (joined) piece.remove_prefix(1);
      pending = 0;
    }
    if (!piece.empty() && IsHighSurrogate(piece.back())) {
      pending = piece.back();
      piece.remove_suffix(1);
    }
    while (!piece.empty()) {
      const std::size_t step = StepLength(piece);
      encode(piece.substr(0, step));
      piece.remove_prefix(step);
    }
  });
  if (pending != 0) AppendUtf8(std::u16string_view(&pending, 1), block, true);
  block.append("\"\r\n");
  out.Append(block);
}

// Collects what is written into one string.
class StringSink final : public ByteSink {
 public:
  explicit StringSink(std::string& bytes) : bytes_(bytes) {}
  void Append(std::string_view bytes) override { bytes_.append(bytes); }
  void StartOver() override { bytes_.clear(); }

 private:
  std::string& bytes_;
};

// Whether `bytes` begin with UTF-16's byte order mark, as a file Notepad saved as "Unicode"
// does, and which one: true for big-endian. A file of the note never begins with either, since
// its first byte is the font size's.
std::optional<bool> Utf16Mark(std::string_view bytes) {
  if (bytes.starts_with("\xFF\xFE")) return false;
  if (bytes.starts_with("\xFE\xFF")) return true;
  return std::nullopt;
}

// A file in UTF-16 reads as the same characters in UTF-8 after its mark would: its fields are
// cut and its numbers read alike. It is written back as any file the note did not write in
// UTF-8, in code page 932 where that holds the text. The text is undecodable where the file held
// half a surrogate pair or an odd byte at its end.
NoteState ParseUtf16(std::string_view bytes, bool bigEndian, std::string_view path,
                     NoteFileReading* reading) {
  bool malformed = false;
  std::string utf8(kUtf8Bom);
  AppendUtf8(DecodeUtf16(bytes, bigEndian, &malformed), utf8);
  NoteState state = ParseNoteBytes(utf8, path, reading);
  if (reading) {
    reading->encoding = NoteEncoding::Cp932;
    reading->undecodable = reading->undecodable || malformed;
  }
  return state;
}

}  // namespace

NoteState ParseNoteBytes(std::string_view bytes, std::string_view path_for_messages,
                         NoteFileReading* reading) {
  if (const std::optional<bool> bigEndian = Utf16Mark(bytes)) {
    return ParseUtf16(bytes.substr(2), *bigEndian, path_for_messages, reading);
  }
  const bool bom = bytes.substr(0, kUtf8Bom.size()) == kUtf8Bom;
  if (bom) bytes.remove_prefix(kUtf8Bom.size());
  FieldReader reader(bytes, bom ? Encoding::kUtf8 : Encoding::kCp932, path_for_messages);
  NoteState state;
  state.FontSize = reader.ReadFloat(0);
  state.BlankOnStart = reader.ReadInt16(1);
  state.StayOnTop = reader.ReadInt16(2);
  state.CornerFocus = reader.ReadInt16(3);
  state.Width = reader.ReadFloat(4);
  state.Height = reader.ReadFloat(5);
  state.Top = reader.ReadFloat(6);
  state.Left = reader.ReadFloat(7);
  const TextField text = reader.ReadText();
  state.Text = DecodeText(text.bytes, bom, reading);
  if (reading) {
    reading->irregular = text.irregular;
    reading->unfinished = text.unfinished;
  }
  return state;
}

namespace {

// The longest run of bytes before the text's opening quote that the reader in parts waits
// through; the note writes about forty.
constexpr std::size_t kLongestHead = 4096;
// Text bytes gathered before they are decoded, a block that stays in the cache.
constexpr std::size_t kStagedBytes = std::size_t{64} * 1024;

}  // namespace

bool NoteStreamReader::Take(std::string_view part) {
  while (!part.empty() && stage_ != Stage::kGaveUp) {
    if (stage_ == Stage::kHead) {
      TakeHead(part);
    } else {
      TakeText(part);
    }
  }
  return stage_ != Stage::kGaveUp;
}

void NoteStreamReader::TakeHead(std::string_view& part) {
  const auto* quote = static_cast<const char*>(std::memchr(part.data(), '"', part.size()));
  const std::size_t take = quote == nullptr ? part.size() : std::size_t(quote - part.data()) + 1;
  head_.append(part.substr(0, take));
  part.remove_prefix(take);
  if (quote != nullptr) {
    ReadHead();
  } else if (head_.size() > kLongestHead) {
    GiveUp();
  }
}

// The head ends at the first quote: when the eight numbers read from the bytes before it and the
// text field begins there, ParseNoteBytes reads them alike, having looked at no byte after it.
void NoteStreamReader::ReadHead() {
  std::string_view head = head_;
  if (Utf16Mark(head)) return GiveUp();
  utf8_ = head.starts_with(kUtf8Bom);
  if (utf8_) head.remove_prefix(kUtf8Bom.size());
  try {
    FieldReader reader(head, utf8_ ? Encoding::kUtf8 : Encoding::kCp932, {});
    state_.FontSize = reader.ReadFloat(0);
    state_.BlankOnStart = reader.ReadInt16(1);
    state_.StayOnTop = reader.ReadInt16(2);
    state_.CornerFocus = reader.ReadInt16(3);
    state_.Width = reader.ReadFloat(4);
    state_.Height = reader.ReadFloat(5);
    state_.Top = reader.ReadFloat(6);
    state_.Left = reader.ReadFloat(7);
    if (!reader.TextQuoteIsLast()) return GiveUp();
  } catch (const NoteFileError&) {
    return GiveUp();  // ParseNoteBytes says why, with the field's place in the whole file
  }
  const std::int64_t left = std::min(expected_, kLargestNoteFile) - std::int64_t(head_.size());
  if (left > 0) state_.Text.reserve(std::size_t(left));  // never more code units than bytes
  std::string().swap(head_);
  stage_ = Stage::kText;
}

void NoteStreamReader::TakeText(std::string_view& part) {
  if (stage_ == Stage::kText) {
    const auto* quote = static_cast<const char*>(std::memchr(part.data(), '"', part.size()));
    const std::size_t upTo = quote == nullptr ? part.size() : std::size_t(quote - part.data());
    Gather(part.substr(0, upTo));
    part.remove_prefix(upTo);
    if (quote == nullptr) return;
    part.remove_prefix(1);
    stage_ = Stage::kQuote;
  } else if (stage_ == Stage::kQuote) {
    // A quote doubled is one quote of the text; else the last one closed it.
    const bool doubled = part.front() == '"';
    if (doubled) {
      Gather("\"");
      part.remove_prefix(1);
    }
    stage_ = doubled ? Stage::kText : Stage::kAfter;
  } else {
    const bool onlyEnds = std::all_of(part.begin(), part.end(),
                                      [](char c) { return IsBlank(c) || IsLineEnd(c); });
    part = {};
    if (!onlyEnds) GiveUp();  // words after the text: read as ReadText reads them
  }
}

void NoteStreamReader::Gather(std::string_view text) {
  staged_.append(text);
  if (staged_.size() >= kStagedBytes) Flush(false);
}

// Decodes what is staged and, without the mark, scans it as UTF-8 while it is in the cache, each
// leaving a character that the staged bytes cut (unless `last`) for the next time.
void NoteStreamReader::Flush(bool last) {
  const std::string_view staged = staged_;
  if (utf8_) {
    decoded_ += DecodeUtf8Onto(staged.substr(decoded_), state_.Text, !last, &replaced_);
  } else {
    decoded_ += DecodeCp932Onto(staged.substr(decoded_), state_.Text, !last, &replaced_);
  }
  if (!utf8_ && checking_) {
    const Utf8Scan scan = ScanUtf8(staged.substr(scanned_), !last);
    checking_ = scan.valid;
    wide_ = wide_ || scan.wide;
    nonAscii_ = nonAscii_ || scan.non_ascii;
    scanned_ = checking_ ? scanned_ + scan.end : staged.size();
  } else {
    scanned_ = staged.size();
  }
  const std::size_t done = std::min(decoded_, scanned_);
  staged_.erase(0, done);
  decoded_ -= done;
  scanned_ -= done;
}

void NoteStreamReader::GiveUp() {
  stage_ = Stage::kGaveUp;
  std::string().swap(head_);
  std::string().swap(staged_);
  std::u16string().swap(state_.Text);
}

std::optional<NoteState> NoteStreamReader::Finish(NoteFileReading* reading) {
  // A quote that never closed, or a file that ended before its text: ParseNoteBytes's forms.
  if (stage_ != Stage::kQuote && stage_ != Stage::kAfter) return std::nullopt;
  Flush(true);
  NoteFileReading learned;
  if (utf8_) {
    learned.encoding = NoteEncoding::Utf8;
    learned.undecodable = replaced_;
  } else {
    // DecodeText's choice, made on the whole text: well-formed UTF-8 that code page 932 does not
    // take for its own is read again as UTF-8, by ParseNoteBytes.
    const bool broken = nonAscii_ && replaced_;
    if (checking_ && (wide_ || broken)) {
      GiveUp();
      return std::nullopt;
    }
    learned.undecodable = broken;
  }
  if (reading) *reading = learned;
  return std::move(state_);
}

std::string FormatNoteNumbers(const NoteState& state, std::string_view path) {
  std::string out;
  AppendFloat(out, state.FontSize, 0, path);
  for (std::int16_t flag : {state.BlankOnStart, state.StayOnTop, state.CornerFocus}) {
    out.push_back(',');
    AppendInt16(out, flag);
  }
  out.append("\r\n");
  const float geometry[] = {state.Width, state.Height, state.Top, state.Left};
  for (int i = 0; i < 4; ++i) {
    if (i > 0) out.push_back(',');
    AppendFloat(out, geometry[i], 4 + i, path);
  }
  out.append("\r\n\"");
  return out;
}

void WriteNoteBytes(std::string_view numbers, const TextPieces& text, NoteEncoding encoding,
                    ByteSink& out) {
  if (encoding == NoteEncoding::Cp932) {
    if (WriteCp932(numbers, text, out)) return;
    out.StartOver();
  }
  WriteUtf8(numbers, text, out);
}

std::string FormatNoteBytes(const NoteState& state, std::string_view path_for_messages,
                            NoteEncoding encoding) {
  std::string bytes;
  StringSink sink(bytes);
  const std::u16string_view text = state.Text;
  WriteNoteBytes(FormatNoteNumbers(state, path_for_messages),
                 [text](const auto& take) { take(text); }, encoding, sink);
  return bytes;
}

}  // namespace vokil::internal
