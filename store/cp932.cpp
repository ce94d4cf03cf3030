#include "store/cp932.h"

#include <QStringDecoder>
#include <QStringEncoder>
#include <cstdint>
#include <string>
#include <vector>

#include "store/note_file.h"

namespace vokil::internal {
namespace {

// Qt hands this name to ICU, whose table for it is Microsoft's code page 932.
constexpr char kCodecName[] = "windows-31j";

constexpr char16_t kReplacement = u'\uFFFD';
constexpr std::uint16_t kNotHeld = 0xFFFF;  // no lead byte is 0xFF, so no pair is either

constexpr bool IsLead(unsigned b) { return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC); }
constexpr bool IsTrail(unsigned b) { return b >= 0x40 && b <= 0xFC && b != 0x7F; }

// Where Microsoft's table and ICU's differ, the byte and the code point of Microsoft's: ICU
// follows the IBM PC convention for three control codes (0x1A, 0x1C and 0x7F are rotated) and
// leaves 0x80, 0xA0 and 0xFD..0xFF unmapped.
struct OwnMapping {
  std::uint8_t byte;
  char16_t code;
};
constexpr OwnMapping kOwnMappings[] = {
    {0x1A, u'\u001A'}, {0x1C, u'\u001C'}, {0x7F, u'\u007F'}, {0x80, u'\u0080'},
    {0xA0, u'\uF8F0'}, {0xFD, u'\uF8F1'}, {0xFE, u'\uF8F2'}, {0xFF, u'\uF8F3'},
};

bool IsOwn(unsigned b) {
  for (const OwnMapping& own : kOwnMappings) {
    if (own.byte == b) return true;
  }
  return false;
}

[[noreturn]] void FailConverter(const char* what) {
  throw NoteFileError(std::string("Cannot convert code page 932 (windows-31j) in this build of "
                                  "Qt: ") +
                      what + ".");
}

// Both directions as lookup tables, filled once from the converter. Converting by table runs at
// memory speed, several times faster than calling the converter on the text, and it makes the
// encoder exactly the inverse of the decoder: a character is written in code page 932 only if
// some bytes read as that character, so a note never changes on a write and a read.
class Tables {
 public:
  Tables() : pairs_(1 << 16, kReplacement), bytes_(1 << 16, kNotHeld) {
    QStringDecoder decoder(kCodecName, QStringDecoder::Flag::Stateless);
    if (!decoder.isValid()) FailConverter("no converter");
    FillSingles(decoder);
    FillPairs(decoder);
    FillBytes();
  }

  char16_t Single(std::uint8_t b) const { return singles_[b]; }
  char16_t Pair(std::uint8_t lead, std::uint8_t trail) const { return pairs_[lead << 8 | trail]; }
  std::uint16_t Bytes(char16_t c) const { return bytes_[c]; }

 private:
  void FillSingles(QStringDecoder& decoder) {
    QByteArray plain;
    for (unsigned b = 0; b < 256; ++b) {
      if (!IsLead(b) && !IsOwn(b)) plain.append(char(b));
    }
    const QString codes = decoder.decode(plain);
    if (codes.size() != plain.size()) FailConverter("single bytes do not map one to one");
    for (qsizetype i = 0; i < plain.size(); ++i) {
      singles_[static_cast<std::uint8_t>(plain[i])] = codes[i].unicode();
    }
    for (const OwnMapping& own : kOwnMappings) singles_[own.byte] = own.code;
  }

  // Unassigned pairs come back as U+FFFD, one per pair.
  void FillPairs(QStringDecoder& decoder) {
    QByteArray all;
    for (unsigned lead = 0; lead < 256; ++lead) {
      for (unsigned trail = 0; trail < 256 && IsLead(lead); ++trail) {
        if (IsTrail(trail)) all.append(char(lead)).append(char(trail));
      }
    }
    const QString codes = decoder.decode(all);
    if (codes.size() * 2 != all.size()) FailConverter("pairs do not map one to one");
    for (qsizetype i = 0; i < codes.size(); ++i) {
      const auto lead = static_cast<std::uint8_t>(all[2 * i]);
      const auto trail = static_cast<std::uint8_t>(all[2 * i + 1]);
      pairs_[lead << 8 | trail] = codes[i].unicode();
    }
  }

  // Some characters have two codes (NEC and IBM extensions, NEC row 13); for those the
  // converter's encoder picks the one Windows writes.
  void FillBytes() {
    std::vector<char16_t> shared;
    for (unsigned b = 0; b < 256; ++b) {
      if (!IsLead(b)) bytes_[singles_[b]] = std::uint16_t(b);
    }
    for (unsigned code = 0x8100; code < 0x10000; ++code) {
      const char16_t c = pairs_[code];
      if (c == kReplacement) continue;
      if (bytes_[c] == kNotHeld) {
        bytes_[c] = std::uint16_t(code);
      } else {
        shared.push_back(c);
      }
    }
    QStringEncoder encoder(kCodecName, QStringEncoder::Flag::Stateless);
    for (const char16_t c : shared) {
      const QByteArray preferred = encoder.encode(QStringView(&c, 1));
      if (preferred.size() != 2) continue;
      const auto lead = static_cast<std::uint8_t>(preferred[0]);
      const auto trail = static_cast<std::uint8_t>(preferred[1]);
      if (pairs_[lead << 8 | trail] == c) bytes_[c] = std::uint16_t(lead << 8 | trail);
    }
  }

  char16_t singles_[256] = {};
  std::vector<char16_t> pairs_;       // by lead << 8 | trail
  std::vector<std::uint16_t> bytes_;  // by code unit: one byte, two bytes (lead << 8 | trail)
};

const Tables& GetTables() {
  static const Tables tables;
  return tables;
}

}  // namespace

QString DecodeCp932(QByteArrayView bytes) {
  const Tables& tables = GetTables();
  const auto* p = reinterpret_cast<const std::uint8_t*>(bytes.data());
  const qsizetype n = bytes.size();
  QString text(n, Qt::Uninitialized);  // never more code units than bytes
  char16_t* out = reinterpret_cast<char16_t*>(text.data());
  const char16_t* const begin = out;
  for (qsizetype i = 0; i < n; ++i) {
    const std::uint8_t b = p[i];
    if (!IsLead(b)) {
      *out++ = tables.Single(b);
    } else if (i + 1 < n && IsTrail(p[i + 1])) {
      *out++ = tables.Pair(b, p[i + 1]);
      ++i;
    } else {
      *out++ = kReplacement;  // the next byte is read on its own
    }
  }
  text.truncate(out - begin);
  if (text.capacity() - text.size() > text.size() / 4) text.squeeze();  // double-byte text
  return text;
}

bool AppendCp932(QStringView text, QByteArray& out) {
  const Tables& tables = GetTables();
  const qsizetype start = out.size();
  out.resize(start + 2 * text.size());  // never more than two bytes per code unit
  char* next = out.data() + start;
  for (const QChar c : text) {
    const std::uint16_t bytes = tables.Bytes(c.unicode());
    if (bytes == kNotHeld) {
      out.truncate(start);
      return false;
    }
    if (bytes >= 0x100) *next++ = char(bytes >> 8);
    *next++ = char(bytes & 0xFF);
  }
  out.truncate(next - out.constData());
  return true;
}

}  // namespace vokil::internal
