#include "core/window/line_merge.h"

#include <algorithm>
#include <cstdint>
#include <unordered_map>
#include <utility>

namespace vokil {
namespace {

using Lines = std::vector<std::u16string_view>;
using Index = std::int32_t;  // a line's number; a note of at most 256 MiB has fewer than 2^31

// The most lines a diff compares along its snakes, whatever the edits: texts made of the same
// few lines over and over would otherwise cost lines times edits.
constexpr std::size_t kMergeWorkLimit = std::size_t{1} << 26;

// The pairs of lines that the shortest edit script from `a` to `b` keeps, in order; nothing when
// it needs more than `editLimit` edits. Myers' greedy search forward, each round's furthest
// reaches kept so that the path can be walked back.
std::optional<std::vector<std::pair<Index, Index>>> KeptPairs(const std::vector<Index>& a,
                                                              const std::vector<Index>& b,
                                                              std::size_t editLimit) {
  const Index n = static_cast<Index>(a.size());
  const Index m = static_cast<Index>(b.size());
  const Index most = static_cast<Index>(std::min<std::size_t>(a.size() + b.size(), editLimit));
  const Index offset = most + 1;
  std::vector<Index> reach(2 * static_cast<std::size_t>(most) + 3, 0);
  std::vector<std::vector<Index>> rounds;  // round d: the reaches of diagonals -d..d
  std::size_t work = 0;
  Index edits = -1;
  for (Index d = 0; d <= most && edits < 0; ++d) {
    for (Index k = -d; k <= d; k += 2) {
      Index x = (k == -d || (k != d && reach[offset + k - 1] < reach[offset + k + 1]))
                    ? reach[offset + k + 1]
                    : reach[offset + k - 1] + 1;
      Index y = x - k;
      while (x < n && y < m && a[x] == b[y]) ++x, ++y, ++work;
      reach[offset + k] = x;
      if (x >= n && y >= m) {
        edits = d;
        break;
      }
    }
    if (work > kMergeWorkLimit) return std::nullopt;
    rounds.emplace_back(reach.begin() + (offset - d), reach.begin() + (offset + d + 1));
  }
  if (edits < 0) return std::nullopt;

  std::vector<std::pair<Index, Index>> kept;
  Index x = n, y = m;
  for (Index d = edits; d > 0; --d) {
    const std::vector<Index>& before = rounds[d - 1];
    const auto at = [&](Index k) { return before[k + d - 1]; };
    const Index k = x - y;
    const bool down = k == -d || (k != d && at(k - 1) < at(k + 1));
    const Index fromK = down ? k + 1 : k - 1;
    const Index fromX = at(fromK);
    const Index snakeX = down ? fromX : fromX + 1;  // where this round's edit landed
    while (x > snakeX) kept.emplace_back(--x, --y);
    x = fromX;
    y = fromX - fromK;
  }
  while (x > 0 && y > 0) kept.emplace_back(--x, --y);
  std::reverse(kept.begin(), kept.end());
  return kept;
}

void Append(Lines& out, const Lines& lines, std::size_t start, std::size_t end) {
  out.insert(out.end(), lines.begin() + static_cast<std::ptrdiff_t>(start),
             lines.begin() + static_cast<std::ptrdiff_t>(end));
}

std::u16string Joined(const Lines& lines) {
  std::size_t size = 0;
  for (const std::u16string_view line : lines) size += line.size() + 2;
  std::u16string text;
  text.reserve(size);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i > 0) text += u"\r\n";
    text += lines[i];
  }
  return text;
}

// One side's hunks against the base, with that side's lines.
struct Side {
  const Lines& lines;
  const std::vector<LineHunk>& hunks;
  std::size_t next = 0;  // the first hunk not yet merged

  bool Done() const { return next >= hunks.size(); }
  const LineHunk& Next() const { return hunks[next]; }
  // The side's line for the base's line `baseLine`, which this side kept, after the hunks
  // before `hunk` (and before hunk `hunk` itself).
  std::size_t Kept(std::size_t hunk, std::size_t baseLine) const {
    if (hunk == 0) return baseLine;
    const LineHunk& before = hunks[hunk - 1];
    return before.toEnd + (baseLine - before.fromEnd);
  }
};

// Whether `hunk` belongs to the stretch of the base [start, end) that the hunks gathered so far
// change: it overlaps it, or both are insertions at the same place. An insertion right after a
// change, or a change right after an insertion, comes after it without a clash.
bool Joins(const LineHunk& hunk, std::size_t start, std::size_t end) {
  if (hunk.fromStart < end) return true;
  return start == end && hunk.fromStart == end && hunk.fromEnd == end;
}

// The base's lines [start, end) as a side's hunks [first, last) change them, in the side's own
// lines: where the side kept a base line, its line of the same key.
Lines Version(const Side& side, std::size_t first, std::size_t last, std::size_t start,
              std::size_t end) {
  Lines out;
  std::size_t at = start;
  for (std::size_t i = first; i < last; ++i) {
    const LineHunk& hunk = side.hunks[i];
    const std::size_t kept = side.Kept(i, at);
    Append(out, side.lines, kept, kept + (hunk.fromStart - at));
    Append(out, side.lines, hunk.toStart, hunk.toEnd);
    at = hunk.fromEnd;
  }
  const std::size_t kept = side.Kept(last, at);
  Append(out, side.lines, kept, kept + (end - at));
  return out;
}

// Appends the base's lines [start, end), which both sides kept (the hunks before `hunk` of each
// merged), as mine holds them; false, and nothing appended, where mine's and theirs' texts of
// one of them differ. Keys alike for lines that differ could make either side look as if it
// kept a line it changed; here, where both look so, their texts are compared, so that such a
// change is never lost to the other side's line in silence: no merge at all is made instead.
bool AppendKept(Lines& out, const Side (&sides)[2], const std::size_t (&hunk)[2],
                std::size_t start, std::size_t end) {
  const std::size_t mine = sides[0].Kept(hunk[0], start);
  const std::size_t theirs = sides[1].Kept(hunk[1], start);
  for (std::size_t i = 0; i < end - start; ++i) {
    if (sides[0].lines[mine + i] != sides[1].lines[theirs + i]) return false;
  }
  Append(out, sides[0].lines, mine, mine + (end - start));
  return true;
}

// Both versions of a stretch that both sides changed differently, the first side's first; the
// lines the two share at their head and tail once.
void AppendBoth(Lines& out, const Lines& first, const Lines& second) {
  std::size_t head = 0;
  while (head < first.size() && head < second.size() && first[head] == second[head]) ++head;
  std::size_t tail = 0;
  while (tail < first.size() - head && tail < second.size() - head &&
         first[first.size() - 1 - tail] == second[second.size() - 1 - tail]) {
    ++tail;
  }
  Append(out, first, 0, first.size() - tail);
  Append(out, second, head, second.size() - tail);
  Append(out, first, first.size() - tail, first.size());
}

// The hunks from `from` to `to`, lines of any kind that `Hash` hashes and == compares.
template <class Line, class Hash>
std::optional<std::vector<LineHunk>> Diff(const std::vector<Line>& from,
                                          const std::vector<Line>& to, std::size_t editLimit) {
  const std::size_t n = from.size(), m = to.size();
  std::size_t head = 0;
  while (head < n && head < m && from[head] == to[head]) ++head;
  std::size_t tail = 0;
  while (tail < n - head && tail < m - head && from[n - 1 - tail] == to[m - 1 - tail]) ++tail;
  // The search compares numbers, one for each distinct line, rather than the lines.
  std::unordered_map<Line, Index, Hash> numbers;
  const auto numbered = [&numbers](const std::vector<Line>& lines, std::size_t start,
                                   std::size_t end) {
    std::vector<Index> out;
    out.reserve(end - start);
    for (std::size_t i = start; i < end; ++i) {
      out.push_back(numbers.emplace(lines[i], static_cast<Index>(numbers.size())).first->second);
    }
    return out;
  };
  const std::vector<Index> a = numbered(from, head, n - tail);
  const std::vector<Index> b = numbered(to, head, m - tail);
  const auto kept = KeptPairs(a, b, editLimit);
  if (!kept) return std::nullopt;
  std::vector<LineHunk> hunks;
  std::size_t i = 0, j = 0;  // the first lines after the last kept pair
  const auto gap = [&](std::size_t nextI, std::size_t nextJ) {
    if (nextI > i || nextJ > j) hunks.push_back({head + i, head + nextI, head + j, head + nextJ});
  };
  for (const auto& [keptI, keptJ] : *kept) {
    gap(static_cast<std::size_t>(keptI), static_cast<std::size_t>(keptJ));
    i = static_cast<std::size_t>(keptI) + 1;
    j = static_cast<std::size_t>(keptJ) + 1;
  }
  gap(a.size(), b.size());
  return hunks;
}

}  // namespace

std::vector<std::u16string_view> SplitLines(std::u16string_view text) {
  std::vector<std::u16string_view> lines;
  for (std::size_t at = 0;;) {
    const std::size_t end = text.find(u"\r\n", at);
    if (end == std::u16string_view::npos) {
      lines.push_back(text.substr(at));
      return lines;
    }
    lines.push_back(text.substr(at, end - at));
    at = end + 2;
  }
}

std::optional<std::vector<LineHunk>> DiffLines(const Lines& from, const Lines& to,
                                               std::size_t editLimit) {
  return Diff<std::u16string_view, std::hash<std::u16string_view>>(from, to, editLimit);
}

std::optional<MergedText> MergeLines(const LineHashes& base, std::u16string_view mine,
                                     std::u16string_view theirs, std::size_t editLimit) {
  const Lines mineLines = SplitLines(mine);
  const Lines theirLines = SplitLines(theirs);
  const auto keyed = [&base](const Lines& lines) {
    std::vector<LineKey> keys;
    keys.reserve(lines.size());
    for (const std::u16string_view line : lines) keys.push_back(base.keyOf(line));
    return keys;
  };
  const auto mineHunks = Diff<LineKey, LineKeyHash>(base.lines, keyed(mineLines), editLimit);
  if (!mineHunks) return std::nullopt;
  const auto theirHunks = Diff<LineKey, LineKeyHash>(base.lines, keyed(theirLines), editLimit);
  if (!theirHunks) return std::nullopt;
  Side sides[2] = {{mineLines, *mineHunks}, {theirLines, *theirHunks}};

  MergedText merged;
  Lines out;
  std::size_t done = 0;  // the base's lines before this are merged
  while (!sides[0].Done() || !sides[1].Done()) {
    // The stretch starts at the hunk that starts first, an insertion before a change.
    const auto earlier = [](const LineHunk& a, const LineHunk& b) {
      return a.fromStart != b.fromStart ? a.fromStart < b.fromStart : a.fromEnd < b.fromEnd;
    };
    const int lead =
        sides[0].Done() ? 1 : (sides[1].Done() ? 0 : earlier(sides[1].Next(), sides[0].Next()));
    std::size_t start = sides[lead].Next().fromStart, end = sides[lead].Next().fromEnd;
    const std::size_t first[2] = {sides[0].next, sides[1].next};
    ++sides[lead].next;
    for (bool grew = true; grew;) {
      grew = false;
      for (Side& side : sides) {
        if (side.Done() || !Joins(side.Next(), start, end)) continue;
        end = std::max(end, side.Next().fromEnd);
        ++side.next;
        grew = true;
      }
    }
    if (!AppendKept(out, sides, first, done, start)) return std::nullopt;
    const bool both = sides[0].next > first[0] && sides[1].next > first[1];
    if (!both) {
      const Side& side = sides[lead];
      const Lines version = Version(side, first[lead], side.next, start, end);
      Append(out, version, 0, version.size());
    } else {
      const Lines ours = Version(sides[0], first[0], sides[0].next, start, end);
      const Lines others = Version(sides[1], first[1], sides[1].next, start, end);
      if (ours == others) {
        Append(out, ours, 0, ours.size());
      } else {
        merged.clashed = true;
        AppendBoth(out, ours, others);
      }
    }
    done = end;
  }
  const std::size_t last[2] = {sides[0].next, sides[1].next};
  if (!AppendKept(out, sides, last, done, base.lines.size())) return std::nullopt;
  merged.text = Joined(out);
  return merged;
}

std::optional<MergedText> MergeLines(std::u16string_view base, std::u16string_view mine,
                                     std::u16string_view theirs, std::size_t editLimit) {
  return MergeLines(LineHashes::Of(base), mine, theirs, editLimit);
}

std::optional<std::u16string> UniteLines(std::u16string_view mine, std::u16string_view theirs,
                                         std::size_t editLimit) {
  const Lines mineLines = SplitLines(mine);
  const Lines theirLines = SplitLines(theirs);
  const auto hunks = DiffLines(mineLines, theirLines, editLimit);
  if (!hunks) return std::nullopt;
  Lines out;
  std::size_t done = 0;
  for (const LineHunk& hunk : *hunks) {
    Append(out, mineLines, done, hunk.fromEnd);
    Append(out, theirLines, hunk.toStart, hunk.toEnd);
    done = hunk.fromEnd;
  }
  Append(out, mineLines, done, mineLines.size());
  return Joined(out);
}

bool HoldsEveryLine(std::u16string_view text, std::u16string_view lines) {
  if (lines.empty()) return true;  // no words to lose
  std::unordered_map<std::u16string_view, std::size_t> held;
  for (const std::u16string_view line : SplitLines(text)) ++held[line];
  for (const std::u16string_view line : SplitLines(lines)) {
    std::size_t& count = held[line];
    if (count == 0) return false;
    --count;
  }
  return true;
}

}  // namespace vokil
