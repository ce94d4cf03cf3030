#include "core/window/note_sync.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <system_error>
#include <utility>

#include "core/store/conflict_copies.h"
#include "core/store/kept_copies.h"
#include "core/store/note_history.h"
#include "core/store/note_place.h"
#include "core/window/recheck_schedule.h"
#include "core/window/text_format.h"

namespace vokil {
namespace {

// A path as standard error shows it.
std::string Logged(const std::filesystem::path& path) { return ToUtf8(DisplayPath(path)); }

// The keys of a text's lines as it passes in pieces, to merge against later: none for a text
// longer than kLongestMergedText, known from its length before the first piece where the
// length is known, else once the pieces pass the bound (whose keys so far go then).
class BoundedLines {
 public:
  explicit BoundedLines(std::optional<std::uint64_t> length)
      : tooLong_(length && *length > kLongestMergedText) {}
  void Add(std::u16string_view piece) {
    if (tooLong_) return;
    tooLong_ = hasher_.Length() + piece.size() > kLongestMergedText;
    if (tooLong_) {
      hasher_ = LineHasher();
    } else {
      hasher_.Add(piece);
    }
  }
  [[nodiscard]] std::optional<LineHashes> Finish() && {
    if (tooLong_) return std::nullopt;
    return std::move(hasher_).Finish();
  }

 private:
  bool tooLong_;
  LineHasher hasher_;
};

}  // namespace

const char* KeptKindName(KeptKind kind) {
  switch (kind) {
    case KeptKind::kEdited:
      return "edited";
    case KeptKind::kTyped:
      return "typed";
    case KeptKind::kUnreadable:
      return "unreadable";
    case KeptKind::kUndecodable:
      return "undecodable";
    case KeptKind::kOriginal:
      return "original";
    case KeptKind::kNone:
      break;
  }
  return "";
}

UserFiles UserFilesOfTheNote() {
  UserFiles files;
  files.mergedCopies = MergedCopiesFile().value_or(std::filesystem::path());
  if (const std::optional<std::filesystem::path> user = UserNoteFolder()) {
    files.emergencyFolder = *user / "emergency";
  }
  files.machine = ThisMachine(UserStateFolder());
  return files;
}

NoteSync::NoteSync(std::filesystem::path path, Clock clock, UserFiles user)
    : path_(std::move(path)),
      clock_(clock ? std::move(clock) : Clock(std::chrono::steady_clock::now)),
      mergedCopies_(std::move(user.mergedCopies)),
      emergencyFolder_(std::move(user.emergencyFolder)),
      machine_(user.machine.empty() ? std::string() : MachineName(user.machine)) {}

void NoteSync::Begin() {
  // Saves go only into the folder the note started in, not one made later at its path.
  startFolder_ = IdentifyNoteFolder(Resolved());
  // This note is now the file's only writer, so a temporary file beside it is a killed save's.
  RemoveLeftoverTemporaryFiles(path_);
}

std::optional<NoteState> NoteSync::ReadAtStart() {
  std::error_code error;
  // A file that cannot even be looked at is read, so that the failure is reported.
  if (!std::filesystem::exists(path_, error) && !error) return std::nullopt;
  TakeStamp();
  NoteState note = ReadNoteFile(path_, &reading_);
  note.Text = WithCrLf(std::move(note.Text));
  owed_ = KeepNeededFor(reading_);
  // A text area may end a text at a NUL, and a blank start does not show the text: the file's
  // own text is then known by its hash, and kept to merge against.
  startTextHasNul_ = note.Text.find(u'\0') != std::u16string::npos;
  if (note.BlankOnStart == 1 || startTextHasNul_) {
    startFile_ = NoteDigest::Of(note);
    if (note.Text.size() <= kLongestMergedText) startLines_ = LineHashes::Of(note.Text);
  }
  return note;
}

void NoteSync::StartAfresh() {
  reading_ = {};
  owed_ = KeptKind::kNone;
}

void NoteSync::Restored(const NoteView& now, bool shownWhole, bool blank) {
  if (!shownWhole) {
    // The text area shows less than the file holds: the file's bytes go aside before a save.
    owed_ = KeptKind::kOriginal;
    std::fprintf(stderr, "vokil: the note's text holds a character the text area cannot show\n");
  }
  // What the file holds now; a note left untouched is not written again before the close. The
  // text is read once, for its hash and its lines' keys.
  TextHash hash;
  BoundedLines lines(now.textLength);
  now.text([&](std::u16string_view piece) {
    hash.Add(piece);
    lines.Add(piece);
  });
  lastWritten_ = NoteDigest::Of(now.values, hash);
  takenText_ = *lastWritten_;
  const bool fileOwn = startFile_ && (blank || (!shownWhole && startTextHasNul_));
  fileText_ = fileOwn ? *startFile_ : *lastWritten_;
  baseLines_ = fileOwn ? std::move(startLines_) : std::move(lines).Finish();
  startFile_.reset();
  startLines_.reset();
  restored_ = true;
}

bool NoteSync::ChangedSinceStart() const { return StampNoteFile(path_) != stamp_; }

bool NoteSync::FolderReplaced() const {
  return startFolder_ && NoteFolderReplaced(path_, *startFolder_);
}

NoteDigest NoteSync::DigestOf(const NoteView& view) {
  TextHash hash;
  view.text([&hash](std::u16string_view piece) { hash.Add(piece); });
  return NoteDigest::Of(view.values, hash);
}

std::optional<std::u16string> NoteSync::HeldText(const NoteView& view) {
  if (view.textLength && *view.textLength > kLongestMergedText) return std::nullopt;
  std::u16string text;
  bool tooLong = false;
  view.text([&](std::u16string_view piece) {
    tooLong = tooLong || text.size() + piece.size() > kLongestMergedText;
    if (!tooLong) text.append(piece);
  });
  if (tooLong) return std::nullopt;
  return text;
}

KeptKind NoteSync::KeepNeededFor(const NoteFileReading& reading) {
  if (reading.irregular || reading.unfinished) return KeptKind::kOriginal;
  if (reading.undecodable) return KeptKind::kUndecodable;
  return KeptKind::kNone;
}

bool NoteSync::FileAsLastSeen() const { return stampTrusted_ && StampNoteFile(path_) == stamp_; }

void NoteSync::TakeStamp() {
  stamp_ = StampNoteFile(path_);
  // File times advance in coarse steps, so a write just after a stamp may leave it as it was:
  // the stamp proves nothing until its time is safely past. No file is no file.
  constexpr std::int64_t kFileTimeStepNs = 1000000000;
  const std::int64_t now = std::chrono::duration_cast<std::chrono::nanoseconds>(
                               std::chrono::system_clock::now().time_since_epoch())
                               .count();
  stampTrusted_ = !stamp_ || now - stamp_->modifiedNs > kFileTimeStepNs;
}

void NoteSync::TakeOwnStamp() {
  stamp_ = StampNoteFile(path_);
  // The file is the one this note has just renamed into place, a new file that nobody else
  // had open: a later write by anyone gives it other times, or puts another file there. So its
  // stamp is trusted at once, and the note's own save is told from an edit without a read.
  stampTrusted_ = true;
}

bool NoteSync::WaitOnWriter(const std::optional<NoteFileStamp>& before, FileOutcome& outcome) {
  const bool standing = unfinished_ && before == stamp_;
  if (!standing) {
    unfinished_ = true;
    unfinishedSince_ = Now();
  }
  const auto waited =
      std::chrono::duration_cast<std::chrono::milliseconds>(Now() - unfinishedSince_);
  if (waited + RecheckSchedule::kDueSlack < kUnfinishedWait) {
    // Perhaps half-written: neither taken nor written over until its writer is done.
    owed_ = KeptKind::kUnreadable;
    outcome.kind = FileOutcome::Kind::kWaiting;
    outcome.rereadIn = kUnfinishedWait - waited;
    return true;
  }
  unfinished_ = false;
  return false;
}

FileOutcome NoteSync::LookAtFile(const NoteView& now) {
  FileOutcome outcome;
  if (!restored_) return outcome;
  // A file in a folder made later at the note's path is not this note's to take in or copy.
  if (FolderReplaced()) return outcome;
  if (!unfinished_ && FileAsLastSeen()) return outcome;  // as this note last read or wrote it
  const std::optional<NoteFileStamp> before = stamp_;
  TakeStamp();
  if (!stamp_) {
    unfinished_ = badEdit_ = false;
    owed_ = KeptKind::kNone;
    outcome.fileReads = true;
    if (lastWritten_) {
      lastWritten_.reset();
      outcome.kind = FileOutcome::Kind::kRemoved;
    }
    return outcome;
  }
  NoteFileReading reading;
  NoteState file;
  try {
    file = ReadNoteFile(path_, &reading);
  } catch (const NoteFileError& failure) {
    ReadFailed(failure, before, outcome);
    return outcome;
  }
  outcome.readWorked = true;
  file.Text = WithCrLf(std::move(file.Text));
  // A text that never closes, in a file that changed: perhaps its writer is not done. (The very
  // file the note took in as it was, at the start, is not waited on again.)
  if (reading.unfinished && (unfinished_ || badEdit_ || before != stamp_)) {
    if (badEdit_ && before == stamp_) return outcome;  // the same file, found a bad edit already
    if (WaitOnWriter(before, outcome)) return outcome;
    owed_ = KeptKind::kUnreadable;
    badEdit_ = true;
    outcome.kind = FileOutcome::Kind::kUnreadable;
    outcome.unreadable.unclosedText = true;
    return outcome;
  }
  unfinished_ = false;
  badEdit_ = false;
  outcome.fileReads = true;
  reading_ = reading;
  // The same file read again keeps the copy it still owes (one that failed, or one for a text
  // the text area could not hold); another file owes what its own reading says.
  const KeptKind needed = KeepNeededFor(reading);
  if (needed != KeptKind::kNone || before != stamp_) owed_ = needed;
  if (SameAsWritten(NoteDigest::Of(file))) return outcome;  // what this note wrote
  TakeEdit(std::move(file), now, outcome);
  return outcome;
}

void NoteSync::ReadFailed(const NoteFileError& failure, const std::optional<NoteFileStamp>& before,
                          FileOutcome& outcome) {
  const NoteFileProblem problem = failure.failure().problem;
  // A file that ends before its text may be one that a sync tool or a script is still writing
  // in place: it is waited on as a text that never closes is.
  const bool changed = unfinished_ || before != stamp_;
  if (problem == NoteFileProblem::kEndsEarly && changed && !(badEdit_ && before == stamp_) &&
      WaitOnWriter(before, outcome)) {
    return;
  }
  std::fprintf(stderr, "vokil: %s\n", failure.what());
  unfinished_ = false;
  // Bytes that someone wrote but that do not read are theirs: not written over until the note
  // changes, and kept aside then. What is no file at all, the save itself refuses.
  badEdit_ = problem == NoteFileProblem::kEndsEarly || problem == NoteFileProblem::kNotANumber ||
             problem == NoteFileProblem::kOutOfRange;
  owed_ = problem == NoteFileProblem::kNotRegularFile ? KeptKind::kNone : KeptKind::kUnreadable;
  outcome.kind = FileOutcome::Kind::kUnreadable;
  outcome.unreadable.failure = failure.failure();
  if (problem == NoteFileProblem::kSystem) {
    // The system would not let the note read the file (another program holds it locked): that
    // is no read, so its stamp proves nothing, and it is read again later, less and less often.
    stampTrusted_ = false;
    outcome.rereadBackingOff = true;
  }
}

void NoteSync::TakeEdit(NoteState&& file, const NoteView& now, FileOutcome& outcome) {
  EditInputs in;
  in.theirs = NoteDigest::Of(file);
  in.mine = DigestOf(now);
  in.base = lastWritten_ ? *lastWritten_ : in.mine;
  in.fileText = fileText_;
  in.takenText = takenText_;
  // The text before the note's own last write stays: it is what that write and the edit that
  // replaced it may both come from, and a sync tool's conflict copy of that write is merged
  // against it.
  const bool theirsHeld = file.Text.size() <= kLongestMergedText;
  // The note's text is read only where the texts differ.
  std::optional<std::u16string> mine;
  if (!in.theirs.SameText(in.fileText) && !in.theirs.SameText(in.mine)) mine = HeldText(now);
  in.theirText = theirsHeld ? &file.Text : nullptr;
  in.myText = mine ? &*mine : nullptr;
  in.baseText = CanMerge() ? &*baseLines_ : nullptr;
  in.theirReplacements = CountReplacements(file.Text);
  if (in.theirReplacements > 0) {
    // Counted only when the file has any: the note's own text is read in pieces for it.
    now.text([&](std::u16string_view piece) { in.myReplacements += CountReplacements(piece); });
    if (baseLines_) in.baseReplacements = baseLines_->replacements;
  }
  EditPlan plan = PlanEdit(in);

  if (plan.KeepsTheirsAside()) KeepFileAside(KeptKind::kEdited, now, outcome);
  if (plan.keepTypedAside) {
    // What the user typed in this run goes aside before the file's text replaces it.
    try {
      outcome.kept.push_back(KeepNoteText(now, KeptKind::kTyped));
    } catch (const std::exception& failure) {
      std::fprintf(stderr, "vokil: the note's own text could not be kept aside: %s\n",
                   failure.what());
    }
  }
  NoteDigest base = in.base;
  if (!in.theirs.SameText(in.fileText)) base.TakeTextOf(in.theirs);
  base.values = in.theirs.values;
  if (plan.text == EditPlan::Text::kTakeMerged || plan.text == EditPlan::Text::kTakeTheirs) {
    takenText_ = in.theirs;
  }
  if (plan.text == EditPlan::Text::kTakeTheirs) {
    for (const std::filesystem::path& name : copiesWithNothingNew_) conflictCopiesSeen_.erase(name);
    copiesWithNothingNew_.clear();
  }
  lastWritten_ = base;
  fileText_ = in.theirs;
  baseLines_.reset();
  if (theirsHeld) baseLines_ = LineHashes::Of(file.Text);
  if (plan.text != EditPlan::Text::kTakeTheirs) file.Text = std::u16string();
  outcome.kind = FileOutcome::Kind::kEdit;
  outcome.file = std::move(file);
  outcome.plan = std::move(plan);
  outcome.shown = in.mine;
  outcome.shownText = std::move(mine);
}

void NoteSync::TextNotWhole(const NoteView& now, bool merged) {
  owed_ = KeptKind::kOriginal;
  std::fprintf(stderr, "vokil: the note's text holds a character the text area cannot show\n");
  if (merged || !lastWritten_) return;
  takenText_ = DigestOf(now);
  lastWritten_->TakeTextOf(takenText_);
}

bool NoteSync::CanMerge() const {
  return baseLines_ && lastWritten_ && lastWritten_->SameText(fileText_);
}

KeptCopyRemovable NoteSync::HeldElsewhere(const NoteView& now) const {
  // The note's text and the file's, read once when the first old copy is asked about.
  struct Held {
    bool read = false;
    std::optional<std::u16string> mine, file;
  };
  auto held = std::make_shared<Held>();
  NoteView text{NoteState{}, now.text, now.textLength};  // only the text is read
  return [this, held, text = std::move(text)](const NoteState& copy) {
    if (copy.Text.size() > kLongestMergedText) return false;  // too long to compare: it stays
    if (!held->read) {
      held->read = true;
      held->mine = HeldText(text);
      try {
        std::u16string file = TextInFile();
        if (file.size() <= kLongestMergedText) held->file = std::move(file);
      } catch (const NoteFileError&) {
      }
    }
    const std::u16string lines = WithCrLf(copy.Text);
    return (held->mine && HoldsEveryLine(*held->mine, lines)) ||
           (held->file && HoldsEveryLine(*held->file, lines));
  };
}

void NoteSync::KeepFileAside(KeptKind kind, const NoteView& now, FileOutcome& outcome) {
  const std::string shown = Logged(path_);
  try {
    std::size_t pilingUp = 0;
    const std::filesystem::path copy = KeepDistinctCopyOfNoteFile(
        path_, KeptKindName(kind), HeldElsewhere(now), &pilingUp, machine_);
    std::fprintf(stderr, "vokil: %s: its text is kept in %s (%s)\n", shown.c_str(),
                 Logged(copy).c_str(), KeptKindName(kind));
    outcome.kept.push_back({kind, copy, pilingUp});
  } catch (const std::exception& failure) {
    // If the copy cannot be made, it must be made before the note writes over the file.
    std::fprintf(stderr, "vokil: %s could not be kept aside, so it is not written over: %s\n",
                 shown.c_str(), failure.what());
    owed_ = kind;
    outcome.copyOwed = true;
  }
}

KeptCopy NoteSync::KeepNoteText(const NoteView& now, KeptKind kind) const {
  std::size_t pilingUp = 0;
  const std::filesystem::path copy =
      KeepNoteAside(path_, now.values, now.text, reading_.encoding, KeptKindName(kind),
                    HeldElsewhere(now), &pilingUp, machine_);
  std::fprintf(stderr, "vokil: %s was replaced; the note's own text is kept in %s\n",
               Logged(path_).c_str(), Logged(copy).c_str());
  return {kind, copy, pilingUp};
}

std::u16string NoteSync::TextInFile() const { return WithCrLf(ReadNoteFile(path_).Text); }

std::filesystem::path NoteSync::FileMergedCopy(const std::filesystem::path& copy) {
  const std::filesystem::path filed = IntoHistory(copy, "merged");
  if (filed != copy) conflictCopiesSeen_.erase(copy.filename());
  return filed;
}

std::filesystem::path NoteSync::IntoHistory(const std::filesystem::path& copy,
                                            const char* kind) const {
  if (machine_.empty()) return copy;
  return MoveIntoHistory(copy, path_, {LocalTimeNow(), machine_, kind, true});
}

namespace {

// The start of the names of this note's emergency copies: a hash of the note file's path as the
// system spells it (bytes that need not be UTF-8, or UTF-16 units), which no conversion can fail
// on, then the file's own name.
std::filesystem::path EmergencyPrefix(const std::filesystem::path& note) {
  std::uint64_t hash = 0xcbf29ce484222325u;  // FNV-1a, the same in every run
  for (const auto unit : note.native()) {
    hash = (hash ^ static_cast<std::uint64_t>(unit)) * 0x100000001b3u;
  }
  char prefix[32];
  std::snprintf(prefix, sizeof prefix, "%016llx-", static_cast<unsigned long long>(hash));
  std::filesystem::path name(prefix);
  name += note.filename();
  return name;
}

constexpr char kEmergencyKind[] = "emergency";
constexpr char kToldSuffix[] = "-told";

}  // namespace

std::optional<std::filesystem::path> NoteSync::WriteEmergencyCopy(const NoteView& now) const {
  if (emergencyFolder_.empty()) return std::nullopt;
  const std::filesystem::path* folder = &emergencyFolder_;
  try {
    std::error_code error;
    if (!std::filesystem::exists(*folder, error)) {
      std::filesystem::create_directories(*folder, error);
      // The user's own: nobody else need read what the note could not save.
      if (!error) std::filesystem::permissions(*folder, std::filesystem::perms::owner_all, error);
    }
    const std::filesystem::path base = *folder / EmergencyPrefix(Resolved());
    const std::filesystem::path copy =
        KeepNoteAside(base, now.values, now.text, reading_.encoding, kEmergencyKind);
    std::fprintf(stderr, "vokil: the note's text could not be saved; it is kept in %s\n",
                 Logged(copy).c_str());
    return copy;
  } catch (const std::exception& failure) {
    std::fprintf(stderr, "vokil: not even an emergency copy of the note could be written: %s\n",
                 failure.what());
    return std::nullopt;
  }
}

std::vector<std::filesystem::path> NoteSync::TakeEmergencyCopiesToTell() const {
  std::vector<std::filesystem::path> told;
  if (emergencyFolder_.empty()) return told;
  const std::filesystem::path* folder = &emergencyFolder_;
  std::filesystem::path prefix = EmergencyPrefix(Resolved());
  prefix += std::string(".") + kEmergencyKind + "-";
  const std::filesystem::path::string_type& start = prefix.native();
  const std::filesystem::path::string_type toldEnd = std::filesystem::path(kToldSuffix).native();
  std::error_code error;
  for (std::filesystem::directory_iterator it(*folder, error), end; !error && it != end;
       it.increment(error)) {
    const std::filesystem::path::string_type name = it->path().filename().native();
    if (!name.starts_with(start) || name.ends_with(toldEnd)) continue;
    std::filesystem::path renamed = it->path();
    renamed += kToldSuffix;
    std::error_code renameError;
    std::filesystem::rename(it->path(), renamed, renameError);
    told.push_back(renameError ? it->path() : renamed);
  }
  std::sort(told.begin(), told.end());
  return told;
}

CopiesOutcome NoteSync::TakeConflictCopies(const NoteView& now) {
  CopiesOutcome outcome;
  if (!restored_ || FolderReplaced()) return outcome;
  TextSoFar text;
  ConflictCopySurvey survey = SurveyConflictCopies(path_);
  for (NoteFileFailure& skipped : survey.skipped) {
    const std::optional<NoteFileStamp> stamp = StampNoteFile(skipped.path);
    const auto [seen, fresh] = conflictCopiesSeen_.try_emplace(skipped.path.filename(), stamp);
    if (!fresh && seen->second == stamp) continue;  // said once as it stands
    seen->second = stamp;
    std::fprintf(stderr, "vokil: %s is not merged into the note: not a file of its own\n",
                 Logged(skipped.path).c_str());
    outcome.skipped.push_back(std::move(skipped));
  }
  for (const std::filesystem::path& copy : survey.copies) {
    const std::optional<NoteFileStamp> stamp = StampNoteFile(copy);
    const auto [seen, fresh] = conflictCopiesSeen_.try_emplace(copy.filename(), stamp);
    if (!fresh && seen->second == stamp) continue;  // read once as it stands
    seen->second = stamp;
    TakeConflictCopy(copy, now, text, outcome);
  }
  if (!outcome.merged.empty()) outcome.text = std::move(text.text);
  return outcome;
}

void NoteSync::TakeConflictCopy(const std::filesystem::path& copy, const NoteView& now,
                                TextSoFar& text, CopiesOutcome& outcome) {
  NoteFileReading reading;
  NoteState theirs;
  try {
    // Read without following a link: a copy swapped for one since the survey is not read.
    theirs = ReadUnlinkedNoteFile(copy, &reading);
  } catch (const NoteFileError& failure) {
    // Not a note, or not whole yet: a later change of its stamp brings it again.
    std::fprintf(stderr, "vokil: a conflict copy was not merged: %s\n", failure.what());
    const NoteFileProblem problem = failure.failure().problem;
    if (problem == NoteFileProblem::kLink || problem == NoteFileProblem::kNotRegularFile) {
      outcome.skipped.push_back(failure.failure());
    }
    return;
  }
  if (reading.unfinished) {
    conflictCopiesSeen_[copy.filename()].reset();  // looked at again once it is whole
    outcome.rereadIn = kUnfinishedWait;
    return;
  }
  theirs.Text = WithCrLf(std::move(theirs.Text));
  TextHash hash;
  hash.Add(theirs.Text);
  const std::filesystem::path note = Resolved();
  if (mergedCopies_.Has(note, copy, hash.Value(), hash.Length())) return;  // merged in a past run
  if (!text.read) {
    text.text = HeldText(now);
    text.read = true;
  }
  if (!text.text || theirs.Text.size() > kLongestMergedText) {
    const bool noteTooLarge = !text.text;
    std::fprintf(stderr, "vokil: %s is not merged: %s is larger than a merge takes\n",
                 Logged(copy).c_str(), noteTooLarge ? "the note" : "the copy");
    outcome.tooLarge.push_back(copy);
    return;
  }
  CopyPlan plan = PlanConflictCopy(*text.text, theirs.Text, priorLines_ ? &*priorLines_ : nullptr,
                                   baseLines_ ? &*baseLines_ : nullptr);
  if (plan.outcome == CopyPlan::Outcome::kNothingNew) {
    copiesWithNothingNew_.insert(copy.filename());
    return;
  }
  copiesWithNothingNew_.erase(copy.filename());
  if (plan.outcome == CopyPlan::Outcome::kTooFar) {
    std::fprintf(stderr, "vokil: %s is too far from the note to merge\n", Logged(copy).c_str());
    return;
  }
  std::fprintf(stderr, "vokil: the conflict copy %s is merged into the note\n",
               Logged(copy).c_str());
  *text.text = std::move(plan.merged.text);
  mergedCopies_.Add(note, copy, hash.Value(), hash.Length());
  outcome.merged.push_back(
      {copy, plan.merged.clashed, plan.outcome == CopyPlan::Outcome::kAppended});
}

std::optional<KeptCopy> NoteSync::PayOwedCopy(const NoteView& now) {
  if (startFolder_) CheckNoteFolder(path_, *startFolder_);
  if (owed_ == KeptKind::kNone) return std::nullopt;
  std::optional<KeptCopy> kept;
  if (StampNoteFile(path_)) {  // no file, nothing to keep
    std::size_t pilingUp = 0;
    const std::filesystem::path copy = KeepDistinctCopyOfNoteFile(
        path_, KeptKindName(owed_), HeldElsewhere(now), &pilingUp, machine_);
    std::fprintf(stderr, "vokil: before writing %s, its bytes are kept in %s (%s)\n",
                 Logged(path_).c_str(), Logged(copy).c_str(), KeptKindName(owed_));
    kept = KeptCopy{owed_, copy, pilingUp};
  }
  owed_ = KeptKind::kNone;
  return kept;
}

WriteOutcome NoteSync::Write(const NoteView& now, Replace replace) {
  // The caller makes and says the copy owed first; a copy is never skipped all the same.
  static_cast<void>(PayOwedCopy(now));
  WriteOutcome outcome;
  // The text goes from the text area to the file piece by piece, in one read, and is hashed on
  // the way for the digest of what the file now holds, and its lines keyed as the base of a
  // later merge (none for a text known to be longer than the bound). A save that starts over
  // hands it over again.
  TextHash hash;
  BoundedLines lines(now.textLength);
  const TextPieces text = [&](const std::function<void(std::u16string_view)>& take) {
    hash = TextHash();
    lines = BoundedLines(now.textLength);
    now.text([&](std::u16string_view piece) {
      hash.Add(piece);
      lines.Add(piece);
      take(piece);
    });
  };
  NoteEncoding writtenIn = reading_.encoding;
  // No file is as good as the one last seen: a removed file is written again.
  const auto stillAsSeen = [this] {
    const std::optional<NoteFileStamp> stamp = StampNoteFile(path_);
    return !stamp || stamp == stamp_;
  };
  WriteNoteFileUnlessChanged(path_, now.values, text, reading_.encoding, &writtenIn,
                             replace == Replace::kUnlessChanged ? std::function<bool()>(stillAsSeen)
                                                                : std::function<bool()>());
  outcome.encodingChanged = writtenIn != reading_.encoding;
  lastWritten_ = NoteDigest::Of(now.values, hash);
  fileText_ = *lastWritten_;
  priorLines_ = std::move(baseLines_);
  baseLines_ = std::move(lines).Finish();
  TakeOwnStamp();
  unfinished_ = false;
  badEdit_ = false;
  return outcome;
}

void NoteSync::OweCopyOfAnUnseenEdit() {
  // No reload can run now: an edit that no event brought yet is kept aside before the write.
  if (owed_ == KeptKind::kNone && !FileAsLastSeen() && StampNoteFile(path_)) {
    owed_ = KeptKind::kEdited;
  }
}

bool NoteSync::HoldingBadFile(const NoteDigest& now) const {
  return (badEdit_ || unfinished_) && SameAsWritten(now);
}

}  // namespace vokil
