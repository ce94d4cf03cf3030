// What the note says to the user about its file, in Japanese, and the English lines it writes to
// standard error: a failure in the user's words, the copies kept aside, the conflict copies taken
// in, the dialogs after a failed read or save, and the report of an unexpected failure. The
// window decides when to say them; the words live here once.
#pragma once

#include <exception>
#include <filesystem>
#include <string>

#include "core/window/note_sync.h"
#include "core/window/window_services.h"

namespace vokil {

// A path as the note shows it, and as standard error does.
[[nodiscard]] std::u16string Shown(const std::filesystem::path& path);
[[nodiscard]] std::string ShownUtf8(const std::filesystem::path& path);

// The failure's English line, for standard error; `failure` may be null (not an exception).
[[nodiscard]] const char* FailureText(const std::exception* failure);
// The failure as the user reads it: in Japanese where the store said what went wrong.
[[nodiscard]] std::u16string FailureWords(const std::exception* failure);

// The start refused because another running note holds the file's folder for its own file.
[[nodiscard]] std::u16string HeldFolderMessage(const std::filesystem::path& file,
                                               const ClaimHolder& holder);
[[nodiscard]] std::string HeldFolderLogLine(const std::filesystem::path& file,
                                            const ClaimHolder& holder);

// The dialog after the start could not read the file; `moveFailure` says why the last try to
// move it aside failed (empty when none).
[[nodiscard]] std::u16string ReadFailedMessage(const std::u16string& moveFailure,
                                               const std::exception& failure);
[[nodiscard]] std::u16string MovedAsideMessage(const std::filesystem::path& aside);
[[nodiscard]] std::u16string MoveFailedWords(const std::exception& failure);
// The dialog after a failed save at close; `failureWords` as FailureWords gives them.
[[nodiscard]] std::u16string SaveFailedMessage(const std::u16string& failureWords);

// Where a copy went and why, for the notice in the note.
[[nodiscard]] std::u16string KeptWords(const KeptCopy& kept);
// A conflict copy merged into the note.
[[nodiscard]] std::u16string ConflictWords(const CopiesOutcome::Merged& merged);
// A conflict copy left as it is because the note (or the copy) is too large to merge.
[[nodiscard]] std::u16string ConflictTooLargeWords(const std::filesystem::path& copy);
// An edit whose text gained replacement characters: only its first record was taken, and the
// file went to `copy` (empty when it could not be copied).
[[nodiscard]] std::u16string DamagedEditWords(const std::filesystem::path& copy);
// Why the file does not read, in a few sentences.
[[nodiscard]] std::u16string UnreadableWords(const FileUnreadable& why);
// The notice of a file that does not read, `why` as UnreadableWords gives it.
[[nodiscard]] std::u16string FileUnreadableNotice(const std::u16string& why);

// An emergency copy of the text that an earlier run could not save, told of at the start.
// A version of the note's text could not be written into the history folder `folder`.
[[nodiscard]] std::u16string VersionFailedWords(const std::filesystem::path& folder,
                                                const NoteFileFailure& failure);
// `count` old versions that held words no other version held went for the history's bound.
[[nodiscard]] std::u16string VersionsLostWords(std::size_t count);
// The earlier version chosen to be brought back does not read.
[[nodiscard]] std::u16string VersionUnreadableWords(const std::filesystem::path& version);
[[nodiscard]] std::u16string EmergencyCopyWords(const std::filesystem::path& copy);

// Why the note keeps the desktop session from ending, where the desktop shows a reason: its
// text could not be saved.
inline constexpr char16_t kUnsavedAtEndReason[] =
    u"付箋の内容を保存できません。終了を取り消して、保存できるようにしてください"
    u"（内容は非常用のコピーにも残しました）。";

// How the last write before an unexpected end went.
enum class HeldWrite { Written, AlreadyWritten, BadFileLeft, FileUntouched, Failed };
// The report of an unexpected failure, with what became of the note.
[[nodiscard]] std::u16string UnhandledFailureMessage(const std::exception* failure,
                                                     HeldWrite saved);

}  // namespace vokil
