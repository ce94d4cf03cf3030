// The code page 932 tables as constant data, written at build time by make_cp932_tables (from
// the converter of the Qt it is built with) into the build folder, so that reading and writing a
// note does no converter work at run time. Internal to store/cp932.cpp and the tool.
#pragma once

#include <cstdint>

namespace vokil::internal::cp932 {

inline constexpr char16_t kReplacement = u'\uFFFD';
inline constexpr std::uint16_t kNotHeld = 0xFFFF;  // no lead byte is 0xFF, so no pair is either

constexpr bool IsLead(unsigned b) { return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC); }
constexpr bool IsTrail(unsigned b) { return b >= 0x40 && b <= 0xFC && b != 0x7F; }

// Pairs are held by lead byte row (the 60 lead bytes in order) and trail byte column (0x40..0xFC,
// 0x7F among them though never read).
inline constexpr int kLeadRows = (0x9F - 0x81 + 1) + (0xFC - 0xE0 + 1);
inline constexpr int kTrailColumns = 0xFC - 0x40 + 1;
constexpr unsigned LeadRow(unsigned lead) { return lead <= 0x9F ? lead - 0x81 : lead - 0xE0 + 31; }
constexpr unsigned TrailColumn(unsigned trail) { return trail - 0x40; }

// The tables are linked into the program itself, never looked up in a shared library, so code
// may address them directly.
#define VOKIL_CP932_TABLE __attribute__((visibility("hidden")))

// Decoding: the code unit of each byte that is not a lead byte (a lead byte's entry is U+FFFD),
// and of each pair; an unassigned pair is U+FFFD.
VOKIL_CP932_TABLE extern const char16_t kSingles[256];
VOKIL_CP932_TABLE extern const char16_t kPairs[kLeadRows][kTrailColumns];

// Encoding, by code unit: the byte (below 0x100), the pair (lead << 8 | trail) or kNotHeld. One
// flat table (128 KiB, of which a text touches only the pages of its characters) rather than
// blocks of 256, since a second, dependent load per character made encoding about a fifth
// slower.
VOKIL_CP932_TABLE extern const std::uint16_t kBytes[1 << 16];

}  // namespace vokil::internal::cp932
