/*
 * Turns failures, paths and merge results into finished sentences: UTF-16 Japanese for the user,
 * UTF-8 English for standard error. Nothing here shows, logs or remembers anything; the words go
 * back to the caller. FailureWords is the common step for exceptions: the messages for a failed
 * read, a failed move and an unexpected failure embed its result, and the one for a failed save
 * takes it ready-made. Where the store supplies structured details, DescribeFailure words them.
 */
#include "core/window/note_messages.h"

#include "core/store/note_file.h"
#include "core/window/dialog_words.h"
#include "core/window/failure_text.h"
#include "core/window/text_format.h"

namespace vokil {

std::u16string Shown(const std::filesystem::path& path) { return DisplayPath(path); }

std::string ShownUtf8(const std::filesystem::path& path) { return ToUtf8(DisplayPath(path)); }

// For an exception the pointer is the one what() gives, so it must not be used after the exception
// is gone.
const char* FailureText(const std::exception* failure) {
  return failure ? failure->what() : "unknown failure";
}

std::u16string FailureWords(const std::exception* failure) {
  // The cast of a null pointer gives null, so a null failure and an exception from outside the
  // store both reach the next line. That line tells them apart: null gets a fixed Japanese
  // sentence, the other its own what() text.
  const auto* store = dynamic_cast<const NoteFileError*>(failure);
  if (!store) return failure ? FromUtf8(FailureText(failure)) : u"原因不明のエラーが発生しました。";
  const NoteFileFailure& details = store->failure();
  if (details.problem == NoteFileProblem::kSystem && details.systemError == 0) {
    return FromUtf8(FailureText(failure));  // a failure that carries no details
  }
  std::u16string words;
  // The path names the folder where the folder is at fault.
  const bool folder = details.problem == NoteFileProblem::kFolderNotWritable;
  // The path line ends in a newline so that the description starts on a line of its own; with an
  // empty path the description stands alone.
  if (!details.path.empty()) {
    words = Format(folder ? u"フォルダー：%1\n" : u"ファイル：%1\n", {Shown(details.path)});
  }
  return words + DescribeFailure(details);
}

namespace {

// What the claim tells of the note that holds a folder: its file, its process.
std::u16string HolderWords(const ClaimHolder& holder) {
  // Either part may be missing: an empty path or a process ID of 0 is left out, and the separator
  // is added only between two parts. Process 42 without a file gives 起動中の付箋（プロセス ID：42）; with
  // neither, the words just say another running note.
  std::u16string known;
  if (!holder.noteFile.empty()) known = Format(u"ファイル：%1", {Shown(holder.noteFile)});
  if (holder.processId != 0) {
    if (!known.empty()) known += u"、";
    known += Format(u"プロセス ID：%1", {FromUtf8(std::to_string(holder.processId))});
  }
  return known.empty() ? std::u16string(u"起動中の別の付箋") : u"起動中の付箋（" + known + u"）";
}

}  // namespace

std::u16string HeldFolderMessage(const std::filesystem::path& file, const ClaimHolder& holder) {
  return Format(
      u"付箋を起動できません。\n\nこの付箋のファイル（%1）がある"
      u"フォルダー（%2）は、%3が使用中です。一つのフォルダーで使える"
      u"付箋は一つだけです。\n\nその付箋を閉じるか、この付箋のファイルを"
      u"別のフォルダーに移してから起動してください。",
      {Shown(file), Shown(file.parent_path()), HolderWords(holder)});
}

std::string HeldFolderLogLine(const std::filesystem::path& file, const ClaimHolder& holder) {
  std::string other = "another running note";
  if (!holder.noteFile.empty()) other = "the note on " + ShownUtf8(holder.noteFile);
  // Added to whichever wording stands so far: process 42 without a file gives "another running
  // note (process 42)".
  if (holder.processId != 0) other += " (process " + std::to_string(holder.processId) + ")";
  return "vokil: cannot start the note on " + ShownUtf8(file) + ": its folder " +
         ShownUtf8(file.parent_path()) + " is held by " + other +
         "; one folder holds the data file of one running note only\n";
}

// moveFailure goes in front with nothing between, so it must be empty or end in its own blank
// line, as the result of MoveFailedWords does.
std::u16string ReadFailedMessage(const std::u16string& moveFailure, const std::exception& failure) {
  return moveFailure +
         Format(
             u"付箋のファイルを読み込めませんでした。\n\n%1\n\n"
             u"ファイルは変更していません。直してから起動し直すか、「%2」を選んでください。"
             u"このファイルを別の名前で残して、新しい付箋で始めます。",
             {FailureWords(&failure), kStartAfreshButton});
}

std::u16string VersionFailedWords(const std::filesystem::path& folder,
                                  const NoteFileFailure& failure) {
  const bool inFolder = failure.problem == NoteFileProblem::kFolderNotWritable;
  std::u16string where;
  // The sentence below already names the folder, so a path line is added only when the failure
  // names a different path, such as a file inside it. Paths are compared as spelled, so another
  // spelling of the same folder still gets its line.
  if (!failure.path.empty() && failure.path != folder) {
    where = Format(inFolder ? u"フォルダー：%1\n" : u"ファイル：%1\n", {Shown(failure.path)});
  }
  return Format(
      u"以前の版を履歴のフォルダー（%1）に書き込めませんでした。付箋の保存は"
      u"これまでどおり続きます。あとでもう一度書き込みます。\n%2%3",
      {Shown(folder), where, DescribeFailure(failure)});
}

std::u16string VersionsLostWords(std::size_t count) {
  // The limit of 64 MB is part of the sentence, so it has to be changed here too if the history's
  // bound changes.
  return Format(
      u"履歴が上限（64 MB）を超えたため、ほかの版にない文を含む古い版を%1件"
      u"削除しました。",
      {FromUtf8(std::to_string(count))});
}

std::u16string VersionUnreadableWords(const std::filesystem::path& version) {
  return Format(u"この版を読み込めないため、戻せませんでした：%1", {Shown(version)});
}

std::u16string MovedAsideMessage(const std::filesystem::path& aside) {
  return Format(u"読み込めなかったファイルは、次の名前で保存しました。\n\n%1", {Shown(aside)});
}

std::u16string MoveFailedWords(const std::exception& failure) {
  return Format(u"ファイルの名前を変えられなかったので、ファイルはそのままです。\n\n%1\n\n",
                {FailureWords(&failure)});
}

std::u16string SaveFailedMessage(const std::u16string& failureWords) {
  // The button labels come from the shared constants, so the advice names the buttons by the same
  // words wherever those constants are used.
  return Format(
      u"付箋を保存できませんでした。\n\n%1\n\n"
      u"付箋の内容はまだ残っています。「%2」を選ぶと、"
      u"あとでもう一度閉じて保存できます。「%3」を選ぶと、"
      u"保存されていない変更は失われます。",
      {failureWords, kKeepOpenButton, kQuitWithoutSavingButton});
}

std::u16string KeptWords(const KeptCopy& kept) {
  const std::u16string copy = Shown(kept.copy);
  switch (kept.kind) {
    case KeptKind::kEdited:
      return Format(u"外部で変更された内容を、別のファイルに保存しました：%1", {copy});
    case KeptKind::kTyped:
      return Format(
          u"ファイルが外部で変更されたため、この付箋で入力した本文を別のファイルに保存しました：%1",
          {copy});
    case KeptKind::kUnreadable:
      return Format(u"読み込めなかったファイルは、上書きする前に次の名前で保存しました：%1",
                    {copy});
    case KeptKind::kUndecodable:
      return Format(u"文字として読めない部分があったため、元のファイルを次の名前で保存しました：%1",
                    {copy});
    // Both leave the switch for the sentence after it, so kNone, which stands for no copy owed,
    // would read like kOriginal. Callers pass a copy that was really made.
    case KeptKind::kOriginal:
    case KeptKind::kNone:
      break;
  }
  return Format(
      u"元のファイルの書き方がこの付箋と違うため、上書きする前に次の名前で保存しました"
      u"：%1",
      {copy});
}

std::u16string ConflictWords(const CopiesOutcome::Merged& merged) {
  const std::u16string copy = Shown(merged.copy);
  // Tested before clashed, so a copy with both flags set is told of as appended lines only.
  if (merged.appended) {
    return Format(
        u"同期ツールが残した別の付箋の内容のうち、この付箋にない行を本文の最後に"
        u"追加しました。元のファイルは消していません：%1",
        {copy});
  }
  if (merged.clashed) {
    return Format(
        u"同期ツールが残した別の版を本文に取り込みました。同じ行が食い違っていたところは"
        u"両方を残しています。元のファイルは消していません：%1",
        {copy});
  }
  return Format(u"同期ツールが残した別の版を本文に取り込みました。元のファイルは消していません：%1",
                {copy});
}

std::u16string ConflictTooLargeWords(const std::filesystem::path& copy) {
  return Format(
      u"付箋が大きすぎるため、同期ツールが残した別の版を本文に取り込めませんでした。"
      u"必要な内容はそのファイルから写してください：%1",
      {Shown(copy)});
}

std::u16string DamagedEditWords(const std::filesystem::path& copy) {
  std::u16string words =
      u"書き換えられた vokil.dat の本文に、読めない文字（\uFFFD）が増えていました。別の文字コードで"
      u"開いて保存されたようです。設定（1行目）だけを読み込み、本文はこの付箋のものを残します。";
  // An empty path means that no copy was made, so the sentence naming it is left out rather than
  // shown with a gap.
  if (!copy.empty())
    words += Format(u"書き換えられたファイルは次の名前で残しました：%1", {Shown(copy)});
  return words;
}

std::u16string UnreadableWords(const FileUnreadable& why) {
  // A failure from the store takes precedence. Without one, the cause is taken to be a text whose
  // opening quote never closes, and unclosedText is not checked; NoteSync::LookAtFile sets one or
  // the other whenever it reports an unreadable file.
  if (why.failure) return DescribeFailure(*why.failure);
  return u"本文が「\"」で始まったまま閉じていません。本文の終わりに「\"」を書いてください。";
}

std::u16string FileUnreadableNotice(const std::u16string& why) {
  return Format(
      u"外部で変更された vokil.dat を読み込めません。%1"
      u"修正して保存すると、自動的に読み込みます。",
      {why});
}

std::u16string EmergencyCopyWords(const std::filesystem::path& copy) {
  return Format(u"前回の終了時に付箋を保存できなかったため、その内容を次の名前で保存しました：%1",
                {Shown(copy)});
}

std::u16string UnhandledFailureMessage(const std::exception* failure, HeldWrite saved) {
  // A new HeldWrite value needs a case below: without one this stays empty, and the report ends
  // after the failure's words without telling what became of the note.
  std::u16string what;
  switch (saved) {
    case HeldWrite::Written:
      what = u"付箋の内容は、終了する前に保存しました。";
      break;
    case HeldWrite::AlreadyWritten:
      what = u"付箋の内容は保存済みです（前回の保存から変わっていません）。";
      break;
    case HeldWrite::BadFileLeft:
      what =
          u"外部で変更された vokil.dat を読み込めないため、付箋の内容で上書きせずに"
          u"終了します。";
      break;
    case HeldWrite::FileUntouched:
      what = u"付箋のファイルは変更していません。";
      break;
    case HeldWrite::Failed:
      what = u"付箋の内容を保存できませんでした。前回の保存より後の変更は失われます。";
      break;
  }
  return Format(u"予期しないエラーが起きたため、付箋を終了します。\n\n%1\n\n%2",
                {FailureWords(failure), what});
}

}  // namespace vokil
