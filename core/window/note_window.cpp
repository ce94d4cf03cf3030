#include "core/window/note_window.h"

#include <algorithm>
#include <chrono>
#include <functional>
#include <cmath>
#include <cstdio>
#include <string>
#include <string_view>
#include <utility>

#include "core/store/conflict_copies.h"
#include "core/store/kept_copies.h"
#include "core/store/note_file.h"
#include "core/window/code_page_notice.h"
#include "core/window/dialog_words.h"
#include "core/window/failure_text.h"
#include "core/window/note_menu.h"
#include "core/window/text_format.h"

namespace vokil {
namespace {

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
// A failed save is tried again after a few seconds, then less and less often, up to a minute
// apart: a full disk or a file held open rarely mends within seconds, and a retry is cheap.
constexpr int kFirstRetryDelay = 3000;
constexpr int kLongestRetryDelay = 60000;
// A file whose text never closes is read again after this, and taken for a bad edit when it
// has not changed in between: a writer that pauses half-way has had its moment.
constexpr int kUnfinishedWait = 2000;
// Where no watch tells of edits, the file's stamp is looked at this often.
constexpr int kPollDelay = 2000;
// A timer may fire a little early; what is due this soon counts as due.
constexpr auto kDueSlack = std::chrono::milliseconds(100);

// A path as the note shows it.
std::u16string Shown(const std::filesystem::path& path) { return DisplayPath(path); }

// The same for standard error.
std::string ShownUtf8(const std::filesystem::path& path) { return ToUtf8(DisplayPath(path)); }

// The failure's English line, for standard error.
const char* FailureText(const std::exception* failure) {
  return failure ? failure->what() : "unknown failure";
}

// The failure as the user reads it: in Japanese where the store said what went wrong.
std::u16string FailureWords(const std::exception* failure) {
  const auto* store = dynamic_cast<const NoteFileError*>(failure);
  if (!store) return failure ? FromUtf8(FailureText(failure)) : u"原因のわからないエラーです。";
  const NoteFileFailure& details = store->failure();
  if (details.problem == NoteFileProblem::kSystem && details.systemError == 0) {
    return FromUtf8(FailureText(failure));  // a failure that carries no details
  }
  std::u16string words;
  // The path names the folder where the folder is at fault.
  const bool folder = details.problem == NoteFileProblem::kFolderNotWritable;
  if (!details.path.empty()) {
    words = Format(folder ? u"フォルダー：%1\n" : u"ファイル：%1\n", {Shown(details.path)});
  }
  return words + DescribeFailure(details);
}

}  // namespace

float UsableFontSize(float points) {
  if (TakesFontSize(points)) return points;
  return kDesignFontSize;
}

namespace {

// How far `frame` lies from `screen`, as the squared gap between the two rectangles.
double Distance(const ScreenArea& frame, const ScreenArea& screen) {
  const auto gap = [](double start, double length, double otherStart, double otherLength) {
    if (start + length <= otherStart) return otherStart - (start + length);
    if (otherStart + otherLength <= start) return start - (otherStart + otherLength);
    return 0.0;
  };
  const double dx = gap(frame.left, frame.width, screen.left, screen.width);
  const double dy = gap(frame.top, frame.height, screen.top, screen.height);
  return dx * dx + dy * dy;
}

std::int32_t Clamp(std::int32_t value, std::int32_t low, std::int32_t high) {
  return std::max(low, std::min(value, high));
}

std::int64_t OverlapLength(std::int64_t start, std::int64_t length, std::int64_t otherStart,
                           std::int64_t otherLength) {
  return std::max<std::int64_t>(
      0, std::min(start + length, otherStart + otherLength) - std::max(start, otherStart));
}

std::int64_t OverlapArea(const ScreenArea& a, const ScreenArea& b) {
  return OverlapLength(a.left, a.width, b.left, b.width) *
         OverlapLength(a.top, a.height, b.top, b.height);
}

// The user can take hold of the frame's title bar on `screen`: the frame's top edge lies on it,
// with room for the bar below it and enough of its width on the screen.
bool TitleBarOn(const ScreenArea& frame, const ScreenArea& screen) {
  const std::int64_t top = frame.top;
  return top >= screen.top && top + kGrabPixels <= std::int64_t{screen.top} + screen.height &&
         OverlapLength(frame.left, frame.width, screen.left, screen.width) >= kGrabPixels;
}

// The screen that the frame covers most, or the nearest when it covers none. `screens` is not
// empty.
const ScreenArea& LandingScreen(const ScreenArea& frame, const std::vector<ScreenArea>& screens) {
  const ScreenArea* best = &screens.front();
  for (const ScreenArea& screen : screens) {
    if (OverlapArea(frame, screen) > OverlapArea(frame, *best)) best = &screen;
  }
  if (OverlapArea(frame, *best) > 0) return *best;
  for (const ScreenArea& screen : screens) {
    if (Distance(frame, screen) < Distance(frame, *best)) best = &screen;
  }
  return *best;
}

}  // namespace

ScreenArea KeepOnScreen(const ScreenArea& frame, const std::vector<ScreenArea>& screens) {
  if (screens.empty()) return frame;  // nothing to measure against
  const bool usableSize = frame.width >= kSmallestFrameWidth &&
                          frame.height >= kSmallestFrameHeight;
  const ScreenArea& landing = LandingScreen(frame, screens);
  const bool fitsLanding = frame.width <= landing.width && frame.height <= landing.height;
  const bool grabbable = std::any_of(screens.begin(), screens.end(),
                                     [&](const ScreenArea& s) { return TitleBarOn(frame, s); });
  if (usableSize && fitsLanding && grabbable) return frame;

  ScreenArea placed;
  placed.width = Clamp(frame.width, std::min(kSmallestFrameWidth, landing.width), landing.width);
  placed.height =
      Clamp(frame.height, std::min(kSmallestFrameHeight, landing.height), landing.height);
  placed.left = frame.left;
  placed.top = frame.top;
  if (!TitleBarOn(placed, landing)) {
    placed.left = Clamp(frame.left, landing.left, landing.left + landing.width - placed.width);
    placed.top = Clamp(frame.top, landing.top, landing.top + landing.height - placed.height);
  }
  return placed;
}

Form1::Form1(WindowServices& services, std::function<std::filesystem::path()> notePath,
             Clock clock)
    : services_(services),
      notePath_(notePath ? std::move(notePath) : NoteFilePath),
      clock_(clock ? std::move(clock) : Clock(std::chrono::steady_clock::now)) {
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

namespace {

// Ends a start whose data file `file` lies in a folder that another running note holds for its
// own file, saying which note, as far as the claim could tell.
void RefuseHeldFolder(WindowServices& services, const std::filesystem::path& file,
                      const ClaimHolder& holder) {
  const std::filesystem::path folder = file.parent_path();
  std::string other = "another running note";
  std::u16string known;  // what the claim tells of the holder: its file, its process
  if (!holder.noteFile.empty()) {
    other = "the note on " + ShownUtf8(holder.noteFile);
    known = Format(u"ファイル：%1", {Shown(holder.noteFile)});
  }
  if (holder.processId != 0) {
    other += " (process " + std::to_string(holder.processId) + ")";
    if (!known.empty()) known += u"、";
    known += Format(u"プロセスID：%1", {FromUtf8(std::to_string(holder.processId))});
  }
  const std::u16string words =
      known.empty() ? std::u16string(u"起動中の別の付箋") : u"起動中の付箋（" + known + u"）";
  std::fprintf(stderr,
               "vokil: cannot start the note on %s: its folder %s is held by %s; one folder holds "
               "the data file of one running note only\n",
               ShownUtf8(file).c_str(), ShownUtf8(folder).c_str(), other.c_str());
  services.ShowFailure(Format(u"付箋を起動できません。\n\nこの付箋のファイル（%1）がある"
                              u"フォルダー（%2）は、%3が使用中です。一つのフォルダーで使える"
                              u"付箋は一つだけです。\n\nその付箋を閉じるか、この付箋のファイルを"
                              u"別のフォルダーに移してから起動してください。",
                              {Shown(file), Shown(folder), words}));
  services.Quit(1);
}

}  // namespace

void Form1::StartNote() {
  const std::filesystem::path path = notePath_();
  // The claim is on the file that saves replace, whichever link leads to it.
  const std::filesystem::path claimed = ResolveNoteFile(path);
  ClaimHolder holder;
  switch (services_.ClaimNoteFile(claimed, holder)) {
    case ClaimResult::HeldForThisFile:
      services_.Quit(0);
      return;
    case ClaimResult::FolderHeldForAnotherFile:
      RefuseHeldFolder(services_, claimed, holder);
      return;
    case ClaimResult::Claimed:
    case ClaimResult::Unavailable:
      break;
  }
  // Saves go only into the folder the note started in, not one made later at its path.
  startFolder_ = IdentifyNoteFolder(claimed);
  // This note is now the file's only writer, so a temporary file beside it is a killed save's.
  RemoveLeftoverTemporaryFiles(path);
  std::u16string moveFailure;  // why the last try to move the file aside failed
  for (;;) {
    try {
      RestoreNote();
      return;
    } catch (const NoteFileError& failure) {
      std::fprintf(stderr, "vokil: %s\n", failure.what());
      const std::u16string message =
          moveFailure +
          Format(u"付箋のファイルを読み込めませんでした。\n\n%1\n\n"
                 u"ファイルは変更していません。直してから起動し直すか、「%2」を選んでください。"
                 u"このファイルを別の名前で残して、新しい付箋で始めます。",
                 {FailureWords(&failure), kStartAfreshButton});
      // Nobody is left to answer once the desktop is gone: the note ends untouched.
      const ReadFailureChoice choice =
          desktopGone_ ? ReadFailureChoice::Quit : services_.AskAfterFailedRead(message);
      if (choice != ReadFailureChoice::StartAfresh) {
        services_.Quit(1);
        return;
      }
    }
    try {
      const std::filesystem::path aside = MoveAsideNoteFile(path, "unreadable");
      services_.ShowInformation(
          Format(u"読み込めなかったファイルは、次の名前で残しました。\n\n%1", {Shown(aside)}));
    } catch (const NoteFileError& failure) {
      // The file stays where it is, unread: the user decides again, knowing why.
      std::fprintf(stderr, "vokil: %s\n", failure.what());
      moveFailure = Format(u"ファイルの名前を変えられなかったので、ファイルはそのままです。"
                           u"\n\n%1\n\n",
                           {FailureWords(&failure)});
      continue;
    }
    reading_ = {};
    keepBeforeWrite_.clear();
    RestoreNote();
    return;
  }
}

void Form1::Resize() { Guarded(&Form1::FitTextArea); }

CloseAnswer Form1::Unload() {
  if (!restored_) return CloseAnswer::Close;  // nothing of this run to save
  const std::optional<std::u16string> failure = TrySaveNote();
  if (!failure) {
    SaveWorked();
    return CloseAnswer::Close;
  }
  SaveFailed();
  // A failed save must not take the note with it: the user decides whether to keep it open.
  const std::u16string message = Format(u"付箋を保存できませんでした。\n\n%1\n\n"
                                       u"付箋の内容はまだ失われていません。「%2」を選べば、"
                                       u"あとでもう一度閉じて保存できます。「%3」を選ぶと、"
                                       u"保存していない内容はなくなります。",
                                       {*failure, kKeepOpenButton, kQuitWithoutSavingButton});
  // Nobody is left to answer once the desktop is gone, and no window to keep open.
  const SaveFailureChoice choice =
      desktopGone_ ? SaveFailureChoice::QuitWithoutSaving : services_.AskAfterFailedSave(message);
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

void Form1::Settled() { Guarded(&Form1::AutosaveNote); }

void Form1::EndSession() {
  // A note that could not be read ends without a write, whatever dialog is open meanwhile.
  if (!restored_) {
    services_.Quit(1);
    return;
  }
  // Nobody is left to answer a dialog when the session ends: a failure goes to stderr only.
  services_.Quit(TrySaveNote() ? 1 : 0);
}

void Form1::Abandoned() {
  // The desktop is gone: no dialog can show and the window must not be touched.
  desktopGone_ = true;
  static_cast<void>(WriteWhatIsHeld());  // nobody is left to tell how it went but stderr
}

Form1::HeldWrite Form1::WriteWhatIsHeld() noexcept {
  if (!restored_) return HeldWrite::FileUntouched;
  if (HoldingBadFile()) return HeldWrite::BadFileLeft;
  try {
    const std::filesystem::path path = notePath_();
    // No reload can run now: an edit that no event brought yet is kept aside before the write.
    if (keepBeforeWrite_.empty() && !FileAsLastSeen(path) && StampNoteFile(path)) {
      keepBeforeWrite_ = "edited";
    }
    if (SameAsWritten(CollectDigest())) return HeldWrite::AlreadyWritten;
    WriteNote(CollectValues());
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
    case NoteMenuEntry::EditSettings:
      Guarded(&Form1::EditSettings);
      return;
    case NoteMenuEntry::About:
      Guarded(&Form1::ShowAbout);
      return;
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

void Form1::RestoreNote() {
  const std::filesystem::path path = notePath_();
  std::error_code error;
  std::optional<NoteDigest> fileText;
  std::optional<std::u16string> fileBase;  // the file's text, to merge against
  // A file that cannot even be looked at is read, so that the failure is reported.
  if (std::filesystem::exists(path, error) || error) {
    TakeStamp(path);
    NoteState note = ReadNoteFile(path, &reading_);
    keepBeforeWrite_ = KeepNeededFor(reading_);
    TakeOptions(note, true);
    TakeFrame(note);
    if (note.Text.size() <= kLongestMergedText) fileBase = note.Text;
    if (BlankOnStart != 1) {
      // A text area may end a text at a NUL: the file's own text is then known by its hash.
      std::optional<NoteDigest> whole;
      if (note.Text.find(u'\0') != std::u16string::npos) whole = NoteDigest::Of(note);
      if (!TakeText(std::move(note.Text))) fileText = whole;
    } else {
      fileText = NoteDigest::Of(note);  // the file keeps a text that the note does not show
    }
    if (StayOnTop == 1) PlaceOnTop();
  }
  // What the file holds now; a note left untouched is not written again before the close.
  lastWritten_ = CollectDigest();
  takenText_ = *lastWritten_;
  fileText_ = fileText ? *fileText : *lastWritten_;
  baseText_ = fileText ? std::move(fileBase) : HeldText();
  restored_ = true;
  watching_ = services_.WatchNoteFile(path);
  if (!watching_) pollAt_ = Now() + std::chrono::milliseconds(kPollDelay);
  // An edit made while the note was loading came before the watch: look at it soon.
  if (StampNoteFile(path) != stamp_) rereadAt_ = Now();
  // Words a sync tool left in a conflict copy while the note was closed come in too.
  TakeConflictCopies(path);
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
  if (StayOnTop != 1 && wasOnTop) {
    services_.SetWindowPos(services_.Handle(), HwndNoTopmost, TwipsToPixels(Frame(kLeft)),
                           TwipsToPixels(Frame(kTop)), TwipsToPixels(Frame(kWidth)),
                           TwipsToPixels(Frame(kHeight)), SwpNoActivate);
  }
}

void Form1::TakeFrame(const NoteState& note) {
  SetFrame(kWidth, note.Width);
  SetFrame(kLeft, note.Left);
  SetFrame(kHeight, note.Height);
  SetFrame(kTop, note.Top);
  MoveOntoScreen();
}

bool Form1::TakeText(std::u16string text) {
  if (services_.SetText(std::move(text))) return true;
  // The text area shows less than the file holds: the file's bytes go aside before a save.
  keepBeforeWrite_ = "original";
  std::fprintf(stderr, "vokil: the note's text holds a character the text area cannot show\n");
  return false;
}

const char* Form1::KeepNeededFor(const NoteFileReading& reading) {
  if (reading.irregular || reading.unfinished) return "original";
  if (reading.undecodable) return "undecodable";
  return "";
}

bool Form1::FileAsLastSeen(const std::filesystem::path& path) const {
  return stampTrusted_ && StampNoteFile(path) == stamp_;
}

void Form1::ReloadNoteFile() {
  if (!restored_) return;
  const std::filesystem::path path = notePath_();
  // A file in a folder made later at the note's path is not this note's to take in or copy.
  if (startFolder_ && NoteFolderReplaced(path, *startFolder_)) return;
  // The data file first: a conflict copy is merged into the note as the file leaves it.
  ReloadDataFile(path);
  TakeConflictCopies(path);
}

bool Form1::WaitingOnWriter(const std::optional<NoteFileStamp>& before) {
  const bool standing = unfinished_ && before == stamp_;
  if (!standing) {
    unfinished_ = true;
    unfinishedSince_ = Now();
  }
  const auto waited = Now() - unfinishedSince_;
  if (waited + kDueSlack < std::chrono::milliseconds(kUnfinishedWait)) {
    // Perhaps half-written: neither taken nor written over until its writer is done.
    keepBeforeWrite_ = "unreadable";
    RereadIn(kUnfinishedWait -
             static_cast<int>(
                 std::chrono::duration_cast<std::chrono::milliseconds>(waited).count()));
    return true;
  }
  unfinished_ = false;
  return false;
}

void Form1::ReloadDataFile(const std::filesystem::path& path) {
  if (!unfinished_ && FileAsLastSeen(path)) return;  // as this note last read or wrote it
  const std::optional<NoteFileStamp> before = stamp_;
  TakeStamp(path);
  if (!stamp_) {
    // Removed: the note's text is now in no file, so it is written again soon, whether or not
    // the user goes on typing.
    unfinished_ = badEdit_ = false;
    keepBeforeWrite_.clear();
    ShowFileReads();
    if (lastWritten_) {
      lastWritten_.reset();
      if (!retryAt_) retryAt_ = Now() + std::chrono::milliseconds(kFirstRetryDelay);
      ScheduleRecheck();
    }
    return;
  }
  NoteFileReading reading;
  NoteState file;
  try {
    file = ReadNoteFile(path, &reading);
  } catch (const NoteFileError& failure) {
    const NoteFileProblem problem = failure.failure().problem;
    // A file that ends before its text may be one that a sync tool or a script is still
    // writing in place: it is waited on as a text that never closes is.
    const bool changed = unfinished_ || before != stamp_;
    if (problem == NoteFileProblem::kEndsEarly && changed && !(badEdit_ && before == stamp_) &&
        WaitingOnWriter(before)) {
      return;
    }
    std::fprintf(stderr, "vokil: %s\n", failure.what());
    unfinished_ = false;
    // Bytes that someone wrote but that do not read are theirs: not written over until the
    // note changes, and kept aside then. What is no file at all, the save itself refuses.
    badEdit_ = problem == NoteFileProblem::kEndsEarly || problem == NoteFileProblem::kNotANumber ||
               problem == NoteFileProblem::kOutOfRange;
    keepBeforeWrite_ = problem == NoteFileProblem::kNotRegularFile ? "" : "unreadable";
    ShowFileUnreadable(DescribeFailure(failure.failure()));
    // A file that the system would not let the note read (held open by another program) is
    // read again later, less and less often; one that reads but is wrong waits for its writer.
    if (failure.failure().problem == NoteFileProblem::kSystem) {
      rereadDelay_ = std::min(rereadDelay_ ? rereadDelay_ * 2 : kFirstRetryDelay,
                              kLongestRetryDelay);
      RereadIn(rereadDelay_);
    }
    return;
  }
  rereadDelay_ = 0;
  // A text that never closes, in a file that changed: perhaps its writer is not done. (The very
  // file the note took in as it was, at the start, is not waited on again.)
  if (reading.unfinished && (unfinished_ || badEdit_ || before != stamp_)) {
    if (badEdit_ && before == stamp_) return;  // the same file, found a bad edit already
    if (WaitingOnWriter(before)) return;
    keepBeforeWrite_ = "unreadable";
    badEdit_ = true;
    ShowFileUnreadable(u"本文が「\"」で始まったまま閉じていません。本文の終わりに「\"」を"
                       u"書いてください。");
    return;
  }
  unfinished_ = false;
  badEdit_ = false;
  ShowFileReads();
  reading_ = reading;
  // The same file read again keeps the copy it still needs (one that failed, or one for a
  // text the text area could not hold); another file needs what its own reading says.
  const char* needed = KeepNeededFor(reading);
  if (*needed || before != stamp_) keepBeforeWrite_ = needed;
  if (SameAsWritten(NoteDigest::Of(file))) return;  // what this note wrote
  TakeEdit(std::move(file), path);
}

void Form1::TakeEdit(NoteState&& file, const std::filesystem::path& path) {
  const NoteDigest theirs = NoteDigest::Of(file);
  const NoteDigest mine = CollectDigest();
  NoteDigest base = lastWritten_ ? *lastWritten_ : mine;
  const auto frameOf = [](const NoteDigest& d) {
    return std::array<float, 4>{d.values.Width, d.values.Height, d.values.Top, d.values.Left};
  };
  bool textTheirs = !theirs.SameText(fileText_);
  const bool textMine = !mine.SameText(base);
  const bool merging = CanMerge();
  // The note now knows of a file it did not write itself.
  const std::optional<std::u16string> prior = std::move(priorText_);
  priorText_.reset();
  std::optional<std::u16string> theirText;
  if (file.Text.size() <= kLongestMergedText) theirText = file.Text;
  // A merged text goes into the note, which writes it soon; the file's text is the new base.
  // The merge keeps every line that either side added, so nothing typed needs a copy.
  const auto takeMerged = [&](MergedText merged) {
    if (merged.clashed && !KeepFileAside(path, "edited")) {
      keepBeforeWrite_ = "edited";
      SaveFailed();
    }
    TakeMerged(std::move(merged.text));
    takenText_ = theirs;
    base.textHash = theirs.textHash;
    base.textLength = theirs.textLength;
  };
  const std::optional<std::u16string> held = merging && theirText ? HeldText() : std::nullopt;
  std::optional<MergedText> merged;
  if (textTheirs && !theirs.SameText(mine) && held && (textMine || prior)) {
    merged = textMine ? MergeLines(*baseText_, *held, *theirText)
                      : MergeOwnWriteBack(*prior, *theirText);
  }
  // Where the texts are merged, the other side's note is another machine's, whose place on its
  // own screens is no place for this window: the frame stays the note's own.
  const bool frameTaken = !merged && frameOf(theirs) != frameOf(base) &&
                          frameOf(mine) == frameOf(base);
  const bool fontTheirs = theirs.values.FontSize != base.values.FontSize;
  const bool fontMine = mine.values.FontSize != base.values.FontSize;
  const bool wasOnTop = StayOnTop == 1;
  TakeOptions(file, fontTheirs && !fontMine);
  if (frameTaken) TakeFrame(file);
  if (StayOnTop == 1 && (!wasOnTop || frameTaken)) PlaceOnTop();
  if (merged) {
    takeMerged(std::move(*merged));
    textTheirs = false;  // taken in
  }
  if (textTheirs && !theirs.SameText(mine)) {
    if (!textMine) {
      // What the user typed in this run goes aside before the file's text replaces it: the
      // file may be an old copy put back.
      if (!mine.SameText(takenText_) && !HoldsEveryLineOfTheNote(file.Text)) {
        KeepTypedText(path);
      }
      const bool whole = TakeText(std::move(file.Text));
      takenText_ = whole ? theirs : CollectDigest();
      base.textHash = takenText_.textHash;
      base.textLength = takenText_.textLength;
    } else {
      // Both changed the text: the note keeps its own, and the file's is kept aside. If the
      // copy cannot be made, it must be made before the note writes over the file.
      if (!KeepFileAside(path, "edited")) {
        keepBeforeWrite_ = "edited";
        SaveFailed();
      }
    }
  }
  if (textTheirs && textMine) base.textHash = theirs.textHash, base.textLength = theirs.textLength;
  base.values = theirs.values;
  lastWritten_ = base;
  fileText_ = theirs;
  baseText_ = std::move(theirText);
}

std::optional<MergedText> Form1::MergeOwnWriteBack(const std::u16string& prior,
                                                   const std::u16string& theirs) const {
  // The note has nothing unsaved: its text is what it last wrote.
  const std::optional<std::u16string> written = HeldText();
  if (!written) return std::nullopt;
  const std::vector<std::u16string_view> priorLines = SplitLines(prior);
  const std::vector<std::u16string_view> writtenLines = SplitLines(*written);
  const auto hunks = DiffLines(priorLines, writtenLines);
  if (!hunks) return std::nullopt;
  std::u16string added;  // the lines the write added, one a line
  for (const LineHunk& hunk : *hunks) {
    for (std::size_t i = hunk.toStart; i < hunk.toEnd; ++i) {
      added.append(writtenLines[i]).append(u"\r\n");
    }
  }
  if (!added.empty()) added.resize(added.size() - 2);
  // The other side took the write and went on from it: its text is the newer one.
  if (HoldsEveryLine(theirs, added)) return std::nullopt;
  return MergeLines(prior, *written, theirs);
}

void Form1::TakeMerged(std::u16string merged) {
  if (!TakeText(std::move(merged))) return;
  // Not the user's change, so no settle may come for it: the note asks to be saved itself.
  saveAt_ = Now() + std::chrono::milliseconds(kSettleDelay);
  ScheduleRecheck();
}

std::optional<std::u16string> Form1::HeldText() const {
  std::u16string text;
  bool tooLong = false;
  services_.ReadText([&](std::u16string_view piece) {
    tooLong = tooLong || text.size() + piece.size() > kLongestMergedText;
    if (!tooLong) text.append(piece);
  });
  if (tooLong) return std::nullopt;
  return text;
}

bool Form1::CanMerge() const {
  return baseText_ && lastWritten_ && lastWritten_->SameText(fileText_);
}

namespace {

// What the notice says of a conflict copy merged into the note.
std::u16string ConflictWords(const std::u16string& copy, bool clashed) {
  if (clashed) {
    return Format(u"同期ツールが残した別の版を本文に取り込みました。同じ行が食い違っていたところは"
                  u"両方を残しています。元のファイルは消していません：%1",
                  {copy});
  }
  return Format(u"同期ツールが残した別の版を本文に取り込みました。元のファイルは消していません：%1",
                {copy});
}

}  // namespace

void Form1::TakeConflictCopies(const std::filesystem::path& path) {
  for (const std::filesystem::path& copy : FindConflictCopies(path)) {
    const std::optional<NoteFileStamp> stamp = StampNoteFile(copy);
    const auto [seen, fresh] = conflictCopiesSeen_.try_emplace(copy.filename(), stamp);
    if (!fresh && seen->second == stamp) continue;  // read once as it stands
    seen->second = stamp;
    TakeConflictCopy(copy);
  }
}

void Form1::TakeConflictCopy(const std::filesystem::path& copy) {
  NoteFileReading reading;
  NoteState theirs;
  try {
    theirs = ReadNoteFile(copy, &reading);
  } catch (const NoteFileError& failure) {
    // Not a note, or not whole yet: a later change of its stamp brings it again.
    std::fprintf(stderr, "vokil: a conflict copy was not merged: %s\n", failure.what());
    return;
  }
  if (reading.unfinished) {
    conflictCopiesSeen_[copy.filename()].reset();  // looked at again once it is whole
    RereadIn(kUnfinishedWait);
    return;
  }
  const std::optional<std::u16string> mine = HeldText();
  if (!mine || theirs.Text.size() > kLongestMergedText) {
    std::fprintf(stderr, "vokil: %s is too large to merge into the note\n",
                 ShownUtf8(copy).c_str());
    return;
  }
  if (HoldsEveryLine(*mine, theirs.Text)) return;  // nothing in it that the note lacks
  // Merged against what the copy and the note may both come from, as long as the merge keeps
  // every line of the note; otherwise the copy's lines are only added to the note's.
  std::optional<MergedText> merged;
  for (const std::optional<std::u16string>* base : {&priorText_, &baseText_}) {
    if (!*base) continue;
    merged = MergeLines(**base, *mine, theirs.Text);
    if (merged && HoldsEveryLine(merged->text, *mine)) break;
    merged.reset();
  }
  if (!merged) {
    std::optional<std::u16string> united = UniteLines(*mine, theirs.Text);
    if (!united) {
      std::fprintf(stderr, "vokil: %s is too far from the note to merge\n",
                   ShownUtf8(copy).c_str());
      return;
    }
    merged = MergedText{std::move(*united), true};
  }
  std::fprintf(stderr, "vokil: the conflict copy %s is merged into the note\n",
               ShownUtf8(copy).c_str());
  TakeMerged(std::move(merged->text));
  services_.ShowNotice(ConflictWords(Shown(copy), merged->clashed));
}

void Form1::TakeStamp(const std::filesystem::path& path) {
  stamp_ = StampNoteFile(path);
  // File times advance in coarse steps, so a write just after a stamp may leave it as it was:
  // the stamp proves nothing until its time is safely past. No file is no file.
  constexpr std::int64_t kFileTimeStepNs = 1000000000;
  const std::int64_t now = std::chrono::duration_cast<std::chrono::nanoseconds>(
                               std::chrono::system_clock::now().time_since_epoch())
                               .count();
  stampTrusted_ = !stamp_ || now - stamp_->modifiedNs > kFileTimeStepNs;
}

void Form1::TakeOwnStamp(const std::filesystem::path& path) {
  stamp_ = StampNoteFile(path);
  // The file is the one this note has just renamed into place, a new file that nobody else
  // had open: a later write by anyone gives it other times, or puts another file there. So its
  // stamp is trusted at once, and the note's own save is told from an edit without a read.
  stampTrusted_ = true;
}

namespace {

// Where a copy of `kind` went and why, for the notice in the note.
std::u16string KeptWords(std::string_view kind, const std::u16string& copy) {
  if (kind == "edited") {
    return Format(u"ほかで書き換えられた内容を、別のファイルに残しました：%1", {copy});
  }
  if (kind == "typed") {
    return Format(u"ファイルが書き換えられたため、ここで入力した本文を別のファイルに残しました：%1",
                  {copy});
  }
  if (kind == "unreadable") {
    return Format(u"読み込めなかったファイルを、上書きする前に別のファイルに残しました：%1",
                  {copy});
  }
  if (kind == "undecodable") {
    return Format(u"文字として読めない部分があったため、元のファイルを別のファイルに残しました：%1",
                  {copy});
  }
  return Format(u"元のファイルの書き方がこの付箋と違うため、上書きする前に別のファイルに残しました"
                u"：%1",
                {copy});
}

}  // namespace

bool Form1::KeepFileAside(const std::filesystem::path& path, const char* kind) noexcept {
  const std::string shown = ShownUtf8(path);
  try {
    const std::filesystem::path copy = KeepDistinctCopyOfNoteFile(path, kind);
    std::fprintf(stderr, "vokil: %s: its text is kept in %s (%s)\n", shown.c_str(),
                 ShownUtf8(copy).c_str(), kind);
    services_.ShowNotice(KeptWords(kind, Shown(copy)));
    return true;
  } catch (const std::exception& failure) {
    std::fprintf(stderr, "vokil: %s could not be kept aside, so it is not written over: %s\n",
                 shown.c_str(), failure.what());
    return false;
  }
}

void Form1::KeepTypedText(const std::filesystem::path& path) noexcept {
  try {
    const TextPieces text = [this](const std::function<void(std::u16string_view)>& take) {
      services_.ReadText(take);
    };
    const std::filesystem::path copy =
        KeepNoteAside(path, CollectValues(), text, reading_.encoding, "typed");
    std::fprintf(stderr, "vokil: %s was replaced; the note's own text is kept in %s\n",
                 ShownUtf8(path).c_str(), ShownUtf8(copy).c_str());
    services_.ShowNotice(KeptWords("typed", Shown(copy)));
  } catch (const std::exception& failure) {
    std::fprintf(stderr, "vokil: the note's own text could not be kept aside: %s\n",
                 failure.what());
  }
}

bool Form1::HoldsEveryLineOfTheNote(std::u16string_view text) const {
  // Beyond the merge's bound the comparison would cost more than a copy: the copy is made.
  if (text.size() > kLongestMergedText) return false;
  const std::optional<std::u16string> mine = HeldText();
  return mine && HoldsEveryLine(text, *mine);
}

bool Form1::HoldingBadFile() const {
  return (badEdit_ || unfinished_) && SameAsWritten(CollectDigest());
}

Form1::NoteDigest Form1::NoteDigest::Of(const NoteState& values, const TextHash& text) {
  NoteDigest digest;
  // Every value but the text, which a copy would keep in memory as long as the digest.
  digest.values.FontSize = values.FontSize;
  digest.values.BlankOnStart = values.BlankOnStart;
  digest.values.StayOnTop = values.StayOnTop;
  digest.values.CornerFocus = values.CornerFocus;
  digest.values.Width = values.Width;
  digest.values.Height = values.Height;
  digest.values.Top = values.Top;
  digest.values.Left = values.Left;
  digest.textHash = text.Value();
  digest.textLength = text.Length();
  return digest;
}

Form1::NoteDigest Form1::NoteDigest::Of(const NoteState& note) {
  TextHash hash;
  hash.Add(note.Text);
  return Of(note, hash);
}

Form1::NoteDigest Form1::CollectDigest() const {
  TextHash hash;
  services_.ReadText([&hash](std::u16string_view piece) { hash.Add(piece); });
  return NoteDigest::Of(CollectValues(), hash);
}

void Form1::PlaceOnTop() {
  const HWND window = services_.Handle();
  const std::int32_t left = TwipsToPixels(Frame(kLeft));
  const std::int32_t top = TwipsToPixels(Frame(kTop));
  const std::int32_t width = TwipsToPixels(Frame(kWidth));
  const std::int32_t height = TwipsToPixels(Frame(kHeight));
  if (!services_.SetWindowPos(window, HwndTopmost, left, top, width, height,
                              SwpShowWindow | SwpNoActivate)) {
    // The note still shows when the run starts, only not above the others.
    std::fprintf(stderr, "vokil: the note could not be placed above other windows\n");
  }
}

void Form1::SaveNote() {
  if (!restored_) return;
  ReloadNoteFile();  // an edit that no event brought yet is taken in before the write
  if (HoldingBadFile()) return;
  services_.SetStateNormal();
  WriteNote(CollectValues());
}

void Form1::AutosaveNote() {
  if (!restored_) return;
  ReloadNoteFile();  // an edit that no event brought yet is taken in before the write
  if (unfinished_) return;  // its writer may not be done: the reread decides
  if (HoldingBadFile() || SameAsWritten(CollectDigest())) {
    SaveWorked();  // nothing is left unsaved
    return;
  }
  try {
    WriteNote(CollectValues());
    SaveWorked();
  } catch (const NoteFileError& failure) {
    std::fprintf(stderr, "vokil: %s\n", failure.what());
    SaveFailed();
  }
}

void Form1::SaveFailed() {
  ShowSaveFailing(true);
  retryDelay_ = std::min(retryDelay_ ? retryDelay_ * 2 : kFirstRetryDelay, kLongestRetryDelay);
  retryAt_ = Now() + std::chrono::milliseconds(retryDelay_);
  ScheduleRecheck();
}

void Form1::SaveWorked() {
  ShowSaveFailing(false);
  retryDelay_ = 0;
  if (!retryAt_) return;
  retryAt_.reset();
  ScheduleRecheck();
}

void Form1::RereadIn(int milliseconds) {
  rereadAt_ = Now() + std::chrono::milliseconds(milliseconds);
  ScheduleRecheck();
}

void Form1::ScheduleRecheck() {
  std::optional<std::chrono::steady_clock::time_point> earliest;
  for (const auto& due : {retryAt_, rereadAt_, pollAt_, saveAt_}) {
    if (due && (!earliest || *due < *earliest)) earliest = due;
  }
  if (!earliest) {
    services_.SetRecheckDelay(-1);
    return;
  }
  const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(*earliest - Now());
  services_.SetRecheckDelay(static_cast<int>(std::max<std::int64_t>(0, wait.count())));
}

void Form1::EditSettings() {
  // What the note holds goes to the file first, so that the editor shows it as it stands and
  // the user's edit is of the note's latest state.
  AutosaveNote();
  const std::filesystem::path file = ResolveNoteFile(notePath_());
  if (!services_.OpenInTextEditor(file)) {
    std::fprintf(stderr, "vokil: no text editor could be started on %s\n",
                 ShownUtf8(file).c_str());
    services_.ShowNotice(EditorFailedText(file));
  }
}

void Form1::ShowAbout() {
  services_.ShowInformation(AboutText(ProgramVersion(), ResolveNoteFile(notePath_())));
}

void Form1::LookAgain() {
  const auto due = [this](std::optional<std::chrono::steady_clock::time_point>& at) {
    if (!at || *at > Now() + kDueSlack) return false;
    at.reset();
    return true;
  };
  if (due(rereadAt_)) ReloadNoteFile();
  if (due(pollAt_)) {
    pollAt_ = Now() + std::chrono::milliseconds(kPollDelay);
    ReloadNoteFile();
  }
  const bool retry = due(retryAt_);
  const bool save = due(saveAt_);
  if (retry || save) AutosaveNote();
  ScheduleRecheck();
}

void Form1::WriteNote(const NoteState& values) {
  const std::filesystem::path path = notePath_();
  if (startFolder_) CheckNoteFolder(path, *startFolder_);
  if (!keepBeforeWrite_.empty()) KeepBeforeWrite(path);
  // The text goes from the text area to the file piece by piece, and is hashed on the way for
  // the digest of what the file now holds. A save that starts over hands it over again.
  // The text is kept as well, up to a bound, as the base of a later merge.
  TextHash hash;
  std::u16string written;
  bool tooLong = false;
  const TextPieces text = [&](const std::function<void(std::u16string_view)>& take) {
    hash = TextHash();
    written.clear();
    tooLong = false;
    services_.ReadText([&](std::u16string_view piece) {
      hash.Add(piece);
      tooLong = tooLong || written.size() + piece.size() > kLongestMergedText;
      if (!tooLong) written.append(piece);
      take(piece);
    });
  };
  NoteEncoding writtenIn = reading_.encoding;
  WriteNoteFile(path, values, text, reading_.encoding, &writtenIn);
  if (writtenIn != reading_.encoding && !toldUtf8_) TellWhyUtf8();
  lastWritten_ = NoteDigest::Of(values, hash);
  fileText_ = *lastWritten_;
  priorText_ = std::move(baseText_);
  baseText_.reset();
  if (!tooLong) baseText_ = std::move(written);
  TakeOwnStamp(path);
  unfinished_ = false;
  badEdit_ = false;
  fileUnreadable_ = false;  // the notice follows with the save's own
  unreadableReason_.clear();
}

void Form1::TellWhyUtf8() {
  // Once a run: the note goes on in UTF-8 until the character goes. (Bytes of code page 932 that
  // would read back as UTF-8 make a UTF-8 file too, with no character to name.)
  toldUtf8_ = true;
  const std::optional<std::u16string> notice = Cp932MisfitNotice(
      [this](const std::function<void(std::u16string_view)>& take) { services_.ReadText(take); });
  if (notice) services_.ShowNotice(*notice);
}

void Form1::KeepBeforeWrite(const std::filesystem::path& path) {
  if (!StampNoteFile(path)) {  // no file, nothing to keep
    keepBeforeWrite_.clear();
    return;
  }
  const std::filesystem::path copy = KeepDistinctCopyOfNoteFile(path, keepBeforeWrite_.c_str());
  std::fprintf(stderr, "vokil: before writing %s, its bytes are kept in %s (%s)\n",
               ShownUtf8(path).c_str(), ShownUtf8(copy).c_str(), keepBeforeWrite_.c_str());
  services_.ShowNotice(KeptWords(keepBeforeWrite_, Shown(copy)));
  keepBeforeWrite_.clear();
}

void Form1::ShowSaveFailing(bool failing) {
  saveFailing_ = failing;
  ShowCaption();
}

void Form1::ShowFileUnreadable(const std::u16string& why) {
  // The title only says that the file does not read; where and what belongs there, which do
  // not fit a title, go to the note's notice, once for each reason.
  if (!fileUnreadable_ || why != unreadableReason_) {
    services_.ShowNotice(Format(u"ほかで書き換えられたvokil.datを読み込めません。%1"
                                u"直すと付箋に読み込みます。",
                                {why}));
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
  note.Width = Frame(kWidth);
  note.Left = Frame(kLeft);
  note.Height = Frame(kHeight);
  note.Top = Frame(kTop);
  note.BlankOnStart = BlankOnStart;
  note.StayOnTop = StayOnTop;
  note.CornerFocus = CornerFocus;
  return note;
}
void Form1::MoveOntoScreen() {
  const ScreenArea frame{TwipsToPixels(Frame(kLeft)), TwipsToPixels(Frame(kTop)),
                         TwipsToPixels(Frame(kWidth)), TwipsToPixels(Frame(kHeight))};
  const ScreenArea placed = KeepOnScreen(frame, services_.Screens());
  if (placed.width != frame.width) SetFrame(kWidth, PixelsToTwips(placed.width));
  if (placed.left != frame.left) SetFrame(kLeft, PixelsToTwips(placed.left));
  if (placed.height != frame.height) SetFrame(kHeight, PixelsToTwips(placed.height));
  if (placed.top != frame.top) SetFrame(kTop, PixelsToTwips(placed.top));
}

float Form1::Frame(Edge edge) const {
  float reported = 0;
  switch (edge) {
    case kLeft: reported = services_.Left(); break;
    case kTop: reported = services_.Top(); break;
    case kWidth: reported = services_.Width(); break;
    case kHeight: reported = services_.Height(); break;
  }
  const std::optional<float>& asked = askedTwips_[edge];
  if (asked && PixelsToTwips(TwipsToPixels(*asked)) == reported) return *asked;
  return reported;
}

void Form1::SetFrame(Edge edge, float twips) {
  switch (edge) {
    case kLeft: services_.SetLeft(twips); break;
    case kTop: services_.SetTop(twips); break;
    case kWidth: services_.SetWidth(twips); break;
    case kHeight: services_.SetHeight(twips); break;
  }
  askedTwips_[edge] = twips;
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
  std::u16string saved;
  switch (WriteWhatIsHeld()) {
    case HeldWrite::Written:
      saved = u"付箋の内容は、終了する前に保存しました。";
      break;
    case HeldWrite::AlreadyWritten:
      saved = u"付箋の内容は保存済みです（前回の保存から変わっていません）。";
      break;
    case HeldWrite::BadFileLeft:
      saved = u"ほかで書き換えられたvokil.datが読み込めないため、付箋の内容で上書きせずに"
              u"終了します。";
      break;
    case HeldWrite::FileUntouched:
      saved = u"付箋のファイルは変更していません。";
      break;
    case HeldWrite::Failed:
      saved = u"付箋の内容を保存できませんでした。前回の保存より後の変更は失われます。";
      break;
  }
  services_.ShowFailure(Format(u"予期しないエラーが起きたため、付箋を終了します。\n\n%1\n\n%2",
                               {FailureWords(failure), saved}));
  services_.Quit(1);
}

}  // namespace vokil
