#include "core/window/line_hashes.h"

#include <algorithm>
#include <bit>
#include <limits>

#include "core/window/line_merge.h"

namespace vokil {
namespace {

// The hash's primes, xxHash64's.
constexpr std::uint64_t kPrime1 = 0x9E3779B185EBCA87u;
constexpr std::uint64_t kPrime2 = 0xC2B2AE3D27D4EB4Fu;
constexpr std::uint64_t kPrime5 = 0x27D4EB2F165667C5u;
// The check's modulus 2^31 - 1, its base and the base's powers up to the fourth, reduced.
constexpr std::uint64_t kCheckPrime = (std::uint64_t{1} << 31) - 1;
constexpr std::uint64_t kCheckBase = 1000000007u;
constexpr std::uint64_t kCheckBase2 = kCheckBase * kCheckBase % kCheckPrime;
constexpr std::uint64_t kCheckBase3 = kCheckBase2 * kCheckBase % kCheckPrime;
constexpr std::uint64_t kCheckBase4 = kCheckBase3 * kCheckBase % kCheckPrime;

// Folds a value by 2^31 = 1 (mod 2^31 - 1): congruent, and below 2^33 for any value; folded
// twice, below 2^31 + 2.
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

// Four code units as one word, the first lowest, the same on every byte order.
std::uint64_t Word(const char16_t* units) {
  return std::uint64_t(units[0]) | std::uint64_t(units[1]) << 16 | std::uint64_t(units[2]) << 32 |
         std::uint64_t(units[3]) << 48;
}

}  // namespace

void LineHasher::Line::Mix(std::uint64_t word) {
  // Two chains of their own, which the processor runs side by side. The check takes each unit
  // plus one, so that a NUL counts: c * B^4 + (u0 + 1) B^3 + (u1 + 1) B^2 + (u2 + 1) B + u3 + 1.
  hash_ = std::rotl(hash_ + word * kPrime2, 31) * kPrime1;
  const std::uint64_t units = (word & 0xFFFFu) * kCheckBase3 +
                              ((word >> 16) & 0xFFFFu) * kCheckBase2 +
                              ((word >> 32) & 0xFFFFu) * kCheckBase + (word >> 48) +
                              (kCheckBase3 + kCheckBase2 + kCheckBase + 1);
  check_ = Fold(Fold(check_ * kCheckBase4 + units));
}

void LineHasher::Line::Add(std::u16string_view units) {
  length_ += units.size();
  const char16_t* at = units.data();
  const char16_t* const end = at + units.size();
  for (; wordUnits_ > 0 && at < end; ++at) {
    word_ |= std::uint64_t(*at) << (16 * wordUnits_);
    if (++wordUnits_ == 4) {
      Mix(word_);
      word_ = 0;
      wordUnits_ = 0;
    }
  }
  for (; end - at >= 4; at += 4) Mix(Word(at));
  for (; at < end; ++at) word_ |= std::uint64_t(*at) << (16 * wordUnits_++);
}

LineKey LineHasher::Line::Key() const {
  std::uint64_t hash = hash_ ^ (length_ * kPrime1);
  std::uint64_t check = check_;
  for (unsigned i = 0; i < wordUnits_; ++i) {
    const std::uint64_t unit = (word_ >> (16 * i)) & 0xFFFFu;
    hash = std::rotl(hash ^ (unit * kPrime5), 11) * kPrime1;
    check = Fold(Fold(check * kCheckBase + unit + 1));
  }
  LineKey key;
  key.hash = Mixed(hash);
  check = Fold(check);
  if (check >= kCheckPrime) check -= kCheckPrime;
  key.check = static_cast<std::uint32_t>(check);
  key.length = static_cast<std::uint32_t>(
      std::min<std::uint64_t>(length_, std::numeric_limits<std::uint32_t>::max()));
  return key;
}

LineKey KeyOfLine(std::u16string_view line) {
  LineHasher::Line hashes;
  hashes.Add(line);
  return hashes.Key();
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

void LineHasher::EndLine() {
  out_.lines.push_back(line_.Key());
  line_ = Line();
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
      line_.Add(u"\r");  // a CR of its own is part of the line, as SplitLines takes it
    }
  }
  for (std::size_t cr = piece.find(u'\r'); cr != std::u16string_view::npos;
       cr = piece.find(u'\r')) {
    if (cr + 1 == piece.size()) {  // the next piece tells whether it ends the line
      line_.Add(piece.substr(0, cr));
      pendingCr_ = true;
      return;
    }
    if (piece[cr + 1] == u'\n') {
      line_.Add(piece.substr(0, cr));
      EndLine();
      piece.remove_prefix(cr + 2);
    } else {
      line_.Add(piece.substr(0, cr + 1));
      piece.remove_prefix(cr + 1);
    }
  }
  line_.Add(piece);
}

LineHashes LineHasher::Finish() && {
  if (pendingCr_) line_.Add(u"\r");
  pendingCr_ = false;
  EndLine();  // the last line, also an empty one: "" is one empty line
  out_.lines.shrink_to_fit();
  return std::move(out_);
}

}  // namespace vokil
