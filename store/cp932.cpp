#include "store/cp932.h"

#include <QStringDecoder>
#include <QStringEncoder>
#include <algorithm>
#include <array>
#include <cstdint>
#include <utility>

#include "store/note_file.h"

namespace vokil::internal {
namespace {

// Qt hands this name to ICU, whose table for it is Microsoft's code page 932.
constexpr char kCodecName[] = "windows-31j";

// Text goes to the converter in runs of at most this many code units, which keeps the spare room
// each call asks for small while still making few calls.
constexpr qsizetype kChunk = qsizetype{1} << 20;

// ICU's table follows the IBM PC convention for three control codes (0x1A, 0x1C and 0x7F are
// rotated) and leaves 0x80, 0xA0 and 0xFD..0xFF unmapped, where Microsoft's table maps them. The
// converter never sees those bytes: they are mapped here, and so are lead bytes that lack a trail.
enum ByteClass : std::uint8_t { kSingle, kLead, kOwn };

constexpr bool IsLead(unsigned b) { return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC); }
constexpr bool IsTrail(unsigned b) { return b >= 0x40 && b <= 0xFC && b != 0x7F; }

constexpr std::array<ByteClass, 256> MakeByteClasses() {
  std::array<ByteClass, 256> classes{};
  for (unsigned b = 0; b < 256; ++b) {
    if (IsLead(b)) {
      classes[b] = kLead;
    } else if (b == 0x1A || b == 0x1C || b == 0x7F || b == 0x80 || b == 0xA0 || b >= 0xFD) {
      classes[b] = kOwn;
    } else {
      classes[b] = kSingle;
    }
  }
  return classes;
}
constexpr std::array<ByteClass, 256> kByteClass = MakeByteClasses();

// The code point Microsoft's table gives a byte of class kOwn.
char16_t OwnDecoded(std::uint8_t b) {
  switch (b) {
    case 0xA0:
      return u'\uF8F0';
    case 0xFD:
    case 0xFE:
    case 0xFF:
      return static_cast<char16_t>(0xF8F1 + (b - 0xFD));
    default:
      return b;  // 0x1A, 0x1C, 0x7F and 0x80 map straight
  }
}

// True for the code points that must not reach the encoder: the rotated control codes, and those
// the converter cannot hold but Microsoft's table can. Ordered so that common text returns early.
bool NeedsOwnMapping(char16_t c) {
  if (c < 0x7F) return c == 0x1A || c == 0x1C;
  if (c <= 0x80) return true;
  return c == 0xF86F || (c >= 0xF8F0 && c <= 0xF8F3);
}

// The byte for a code point that NeedsOwnMapping, or -1 when code page 932 has none. ICU maps
// U+F86F one way to 0x8782, which reads back as U+2116; a round trip would change the note.
int OwnEncoded(char16_t c) {
  if (c == 0xF86F) return -1;
  if (c >= 0xF8F0) return c == 0xF8F0 ? 0xA0 : 0xFD + (c - 0xF8F1);
  return c;
}

class DecodeSink {
 public:
  explicit DecodeSink(qsizetype input_size)
      : decoder_(kCodecName, QStringDecoder::Flag::Stateless) {
    if (!decoder_.isValid()) {
      throw NoteFileError("This build of Qt has no converter for code page 932 (windows-31j).");
    }
    // Every byte yields at most one code unit, so this is enough unless the converter asks for
    // more room than it fills.
    out_.resize(input_size + decoder_.requiredSpace(std::min(input_size, kChunk)));
  }

  void Convert(const char* begin, const char* end) {
    if (begin == end) return;
    const QByteArrayView run(begin, end - begin);
    Reserve(decoder_.requiredSpace(run.size()));
    QChar* next = decoder_.appendToBuffer(out_.data() + size_, run);
    size_ = next - out_.constData();
  }

  void Put(char16_t c) {
    Reserve(1);
    out_.data()[size_++] = QChar(c);
  }

  QString Take() && {
    out_.truncate(size_);
    if (out_.capacity() - size_ > size_ / 4) out_.squeeze();  // double-byte text halves the need
    return std::move(out_);
  }

 private:
  void Reserve(qsizetype room) {
    if (size_ + room > out_.size()) out_.resize(std::max(size_ + room, out_.size() * 3 / 2));
  }

  QStringDecoder decoder_;
  QString out_;
  qsizetype size_ = 0;
};

class EncodeSink {
 public:
  EncodeSink(QByteArray& out, qsizetype text_size)
      : encoder_(kCodecName, QStringEncoder::Flag::Stateless),
        out_(out),
        start_(out.size()),
        size_(out.size()) {
    if (!encoder_.isValid()) {
      throw NoteFileError("This build of Qt has no converter for code page 932 (windows-31j).");
    }
    // A code unit becomes at most two bytes.
    out_.resize(size_ + 2 * text_size + encoder_.requiredSpace(std::min(text_size, kChunk)));
  }

  // Returns false once the converter met a character it cannot hold.
  bool Convert(const QChar* begin, const QChar* end) {
    if (begin == end) return true;
    const QStringView run(begin, end);
    Reserve(encoder_.requiredSpace(run.size()));
    char* next = encoder_.appendToBuffer(out_.data() + size_, run);
    size_ = next - out_.constData();
    return !encoder_.hasError();
  }

  void Put(char byte) {
    Reserve(1);
    out_.data()[size_++] = byte;
  }

  bool Finish() {
    out_.truncate(size_);
    return true;
  }

  bool Fail() {
    out_.truncate(start_);
    return false;
  }

 private:
  void Reserve(qsizetype room) {
    if (size_ + room > out_.size()) out_.resize(std::max(size_ + room, out_.size() * 3 / 2));
  }

  QStringEncoder encoder_;
  QByteArray& out_;
  const qsizetype start_;
  qsizetype size_;
};

}  // namespace

QString DecodeCp932(QByteArrayView bytes) {
  const char* const p = bytes.data();
  const qsizetype n = bytes.size();
  DecodeSink sink(n);
  qsizetype run = 0;  // start of the bytes not yet handed to the converter
  qsizetype i = 0;
  while (i < n) {
    const auto b = static_cast<std::uint8_t>(p[i]);
    const ByteClass byte_class = kByteClass[b];
    if (byte_class == kSingle) {
      ++i;
    } else if (byte_class == kLead && i + 1 < n && IsTrail(static_cast<std::uint8_t>(p[i + 1]))) {
      i += 2;
    } else {
      sink.Convert(p + run, p + i);
      sink.Put(byte_class == kLead ? u'\uFFFD' : OwnDecoded(b));
      run = ++i;
      continue;
    }
    if (i - run >= kChunk) {  // i is on a character boundary here
      sink.Convert(p + run, p + i);
      run = i;
    }
  }
  sink.Convert(p + run, p + n);
  return std::move(sink).Take();
}

bool AppendCp932(QStringView text, QByteArray& out) {
  const QChar* const p = text.data();
  const qsizetype n = text.size();
  EncodeSink sink(out, n);
  qsizetype run = 0;  // start of the code units not yet handed to the converter
  for (qsizetype i = 0; i < n; ++i) {
    const char16_t c = p[i].unicode();
    if (NeedsOwnMapping(c)) {
      const int byte = OwnEncoded(c);
      if (!sink.Convert(p + run, p + i) || byte < 0) return sink.Fail();
      sink.Put(static_cast<char>(byte));
      run = i + 1;
    } else if (i - run >= kChunk && !p[i].isLowSurrogate()) {  // never split a surrogate pair
      if (!sink.Convert(p + run, p + i)) return sink.Fail();
      run = i;
    }
  }
  if (!sink.Convert(p + run, p + n)) return sink.Fail();
  return sink.Finish();
}

}  // namespace vokil::internal
