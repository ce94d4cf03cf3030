// A text known by its lines' hashes instead of their words: what the note keeps of the text its
// data file held, to merge against later. A three-way merge by lines needs the base only to tell
// which lines each side changed, and takes every line it gives from one of the two sides, so
// a few bytes a line stand in for a second copy of a large note.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace vokil {

// One line without its words: two hashes of different construction and the length. Lines are
// told apart by all three (KeyOfLine); MergeLines (line_merge.h) says why keys that collide
// lose no typed line.
struct LineKey {
  std::uint64_t hash = 0;
  std::uint32_t check = 0;
  std::uint32_t length = 0;  // in UTF-16 units, at most 2^32 - 1 (a longer line counts as that)

  bool operator==(const LineKey&) const = default;
};

// Hashes a key for a hash table: its 64-bit hash, mixed already.
struct LineKeyHash {
  std::size_t operator()(const LineKey& key) const { return static_cast<std::size_t>(key.hash); }
};

// The key of one whole line. Its 64-bit hash mixes the units four at a time as xxHash64 mixes a
// lane, with a final mix; its check is a polynomial over the units modulo the prime 2^31 - 1, a
// construction of another kind. Two different lines of the same length that a user or a program
// writes share both only by chance, about once in 2^95 pairs.
[[nodiscard]] LineKey KeyOfLine(std::u16string_view line);

// The function that keys a line; a test gives one that collides where it is told to.
using LineKeyFunction = LineKey (*)(std::u16string_view line);

// A text as its lines' keys, split where SplitLines splits it (at CR LF; the last line is what
// follows the last CR LF).
struct LineHashes {
  std::vector<LineKey> lines;
  std::size_t replacements = 0;  // U+FFFD in the text: CountReplacements of the text
  std::uint64_t length = 0;      // of the whole text, in UTF-16 units
  // What made the keys: the other texts of a merge are keyed with it too.
  LineKeyFunction keyOf = &KeyOfLine;

  // The keys of a text at hand.
  [[nodiscard]] static LineHashes Of(std::u16string_view text, LineKeyFunction keyOf = &KeyOfLine);
  bool operator==(const LineHashes& other) const {
    return lines == other.lines && replacements == other.replacements && length == other.length;
  }
};

// Makes the LineHashes of a text that comes in pieces, cut anywhere (a CR LF may be split
// between two), without holding more of the text than a piece: the same as LineHashes::Of of
// the whole text.
class LineHasher {
 public:
  void Add(std::u16string_view piece);
  // The units added so far.
  [[nodiscard]] std::uint64_t Length() const { return out_.length; }
  [[nodiscard]] LineHashes Finish() &&;

  // One line's hashes as its units come, in spans cut anywhere.
  class Line {
   public:
    void Add(std::u16string_view units);
    [[nodiscard]] LineKey Key() const;

   private:
    void Mix(std::uint64_t word);

    std::uint64_t hash_ = 0x27D4EB2F165667C5u;
    std::uint64_t check_ = 0;
    std::uint64_t word_ = 0;  // the units of a word of four not yet whole, the first lowest
    unsigned wordUnits_ = 0;
    std::uint64_t length_ = 0;
  };

 private:
  void EndLine();

  LineHashes out_;
  Line line_;               // the line so far
  bool pendingCr_ = false;  // the last piece ended in a CR, which may start a CR LF
};

// The base of a merge as the merge takes it: the keys of a text the note read or wrote, or a
// text at hand (hashed when given); or none.
class MergeBase {
 public:
  MergeBase() = default;
  MergeBase(std::nullptr_t) {}  // NOLINT(google-explicit-constructor): "no base"
  // Borrowed: the keys must outlive every use of this base.
  MergeBase(const LineHashes* lines)  // NOLINT(google-explicit-constructor)
      : lines_(std::shared_ptr<const LineHashes>(), lines) {}
  MergeBase(const std::u16string* text)  // NOLINT(google-explicit-constructor)
      : lines_(text ? std::make_shared<const LineHashes>(LineHashes::Of(*text)) : nullptr) {}

  explicit operator bool() const { return lines_ != nullptr; }
  const LineHashes& operator*() const { return *lines_; }
  const LineHashes* operator->() const { return lines_.get(); }

 private:
  std::shared_ptr<const LineHashes> lines_;
};

}  // namespace vokil
