#include "store/note_format.h"

#include <QStringDecoder>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string_view>

#include "store/cp932.h"
#include "store/cp932_tables.h"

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
constexpr qsizetype kQuotedChars = 24;

bool IsBlank(char c) { return c == ' ' || c == '\t'; }
bool IsLineEnd(char c) { return c == '\r' || c == '\n'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

qsizetype SkipDigits(std::string_view s, qsizetype i) {
  while (i < qsizetype(s.size()) && IsDigit(s[i])) ++i;
  return i;
}

// A decimal number as BASIC writes and reads one: an optional sign, digits with an optional
// point (at least one digit), and an optional exponent. Rejects what std::from_chars would also
// take but a note never holds: "inf", "nan", hexadecimal.
bool IsDecimalNumber(std::string_view s) {
  qsizetype i = 0;
  const auto n = qsizetype(s.size());
  if (i < n && (s[i] == '+' || s[i] == '-')) ++i;
  const qsizetype int_begin = i;
  i = SkipDigits(s, i);
  qsizetype digits = i - int_begin;
  if (i < n && s[i] == '.') {
    const qsizetype frac_begin = ++i;
    i = SkipDigits(s, i);
    digits += i - frac_begin;
  }
  if (digits == 0) return false;
  if (i < n && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    if (i < n && (s[i] == '+' || s[i] == '-')) ++i;
    const qsizetype exp_begin = i;
    i = SkipDigits(s, i);
    if (i == exp_begin) return false;
  }
  return i == n;
}

// The power of ten of the leading nonzero digit of a valid decimal number, roughly (the exponent
// saturates). Tells an overflow from an underflow when std::from_chars reports a range error.
long DecimalMagnitude(std::string_view s) {
  qsizetype i = (s[0] == '+' || s[0] == '-') ? 1 : 0;
  const auto n = qsizetype(s.size());
  while (i < n && s[i] == '0') ++i;
  const qsizetype int_begin = i;
  i = SkipDigits(s, i);
  long magnitude = long(i - int_begin) - 1;
  if (i < n && s[i] == '.') {
    ++i;
    if (magnitude < 0) {
      const qsizetype zeros_begin = i;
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

// A byte order mark at the start of the text is part of the text: QString::fromUtf8 would
// drop it. A malformed sequence becomes U+FFFD.
QString DecodeUtf8(QByteArrayView bytes) {
  QStringDecoder utf8(QStringConverter::Utf8, QStringConverter::Flag::Stateless |
                                                  QStringConverter::Flag::ConvertInitialBom);
  return utf8.decode(bytes);
}

// What one pass over some bytes learned of them as UTF-8.
struct Utf8Scan {
  bool valid = true;       // well-formed UTF-8: no overlong form, surrogate or code above U+10FFFF
  bool non_ascii = false;  // a byte from 0x80 up (when valid: a multi-byte character)
  bool wide = false;       // a character from U+0800 up, which takes three or four bytes
};

bool IsContinuation(std::uint8_t b) { return (b & 0xC0) == 0x80; }

// Runs of ASCII go eight bytes at a time; the scan stops at the first malformed sequence.
Utf8Scan ScanUtf8(QByteArrayView bytes) {
  const auto* p = reinterpret_cast<const std::uint8_t*>(bytes.data());
  const qsizetype n = bytes.size();
  Utf8Scan scan;
  qsizetype i = 0;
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
    int length = 0;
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
    bool ok = length > 0 && i + length <= n && p[i + 1] >= low && p[i + 1] <= high;
    for (int k = 2; ok && k < length; ++k) ok = IsContinuation(p[i + k]);
    if (!ok) {
      scan.valid = false;
      return scan;
    }
    scan.wide = scan.wide || length >= 3;
    i += length;
  }
  return scan;
}

// Whether bytes written as code page 932 without a byte order mark would be read back as UTF-8.
bool ReadsAsUtf8(QByteArrayView cp932_bytes) {
  const Utf8Scan scan = ScanUtf8(cp932_bytes);
  return scan.valid && scan.wide;
}

// The text of record 3. With a byte order mark it is UTF-8. Without one it is code page 932, as
// the original program wrote it, unless its bytes are well-formed UTF-8 that code page 932 does
// not take for its own: code page 932 Japanese is practically never valid UTF-8 (its lead bytes
// 0x81-0x9F are continuation bytes there), while UTF-8 Japanese often is valid code page 932, so
// a character from U+0800 up decides for UTF-8. Only text of two-byte characters valid both ways
// (a pair of half-width katakana, say) stays code page 932. Text that decodes in neither way has
// U+FFFD where its bytes were, which code page 932 cannot hold; `reading` says so.
QString DecodeText(QByteArrayView text, bool bom, NoteFileReading* reading) {
  const Utf8Scan scan = ScanUtf8(text);
  NoteFileReading learned;
  QString decoded;
  if (bom || (scan.valid && scan.wide)) {
    learned.encoding = NoteEncoding::Utf8;
    learned.undecodable = !scan.valid;
    decoded = DecodeUtf8(text);
  } else {
    decoded = DecodeCp932(text);
    const bool broken = scan.non_ascii && decoded.contains(QChar(cp932::kReplacement));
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

// Cuts the fields of a whole file one after another. A comma or a line end (CR LF, LF or CR)
// closes a field; line ends mean nothing more, so fields are counted across the file.
class FieldReader {
 public:
  FieldReader(QByteArrayView bytes, Encoding encoding, const QString& path)
      : p_(bytes.data()), n_(bytes.size()), encoding_(encoding), path_(path) {}

  // An empty number field reads as zero, as BASIC's Input # reads it.
  float ReadFloat(int field) {
    const std::string_view token = NumberToken(field);
    float value = 0;
    if (token.empty()) return value;
    const Conversion conversion = ParseDecimal(token, value);
    if (conversion != Conversion::kOk) {
      FailNumber(field, token, conversion,
                 QStringLiteral("the range of a single-precision number (about ±3.4E+38)"));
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
      FailNumber(field, token, conversion, QStringLiteral("the range -32768 to 32767"));
    }
    return static_cast<std::int16_t>(value);
  }

  // The bytes of the last field, not yet decoded. Quoted, it runs to the next lone double quote,
  // line breaks included, and a doubled quote stands for one; a file that ends inside the quotes
  // gives all that is left. Unquoted, it runs to the next comma or line end. Nothing after it is
  // read. The bytes are the file's own (never copied) unless quotes had to be made single.
  QByteArray ReadTextBytes() {
    Begin(kTextField);
    if (i_ == n_ || p_[i_] != '"') {
      const qsizetype begin = i_;
      while (i_ < n_ && p_[i_] != ',' && !IsLineEnd(p_[i_])) ++i_;
      return QByteArray::fromRawData(p_ + begin, i_ - begin);
    }
    const qsizetype begin = ++i_;
    bool doubled = false;
    for (;;) {
      const auto* quote = static_cast<const char*>(std::memchr(p_ + i_, '"', n_ - i_));
      if (quote == nullptr) return QuotedBytes(begin, n_, doubled);
      i_ = quote - p_ + 1;
      if (i_ == n_ || p_[i_] != '"') return QuotedBytes(begin, i_ - 1, doubled);
      doubled = true;
      ++i_;
    }
  }

 private:
  // Skips the blanks in front of a field. The file has ended before the field when nothing is
  // left but blanks, unless a comma promised the field.
  void Begin(int field) {
    while (i_ < n_ && IsBlank(p_[i_])) ++i_;
    if (i_ == n_ && !after_comma_) {
      Fail(FieldFailure(NoteFileProblem::kEndsEarly, field, {}),
           QStringLiteral("%1 ends before the field %2 (record %3).")
               .arg(path_, QLatin1StringView(kFields[field].name),
                    QString::number(kFields[field].record)));
    }
  }

  // A number ends at a comma, a blank or a line end; whatever follows up to the next comma or
  // line end is skipped, and that delimiter is consumed.
  std::string_view NumberToken(int field) {
    Begin(field);
    const qsizetype begin = i_;
    while (i_ < n_ && p_[i_] != ',' && !IsBlank(p_[i_]) && !IsLineEnd(p_[i_])) ++i_;
    const std::string_view token(p_ + begin, i_ - begin);
    while (i_ < n_ && p_[i_] != ',' && !IsLineEnd(p_[i_])) ++i_;
    ConsumeDelimiter();
    return token;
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
  QByteArray QuotedBytes(qsizetype begin, qsizetype end, bool doubled) const {
    if (!doubled) return QByteArray::fromRawData(p_ + begin, end - begin);
    QByteArray text(end - begin, Qt::Uninitialized);
    char* out = text.data();
    const char* next = p_ + begin;
    const char* const last = p_ + end;
    while (next < last) {
      const auto* quote = static_cast<const char*>(std::memchr(next, '"', last - next));
      const char* const copy_end = quote == nullptr ? last : quote + 1;
      std::memcpy(out, next, copy_end - next);
      out += copy_end - next;
      next = quote == nullptr ? last : quote + 2;
    }
    text.truncate(out - text.constData());
    return text;
  }

  QString Decode(QByteArrayView bytes) const {
    return encoding_ == Encoding::kCp932 ? DecodeCp932(bytes) : DecodeUtf8(bytes);
  }

  [[noreturn]] void FailNumber(int field, std::string_view token, Conversion conversion,
                               const QString& range) const {
    const QString found = Quoted(token);
    const QString name = QLatin1StringView(kFields[field].name);
    const QString record = QString::number(kFields[field].record);
    if (conversion == Conversion::kNotNumber) {
      Fail(FieldFailure(NoteFileProblem::kNotANumber, field, found),
           QStringLiteral("%1: the field %2 (record %3) should be a number but holds \"%4\".")
               .arg(path_, name, record, found));
    }
    Fail(FieldFailure(NoteFileProblem::kOutOfRange, field, found),
         QStringLiteral("%1: the field %2 (record %3) holds \"%4\", which is outside %5.")
             .arg(path_, name, record, found, range));
  }

  NoteFileFailure FieldFailure(NoteFileProblem problem, int field, const QString& found) const {
    NoteFileFailure failure;
    failure.problem = problem;
    failure.field = kFields[field].name;
    failure.record = kFields[field].record;
    failure.line = line_;
    failure.found = found;
    return failure;
  }

  // The start of a wrong field, for a message.
  QString Quoted(std::string_view token) const {
    // Four bytes per character are enough for either encoding.
    const auto take = std::min<qsizetype>(qsizetype(token.size()), 4 * kQuotedChars + 4);
    QString found = Decode(QByteArrayView(token.data(), take));
    if (found.size() > kQuotedChars || take < qsizetype(token.size())) {
      qsizetype keep = std::min(found.size(), kQuotedChars);
      if (keep > 0 && found[keep - 1].isHighSurrogate()) --keep;
      found.truncate(keep);
      found += QChar(0x2026);  // ellipsis
    }
    return found;
  }

  [[noreturn]] static void Fail(NoteFileFailure failure, const QString& message) {
    throw NoteFileError(std::move(failure), message.toStdString());
  }

  const char* p_;
  qsizetype n_;
  qsizetype i_ = 0;
  bool after_comma_ = false;  // the last field was closed by a comma
  int line_ = 1;              // of the file, at i_
  Encoding encoding_;
  const QString& path_;
};

void AppendFloat(QByteArray& out, float value, int field, const QString& path) {
  if (!std::isfinite(value)) {
    NoteFileFailure failure;
    failure.problem = NoteFileProblem::kNotFinite;
    failure.step = NoteFileStep::kWrite;
    failure.field = kFields[field].name;
    failure.record = kFields[field].record;
    throw NoteFileError(
        std::move(failure),
        QStringLiteral("Cannot save %1: the field %2 (record %3) is %4, not a finite number.")
            .arg(path, QLatin1StringView(kFields[field].name),
                 QString::number(kFields[field].record),
                 std::isnan(value) ? QStringLiteral("NaN") : QStringLiteral("infinite"))
            .toStdString());
  }
  if (value == 0) value = 0;  // BASIC writes a negative zero as 0
  // The shortest digits that read back to the same float, never with an exponent; 48 characters
  // hold the longest (the smallest subnormal).
  char buffer[64];
  const auto result =
      std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
  out.append(buffer, result.ptr - buffer);
}

void AppendInt16(QByteArray& out, std::int16_t value) {
  char buffer[8];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  out.append(buffer, result.ptr - buffer);
}

// The text with each double quote doubled. The original program wrote quotes as they were,
// which cut the note short at the first quote on the next read.
QString DoubledQuotes(const QString& text) {
  const qsizetype quotes = text.count(u'"');
  if (quotes == 0) return text;
  QString doubled(text.size() + quotes, Qt::Uninitialized);
  QChar* out = doubled.data();
  for (const QChar c : text) {
    *out++ = c;
    if (c == u'"') *out++ = c;
  }
  return doubled;
}

// Records 1 and 2 and the opening quote of record 3.
QByteArray FormatNumbers(const NoteState& state, const QString& path) {
  QByteArray out;
  AppendFloat(out, state.FontSize, 0, path);
  for (std::int16_t flag : {state.BlankOnStart, state.StayOnTop, state.CornerFocus}) {
    out.append(',');
    AppendInt16(out, flag);
  }
  out.append("\r\n");
  const float geometry[] = {state.Width, state.Height, state.Top, state.Left};
  for (int i = 0; i < 4; ++i) {
    if (i > 0) out.append(',');
    AppendFloat(out, geometry[i], 4 + i, path);
  }
  out.append("\r\n\"");
  return out;
}

}  // namespace

NoteState ParseNoteBytes(QByteArrayView bytes, const QString& path_for_messages,
                         NoteFileReading* reading) {
  const bool bom = bytes.startsWith(kUtf8Bom);
  if (bom) bytes = bytes.sliced(std::strlen(kUtf8Bom));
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
  state.Text = DecodeText(reader.ReadTextBytes(), bom, reading);
  return state;
}

QByteArray FormatNoteBytes(const NoteState& state, const QString& path_for_messages,
                           NoteEncoding encoding) {
  QByteArray out = FormatNumbers(state, path_for_messages);
  const qsizetype numbers_size = out.size();
  const QString quoted = DoubledQuotes(state.Text);
  // Code page 932 bytes that happen to be UTF-8 with a character from U+0800 up would read back
  // as other text: such a note is written as UTF-8.
  if (encoding == NoteEncoding::Cp932 && AppendCp932(quoted, out) &&
      !ReadsAsUtf8(QByteArrayView(out).sliced(numbers_size))) {
    return out.append("\"\r\n");
  }

  const QByteArray utf8 = quoted.toUtf8();
  QByteArray file;
  file.reserve(qsizetype(std::strlen(kUtf8Bom)) + numbers_size + utf8.size() + 3);
  file.append(kUtf8Bom).append(out.constData(), numbers_size).append(utf8).append("\"\r\n");
  return file;
}

}  // namespace vokil::internal
