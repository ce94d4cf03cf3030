// A hash of UTF-16 text that comes out the same however the text is cut into pieces, so that
// the note can tell whether the text area still holds what the data file holds without keeping
// a copy of a large text: the text area hands its text over in pieces, a file's text is whole.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace vokil {

// Not for adversaries: it tells texts apart that differ by chance, as a user's edits make them.
// Four lanes of four code units each, mixed as xxHash64 mixes its lanes, so that a large text is
// hashed at several gigabytes a second.
class TextHash {
 public:
  // Takes the next piece of the text.
  void Add(std::u16string_view text);
  // The hash of everything added so far.
  std::uint64_t Value() const;
  // How many code units were added.
  std::uint64_t Length() const { return length_; }

 private:
  static constexpr std::size_t kStripeUnits = 16;
  void MixStripe(const char16_t* units);

  std::array<std::uint64_t, 4> lanes_ = {0x60EA27EEADC0B5D6u, 0xC2B2AE3D27D4EB4Fu, 0u,
                                         0x61C8864E7A143579u};
  std::array<char16_t, kStripeUnits> pending_{};  // the start of a stripe not yet whole
  std::size_t pendingUnits_ = 0;
  std::uint64_t length_ = 0;
};

}  // namespace vokil
