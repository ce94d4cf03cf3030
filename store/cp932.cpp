#include "store/cp932.h"

#include <array>
#include <cstdint>

#include "store/cp932_tables.h"

namespace vokil::internal {

using namespace cp932;

// Both directions by the tables made at build time (store/make_cp932_tables.cpp): converting by
// table runs at memory speed, several times faster than calling a converter on the text, and
// needs no converter at run time.

namespace {

// The row of kPairs of each lead byte, or kNoRow for a byte read on its own: one load in place of
// the range tests.
constexpr std::uint8_t kNoRow = 0xFF;
constexpr auto kRowOf = [] {
  std::array<std::uint8_t, 256> rows{};
  for (unsigned b = 0; b < 256; ++b) rows[b] = IsLead(b) ? std::uint8_t(LeadRow(b)) : kNoRow;
  return rows;
}();

}  // namespace

QString DecodeCp932(QByteArrayView bytes) {
  const auto* p = reinterpret_cast<const std::uint8_t*>(bytes.data());
  const qsizetype n = bytes.size();
  QString text(n, Qt::Uninitialized);  // never more code units than bytes
  char16_t* out = reinterpret_cast<char16_t*>(text.data());
  const char16_t* const begin = out;
  for (qsizetype i = 0; i < n; ++i) {
    const std::uint8_t b = p[i];
    const unsigned row = kRowOf[b];
    if (row == kNoRow) {
      *out++ = kSingles[b];
    } else if (i + 1 < n && IsTrail(p[i + 1])) {
      *out++ = kPairs[row][TrailColumn(p[i + 1])];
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
  const qsizetype start = out.size();
  out.resize(start + 2 * text.size());  // never more than two bytes per code unit
  char* next = out.data() + start;
  for (const QChar c : text) {
    const std::uint16_t bytes = kBytes[c.unicode()];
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
