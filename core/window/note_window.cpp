#include "core/window/note_window.h"

#include <cstdio>
#include <string>
#include <utility>

#include "core/store/note_place.h"
#include "core/window/code_page_notice.h"
#include "core/window/failure_text.h"
#include "core/window/note_menu.h"
#include "core/window/text_edits.h"
#include "core/window/text_format.h"
#include "core/window/twips.h"

namespace vokil {
namespace {

using Wait = RecheckSchedule::Wait;

// Form1's design, in twips.
constexpr float kDesignClientLeft = 2295;
constexpr float kDesignClientTop = 1755;
constexpr float kDesignClientWidth = 6780;
constexpr float kDesignClientHeight = 4125;
constexpr float kDesignTextWidth = 6735;
constexpr float kDesignTextHeight = 4095;
constexpr char16_t kDesignFontName[] = u"ＭＳ Ｐゴシック";
constexpr float kDesignFontSize = 12;
constexpr int kTimerInterval = 100;
// Long enough that typing and dragging are over, short enough that little is lost in a crash.
constexpr int kSettleDelay = 2000;
// However the typing goes on, what was typed is on disk this long after its first change.
constexpr int kLongestSettleDelay = 10000;
// Where no watch tells of edits, the file's stamp is looked at this often.
constexpr std::chrono::milliseconds kPollDelay{2000};
// The longest text the note started with that it holds until that text is a version, in units.
constexpr std::size_t kHeldStartText = std::size_t{1} << 16;

// A text at hand, handed over as one piece.
TextPieces Whole(const std::u16string& text) {
  return [&text](const std::function<void(std::u16string_view)>& take) { take(text); };
}

}  // namespace

float UsableFontSize(float points) {
  if (TakesFontSize(points)) return points;
  return kDesignFontSize;
}

std::optional<std::filesystem::path> PlaceNote(WindowServices& services) {
  try {
    return NoteFilePath();
  } catch (const NoteFileError& failure) {
    std::fprintf(stderr, "vokil: %s\n", failure.what());
    services.ShowFailure(UnhandledFailureMessage(&failure, HeldWrite::FileUntouched));
    return std::nullopt;
  }
}

Form1::Form1(WindowServices& services, std::filesystem::path notePath, Clock clock,
             UserFiles user, NoteHistory::LocalClock localClock)
    : services_(services),
      clock_(clock ? std::move(clock) : Clock(std::chrono::steady_clock::now)),
      sync_(notePath, clock_, user) {
  if (!user.machine.empty()) history_.emplace(notePath, user.machine, std::move(localClock));
  services_.SetCaption(kCaption);
  services_.SetClientGeometry(kDesignClientLeft, kDesignClientTop, kDesignClientWidth,
                              kDesignClientHeight);
  services_.SetTextWidth(TwipsToPixels(kDesignTextWidth));
  services_.SetTextHeight(TwipsToPixels(kDesignTextHeight));
  services_.SetFontName(kDesignFontName);
  services_.SetFontSize(kDesignFontSize);
  services_.SetTimerInterval(kTimerInterval);
  services_.SetSettleDelay(kSettleDelay, kLongestSettleDelay);
}

void Form1::Load() { Guarded(&Form1::StartNote); }

void Form1::StartNote() {
  // The claim is on the file that saves replace, whichever link leads to it.
  const std::filesystem::path claimed = sync_.Resolved();
  ClaimHolder holder;
  switch (services_.ClaimNoteFile(claimed, holder)) {
    case ClaimResult::HeldForThisFile:
      services_.Quit(0);
      return;
    case ClaimResult::FolderHeldForAnotherFile:
      std::fputs(HeldFolderLogLine(claimed, holder).c_str(), stderr);
      services_.ShowFailure(HeldFolderMessage(claimed, holder));
      services_.Quit(1);
      return;
    case ClaimResult::Claimed:
    case ClaimResult::Unavailable:
      break;
  }
  sync_.Begin();
  std::u16string moveFailure;  // why the last try to move the file aside failed
  for (;;) {
    try {
      RestoreNote();
      return;
    } catch (const NoteFileError& failure) {
      std::fprintf(stderr, "vokil: %s\n", failure.what());
      // Once the desktop is gone, its stand-in answers Quit: the note ends untouched.
      const ReadFailureChoice choice =
          services_.AskAfterFailedRead(ReadFailedMessage(moveFailure, failure));
      if (choice != ReadFailureChoice::StartAfresh) {
        services_.Quit(1);
        return;
      }
    }
    try {
      const std::filesystem::path aside =
          sync_.IntoHistory(MoveAsideNoteFile(sync_.Path(), "unreadable"), "unreadable");
      services_.ShowInformation(MovedAsideMessage(aside));
    } catch (const NoteFileError& failure) {
      // The file stays where it is, unread: the user decides again, knowing why.
      std::fprintf(stderr, "vokil: %s\n", failure.what());
      moveFailure = MoveFailedWords(failure);
      continue;
    }
    sync_.StartAfresh();
    RestoreNote();
    return;
  }
}

void Form1::Resize() { Guarded(&Form1::FitTextArea); }

CloseAnswer Form1::Unload() {
  if (!sync_.Started()) return CloseAnswer::Close;  // nothing of this run to save
  const std::optional<std::u16string> failure = TrySaveNote();
  if (!failure) {
    SaveWorked();
    return CloseAnswer::Close;
  }
  SaveFailed();
  // A failed save must not take the note with it: the user decides whether to keep it open.
  // Once the desktop is gone, its stand-in answers for nobody: quit, as no window is left.
  const SaveFailureChoice choice = services_.AskAfterFailedSave(SaveFailedMessage(*failure));
  if (choice == SaveFailureChoice::KeepOpen) return CloseAnswer::KeepOpen;
  services_.Quit(1);
  return CloseAnswer::Close;
}

std::optional<std::u16string> Form1::TrySaveNote() noexcept {
  try {
    SaveNote();
    return std::nullopt;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "vokil: %s\n", e.what());
    return FailureWords(&e);
  } catch (...) {
    std::fprintf(stderr, "vokil: %s\n", FailureText(nullptr));
    return FailureWords(nullptr);
  }
}

void Form1::Timer() { Guarded(&Form1::PollCorner); }

void Form1::Settled() {
  Guarded(&Form1::AutosaveNote);
  Guarded(&Form1::KeepVersion);
}

void Form1::EndSession() {
  unsavedAtEnd_ = false;
  // A note that could not be read ends without a write, whatever dialog is open meanwhile.
  if (!sync_.Started()) {
    services_.Quit(1);
    return;
  }
  // Nobody is left to answer a dialog when the session ends: a failure goes to stderr, and the
  // text to an emergency copy that the next start tells of.
  if (!TrySaveNote()) {
    services_.Quit(0);
    return;
  }
  static_cast<void>(sync_.WriteEmergencyCopy(View()));
  unsavedAtEnd_ = true;
  services_.Quit(1);
}

void Form1::Abandoned() {
  // The desktop is gone: no dialog can show and the window must not be touched. Nobody is left
  // to tell how it went but stderr, and the next start.
  if (WriteWhatIsHeld() == HeldWrite::Failed) static_cast<void>(sync_.WriteEmergencyCopy(View()));
}

HeldWrite Form1::WriteWhatIsHeld() noexcept {
  if (!sync_.Started()) return HeldWrite::FileUntouched;
  try {
    const NoteDigest now = NoteSync::DigestOf(View());
    if (sync_.HoldingBadFile(now)) return HeldWrite::BadFileLeft;
    sync_.OweCopyOfAnUnseenEdit();
    if (sync_.SameAsWritten(now)) return HeldWrite::AlreadyWritten;
    WriteNote(NoteSync::Replace::kWhatever, now);
    return HeldWrite::Written;
  } catch (const std::exception& failure) {
    std::fprintf(stderr, "vokil: %s\n", failure.what());
  } catch (...) {
    std::fprintf(stderr, "vokil: %s\n", FailureText(nullptr));
  }
  return HeldWrite::Failed;
}

void Form1::NoteFileChanged() { Guarded(&Form1::ReloadNoteFile); }

void Form1::Recheck() { Guarded(&Form1::LookAgain); }

void Form1::MenuChosen(NoteMenuEntry entry) {
  switch (entry) {
    case NoteMenuEntry::History:
      Guarded(&Form1::ShowVersions);
      return;
    case NoteMenuEntry::EditSettings:
      Guarded(&Form1::EditSettings);
      return;
    case NoteMenuEntry::About:
      Guarded(&Form1::ShowAbout);
      return;
  }
}

void Form1::SelectionAboutToBeReplaced(std::uint64_t selected, std::uint64_t total) {
  if (!history_ || !sync_.Started() || !ReplacesMostOfTheText(selected, total)) return;
  try {
    TakeVersion(VersionKind::kReplaced);
  } catch (const std::exception& failure) {
    ReportUnhandledFailure(&failure);
  }
}

void Form1::Guarded(void (Form1::*handler)()) noexcept {
  try {
    (this->*handler)();
  } catch (const std::exception& failure) {
    ReportUnhandledFailure(&failure);
  } catch (...) {
    ReportUnhandledFailure(nullptr);
  }
}

void Form1::FitTextArea() {
  if (services_.State() == WindowState::Minimized) return;
  services_.SetTextWidth(services_.ClientWidth());
  services_.SetTextHeight(services_.ClientHeight());
}

NoteView Form1::View() const {
  return NoteView{CollectValues(),
                  [this](const std::function<void(std::u16string_view)>& take) {
                    services_.ReadText(take);
                  },
                  std::nullopt};
}

void Form1::RestoreNote() {
  std::optional<NoteState> note = sync_.ReadAtStart();
  bool shownWhole = true;
  bool blank = false;
  NoteDigest restored;  // the start's text, hashed
  if (note) {
    TakeOptions(*note, true);
    TakeFrame(*note);
    // The text area at its final size before the text goes in: a desktop lays the text out at
    // the area's width, and would otherwise do it twice, at the design's width and again below.
    FitTextArea();
    blank = BlankOnStart == 1;
    if (history_) {
      restored = DigestOfText(note->Text);  // CR LF already, as the file's text is read
      // A small text is held until it is a version, so that the version needs no read of the
      // file; a large one is read from the file then, if it is still there.
      if (note->Text.size() <= kHeldStartText) startTextHeld_ = note->Text;
    }
    if (!blank) shownWhole = services_.SetText(std::move(note->Text));
    if (StayOnTop == 1) PlaceOnTop();
  }
  sync_.Restored(View(), shownWhole, blank);
  if (!services_.WatchNoteFile(sync_.Path())) schedule_.At(Wait::kPoll, Now() + kPollDelay);
  // An edit made while the note was loading came before the watch: look at it soon.
  if (sync_.ChangedSinceStart()) schedule_.At(Wait::kReread, Now());
  // Words a sync tool left in a conflict copy while the note was closed come in too.
  ApplyCopies(sync_.TakeConflictCopies(View()));
  for (const std::filesystem::path& copy : sync_.TakeEmergencyCopiesToTell()) {
    services_.ShowNotice(EmergencyCopyWords(copy));
  }
  // The text the note started with stays in the data file until the note's first write, and in
  // the text area until something replaces it: it becomes a version right before either, so
  // that the start costs no write of its own and an untouched note none at all.
  if (history_ && note) {
    startText_ = restored;
    startVersionDue_ = true;
  }
  ScheduleRecheck();
  FitTextArea();
}

void Form1::TakeOptions(const NoteState& file, bool withFontSize) {
  const bool wasOnTop = StayOnTop == 1;
  const bool wasPolling = CornerFocus == 1;
  BlankOnStart = file.BlankOnStart;
  StayOnTop = file.StayOnTop;
  CornerFocus = file.CornerFocus;
  if (withFontSize) services_.SetFontSize(UsableFontSize(file.FontSize));
  if (CornerFocus == 1 && !wasPolling) services_.EnableTimer();
  if (CornerFocus != 1 && wasPolling) services_.DisableTimer();
  if (StayOnTop != 1 && wasOnTop &&
      !services_.SetWindowPos(services_.Handle(), HwndNoTopmost,
                              TwipsToPixels(Frame(AskedFrame::kLeft)),
                              TwipsToPixels(Frame(AskedFrame::kTop)),
                              TwipsToPixels(Frame(AskedFrame::kWidth)),
                              TwipsToPixels(Frame(AskedFrame::kHeight)), SwpNoActivate)) {
    // The note still shows, only above the others until the next start.
    std::fprintf(stderr, "vokil: the note could not be let go from above other windows\n");
  }
}

void Form1::TakeFrame(const NoteState& note) {
  SetFrame(AskedFrame::kWidth, note.Width);
  SetFrame(AskedFrame::kLeft, note.Left);
  SetFrame(AskedFrame::kHeight, note.Height);
  SetFrame(AskedFrame::kTop, note.Top);
  MoveOntoScreen();
}

void Form1::ReloadNoteFile() {
  if (!sync_.Started()) return;
  // The data file first: a conflict copy is merged into the note as the file leaves it, so not
  // while the file is still being written.
  FileOutcome outcome = sync_.LookAtFile(View());
  const bool waiting = outcome.kind == FileOutcome::Kind::kWaiting;
  ApplyFileOutcome(std::move(outcome));
  if (!waiting) ApplyCopies(sync_.TakeConflictCopies(View()));
}

void Form1::ApplyFileOutcome(FileOutcome&& outcome) {
  if (outcome.readWorked) schedule_.ResetBackOff(Wait::kReread);
  if (outcome.rereadIn) schedule_.At(Wait::kReread, Now() + *outcome.rereadIn);
  if (outcome.rereadBackingOff) schedule_.BackOff(Wait::kReread, Now());
  if (outcome.fileReads) ShowFileReads();
  for (const KeptCopy& kept : outcome.kept) ShowKept(kept);
  if (outcome.copyOwed) SaveFailed();
  switch (outcome.kind) {
    case FileOutcome::Kind::kRemoved:
      // The note's text is now in no file: it is written again soon, whether or not the user
      // goes on typing.
      schedule_.AtIfNone(Wait::kRetrySave, Now() + RecheckSchedule::kFirstBackOff);
      break;
    case FileOutcome::Kind::kUnreadable:
      ShowFileUnreadable(UnreadableWords(outcome.unreadable));
      break;
    case FileOutcome::Kind::kEdit:
      ApplyEdit(outcome);
      break;
    case FileOutcome::Kind::kNothing:
    case FileOutcome::Kind::kWaiting:
      break;
  }
  ScheduleRecheck();
}

void Form1::ApplyEdit(FileOutcome& outcome) {
  EditPlan& plan = outcome.plan;
  const bool wasOnTop = StayOnTop == 1;
  TakeOptions(outcome.file, plan.takeFontSize);
  if (plan.takeFrame) TakeFrame(outcome.file);
  if (StayOnTop == 1 && (!wasOnTop || plan.takeFrame)) PlaceOnTop();
  if (plan.damagedText) {
    std::filesystem::path copy;
    for (const KeptCopy& kept : outcome.kept) {
      if (kept.kind == KeptKind::kEdited) copy = kept.copy;
    }
    services_.ShowNotice(DamagedEditWords(copy));
    // The file holds a damaged text: the note's own goes back into it soon.
    schedule_.At(Wait::kSave, Now() + std::chrono::milliseconds(kSettleDelay));
  }
  switch (plan.text) {
    case EditPlan::Text::kTakeMerged:
      TakeMerged(std::move(plan.merged.text), {outcome.shown, std::move(outcome.shownText)});
      break;
    case EditPlan::Text::kTakeTheirs:
      if (!ReplaceText(std::move(outcome.file.Text),
                       {outcome.shown, std::move(outcome.shownText)})) {
        sync_.TextNotWhole(View(), false);
      }
      break;
    case EditPlan::Text::kKeep:
    case EditPlan::Text::kKeepTheirsAside:
      break;
  }
}

void Form1::ApplyCopies(CopiesOutcome&& outcome) {
  if (outcome.rereadIn) schedule_.At(Wait::kReread, Now() + *outcome.rereadIn);
  if (outcome.text && TakeMerged(std::move(*outcome.text))) {
    // Its words are in the note now: the copy goes into the history, out of the folder.
    for (CopiesOutcome::Merged& merged : outcome.merged) {
      merged.copy = sync_.FileMergedCopy(merged.copy);
    }
  }
  for (const CopiesOutcome::Merged& merged : outcome.merged) {
    services_.ShowNotice(ConflictWords(merged));
  }
  for (const std::filesystem::path& copy : outcome.tooLarge) {
    services_.ShowNotice(ConflictTooLargeWords(copy));
  }
  for (const NoteFileFailure& skipped : outcome.skipped) {
    services_.ShowNotice(DescribeSkippedConflictCopy(skipped));
  }
  ScheduleRecheck();
}

bool Form1::ReplaceText(std::u16string text, Shown shown) {
  std::optional<std::u16string> held =
      shown.text ? std::move(shown.text) : NoteSync::HeldText(View());
  // The text is about to go as a whole: a version first, unless the new text holds every line
  // of it (another writer who only added lines), so that a script that appends to the file
  // every second fills no history. What the text area holds is read once for all of it.
  if (history_ && sync_.Started()) {
    const NoteView now = View();
    const NoteDigest digest = shown.digest ? *shown.digest : NoteSync::DigestOf(now);
    TakeStartVersion(digest);
    if (!held || !KeepsEveryLine(*held, text)) {
      TakeVersion(VersionKind::kReplaced, held ? Whole(*held) : now.text, digest, false);
    }
  }
  if (held) {
    if (const std::optional<std::vector<TextEdit>> edits = TextEditsBetween(*held, text)) {
      if (edits->empty()) return true;
      held.reset();
      if (services_.ApplyTextEdits(*edits)) return true;
    }
  }
  return services_.SetText(std::move(text));
}

bool Form1::TakeMerged(std::u16string merged, Shown shown) {
  if (!ReplaceText(std::move(merged), std::move(shown))) {
    sync_.TextNotWhole(View(), true);
    return false;
  }
  // Not the user's change, so no settle may come for it: the note asks to be saved itself.
  schedule_.At(Wait::kSave, Now() + std::chrono::milliseconds(kSettleDelay));
  ScheduleRecheck();
  return true;
}

VersionTaken Form1::WriteVersion(VersionKind kind, const TextPieces& text,
                                 const NoteDigest& digest) {
  // A note whose folder was replaced under it writes nothing into the new one.
  if (sync_.FolderReplaced()) return {};
  VersionTaken taken = history_->Take(kind, text, digest);
  // The history read its newest version once, and thinning the versions it weighed: for a
  // large note, copies of a large text each.
  if (digest.textLength > kHeldStartText) services_.HandBackFreedMemory();
  return taken;
}

void Form1::TakeVersion(VersionKind kind, bool retry) {
  if (!history_ || !sync_.Started()) return;
  const NoteView now = View();
  TakeVersion(kind, now.text, NoteSync::DigestOf(now), retry);
}

void Form1::TakeVersion(VersionKind kind, const TextPieces& text, const NoteDigest& shown,
                        bool retry) {
  if (!history_ || !sync_.Started()) return;
  TakeStartVersion(shown);
  if (history_->SameAsLast(shown)) return;
  ApplyVersionTaken(WriteVersion(kind, text, shown), retry);
}

void Form1::ApplyVersionTaken(VersionTaken&& taken, bool retry) {
  if (taken.failure) {
    std::fprintf(stderr, "vokil: no version of the note was kept: %s\n",
                 ToUtf8(taken.failureText).c_str());
    if (!versionFailing_) services_.ShowNotice(VersionFailedWords(history_->Folder(),
                                                                  *taken.failure));
    versionFailing_ = true;
    if (retry) schedule_.BackOff(Wait::kVersion, Now());
    ScheduleRecheck();
    return;
  }
  versionFailing_ = false;
  schedule_.ResetBackOff(Wait::kVersion);
  lastVersionAt_ = Now();  // also when the last version held the text already
  startVersionDue_ = false;
  if (taken.lostForTheBound > 0) services_.ShowNotice(VersionsLostWords(taken.lostForTheBound));
}

void Form1::TakeStartVersion(const std::optional<NoteDigest>& shown) {
  KeepStartVersion(RescueStartText(shown));
}

std::optional<std::u16string> Form1::RescueStartText(const std::optional<NoteDigest>& shown) {
  if (!startVersionDue_ || !history_) return std::nullopt;
  if (startText_.textLength == 0) {  // nothing to keep
    startVersionDue_ = false;
    return std::nullopt;
  }
  // Still the text the note started with (as the caller just hashed it, or hashed now): a write
  // of it replaces nothing, and what replaces it takes it as its own version first.
  if ((shown ? *shown : NoteSync::DigestOf(View())).SameText(startText_)) return std::nullopt;
  startVersionDue_ = false;
  // The text area holds something else (typed, or a note started blank): the data file still
  // holds the start's text until the note's first write.
  std::u16string text = std::move(startTextHeld_);
  startTextHeld_.clear();
  startTextHeld_.shrink_to_fit();
  if (text.empty()) {
    try {
      text = sync_.TextInFile();
    } catch (const NoteFileError& failure) {
      std::fprintf(stderr, "vokil: %s\n", failure.what());
      return std::nullopt;
    }
  }
  if (!DigestOfText(text).SameText(startText_)) return std::nullopt;  // gone from both
  return text;
}

void Form1::KeepStartVersion(std::optional<std::u16string> text) noexcept {
  if (!text) return;
  try {
    ApplyVersionTaken(WriteVersion(VersionKind::kStart, Whole(*text), startText_), false);
    // A large text read back from the file for the version goes back to the system, not only
    // to the heap.
    const bool large = text->size() > kHeldStartText;
    text.reset();
    if (large) services_.HandBackFreedMemory();
  } catch (const std::exception& failure) {
    // Also while a failed save unwinds: the version is lost, the save's failure stands.
    std::fprintf(stderr, "vokil: no version of the start's text was kept: %s\n", failure.what());
  }
}

void Form1::KeepVersion() {
  // While the start's version is due the text is the start's, or the save just before took it
  // (a write that did not come, for a file still being written, leaves it to the next one).
  if (!history_ || !sync_.Started() || startVersionDue_) return;
  // No timer waits for the interval to pass: until the next version, the text is in the data
  // file, and a version is taken before anything replaces it as a whole; so a note the user
  // left stays idle. Within the interval the text is not even read.
  if (lastVersionAt_ && Now() - *lastVersionAt_ < kVersionInterval) return;
  TakeVersion(VersionKind::kEditing, true);
  ScheduleRecheck();
}

void Form1::ShowKept(const KeptCopy& kept) {
  services_.ShowNotice(KeptWords(kept));
  if (kept.pilingUp > 0) services_.ShowNotice(DescribeKeptCopiesPilingUp(kept.pilingUp));
}

void Form1::PlaceOnTop() {
  const HWND window = services_.Handle();
  const std::int32_t left = TwipsToPixels(Frame(AskedFrame::kLeft));
  const std::int32_t top = TwipsToPixels(Frame(AskedFrame::kTop));
  const std::int32_t width = TwipsToPixels(Frame(AskedFrame::kWidth));
  const std::int32_t height = TwipsToPixels(Frame(AskedFrame::kHeight));
  if (!services_.SetWindowPos(window, HwndTopmost, left, top, width, height,
                              SwpShowWindow | SwpNoActivate)) {
    // The note still shows when the run starts, only not above the others.
    std::fprintf(stderr, "vokil: the note could not be placed above other windows\n");
  }
}

void Form1::SaveNote() {
  if (!sync_.Started()) return;
  // A writer that changes the file during the save has it taken in, and the save tried again:
  // a few times, then the save fails as any other.
  for (int tries = 1;; ++tries) {
    ReloadNoteFile();  // an edit that no event brought yet is taken in before the write
    const NoteDigest now = NoteSync::DigestOf(View());
    if (sync_.HoldingBadFile(now)) return;
    if (tries == 1) services_.SetStateNormal();
    try {
      WriteNote(NoteSync::Replace::kUnlessChanged, now);
      return;
    } catch (const NoteFileChangedMeanwhile&) {
      if (tries == 3) throw;
    }
  }
}

void Form1::AutosaveNote() {
  if (!sync_.Started()) return;
  ReloadNoteFile();  // an edit that no event brought yet is taken in before the write
  if (sync_.WaitingOnWriter()) return;  // its writer may not be done: the reread decides
  const NoteDigest now = NoteSync::DigestOf(View());
  if (sync_.HoldingBadFile(now) || sync_.SameAsWritten(now)) {
    SaveWorked();  // nothing is left unsaved
    return;
  }
  try {
    WriteNote(NoteSync::Replace::kUnlessChanged, now);
    SaveWorked();
  } catch (const NoteFileChangedMeanwhile& changed) {
    // Someone wrote the file while the note did: theirs stays, is taken in, and the note's
    // text is written after it once it is still.
    std::fprintf(stderr, "vokil: %s\n", changed.what());
    ReloadNoteFile();
    schedule_.At(Wait::kSave, Now() + std::chrono::milliseconds(kSettleDelay));
    ScheduleRecheck();
  } catch (const NoteFileError& failure) {
    std::fprintf(stderr, "vokil: %s\n", failure.what());
    SaveFailed();
  }
}

void Form1::WriteNote(NoteSync::Replace replace, const std::optional<NoteDigest>& digest) {
  const std::optional<std::uint64_t> textLength =
      digest ? std::optional<std::uint64_t>(digest->textLength) : std::nullopt;
  // The first write replaces the text the note started with: it is read first, and becomes a
  // version once the save is done (or failed), so that the save does not wait on it.
  struct StartVersionAfter {
    Form1& form;
    std::optional<std::u16string> text;
    ~StartVersionAfter() { form.KeepStartVersion(std::move(text)); }
  } after{*this, RescueStartText(digest)};
  NoteView now = View();
  now.textLength = textLength;
  if (const std::optional<KeptCopy> kept = sync_.PayOwedCopy(now)) ShowKept(*kept);
  const WriteOutcome outcome = sync_.Write(now, replace);
  if (outcome.encodingChanged && !toldUtf8_) TellWhyUtf8();
  fileUnreadable_ = false;  // the caption follows with the save's own notice
  unreadableReason_.clear();
}

void Form1::SaveFailed() {
  ShowSaveFailing(true);
  schedule_.BackOff(Wait::kRetrySave, Now());
  ScheduleRecheck();
}

void Form1::SaveWorked() {
  ShowSaveFailing(false);
  if (!schedule_.Waiting(Wait::kRetrySave)) {
    schedule_.ResetBackOff(Wait::kRetrySave);
    return;
  }
  schedule_.Cancel(Wait::kRetrySave);
  ScheduleRecheck();
}

void Form1::ScheduleRecheck() {
  const std::optional<int> delay = schedule_.NextDelay(Now());
  services_.SetRecheckDelay(delay ? *delay : -1);
}

void Form1::EditSettings() {
  // What the note holds goes to the file first, so that the editor shows it as it stands and
  // the user's edit is of the note's latest state.
  AutosaveNote();
  const std::filesystem::path file = sync_.Resolved();
  if (!services_.OpenInTextEditor(file)) {
    std::fprintf(stderr, "vokil: no text editor could be started on %s\n",
                 ShownUtf8(file).c_str());
    services_.ShowNotice(EditorFailedText(file));
  }
}

void Form1::ShowVersions() {
  const std::vector<HistoryFile> files = history_ ? history_->Files() : std::vector<HistoryFile>();
  const std::vector<VersionRow> rows = history_ ? history_->Rows(files) : std::vector<VersionRow>();
  const std::optional<std::size_t> chosen =
      services_.ChooseVersion(rows, [&files](std::size_t row) -> std::u16string {
        if (row >= files.size()) return {};
        try {
          return NoteHistory::TextOf(files[row]);
        } catch (const NoteFileError& failure) {
          return FromUtf8(failure.what());
        }
      });
  if (!chosen || *chosen >= files.size() || !sync_.Started()) return;
  std::u16string text;
  try {
    text = NoteHistory::TextOf(files[*chosen]);
  } catch (const NoteFileError& failure) {
    std::fprintf(stderr, "vokil: %s\n", failure.what());
    services_.ShowNotice(VersionUnreadableWords(files[*chosen].path));
    return;
  }
  TakeVersion(VersionKind::kRestoring);
  // One change, so that one undo takes it back: the edits between the two where they can be
  // found, else the whole text replaced in one edit.
  std::vector<TextEdit> edits;
  std::size_t length = 0;
  if (std::optional<std::u16string> held = NoteSync::HeldText(View())) {
    length = held->size();
    if (std::optional<std::vector<TextEdit>> between = TextEditsBetween(*held, text)) {
      edits = std::move(*between);
    } else {
      edits = {{0, length, text}};
    }
  } else {
    services_.ReadText([&length](std::u16string_view piece) { length += piece.size(); });
    edits = {{0, length, text}};
  }
  if (edits.empty()) return;  // the note holds that very text
  if (!services_.ApplyTextEdits(edits) && !services_.SetText(std::move(text))) {
    sync_.TextNotWhole(View(), true);
  }
  // The user's own choice, but no settle comes for a change the program makes: saved soon.
  schedule_.At(Wait::kSave, Now() + std::chrono::milliseconds(kSettleDelay));
  ScheduleRecheck();
}

void Form1::ShowAbout() {
  services_.ShowAbout(AboutText(ProgramVersion(), sync_.Resolved()));
}

void Form1::LookAgain() {
  if (schedule_.TakeIfDue(Wait::kReread, Now())) ReloadNoteFile();
  if (schedule_.TakeIfDue(Wait::kPoll, Now())) {
    schedule_.At(Wait::kPoll, Now() + kPollDelay);
    ReloadNoteFile();
  }
  const bool retry = schedule_.TakeIfDue(Wait::kRetrySave, Now());
  const bool save = schedule_.TakeIfDue(Wait::kSave, Now());
  if (retry || save) AutosaveNote();
  if (schedule_.TakeIfDue(Wait::kVersion, Now())) TakeVersion(VersionKind::kEditing, true);
  ScheduleRecheck();
}

void Form1::TellWhyUtf8() {
  // Once a run: the note goes on in UTF-8 until the character goes. (Bytes of code page 932 that
  // would read back as UTF-8 make a UTF-8 file too, with no character to name.)
  toldUtf8_ = true;
  const std::optional<std::u16string> notice = Cp932MisfitNotice(View().text);
  if (notice) services_.ShowNotice(*notice);
}

void Form1::ShowSaveFailing(bool failing) {
  saveFailing_ = failing;
  ShowCaption();
}

void Form1::ShowFileUnreadable(const std::u16string& why) {
  // The title only says that the file does not read; where and what belongs there, which do
  // not fit a title, go to the note's notice, once for each reason.
  if (!fileUnreadable_ || why != unreadableReason_) {
    services_.ShowNotice(FileUnreadableNotice(why));
  }
  unreadableReason_ = why;
  fileUnreadable_ = true;
  ShowCaption();
}

void Form1::ShowFileReads() {
  fileUnreadable_ = false;
  unreadableReason_.clear();
  ShowCaption();
}

void Form1::ShowCaption() {
  std::u16string notice;
  if (saveFailing_) notice += kSaveFailingNotice;
  if (fileUnreadable_) notice += kFileUnreadableNotice;
  if (notice == notice_) return;
  notice_ = notice;
  services_.SetCaptionNotice(notice);
}

NoteState Form1::CollectValues() const {
  NoteState note;
  note.FontSize = static_cast<float>(services_.FontSize());
  note.Width = Frame(AskedFrame::kWidth);
  note.Left = Frame(AskedFrame::kLeft);
  note.Height = Frame(AskedFrame::kHeight);
  note.Top = Frame(AskedFrame::kTop);
  note.BlankOnStart = BlankOnStart;
  note.StayOnTop = StayOnTop;
  note.CornerFocus = CornerFocus;
  return note;
}

void Form1::MoveOntoScreen() {
  const ScreenArea frame{TwipsToPixels(Frame(AskedFrame::kLeft)),
                         TwipsToPixels(Frame(AskedFrame::kTop)),
                         TwipsToPixels(Frame(AskedFrame::kWidth)),
                         TwipsToPixels(Frame(AskedFrame::kHeight))};
  const ScreenArea placed = KeepOnScreen(frame, services_.Screens());
  if (placed.width != frame.width) SetFrame(AskedFrame::kWidth, PixelsToTwips(placed.width));
  if (placed.left != frame.left) SetFrame(AskedFrame::kLeft, PixelsToTwips(placed.left));
  if (placed.height != frame.height) SetFrame(AskedFrame::kHeight, PixelsToTwips(placed.height));
  if (placed.top != frame.top) SetFrame(AskedFrame::kTop, PixelsToTwips(placed.top));
}

float Form1::Frame(AskedFrame::Edge edge) const {
  float reported = 0;
  switch (edge) {
    case AskedFrame::kLeft: reported = services_.Left(); break;
    case AskedFrame::kTop: reported = services_.Top(); break;
    case AskedFrame::kWidth: reported = services_.Width(); break;
    case AskedFrame::kHeight: reported = services_.Height(); break;
  }
  return frame_.Frame(edge, reported);
}

void Form1::SetFrame(AskedFrame::Edge edge, float twips) {
  switch (edge) {
    case AskedFrame::kLeft: services_.SetLeft(twips); break;
    case AskedFrame::kTop: services_.SetTop(twips); break;
    case AskedFrame::kWidth: services_.SetWidth(twips); break;
    case AskedFrame::kHeight: services_.SetHeight(twips); break;
  }
  frame_.Asked(edge, twips);
}

void Form1::PollCorner() {
  POINT point;
  // A failed read says nothing of where the pointer is; (0, 0) would be the corner itself.
  if (!services_.GetCursorPos(&point)) return;
  if (point.x == 0 && point.y == 0 && !services_.IsForeground()) services_.SetFocus();
}

void Form1::ReportUnhandledFailure(const std::exception* failure) noexcept {
  std::fprintf(stderr, "vokil: %s\n", FailureText(failure));
  // The note ends, but not with what was typed in it; the user is told whether that write worked.
  const HeldWrite saved = WriteWhatIsHeld();
  services_.ShowFailure(UnhandledFailureMessage(failure, saved));
  services_.Quit(1);
}

}  // namespace vokil
