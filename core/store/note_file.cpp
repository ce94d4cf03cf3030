// The store's decisions and messages, the same on every system; the steps on the system's
// files are behind file_system.h, one implementation for each system.
#include "core/store/note_file.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>

#include "core/store/file_system.h"
#include "core/store/note_format.h"
#include "core/store/utf8.h"

namespace vokil {
namespace {

namespace fs = std::filesystem;
using internal::FileKind;
using internal::FileSystemError;

// The system's words for an error number.
std::string Reason(int error) { return std::error_code(error, std::generic_category()).message(); }

// A path as a message shows it, in UTF-8.
std::string Shown(const fs::path& path) { return internal::EncodeUtf8(DisplayPath(path)); }

NoteFileFailure Failure(NoteFileProblem problem, NoteFileStep step, const fs::path& path,
                        int error = 0) {
  NoteFileFailure failure;
  failure.problem = problem;
  failure.step = step;
  failure.path = path;
  failure.systemError = error;
  return failure;
}

// What a file that is not a regular file is, for a message.
std::string KindOf(FileKind kind) {
  switch (kind) {
    case FileKind::kFolder:
      return "a folder (" + Reason(EISDIR) + ")";
    case FileKind::kPipe:
      return "a named pipe (FIFO)";
    case FileKind::kCharacterDevice:
      return "a character device";
    case FileKind::kBlockDevice:
      return "a block device";
    case FileKind::kSocket:
      return "a socket";
    case FileKind::kOther:
      break;
  }
  return "a special file";
}

constexpr char kLinkWords[] =
    "it is a link to another file, or has other names too, and is read only as a file of its own";

std::string NotRegularWords(FileKind kind) {
  return "it is not a regular file but " + KindOf(kind);
}

// The failed step in words, with the system's reason when there is one.
std::string Described(const FileSystemError& failure) {
  std::string words = failure.step;
  if (words.empty() && failure.problem == NoteFileProblem::kNotRegularFile) {
    words = NotRegularWords(failure.kind);
  } else if (words.empty() && failure.problem == NoteFileProblem::kLink) {
    words = kLinkWords;
  } else if (words.empty() && failure.problem == NoteFileProblem::kReadOnly) {
    words = "the file is read-only";
  } else if (words.empty() && failure.problem == NoteFileProblem::kFolderNotWritable) {
    words = "the folder " + Shown(failure.folder) +
            " is not writable, so no new file can be made in it";
  }
  if (failure.error == 0) return words;
  return words + " (" + Reason(failure.error) + ")";
}

// A failed read as the store reports it.
NoteFileError ReadFailure(const fs::path& path, const FileSystemError& failure) {
  NoteFileFailure details = Failure(failure.problem, NoteFileStep::kRead, path, failure.error);
  const std::string shown = Shown(path);
  switch (failure.problem) {
    case NoteFileProblem::kTooLarge:
      details.size = failure.size;
      return NoteFileError(std::move(details), "Cannot read " + shown + ": the file is " +
                                                   std::to_string(failure.size) +
                                                   " bytes long, more than the " +
                                                   std::to_string(kLargestNoteFile) +
                                                   " bytes (256 MiB) a data file may hold.");
    case NoteFileProblem::kNotRegularFile:
      return NoteFileError(std::move(details),
                           "Cannot read " + shown + ": " + NotRegularWords(failure.kind) + ".");
    case NoteFileProblem::kLink:
      return NoteFileError(std::move(details), "Cannot read " + shown + ": " + kLinkWords + ".");
    default:
      return NoteFileError(std::move(details),
                           "Cannot read " + shown + ": " + Reason(failure.error) + ".");
  }
}

// A save's failure as the store reports it, about the file at `path`, or about the folder that
// refused a new file.
NoteFileError SaveFailure(NoteFileStep step, const fs::path& path, const FileSystemError& failure,
                          const std::string& message) {
  const bool folder = failure.problem == NoteFileProblem::kFolderNotWritable;
  return NoteFileError(
      Failure(failure.problem, step, folder ? failure.folder : path, failure.error), message);
}

// "<name>.<kind>-YYYYMMDD-HHMMSS" for the local time now, without the name.
std::string KeptSuffix(const char* kind) {
  return std::string(".") + kind + "-" + internal::LocalTimeStamp();
}

}  // namespace

namespace {

// A path's own characters as people read them: POSIX gives bytes, Windows UTF-16.
[[maybe_unused]] std::u16string Displayed(const std::string& native) {
  return internal::DecodeUtf8(native);
}
[[maybe_unused]] std::u16string Displayed(const std::wstring& native) {
  return {native.begin(), native.end()};
}

}  // namespace

std::u16string DisplayPath(const fs::path& path) { return Displayed(path.native()); }

// On the path's own characters, so that a directory of any name (bytes on POSIX, UTF-16 on
// Windows) is joined as it is, without a conversion that could fail.
fs::path JoinNoteFilePath(const fs::path& directory) {
  using Native = fs::path::string_type;
  const Native& text = directory.native();
  const Native name(kNoteFileName, kNoteFileName + sizeof kNoteFileName - 1);
  if (text.empty()) return name;  // the current directory
  if (text.back() == '/' || text.back() == '\\') return text + name;
  const bool backslashes = text.find('\\') != Native::npos && text.find('/') == Native::npos;
  return text + Native(1, backslashes ? '\\' : '/') + name;
}

namespace {

// The file read in parts, its text decoded into place as they come; nothing when the file is
// not in the note's own form (NoteStreamReader), which the whole bytes then tell.
std::optional<NoteState> ReadInParts(const fs::path& path, NoteFileReading* reading) {
  std::optional<internal::NoteStreamReader> stream;
  internal::ReadRegularFileInParts(path, [&](std::string_view part, std::int64_t size) {
    if (!stream) stream.emplace(size);
    return stream->Take(part);
  });
  if (!stream) stream.emplace(0);  // an empty file
  return stream->Finish(reading);
}

// The note that `read` reads of the file at `path`, its failures named as ReadNoteFile names
// them.
template <typename Read>
NoteState ParsedFile(const fs::path& path, const Read& read) {
  try {
    return read();
  } catch (const FileSystemError& failure) {
    throw ReadFailure(path, failure);
  } catch (const NoteFileError& error) {
    if (!error.failure().path.empty()) throw;
    NoteFileFailure failure = error.failure();  // the bytes' own failure: name the file
    failure.path = path;
    throw NoteFileError(std::move(failure), error.what());
  } catch (const std::bad_alloc&) {
    throw NoteFileError(
        Failure(NoteFileProblem::kSystem, NoteFileStep::kRead, path, ENOMEM),
        "Cannot read " + Shown(path) + ": there is not enough memory to read and decode the note.");
  }
}

}  // namespace

NoteState ReadNoteFile(const fs::path& path, NoteFileReading* reading) {
  return ParsedFile(path, [&] {
    if (std::optional<NoteState> state = ReadInParts(path, reading)) return std::move(*state);
    // Read again, whole: what the parts did not tell is told by the bytes together, as the file
    // stands now (a writer that replaces it whole is seen whole either time).
    return internal::ParseNoteBytes(internal::ReadWholeRegularFile(path), Shown(path), reading);
  });
}

NoteState ReadUnlinkedNoteFile(const fs::path& path, NoteFileReading* reading) {
  return ParsedFile(path, [&] {
    return internal::ParseNoteBytes(internal::ReadWholeUnlinkedFile(path), Shown(path), reading);
  });
}

void WriteNoteFile(const fs::path& path, const NoteState& state, NoteEncoding encoding) {
  const std::u16string_view text = state.Text;
  WriteNoteFile(
      path, state, [text](const auto& take) { take(text); }, encoding);
}

namespace {

// Passes a file's bytes on, noting which encoding they are in: UTF-8 begins with its mark.
class EncodingWatch final : public internal::ByteSink {
 public:
  explicit EncodingWatch(internal::ByteSink& out) : out_(out) {}
  void Append(std::string_view bytes) override {
    if (atStart_ && !bytes.empty()) {
      utf8_ = bytes.starts_with(internal::kUtf8Bom);
      atStart_ = false;
    }
    out_.Append(bytes);
  }
  void StartOver() override {
    atStart_ = true;
    out_.StartOver();
  }
  NoteEncoding Encoding() const { return utf8_ ? NoteEncoding::Utf8 : NoteEncoding::Cp932; }

 private:
  internal::ByteSink& out_;
  bool atStart_ = true;
  bool utf8_ = false;
};

}  // namespace

namespace {

// WriteNoteFile's save; a new file at `path` gets the permissions of the file at `like`, when
// given (ReplaceFileAtomically).
void WriteNote(const fs::path& path, const NoteState& values, const TextPieces& text,
               NoteEncoding encoding, NoteEncoding* written, const fs::path& like,
               const std::function<bool()>& stillAsSeen = {}) {
  std::string numbers;
  try {
    numbers = internal::FormatNoteNumbers(values, Shown(path));
  } catch (const NoteFileError& error) {
    NoteFileFailure failure = error.failure();
    failure.path = path;
    throw NoteFileError(std::move(failure), error.what());
  }
  try {
    internal::ReplaceFileAtomically(
        path,
        [&](internal::ByteSink& out) {
          EncodingWatch watched(out);
          internal::WriteNoteBytes(numbers, text, encoding, watched);
          if (written) *written = watched.Encoding();
          // The last look before the replace: a writer that went on meanwhile keeps its file.
          if (stillAsSeen && !stillAsSeen()) {
            NoteFileFailure failure;
            failure.problem = NoteFileProblem::kSystem;
            failure.step = NoteFileStep::kWrite;
            failure.path = path;
            failure.systemError = EAGAIN;
            throw NoteFileChangedMeanwhile(std::move(failure),
                                           "The note was not saved to " + Shown(path) +
                                               ": someone else changed the file meanwhile.");
          }
        },
        like);
  } catch (const FileSystemError& failure) {
    throw SaveFailure(NoteFileStep::kWrite, path, failure,
                      "Cannot save the note to " + Shown(path) + ": " + Described(failure) +
                          ". The file was not changed.");
  }
}

}  // namespace

void WriteNoteFile(const fs::path& path, const NoteState& values, const TextPieces& text,
                   NoteEncoding encoding, NoteEncoding* written) {
  WriteNote(path, values, text, encoding, written, {});
}

void WriteNoteFileUnlessChanged(const fs::path& path, const NoteState& values,
                                const TextPieces& text, NoteEncoding encoding,
                                NoteEncoding* written, const std::function<bool()>& stillAsSeen) {
  WriteNote(path, values, text, encoding, written, {}, stillAsSeen);
}

void internal::WriteNoteCopy(const fs::path& copy, const NoteState& values, const TextPieces& text,
                             NoteEncoding encoding, const fs::path& like) {
  WriteNote(copy, values, text, encoding, nullptr, like);
}

namespace {

// `text` as UTF-8 after `out`'s bytes: where it holds no surrogate (nearly every note), each unit
// is written as three bytes of which its own one to three count, with no branch a mixed
// Japanese and ASCII text mispredicts; otherwise as AppendUtf8 writes it.
void AppendUtf8WithoutPairs(std::u16string_view text, std::string& out) {
  const bool pairs = std::any_of(text.begin(), text.end(),
                                 [](char16_t unit) { return (unit & 0xF800) == 0xD800; });
  if (pairs) {
    internal::AppendUtf8(text, out);
    return;
  }
  const std::size_t start = out.size();
  out.resize(start + 3 * text.size());
  auto* next = reinterpret_cast<std::uint8_t*>(out.data()) + start;
  for (const char16_t unit : text) {
    const std::uint32_t u = unit;
    const std::uint32_t two = u >= 0x80, three = u >= 0x800;
    next[0] = std::uint8_t(three ? (0xE0 | u >> 12) : two ? (0xC0 | u >> 6) : u);
    next[1] = std::uint8_t(three ? (0x80 | (u >> 6 & 0x3F)) : (0x80 | (u & 0x3F)));
    next[2] = std::uint8_t(0x80 | (u & 0x3F));
    next += 1 + two + three;
  }
  out.resize(std::size_t(next - reinterpret_cast<std::uint8_t*>(out.data())));
}

}  // namespace

void internal::WriteTextCopy(const fs::path& copy, const TextPieces& text, const fs::path& like) {
  try {
    internal::ReplaceFileAtomically(
        copy,
        [&](internal::ByteSink& out) {
          out.Append(internal::kUtf8Bom);
          // Encoded a slice at a time into one buffer used again for each, so that a large text
          // is never held a second time as bytes.
          constexpr std::size_t kSlice = std::size_t{1} << 16;
          std::string bytes;
          bytes.reserve(3 * kSlice + 8);
          char16_t carried = 0;  // the first half of a surrogate pair that a slice ended with
          const auto encode = [&](std::u16string_view slice) {
            bytes.clear();
            if (carried != 0 && !slice.empty()) {
              const char16_t pair[2] = {carried, slice.front()};
              internal::AppendUtf8(std::u16string_view(pair, 2), bytes);
              carried = 0;
              slice.remove_prefix(1);
            }
            if (!slice.empty() && slice.back() >= 0xD800 && slice.back() < 0xDC00) {
              carried = slice.back();
              slice.remove_suffix(1);
            }
            AppendUtf8WithoutPairs(slice, bytes);
            out.Append(bytes);
          };
          text([&](std::u16string_view piece) {
            for (std::size_t at = 0; at < piece.size(); at += kSlice) {
              encode(piece.substr(at, kSlice));
            }
          });
          if (carried != 0) {
            bytes.clear();
            internal::AppendUtf8(std::u16string_view(&carried, 1), bytes);
            out.Append(bytes);
          }
        },
        like);
  } catch (const FileSystemError& failure) {
    throw SaveFailure(NoteFileStep::kCopy, copy, failure,
                      "Cannot write " + Shown(copy) + ": " + Described(failure) + ".");
  }
}

fs::path KeepCopyOfNoteFile(const fs::path& path, const char* kind) {
  try {
    return internal::KeepCopy(path, KeptSuffix(kind));
  } catch (const FileSystemError& failure) {
    throw SaveFailure(NoteFileStep::kCopy, path, failure,
                      "Cannot keep a copy of " + Shown(path) + ": " + Described(failure) +
                          ". The file was not changed.");
  }
}

fs::path MoveAsideNoteFile(const fs::path& path, const char* kind) {
  try {
    return internal::MoveAside(path, KeptSuffix(kind));
  } catch (const FileSystemError& failure) {
    throw SaveFailure(NoteFileStep::kWrite, path, failure,
                      "Cannot move " + Shown(path) + " aside: " + Described(failure) + ".");
  }
}

fs::path ResolveNoteFile(const fs::path& path) {
  try {
    return internal::ResolveLinks(path);
  } catch (const FileSystemError&) {
    return path;  // the save reports why, when it comes to it
  }
}

std::optional<NoteFileStamp> StampNoteFile(const fs::path& path) { return internal::Stamp(path); }

namespace {

// The folder of the file that saves of `path` replace.
fs::path NoteFolder(const fs::path& path) {
  const fs::path target = ResolveNoteFile(path);
  return target.has_parent_path() ? target.parent_path() : fs::path(".");
}

}  // namespace

std::optional<NoteFolderIdentity> IdentifyNoteFolder(const fs::path& path) {
  try {
    return internal::IdentifyFolder(NoteFolder(path));
  } catch (const FileSystemError&) {
    return std::nullopt;
  }
}

bool NoteFolderReplaced(const fs::path& path, const NoteFolderIdentity& started) {
  try {
    return internal::IdentifyFolder(NoteFolder(path)) != started;
  } catch (const FileSystemError& failure) {
    return failure.error == ENOENT || failure.error == ENOTDIR;
  }
}

void CheckNoteFolder(const fs::path& path, const NoteFolderIdentity& started) {
  if (!NoteFolderReplaced(path, started)) return;
  // The file named is the one whose folder was looked at, so that the folder shown is that one.
  const fs::path target = ResolveNoteFile(path);
  const fs::path folder = NoteFolder(target);
  throw NoteFileError(
      Failure(NoteFileProblem::kFolderReplaced, NoteFileStep::kWrite, target),
      "Cannot save the note to " + Shown(target) + ": its folder " + Shown(folder) +
          " was removed or replaced since the note started, so the note's text is not saved. "
          "Copy the text out of the note, then start the note again.");
}

void RemoveLeftoverTemporaryFiles(const fs::path& path) { internal::RemoveLeftovers(path); }

}  // namespace vokil
