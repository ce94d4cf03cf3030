#include "core/window/note_history.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <string_view>
#include <unordered_set>
#include <utility>

#include "core/store/utf8.h"
#include "core/window/line_ends.h"
#include "core/window/line_merge.h"
#include "core/window/text_edits.h"

namespace vokil {
namespace {

constexpr std::int64_t kHour = 3600;
constexpr std::int64_t kDay = 24 * kHour;

// The bucket a version of `age` seconds, taken at `seconds`, is thinned in: none within the
// last hour (every version stays), then its hour for a day, its day for 31 days, its week.
std::optional<std::pair<int, std::int64_t>> BucketOf(std::int64_t seconds, std::int64_t age) {
  if (age < kHour) return std::nullopt;
  if (age < kDay) return std::pair{0, seconds / kHour};
  if (age < 31 * kDay) return std::pair{1, seconds / kDay};
  return std::pair{2, seconds / (7 * kDay)};
}

// What each kind of file of the history is, in the list.
std::u16string KindWords(const HistoryName& name) {
  static const std::map<std::string, std::u16string_view> kWords = {
      {"start", u"起動時"},
      {"editing", u"編集中"},
      {"replaced", u"置き換え前"},
      {"restoring", u"以前の版に戻す前"},
      {"edited", u"ほかで書かれた内容"},
      {"typed", u"入力した内容"},
      {"unreadable", u"読み込めない編集"},
      {"undecodable", u"文字にならないバイトを含むファイル"},
      {"original", u"元の形のファイル"},
      {"merged", u"取り込んだ競合コピー"},
  };
  const auto found = kWords.find(name.kind);
  return found != kWords.end() ? std::u16string(found->second) : internal::DecodeUtf8(name.kind);
}

std::u16string WhenWords(const CivilTime& when) {
  char words[32];
  std::snprintf(words, sizeof words, "%04d/%02d/%02d %02d:%02d:%02d", when.year % 10000,
                when.month % 100, when.day % 100, when.hour % 100, when.minute % 100,
                when.second % 100);
  return internal::DecodeUtf8(words);
}

// "1,234 文字": the characters of `text`, a line break one, a surrogate pair one.
std::u16string LengthWords(std::u16string_view text) {
  std::uint64_t count = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char16_t c = text[i];
    if (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') continue;
    if (c >= 0xDC00 && c < 0xE000 && i > 0 && text[i - 1] >= 0xD800 && text[i - 1] < 0xDC00) {
      continue;
    }
    ++count;
  }
  std::u16string digits;
  int group = 0;
  do {
    if (group == 3) {
      digits.insert(digits.begin(), u',');
      group = 0;
    }
    digits.insert(digits.begin(), static_cast<char16_t>(u'0' + count % 10));
    count /= 10;
    ++group;
  } while (count > 0);
  return digits + u" 文字";
}

// The start of the first line of `text` that holds something, on one line.
std::u16string FirstWords(std::u16string_view text) {
  constexpr std::size_t kShown = 32;
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find_first_of(u"\r\n", at);
    if (end == std::u16string_view::npos) end = text.size();
    const std::size_t start = std::min(text.find_first_not_of(kBlanks, at), end);
    if (start < end) {
      std::u16string words(text.substr(start, std::min(end - start, kShown)));
      std::replace(words.begin(), words.end(), u'\t', u' ');
      if (!words.empty() && words.back() >= 0xD800 && words.back() < 0xDC00) words.pop_back();
      if (end - start > kShown) words += u'…';
      return words;
    }
    at = end + 1;
  }
  return u"（空）";
}

// The lines of `text` (SplitLines) that hold something.
std::unordered_set<std::u16string_view> LinesOf(std::u16string_view text) {
  std::unordered_set<std::u16string_view> lines;
  for (const std::u16string_view line : SplitLines(text)) {
    if (HoldsWords(line)) lines.insert(line);
  }
  return lines;
}

// The lines of `from` that hold something and that an edit of `edits` meets, or ends or starts
// on: the only ones that may be missing from the text after them. Every other line stands
// there as it was, between the same line breaks.
std::unordered_set<std::u16string_view> LinesEdited(std::u16string_view from,
                                                    const std::vector<TextEdit>& edits) {
  std::unordered_set<std::u16string_view> lines;
  for (const TextEdit& edit : edits) {
    const std::size_t before = from.substr(0, edit.start).rfind(u"\r\n");
    const std::size_t first = before == std::u16string_view::npos ? 0 : before + 2;
    const std::size_t last = std::min(from.find(u"\r\n", edit.end), from.size());
    for (const std::u16string_view line : SplitLines(from.substr(first, last - first))) {
      if (HoldsWords(line)) lines.insert(line);
    }
  }
  return lines;
}

// Whether every line of `lines` is a line of `text`. Only the lines of a length among theirs
// are looked up, so that a few lines are found in a large text at the speed of its splitting.
bool HoldsEvery(std::unordered_set<std::u16string_view> lines, std::u16string_view text) {
  std::unordered_set<std::size_t> lengths;
  for (const std::u16string_view line : lines) lengths.insert(line.size());
  for (const std::u16string_view line : SplitLines(text)) {
    if (lines.empty()) break;
    if (lengths.contains(line.size())) lines.erase(line);
  }
  return lines.empty();
}

// Whether `name` is one of the versions `machine` took (not a copy kept of the data file).
bool IsVersionOf(const HistoryName& name, const std::string& machine) {
  const std::string& kind = name.kind;
  return name.machine == machine && !name.dataFile &&
         (kind == "start" || kind == "editing" || kind == "replaced" || kind == "restoring");
}

}  // namespace

const char* VersionKindName(VersionKind kind) {
  switch (kind) {
    case VersionKind::kStart:
      return "start";
    case VersionKind::kEditing:
      return "editing";
    case VersionKind::kReplaced:
      return "replaced";
    case VersionKind::kRestoring:
      return "restoring";
  }
  return "editing";
}

bool ReplacesMostOfTheText(std::uint64_t selected, std::uint64_t total) {
  return total > 0 && selected * 2 > total;
}

bool KeepsEveryLine(std::u16string_view from, std::u16string_view to) {
  // Another writer's change of a large note is a few lines: only those are looked for.
  if (const std::optional<std::vector<TextEdit>> edits = TextEditsBetween(from, to)) {
    return HoldsEvery(LinesEdited(from, *edits), to);
  }
  return HoldsEvery(LinesOf(from), to);
}

ThinningPlan PlanThinning(const std::vector<VersionAge>& versions, CivilTime now,
                          std::int64_t bound, const VersionMayGo& mayGo) {
  ThinningPlan plan;
  const std::size_t count = versions.size();
  if (count == 0) return plan;
  const std::int64_t nowSeconds = SecondsOf(now);
  std::vector<bool> kept(count, true);
  const auto keptAfter = [&](std::size_t i) {
    std::size_t j = i + 1;
    while (j < count && !kept[j]) ++j;
    return j;
  };
  // Newest first, so that each candidate is weighed against the nearest newer one that stays.
  for (std::size_t i = count - 1; i-- > 0;) {
    const std::int64_t seconds = SecondsOf(versions[i].when);
    const auto bucket = BucketOf(seconds, nowSeconds - seconds);
    if (!bucket) continue;
    const std::size_t next = i + 1;
    const std::int64_t nextSeconds = SecondsOf(versions[next].when);
    // Not the newest of its bucket: the next one (taken later) is in the same bucket.
    if (BucketOf(nextSeconds, nowSeconds - nextSeconds) != bucket) continue;
    const std::size_t newer = keptAfter(i);
    if (newer < count && mayGo(i, newer)) kept[i] = false;
  }
  std::int64_t total = 0;
  for (std::size_t i = 0; i < count; ++i) {
    if (kept[i]) total += versions[i].size;
  }
  for (std::size_t i = 0; i + 1 < count && total > bound; ++i) {
    if (!kept[i]) continue;
    if (!mayGo(i, keptAfter(i))) ++plan.lostForTheBound;
    kept[i] = false;
    total -= versions[i].size;
  }
  for (std::size_t i = 0; i < count; ++i) {
    if (!kept[i]) plan.remove.push_back(i);
  }
  return plan;
}

VersionRow RowOf(const HistoryFile& file, const std::optional<std::u16string>& text,
                 const std::string& ownMachine) {
  VersionRow row;
  row.when = WhenWords(file.name.when);
  row.kind = KindWords(file.name);
  if (file.name.machine != ownMachine) {
    row.kind += u"（" + internal::DecodeUtf8(file.name.machine) + u"）";
  }
  if (text) {
    row.firstWords = FirstWords(*text);
    row.length = LengthWords(*text);
  } else {
    row.firstWords = u"（読み込めません）";
    row.length = u"―";
  }
  return row;
}

NoteHistory::NoteHistory(std::filesystem::path noteFile, std::string machine, LocalClock clock)
    : noteFile_(std::move(noteFile)),
      machine_(MachineName(machine)),
      clock_(clock ? std::move(clock) : LocalClock(LocalTimeNow)) {}

bool NoteHistory::SameAsLast(const NoteDigest& digest) const {
  return last_ && last_->SameText(digest);
}

VersionTaken NoteHistory::Take(VersionKind kind, const TextPieces& text, const NoteDigest& digest) {
  VersionTaken taken;
  if (!lookedForLast_) FindLast();
  if (SameAsLast(digest)) return taken;
  try {
    taken.written = WriteVersion(noteFile_, {clock_(), machine_, VersionKindName(kind)}, text);
    last_ = digest;
    taken.lostForTheBound = Thin();
  } catch (const NoteFileError& failure) {
    taken.failure = failure.failure();
    taken.failureText = internal::DecodeUtf8(failure.what());
  }
  return taken;
}

void NoteHistory::FindLast() {
  lookedForLast_ = true;
  RemoveLeftoverVersionWrites(Folder(), machine_);
  const std::vector<HistoryFile> files = ListHistory(Folder());
  for (auto it = files.rbegin(); it != files.rend(); ++it) {
    if (!IsVersionOf(it->name, machine_)) continue;
    if (it->size > kHistoryBound) return;
    try {
      last_ = DigestOfText(TextOf(*it));
    } catch (const NoteFileError&) {
    }
    return;
  }
}

std::size_t NoteHistory::Thin() {
  std::vector<HistoryFile> own;
  for (HistoryFile& file : ListHistory(Folder())) {
    if (IsVersionOf(file.name, machine_)) own.push_back(std::move(file));
  }
  std::vector<VersionAge> ages;
  for (const HistoryFile& file : own) ages.push_back({file.name.when, file.size});
  // The text of the version each candidate is weighed against stays read while it is the same.
  std::optional<std::size_t> newerRead;
  std::u16string newerText;
  const VersionMayGo mayGo = [&](std::size_t candidate, std::size_t newer) {
    try {
      if (newerRead != newer) {
        newerRead.reset();
        newerText = TextOf(own[newer]);
        newerRead = newer;
      }
      return KeepsEveryLine(TextOf(own[candidate]), newerText);
    } catch (const NoteFileError&) {
      return false;  // what it holds cannot be told, so it may hold words nothing else has
    }
  };
  const ThinningPlan plan = PlanThinning(ages, clock_(), kHistoryBound, mayGo);
  for (const std::size_t i : plan.remove) {
    if (!RemoveHistoryFile(own[i])) {
      std::fprintf(stderr, "vokil: an old version could not be removed from the history\n");
    }
  }
  return plan.lostForTheBound;
}

std::vector<HistoryFile> NoteHistory::Files() const {
  std::vector<HistoryFile> files = ListHistory(Folder());
  std::reverse(files.begin(), files.end());
  return files;
}

std::vector<VersionRow> NoteHistory::Rows(const std::vector<HistoryFile>& files) const {
  std::vector<VersionRow> rows;
  rows.reserve(files.size());
  for (const HistoryFile& file : files) {
    std::optional<std::u16string> text;
    try {
      text = TextOf(file);
    } catch (const NoteFileError&) {
    }
    rows.push_back(RowOf(file, text, machine_));
  }
  return rows;
}

std::u16string NoteHistory::TextOf(const HistoryFile& file) {
  return WithCrLf(ReadHistoryText(file));
}

}  // namespace vokil
