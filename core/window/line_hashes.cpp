#include "core/window/line_hashes.h"

#include <algorithm>
#include <limits>

#include "core/window/line_merge.h"

namespace vokil {
namespace {

constexpr std::uint64_t kFnvOffset = LineHasher::kFnvOffset;
constexpr std::uint64_t kFnvPrime = 0x100000001B3u;
// The check's modulus 2^31 - 1 and its base (below 2^30, which keeps the running value below
// 2^33 between units, so that a product never overflows 64 bits).
constexpr std::uint64_t kCheckPrime = (std::uint64_t{1} << 31) - 1;
constexpr std::uint64_t kCheckBase = 1000000007u;

// Folds a value by 2^31 = 1 (mod 2^31 - 1): congruent, and below 2^33 for anything below 2^64.
constexpr std::uint64_t Fold(std::uint64_t value) { return (value & kCheckPrime) + (value >> 31); }

// MurmurHash3's last mix: every bit of the input moves every bit of the output, so that the
// hash tables of a diff can take the low bits.
constexpr std::uint64_t Mixed(std::uint64_t value) {
  value ^= value >> 33;
  value *= 0xFF51AFD7ED558CCDu;
  value ^= value >> 33;
  value *= 0xC4CEB9FE1A85EC53u;
  value ^= value >> 33;
  return value;
}

void Step(std::u16string_view units, std::uint64_t& fnv, std::uint64_t& poly) {
  // Two chains of their own, which the processor runs side by side.
  for (const char16_t unit : units) {
    fnv = (fnv ^ unit) * kFnvPrime;
    poly = Fold(poly * kCheckBase + unit + 1);  // + 1: a leading NUL counts
  }
}

LineKey Key(std::uint64_t fnv, std::uint64_t poly, std::uint64_t length) {
  LineKey key;
  key.hash = Mixed(fnv ^ (length * 0x9E3779B97F4A7C15u));
  std::uint64_t check = Fold(poly);
  if (check >= kCheckPrime) check -= kCheckPrime;
  key.check = static_cast<std::uint32_t>(check);
  key.length = static_cast<std::uint32_t>(
      std::min<std::uint64_t>(length, std::numeric_limits<std::uint32_t>::max()));
  return key;
}

}  // namespace

LineKey KeyOfLine(std::u16string_view line) {
  std::uint64_t fnv = kFnvOffset, poly = 0;
  Step(line, fnv, poly);
  return Key(fnv, poly, line.size());
}

LineHashes LineHashes::Of(std::u16string_view text, LineKeyFunction keyOf) {
  if (keyOf == &KeyOfLine) {
    LineHasher hasher;
    hasher.Add(text);
    return std::move(hasher).Finish();
  }
  LineHashes out;
  out.keyOf = keyOf;
  out.length = text.size();
  out.replacements = static_cast<std::size_t>(std::count(text.begin(), text.end(), u'\uFFFD'));
  for (const std::u16string_view line : SplitLines(text)) out.lines.push_back(keyOf(line));
  return out;
}

void LineHasher::AddToLine(std::u16string_view units) {
  lineLength_ += units.size();
  Step(units, fnv_, poly_);
}

void LineHasher::EndLine() {
  out_.lines.push_back(Key(fnv_, poly_, lineLength_));
  lineLength_ = 0;
  fnv_ = kFnvOffset;
  poly_ = 0;
}

void LineHasher::Add(std::u16string_view piece) {
  if (piece.empty()) return;
  out_.length += piece.size();
  out_.replacements += static_cast<std::size_t>(std::count(piece.begin(), piece.end(), u'\uFFFD'));
  if (pendingCr_) {
    pendingCr_ = false;
    if (piece.front() == u'\n') {
      EndLine();
      piece.remove_prefix(1);
    } else {
      AddToLine(u"\r");  // a CR of its own is part of the line, as SplitLines takes it
    }
  }
  for (std::size_t cr = piece.find(u'\r'); cr != std::u16string_view::npos;
       cr = piece.find(u'\r')) {
    if (cr + 1 == piece.size()) {  // the next piece tells whether it ends the line
      AddToLine(piece.substr(0, cr));
      pendingCr_ = true;
      return;
    }
    if (piece[cr + 1] == u'\n') {
      AddToLine(piece.substr(0, cr));
      EndLine();
      piece.remove_prefix(cr + 2);
    } else {
      AddToLine(piece.substr(0, cr + 1));
      piece.remove_prefix(cr + 1);
    }
  }
  AddToLine(piece);
}

LineHashes LineHasher::Finish() && {
  if (pendingCr_) AddToLine(u"\r");
  pendingCr_ = false;
  EndLine();  // the last line, also an empty one: "" is one empty line
  out_.lines.shrink_to_fit();
  return std::move(out_);
}

}  // namespace vokil
