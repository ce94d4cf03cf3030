// Build-time tool: writes the code page 932 tables of core/store/cp932_tables.h as a C++
// source file.
//
//   vokil_make_cp932_tables OUTPUT.cpp
//
// The tables come from Qt's "windows-31j" converter, which Qt hands to ICU, whose table for it is
// Microsoft's code page 932, and are corrected by hand where Microsoft's table and ICU's differ.
// Both directions are made here once, so that the program never runs the converter: converting
// by table runs at memory speed, and it makes the encoder exactly the inverse of the decoder (a
// character is written in code page 932 only if some bytes read as that character, so a note
// never changes on a write and a read).
#include <QByteArray>
#include <QSaveFile>
#include <QString>
#include <QStringDecoder>
#include <QStringEncoder>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "core/store/cp932_tables.h"

namespace {

using namespace vokil::internal::cp932;

constexpr char kCodecName[] = "windows-31j";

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

struct Failure {
  std::string what;
};

[[noreturn]] void Fail(const std::string& what) { throw Failure{what}; }

struct Tables {
  std::vector<char16_t> singles = std::vector<char16_t>(256, kReplacement);
  std::vector<char16_t> pairs = std::vector<char16_t>(1 << 16, kReplacement);  // lead << 8 | trail
  std::vector<std::uint16_t> bytes = std::vector<std::uint16_t>(1 << 16, kNotHeld);  // by unit
};

void FillSingles(QStringDecoder& decoder, Tables& t) {
  QByteArray plain;
  for (unsigned b = 0; b < 256; ++b) {
    if (!IsLead(b) && !IsOwn(b)) plain.append(char(b));
  }
  const QString codes = decoder.decode(plain);
  if (codes.size() != plain.size()) Fail("single bytes do not map one to one");
  for (qsizetype i = 0; i < plain.size(); ++i) {
    t.singles[static_cast<std::uint8_t>(plain[i])] = codes[i].unicode();
  }
  for (const OwnMapping& own : kOwnMappings) t.singles[own.byte] = own.code;
}

// Unassigned pairs come back as U+FFFD, one per pair.
void FillPairs(QStringDecoder& decoder, Tables& t) {
  QByteArray all;
  for (unsigned lead = 0; lead < 256; ++lead) {
    for (unsigned trail = 0; trail < 256 && IsLead(lead); ++trail) {
      if (IsTrail(trail)) all.append(char(lead)).append(char(trail));
    }
  }
  const QString codes = decoder.decode(all);
  if (codes.size() * 2 != all.size()) Fail("pairs do not map one to one");
  for (qsizetype i = 0; i < codes.size(); ++i) {
    const auto lead = static_cast<std::uint8_t>(all[2 * i]);
    const auto trail = static_cast<std::uint8_t>(all[2 * i + 1]);
    if (codes[i].isSurrogate()) Fail("a pair reads as half a surrogate pair");
    t.pairs[lead << 8 | trail] = codes[i].unicode();
  }
}

// Some characters have two codes (NEC and IBM extensions, NEC row 13); for those the
// converter's encoder picks the one Windows writes. A character the encoder writes but no bytes
// read as (a one-way mapping) stays unheld.
void FillBytes(Tables& t) {
  std::vector<char16_t> shared;
  for (unsigned b = 0; b < 256; ++b) {
    if (!IsLead(b)) t.bytes[t.singles[b]] = std::uint16_t(b);
  }
  for (unsigned code = 0x8100; code < 0x10000; ++code) {
    const char16_t c = t.pairs[code];
    if (c == kReplacement) continue;
    if (t.bytes[c] == kNotHeld) {
      t.bytes[c] = std::uint16_t(code);
    } else {
      shared.push_back(c);
    }
  }
  QStringEncoder encoder(kCodecName, QStringEncoder::Flag::Stateless);
  if (!encoder.isValid()) Fail("no encoder");
  for (const char16_t c : shared) {
    const QByteArray preferred = encoder.encode(QStringView(&c, 1));
    if (preferred.size() != 2) continue;
    const auto lead = static_cast<std::uint8_t>(preferred[0]);
    const auto trail = static_cast<std::uint8_t>(preferred[1]);
    if (t.pairs[lead << 8 | trail] == c) t.bytes[c] = std::uint16_t(lead << 8 | trail);
  }
}

// The converter's ASCII path copies bytes below 0x80 and code units below 0x80 unchanged.
void CheckAscii(const Tables& t) {
  for (unsigned b = 0; b < 0x80; ++b) {
    if (t.singles[b] != b) Fail("a byte below 0x80 does not read as itself");
    if (t.bytes[b] != b) Fail("a code unit below 0x80 is not written as itself");
  }
}

Tables MakeTables() {
  QStringDecoder decoder(kCodecName, QStringDecoder::Flag::Stateless);
  if (!decoder.isValid()) Fail("no decoder");
  Tables t;
  FillSingles(decoder, t);
  FillPairs(decoder, t);
  FillBytes(t);
  CheckAscii(t);
  return t;
}

// Numbers in hexadecimal, 12 to a line, each line indented by `indent` spaces.
template <typename T>
void AppendNumbers(QByteArray& out, const T* values, int count, int indent) {
  for (int i = 0; i < count; ++i) {
    if (i % 12 == 0) out.append(indent, ' ');
    out.append("0x").append(
        QByteArray::number(unsigned(values[i]), 16).toUpper().rightJustified(sizeof(T) * 2, '0'));
    out.append(i % 12 == 11 || i + 1 == count ? ",\n" : ", ");
  }
}

// A table of 1 << 16 entries, in blocks of 256 each headed by the range it holds.
template <typename T>
void AppendTable(QByteArray& out, const char* opening, const T* values, const char* label) {
  out.append(opening);
  for (int high = 0; high < 256; ++high) {
    const QByteArray block = QByteArray::number(high, 16).toUpper().rightJustified(2, '0');
    out.append("    ").append(label).append(block).append("00..").append(block).append("FF\n");
    AppendNumbers(out, values + (high << 8), 256, 4);
  }
  out.append("};\n\n");
}

QByteArray Source(const Tables& t) {
  QByteArray out;
  out.append(
      "// Written by vokil_make_cp932_tables (tools/make_cp932_tables.cpp) from the windows-31j\n"
      "// converter of the Qt it was built with. Do not edit.\n"
      "#include \"core/store/cp932_tables.h\"\n\n"
      "namespace vokil::internal::cp932 {\n\n");

  // Decoding by the two bytes at a character's start, the first in the high half.
  std::vector<char16_t> units(1 << 16);
  for (unsigned key = 0; key < (1 << 16); ++key) {
    const unsigned first = key >> 8, second = key & 0xFF;
    if (!IsLead(first)) {
      units[key] = t.singles[first];
    } else {
      units[key] = IsTrail(second) ? t.pairs[first << 8 | second] : kReplacement;
    }
  }
  AppendTable(out, "const char16_t kUnits[1 << 16] = {\n", units.data(), "// key 0x");

  // Encoding: the bytes in the order they are written, the first in the low half.
  std::vector<std::uint16_t> written(1 << 16);
  for (unsigned c = 0; c < (1 << 16); ++c) {
    const std::uint16_t bytes = t.bytes[c];
    written[c] =
        bytes == kNotHeld || bytes < 0x100 ? bytes : std::uint16_t(bytes >> 8 | bytes << 8);
  }
  AppendTable(out, "const std::uint16_t kBytes[1 << 16] = {\n", written.data(), "// U+");
  out.append("}  // namespace vokil::internal::cp932\n");
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: vokil_make_cp932_tables OUTPUT.cpp\n");
    return 2;
  }
  try {
    const QByteArray source = Source(MakeTables());
    QSaveFile file(QString::fromLocal8Bit(argv[1]));
    if (!file.open(QIODevice::WriteOnly) || file.write(source) != source.size() || !file.commit()) {
      Fail("cannot write " + file.fileName().toStdString() + ": " +
           file.errorString().toStdString());
    }
  } catch (const Failure& failure) {
    std::fprintf(stderr,
                 "vokil_make_cp932_tables: cannot make the code page 932 (windows-31j) tables "
                 "with this build of Qt: %s.\n",
                 failure.what.c_str());
    return 1;
  }
  return 0;
}
