#include "core/store/cp932.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#if defined(__SSE2__) && !defined(VOKIL_CP932_PORTABLE)
#define VOKIL_CP932_SSE2 1
#include <emmintrin.h>
#endif

// Where the compiler can target an instruction set per function, the reader also has a copy of
// its steps for SSSE3 (every x86-64 processor since 2006 but the first ones), picked once per
// read; VOKIL_CP932_NO_SSSE3 leaves it out, to test the SSE2 steps on such a processor.
#if defined(VOKIL_CP932_SSE2) && (defined(__GNUC__) || defined(__clang__)) && \
    !defined(VOKIL_CP932_NO_SSSE3)
#define VOKIL_CP932_SSSE3 1
#include <tmmintrin.h>
#define VOKIL_INLINE inline __attribute__((always_inline))
#else
#define VOKIL_INLINE inline
#endif

#include "core/store/cp932_tables.h"

namespace vokil::internal {

using namespace cp932;

// Both directions by the tables made at build time (tools/make_cp932_tables.cpp), in one pass
// into an output with room reserved once for the longest result. Reading finds, for 64 bytes at
// a time and without a branch per byte, which bytes begin a pair; then each character costs one
// table look-up and no branch that depends on the text. Runs of ASCII, which read and write as
// themselves, are copied 16 bytes (8 code units) at a time. With SSE2, which every x86-64 has,
// the byte tests run 16 bytes per instruction; elsewhere the same steps run a byte at a time
// (VOKIL_CP932_PORTABLE picks those on x86-64 too, to test them).

namespace {

// A result grows by chunks, each filled by resize() and then overwritten while it is still in
// the cache: a string cannot be sized without filling it, and filling a result of 10 MB ahead of
// the conversion, or converting into a buffer and copying that, cost a third of the decoding.
// (Prefetching the next chunk made the warm case faster but a first read, into pages not yet
// mapped, several times slower.)
constexpr std::size_t kChunkUnits = 8192;
constexpr std::size_t kChunkBytes = 16384;

// ---- Reading

#if defined(VOKIL_CP932_SSE2)

// Each test below is one signed comparison: adding a constant moves the range tested to the
// bottom of the signed bytes (-128 upwards).
VOKIL_INLINE __m128i Below(__m128i v, int add, int limit) {
  return _mm_cmpgt_epi8(_mm_set1_epi8(char(limit)), _mm_add_epi8(v, _mm_set1_epi8(char(add))));
}

// 0x81..0x9F and 0xE0..0xFC.
VOKIL_INLINE __m128i LeadBytes(__m128i v) {
  return _mm_or_si128(Below(v, -0x01, -0x80 + 0x9F - 0x81 + 1),
                      Below(v, -0x60, -0x80 + 0xFC - 0xE0 + 1));
}

// 0x40..0xFC but 0x7F.
VOKIL_INLINE __m128i TrailBytes(__m128i v) {
  return _mm_andnot_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8(0x7F)),
                          Below(v, 0x40, -0x80 + 0xFC - 0x40 + 1));
}

// Scans a block of 64 bytes (and the byte after it): sets keys[j] to the key of kUnits for a
// character that begins at byte j, and returns the bytes that could begin a pair, bit j set when
// byte j is a lead byte and byte j + 1 a trail byte.
VOKIL_INLINE std::uint64_t ScanBlock(const std::uint8_t* block, std::uint16_t* keys) {
  std::uint64_t could = 0;
  for (int q = 0; q < 4; ++q) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(block + 16 * q));
    const __m128i after = _mm_loadu_si128(reinterpret_cast<const __m128i*>(block + 16 * q + 1));
    const __m128i both = _mm_and_si128(LeadBytes(v), TrailBytes(after));
    could |= std::uint64_t(unsigned(_mm_movemask_epi8(both))) << (16 * q);
    auto* out = reinterpret_cast<__m128i*>(keys + 16 * q);
    _mm_store_si128(out, _mm_unpacklo_epi8(after, v));  // byte j high, byte j + 1 low
    _mm_store_si128(out + 1, _mm_unpackhi_epi8(after, v));
  }
  return could;
}

VOKIL_INLINE bool Ascii16(const std::uint8_t* p) {
  return _mm_movemask_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p))) == 0;
}

VOKIL_INLINE void Widen16(const std::uint8_t* p, char16_t* out) {
  const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  const __m128i zero = _mm_setzero_si128();
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_unpacklo_epi8(v, zero));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 8), _mm_unpackhi_epi8(v, zero));
}

// Whether the 8 code units at `units` hold `unit`.
VOKIL_INLINE bool Has8(const char16_t* units, char16_t unit) {
  const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(units));
  return _mm_movemask_epi8(_mm_cmpeq_epi16(v, _mm_set1_epi16(short(unit)))) != 0;
}

#else

VOKIL_INLINE std::uint64_t ScanBlock(const std::uint8_t* block, std::uint16_t* keys) {
  std::uint64_t could = 0;
  for (int j = 0; j < 64; ++j) {
    could |= std::uint64_t(IsLead(block[j]) && IsTrail(block[j + 1])) << j;
    keys[j] = std::uint16_t(block[j] << 8 | block[j + 1]);
  }
  return could;
}

VOKIL_INLINE bool Ascii16(const std::uint8_t* p) {
  std::uint64_t w[2];
  std::memcpy(w, p, sizeof w);
  return ((w[0] | w[1]) & 0x8080808080808080u) == 0;
}

VOKIL_INLINE void Widen16(const std::uint8_t* p, char16_t* out) {
  for (int j = 0; j < 16; ++j) out[j] = p[j];
}

VOKIL_INLINE bool Has8(const char16_t* units, char16_t unit) {
  unsigned found = 0;
  for (int j = 0; j < 8; ++j) found |= unsigned(units[j] == unit);
  return found != 0;
}

#endif

// Whether [first, last) holds U+FFFD, eight code units per test with no early exit inside a
// block of 256.
bool HoldsReplacement(const char16_t* first, const char16_t* last) {
  constexpr std::ptrdiff_t kBlock = 256;
  while (last - first >= 8) {
    const char16_t* const stop = first + std::min<std::ptrdiff_t>(kBlock, (last - first) & ~7);
    bool found = false;
    for (; first != stop; first += 8) found |= Has8(first, kReplacement);
    if (found) return true;
  }
  for (; first != last; ++first) {
    if (*first == kReplacement) return true;
  }
  return false;
}

// The number of bits set, without the library call that std::popcount becomes on processors
// that may lack an instruction for it.
VOKIL_INLINE constexpr int BitCount(std::uint64_t x) {
  x -= (x >> 1) & 0x5555555555555555u;
  x = (x & 0x3333333333333333u) + ((x >> 2) & 0x3333333333333333u);
  x = (x + (x >> 4)) & 0x0F0F0F0F0F0F0F0Fu;
  return int((x * 0x0101010101010101u) >> 56);
}
static_assert(BitCount(0) == 0 && BitCount(~std::uint64_t{0}) == 64 && BitCount(0x8001) == 2);

// The bytes of a block that begin a pair, from the bytes that could (a lead byte before a trail
// byte) and whether the block's first byte ends a pair begun before it. A byte begins a pair
// when it could and the byte before it does not, so in each run of bytes that could, every
// second byte from the run's first does: the addition clears exactly the runs that begin on an
// even byte (its carry runs through the run and stops at the byte after it).
VOKIL_INLINE std::uint64_t PairStarts(std::uint64_t could, bool firstEndsPair) {
  constexpr std::uint64_t kEven = 0x5555555555555555u;
  could &= ~std::uint64_t{firstEndsPair};
  const std::uint64_t runStarts = could & ~(could << 1);
  const std::uint64_t fromEven = could & ~(could + (runStarts & kEven));
  return (fromEven & kEven) | (could & ~fromEven & ~kEven);
}

// One block of 64 bytes with at least one byte after it and room for 64 code units at `out`;
// returns whether the block's last byte begins a pair (whose trail is the next block's first
// byte). The characters are looked up eight at a time with no test in between, the last few
// perhaps past the block's characters (their slots, past the end, are overwritten by what
// follows): a branch per character cost more than the look-up itself.
VOKIL_INLINE bool DecodeBlock(const std::uint8_t* block, bool firstEndsPair, char16_t*& out) {
  alignas(16) std::uint16_t keys[64];
  const std::uint64_t pairs = PairStarts(ScanBlock(block, keys), firstEndsPair);
  std::uint64_t starts = ~(pairs << 1 | std::uint64_t{firstEndsPair});
  const int count = BitCount(starts);
  for (char16_t* next = out; starts != 0; next += 8) {
#pragma GCC unroll 8
    for (int c = 0; c < 8; ++c) {
      // Once `starts` runs out this looks up byte 63 again, rather than testing for it.
      next[c] = kUnits[keys[unsigned(std::countr_zero(starts | std::uint64_t{1} << 63))]];
      starts &= starts - 1;
    }
  }
  out += count;
  return pairs >> 63;
}

#if defined(VOKIL_CP932_SSSE3)

// With SSSE3 the characters' keys are packed together before they are looked up: for each 8
// bytes of a block, one shuffle by a table indexed by the 8 bits saying which of them begin a
// character moves those characters' keys to the front. The look-ups then read the packed keys
// in order, with no bit to find per character: about half the instructions a character of
// DecodeBlock's loop.
struct Packing {
  alignas(16) std::uint8_t shuffle[256][16];  // by the 8 bits: the bytes of the keys kept, first
  std::uint8_t count[256];                    // by the 8 bits: how many are set
};

constexpr Packing MakePacking() {
  Packing packing{};
  for (unsigned bits = 0; bits < 256; ++bits) {
    unsigned kept = 0;
    for (unsigned j = 0; j < 8; ++j) {
      if ((bits >> j & 1) == 0) continue;
      packing.shuffle[bits][2 * kept] = std::uint8_t(2 * j);
      packing.shuffle[bits][2 * kept + 1] = std::uint8_t(2 * j + 1);
      ++kept;
    }
    for (unsigned r = 2 * kept; r < 16; ++r) packing.shuffle[bits][r] = 0x80;  // zero
    packing.count[bits] = std::uint8_t(kept);
  }
  return packing;
}

constexpr Packing kPacking = MakePacking();

// DecodeBlock with the keys packed. `packed` has room for 64 + 8 keys and holds keys from
// earlier blocks (or zeros): the look-ups go eight at a time, the last few past the block's
// characters, as in DecodeBlock.
__attribute__((target("ssse3"))) VOKIL_INLINE bool DecodeBlockPacked(
    const std::uint8_t* block, bool firstEndsPair, char16_t*& out, std::uint16_t* packed) {
  __m128i keys[8];
  std::uint64_t could = 0;
  for (int q = 0; q < 4; ++q) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(block + 16 * q));
    const __m128i after = _mm_loadu_si128(reinterpret_cast<const __m128i*>(block + 16 * q + 1));
    could |= std::uint64_t(unsigned(_mm_movemask_epi8(
                 _mm_and_si128(LeadBytes(v), TrailBytes(after)))))
             << (16 * q);
    keys[2 * q] = _mm_unpacklo_epi8(after, v);  // byte j high, byte j + 1 low
    keys[2 * q + 1] = _mm_unpackhi_epi8(after, v);
  }
  const std::uint64_t pairs = PairStarts(could, firstEndsPair);
  const std::uint64_t starts = ~(pairs << 1 | std::uint64_t{firstEndsPair});
  unsigned count = 0;
#pragma GCC unroll 8
  for (int g = 0; g < 8; ++g) {
    const unsigned bits = unsigned(starts >> (8 * g)) & 0xFF;
    const auto* pattern = reinterpret_cast<const __m128i*>(kPacking.shuffle[bits]);
    const __m128i shuffle = _mm_load_si128(pattern);
    auto* into = reinterpret_cast<__m128i*>(packed + count);
    _mm_storeu_si128(into, _mm_shuffle_epi8(keys[g], shuffle));
    count += kPacking.count[bits];
  }
  for (unsigned c = 0; c < count; c += 8) {
#pragma GCC unroll 8
    for (unsigned j = 0; j < 8; ++j) out[c + j] = kUnits[packed[c + j]];
  }
  out += count;
  return pairs >> 63;
}

#endif

// Decodes from p[i] while more than 64 bytes are left and `out` has room for 64 code units
// before `end`; `firstEndsPair` says that p[i] is the trail byte of a pair already read.
struct Steps {
  const std::uint8_t* p;
  std::size_t n;
  std::size_t i;
  bool firstEndsPair;
  char16_t* out;
  char16_t* end;
};

void RunSteps(Steps& s) {
  while (s.n - s.i > 64 && s.end - s.out >= 64) {
    if (!s.firstEndsPair && Ascii16(s.p + s.i)) {
      Widen16(s.p + s.i, s.out);
      s.out += 16;
      s.i += 16;
      continue;
    }
    s.firstEndsPair = DecodeBlock(s.p + s.i, s.firstEndsPair, s.out);
    s.i += 64;
  }
}

#if defined(VOKIL_CP932_SSSE3)

__attribute__((target("ssse3"))) void RunStepsPacked(Steps& s) {
  alignas(16) std::uint16_t packed[64 + 8] = {};
  while (s.n - s.i > 64 && s.end - s.out >= 64) {
    if (!s.firstEndsPair && Ascii16(s.p + s.i)) {
      Widen16(s.p + s.i, s.out);
      s.out += 16;
      s.i += 16;
      continue;
    }
    s.firstEndsPair = DecodeBlockPacked(s.p + s.i, s.firstEndsPair, s.out, packed);
    s.i += 64;
  }
}

#endif

#if defined(VOKIL_CP932_SSSE3)
// Whether this processor has SSSE3, asked once.
bool HasSsse3() {
  static const bool ssse3 = __builtin_cpu_supports("ssse3");
  return ssse3;
}
#endif

// The steps for this processor.
auto PickSteps() -> void (*)(Steps&) {
#if defined(VOKIL_CP932_SSSE3)
  if (HasSsse3()) return RunStepsPacked;
#endif
  return RunSteps;
}

}  // namespace

std::size_t DecodeCp932Onto(std::string_view bytes, std::u16string& text, bool cut,
                            bool* replaced) {
  const auto* p = reinterpret_cast<const std::uint8_t*>(bytes.data());
  const std::size_t n = bytes.size();
  // Never more code units than bytes, so the chunks below never reallocate; a caller that
  // reserved room for the whole text keeps it.
  text.reserve(text.size() + n);
  std::size_t i = 0;
  bool firstEndsPair = false;  // p[i] is the trail byte of a pair already read
  bool found = replaced != nullptr && *replaced;  // U+FFFD seen
  void (*const run)(Steps&) = PickSteps();
  while (n - i > 64) {
    // Room for what the rest can give, at most a chunk; one step writes up to 64 code units.
    const std::size_t made = text.size();
    text.resize(made + std::min(kChunkUnits, n - i));
    char16_t* const first = text.data() + made;
    char16_t* const end = text.data() + text.size();
    Steps steps{p, n, i, firstEndsPair, first, end};
    run(steps);
    i = steps.i;
    firstEndsPair = steps.firstEndsPair;
    char16_t* const out = steps.out;
    // The chunk is still in the cache: look for U+FFFD now rather than in the whole text later.
    found = found || (replaced != nullptr && HoldsReplacement(first, out));
    text.resize(made + std::size_t(out - first));
  }
  for (i += firstEndsPair; i < n; ++i) {  // at most 64 bytes are left
    const unsigned b = p[i];
    if (cut && i + 1 == n && IsLead(b)) break;  // its trail byte may come with the next bytes
    const unsigned after = i + 1 < n ? p[i + 1] : 0;  // 0 is no trail byte
    text.push_back(kUnits[b << 8 | after]);
    found = found || text.back() == kReplacement;
    i += IsLead(b) && IsTrail(after);
  }
  if (replaced != nullptr) *replaced = found;
  return std::min(i, n);
}

std::u16string DecodeCp932(std::string_view bytes, bool* replaced) {
  std::u16string text;
  if (replaced != nullptr) *replaced = false;
  DecodeCp932Onto(bytes, text, false, replaced);
  return text;
}

// ---- Writing

namespace {

#if defined(VOKIL_CP932_SSE2)

// Writes 8 code units as 8 bytes and returns true if all of them are below 0x80.
VOKIL_INLINE bool NarrowAscii8(const char16_t* units, std::uint8_t* out) {
  const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(units));
  const __m128i above = _mm_and_si128(v, _mm_set1_epi16(short(0xFF80)));
  if (_mm_movemask_epi8(_mm_cmpeq_epi16(above, _mm_setzero_si128())) != 0xFFFF) return false;
  _mm_storel_epi64(reinterpret_cast<__m128i*>(out), _mm_packus_epi16(v, v));
  return true;
}

#else

VOKIL_INLINE bool NarrowAscii8(const char16_t* units, std::uint8_t* out) {
  std::uint64_t w[2];
  std::memcpy(w, units, sizeof w);
  if (((w[0] | w[1]) & 0xFF80FF80FF80FF80u) != 0) return false;
  for (int j = 0; j < 8; ++j) out[j] = std::uint8_t(units[j]);
  return true;
}

#endif

// Writes the code unit's bytes at `out` (always two, the second overwritten by what follows a
// single byte) and returns how many belong to it. Sets bit 16 of `unheld` for a code unit that
// code page 932 cannot hold: kNotHeld is the only entry at or above 0xFF00 (no trail byte is
// 0xFF), and additions test that with no branch and no comparison.
VOKIL_INLINE int PutUnit(char16_t unit, std::uint8_t* out, std::uint32_t& unheld) {
  const std::uint16_t bytes = kBytes[unit];
  unheld |= std::uint32_t{bytes} + 0x100;
  if constexpr (std::endian::native == std::endian::little) {
    std::memcpy(out, &bytes, 2);  // the first byte is the low half: one store for both
  } else {
    out[0] = std::uint8_t(bytes);
    out[1] = std::uint8_t(bytes >> 8);
  }
  return 1 + int((std::uint32_t{bytes} + 0xFF00) >> 16);  // two for any entry above 0xFF
}

// PutUnit, but a double quote is written twice.
VOKIL_INLINE int PutQuoted(char16_t unit, std::uint8_t* out, std::uint32_t& unheld) {
  if (unit != u'"') return PutUnit(unit, out, unheld);
  out[0] = out[1] = '"';
  return 2;
}

constexpr std::uint32_t kUnheldBit = 1u << 16;

#if defined(VOKIL_CP932_SSSE3)

// With SSSE3, eight code units' table entries are gathered into one vector and their bytes
// written by one shuffle, by a table indexed by the 8 bits saying which entries are pairs: no
// length to add and no test per code unit.
struct WritePacking {
  alignas(16) std::uint8_t shuffle[256][16];  // by the 8 bits: the bytes written, in order
  std::uint8_t count[256];                    // by the 8 bits: how many
};

constexpr WritePacking MakeWritePacking() {
  WritePacking packing{};
  for (unsigned pairs = 0; pairs < 256; ++pairs) {
    unsigned written = 0;
    for (unsigned k = 0; k < 8; ++k) {
      packing.shuffle[pairs][written++] = std::uint8_t(2 * k);  // the first byte, always
      if (pairs >> k & 1) packing.shuffle[pairs][written++] = std::uint8_t(2 * k + 1);
    }
    packing.count[pairs] = std::uint8_t(written);
    for (unsigned r = written; r < 16; ++r) packing.shuffle[pairs][r] = 0x80;  // zero
  }
  return packing;
}

constexpr WritePacking kWritePacking = MakeWritePacking();

// Writes eight code units (up to 16 bytes at `out`, which has room for 16); sets kUnheldBit in
// `unheld` when one of them is not held.
__attribute__((target("ssse3"))) VOKIL_INLINE void PutEightPacked(const char16_t* units,
                                                                  std::uint8_t*& out,
                                                                  std::uint32_t& unheld) {
  __m128i entries = _mm_cvtsi32_si128(kBytes[units[0]]);
  entries = _mm_insert_epi16(entries, kBytes[units[1]], 1);
  entries = _mm_insert_epi16(entries, kBytes[units[2]], 2);
  entries = _mm_insert_epi16(entries, kBytes[units[3]], 3);
  entries = _mm_insert_epi16(entries, kBytes[units[4]], 4);
  entries = _mm_insert_epi16(entries, kBytes[units[5]], 5);
  entries = _mm_insert_epi16(entries, kBytes[units[6]], 6);
  entries = _mm_insert_epi16(entries, kBytes[units[7]], 7);
  const __m128i single = _mm_cmpeq_epi16(_mm_srli_epi16(entries, 8), _mm_setzero_si128());
  const unsigned pairs = ~unsigned(_mm_movemask_epi8(_mm_packs_epi16(single, single))) & 0xFF;
  const __m128i notHeld = _mm_cmpeq_epi16(entries, _mm_set1_epi16(short(kNotHeld)));
  unheld |= kUnheldBit * unsigned(_mm_movemask_epi8(notHeld) != 0);
  const __m128i shuffle =
      _mm_load_si128(reinterpret_cast<const __m128i*>(kWritePacking.shuffle[pairs]));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_shuffle_epi8(entries, shuffle));
  out += kWritePacking.count[pairs];
}

#endif

// Encodes eight code units at a time from units[i] while eight are left and `next` has room for
// 16 bytes before `end`, and stops after any eight that hold one code page 932 cannot.
struct Puts {
  const char16_t* units;
  std::size_t n;
  std::size_t i;
  std::uint8_t* next;
  std::uint8_t* end;
  std::uint32_t unheld;
  bool doubleQuotes;
};

VOKIL_INLINE bool MorePuts(const Puts& s) {
  return s.n - s.i >= 8 && !(s.unheld & kUnheldBit) && s.end - s.next >= 16;
}

// Writes eight code units that hold a quote to double, or that are all ASCII, and returns true;
// returns false, writing nothing, for any others.
VOKIL_INLINE bool PutQuotesOrAscii(Puts& s, const char16_t* units) {
  if (s.doubleQuotes && Has8(units, u'"')) {  // rare: eight with a quote, one by one
    for (int j = 0; j < 8; ++j) s.next += PutQuoted(units[j], s.next, s.unheld);
    return true;
  }
  if (!NarrowAscii8(units, s.next)) return false;
  s.next += 8;
  return true;
}

void RunPutsPlain(Puts& s) {
  for (; MorePuts(s); s.i += 8) {
    const char16_t* const units = s.units + s.i;
    if (PutQuotesOrAscii(s, units)) continue;
    for (int j = 0; j < 8; ++j) s.next += PutUnit(units[j], s.next, s.unheld);
  }
}

#if defined(VOKIL_CP932_SSSE3)
__attribute__((target("ssse3"))) void RunPutsPacked(Puts& s) {
  for (; MorePuts(s); s.i += 8) {
    const char16_t* const units = s.units + s.i;
    if (!PutQuotesOrAscii(s, units)) PutEightPacked(units, s.next, s.unheld);
  }
}
#endif

// The steps for this processor.
auto PickPuts() -> void (*)(Puts&) {
#if defined(VOKIL_CP932_SSSE3)
  if (HasSsse3()) return RunPutsPacked;
#endif
  return RunPutsPlain;
}

}  // namespace

bool AppendCp932(std::u16string_view text, std::string& out, bool doubleQuotes) {
  const std::size_t start = out.size();
  const std::size_t n = text.size();
  out.reserve(start + 2 * n);  // never more than two bytes per code unit: no reallocation below
  const char16_t* const units = text.data();
  std::uint32_t unheld = 0;
  std::size_t i = 0;
  void (*const run)(Puts&) = PickPuts();
  while (i < n && !(unheld & kUnheldBit)) {
    // Room for what the rest can take, at most a chunk.
    const std::size_t made = out.size();
    out.resize(made + std::min(kChunkBytes, 2 * (n - i)));
    auto* const first = reinterpret_cast<std::uint8_t*>(out.data()) + made;
    auto* const end = reinterpret_cast<std::uint8_t*>(out.data()) + out.size();
    Puts puts{units, n, i, first, end, unheld, doubleQuotes};
    run(puts);
    i = puts.i;
    unheld = puts.unheld;
    std::uint8_t* next = puts.next;
    if (n - i < 8 && end - next >= std::ptrdiff_t(2 * (n - i))) {  // the last few
      for (; i < n && !(unheld & kUnheldBit); ++i) {
        next += doubleQuotes ? PutQuoted(units[i], next, unheld) : PutUnit(units[i], next, unheld);
      }
    }
    out.resize(made + std::size_t(next - first));
  }
  if (unheld & kUnheldBit) {
    out.resize(start);
    return false;
  }
  return true;
}

}  // namespace vokil::internal
