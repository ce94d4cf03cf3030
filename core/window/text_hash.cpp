/*
 * Hashes text in stripes of 16 code units, four to each of four lanes. Add first completes the
 * stripe left over from earlier pieces, then mixes whole stripes straight from its input and keeps
 * the rest in pending_, so the cuts between pieces leave no trace. Value folds lanes, length and
 * rest into a local result, so more text can be added after it.
 */
#include "core/window/text_hash.h"

#include <algorithm>
#include <bit>

namespace vokil {
namespace {

constexpr std::uint64_t kPrime1 = 0x9E3779B185EBCA87u;
constexpr std::uint64_t kPrime2 = 0xC2B2AE3D27D4EB4Fu;
constexpr std::uint64_t kPrime3 = 0x165667B19E3779F9u;
constexpr std::uint64_t kPrime5 = 0x27D4EB2F165667C5u;

// Four code units as one word, the same on every byte order.
std::uint64_t Word(const char16_t* units) {
  return std::uint64_t(units[0]) | std::uint64_t(units[1]) << 16 |
         std::uint64_t(units[2]) << 32 | std::uint64_t(units[3]) << 48;
}

std::uint64_t Round(std::uint64_t lane, std::uint64_t word) {
  return std::rotl(lane + word * kPrime2, 31) * kPrime1;
}

}  // namespace

void TextHash::MixStripe(const char16_t* units) {
  for (std::size_t lane = 0; lane < lanes_.size(); ++lane) {
    lanes_[lane] = Round(lanes_[lane], Word(units + 4 * lane));
  }
}

void TextHash::Add(std::u16string_view text) {
  length_ += text.size();
  if (pendingUnits_ > 0) {
    const std::size_t take = std::min(kStripeUnits - pendingUnits_, text.size());
    std::copy_n(text.data(), take, pending_.data() + pendingUnits_);
    pendingUnits_ += take;
    text.remove_prefix(take);
    // The piece is used up here; going on would set pendingUnits_ to 0 and lose the units kept.
    // With 10 pending, a piece of 4 stops at 14, while one of 9 gives 6 and leaves 3.
    if (pendingUnits_ < kStripeUnits) return;
    MixStripe(pending_.data());
    pendingUnits_ = 0;
  }
  for (; text.size() >= kStripeUnits; text.remove_prefix(kStripeUnits)) MixStripe(text.data());
  std::copy(text.begin(), text.end(), pending_.data());
  pendingUnits_ = text.size();
}

std::uint64_t TextHash::Value() const {
  std::uint64_t hash = std::rotl(lanes_[0], 1) + std::rotl(lanes_[1], 7) +
                       std::rotl(lanes_[2], 12) + std::rotl(lanes_[3], 18);
  hash += length_;
  for (std::size_t i = 0; i < pendingUnits_; ++i) {
    hash = std::rotl(hash ^ (pending_[i] * kPrime5), 11) * kPrime1;
  }
  hash ^= hash >> 33;
  hash *= kPrime2;
  hash ^= hash >> 29;
  hash *= kPrime3;
  hash ^= hash >> 32;
  return hash;
}

}  // namespace vokil
