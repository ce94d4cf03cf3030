// The note's history of its own text (note_history.h of the store holds the files): when a
// version is taken, which versions go as they age (every one of the last hour, then one an hour
// for a day, one a day for a month, one a week after that, within a size bound), and the rows
// of the list the user brings a version back from. The rules are values in, values out, so that
// they are tested as tables against a clock of the test's own; NoteHistory does the files.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/store/note_file.h"
#include "core/store/note_history.h"
#include "core/window/reconcile.h"
#include "core/window/version_list.h"

namespace vokil {

// Why a version of the text was taken.
enum class VersionKind {
  kStart,      // the text the note started with
  kEditing,    // the text while the user changes it, at most every kVersionInterval
  kReplaced,   // the text right before something replaced most or all of it
  kRestoring,  // the text right before an earlier version was brought back
};
// The word in the version's name ("start", "editing", "replaced", "restoring").
[[nodiscard]] const char* VersionKindName(VersionKind kind);

// How often a changing note becomes a version at most.
inline constexpr std::chrono::minutes kVersionInterval{5};
// The most bytes this machine's versions of a note take in its history folder: past it, the
// oldest go, even one that holds words no other version holds (the note then says so); the
// newest always stays.
inline constexpr std::int64_t kHistoryBound = std::int64_t{64} * 1024 * 1024;

// Whether the user's edit that takes out `selected` of the text's `total` units replaces the
// text as a whole: most of it, of a text that holds something.
[[nodiscard]] bool ReplacesMostOfTheText(std::uint64_t selected, std::uint64_t total);

// Whether `to` holds every line of `from` that holds something, so that replacing `from` with
// it loses no words (another writer's edit that only added lines).
[[nodiscard]] bool KeepsEveryLine(std::u16string_view from, std::u16string_view to);

// One of this machine's versions, as thinning sees it: when it was taken and its size.
struct VersionAge {
  CivilTime when;
  std::int64_t size = 0;
};

// Whether the version at `candidate` may go: every line of its text is in the version at
// `keptNewer`, the nearest newer one that stays (so no words go with it).
using VersionMayGo = std::function<bool(std::size_t candidate, std::size_t keptNewer)>;

struct ThinningPlan {
  std::vector<std::size_t> remove;  // indexes into the versions, ascending
  // Of those, how many held words the version after them did not, gone for the bound alone.
  std::size_t lostForTheBound = 0;
};

// Which of `versions` (this machine's, oldest first) go at `now`: of those past the last hour,
// all but the newest of each hour for a day, of each day for 31 days, of each week after that,
// each only when `mayGo` lets it; then, while the rest take more than `bound` bytes, the oldest
// but the newest, whatever they hold.
[[nodiscard]] ThinningPlan PlanThinning(const std::vector<VersionAge>& versions, CivilTime now,
                                        std::int64_t bound, const VersionMayGo& mayGo);

// The row of a file of the history in the list: its time, kind (and machine, when it is not
// `ownMachine`), first words and length, from its `text`; a file that does not read says so.
[[nodiscard]] VersionRow RowOf(const HistoryFile& file, const std::optional<std::u16string>& text,
                               const std::string& ownMachine);

// What taking a version came to.
struct VersionTaken {
  std::optional<std::filesystem::path> written;  // the new version, if one was written
  std::optional<NoteFileFailure> failure;        // why it could not be
  std::u16string failureText;                    // the store's words for it (English, for logs)
  std::size_t lostForTheBound = 0;               // see ThinningPlan
};

// The history of one data file on this machine: takes versions, thins this machine's own, lists
// every machine's, and reads one back.
class NoteHistory final {
 public:
  using LocalClock = std::function<CivilTime()>;

  // `noteFile` is the data file; `machine` this machine's name in the history (MachineName);
  // `clock` the local time (LocalTimeNow by default).
  NoteHistory(std::filesystem::path noteFile, std::string machine, LocalClock clock = {});

  [[nodiscard]] std::filesystem::path Folder() const { return HistoryFolder(noteFile_); }
  [[nodiscard]] const std::string& Machine() const { return machine_; }

  // Writes `text` (whose hash and length `digest` holds) as a version of `kind`, unless the
  // last version this run took or found holds the same text; then thins this machine's
  // versions. Never throws: a failure is in the answer.
  [[nodiscard]] VersionTaken Take(VersionKind kind, const TextPieces& text,
                                  const NoteDigest& digest);
  // Whether the last version holds the text `digest` stands for.
  [[nodiscard]] bool SameAsLast(const NoteDigest& digest) const;

  // Every file of the history, newest first, and their rows for the list.
  [[nodiscard]] std::vector<HistoryFile> Files() const;
  [[nodiscard]] std::vector<VersionRow> Rows(const std::vector<HistoryFile>& files) const;
  // A file's text with CR LF line breaks. Throws NoteFileError when it does not read.
  [[nodiscard]] static std::u16string TextOf(const HistoryFile& file);

 private:
  // Looks once a run at the newest version this machine left, so that a start with the text
  // the note had then takes no second one.
  void FindLast();
  [[nodiscard]] std::size_t Thin();

  std::filesystem::path noteFile_;
  std::string machine_;
  LocalClock clock_;
  bool lookedForLast_ = false;
  std::optional<NoteDigest> last_;  // the last version's text, hashed
};

}  // namespace vokil
