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

// The tables are linked into the program itself, never looked up in a shared library, so code
// may address them directly.
#define VOKIL_CP932_TABLE __attribute__((visibility("hidden")))

// Decoding: the code unit of the character that begins at a byte, by that byte and the next
// (first << 8 | next; 0 for the next byte of a text's last byte). With the first byte high, the
// characters of one lead byte lie together, as kana and kanji that go together in a text mostly
// do, and stay in the processor's cache together. A lead byte with a trail byte after it
// gives the pair's character (U+FFFD when unassigned), a lead byte without one U+FFFD, any other
// byte its own character whatever follows it. So a reader that knows where characters begin
// needs no test of its own to pick a pair or a byte. Every byte below 0x80 reads as itself (the
// tool makes sure), which the reader's ASCII path relies on.
VOKIL_CP932_TABLE extern const char16_t kUnits[1 << 16];

// Encoding, by code unit: the bytes in the order they are written, the first in the low half
// (a byte below 0x100 stands alone, a pair is lead | trail << 8; no trail byte is 0, so a value
// above 0xFF is a pair), or kNotHeld. Every code unit below 0x80 is written as itself. One flat
// table, like kUnits, since a second, dependent load per character made encoding about a fifth
// slower.
VOKIL_CP932_TABLE extern const std::uint16_t kBytes[1 << 16];

}  // namespace vokil::internal::cp932
