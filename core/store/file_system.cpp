// What the file steps of every system share: the names of a save's temporary files and of the
// copies kept aside, how many of them are tried, the loops around the system's reads and writes
// with the size limit, and the failures as the store words them. Each system's file
// (platform/posix, platform/win32) keeps only its system calls.
#include "core/store/file_system.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <memory>
#include <string>
#include <utility>

namespace vokil::internal {
namespace {

namespace fs = std::filesystem;

// ASCII text in the system's spelling of names.
NativeName Native(std::string_view ascii) { return NativeName(ascii.begin(), ascii.end()); }

NativeName Tried(const TakeName& take, const NativeName& name, int* error) {
  *error = take(name);
  return name;
}

}  // namespace

NativeName TempPrefix(const fs::path& name) {
  return Native(".") + name.native() + Native(".tmp-");
}

NativeName TempName(const fs::path& name, std::uint64_t number) {
  return TempPrefix(name) + Native(std::to_string(number));
}

bool IsTempName(std::basic_string_view<NativeName::value_type> entry, const fs::path& name) {
  const NativeName prefix = TempPrefix(name);
  if (entry.size() <= prefix.size() || !entry.starts_with(prefix)) return false;
  const auto digits = entry.substr(prefix.size());
  return std::all_of(digits.begin(), digits.end(), [](auto c) { return c >= '0' && c <= '9'; });
}

NativeName KeptName(const fs::path& name, std::string_view suffix, int number) {
  NativeName kept = name.native() + Native(suffix);
  if (number > 1) kept += Native("-" + std::to_string(number));
  return kept;
}

NativeName TakeKeptName(const fs::path& name, std::string_view suffix, const TakeName& take,
                        const NameFailure& failed) {
  for (int number = 1;; ++number) {
    int error = 0;
    NativeName kept = Tried(take, KeptName(name, suffix, number), &error);
    if (error == 0) return kept;
    if (error != EEXIST || number >= kMaxKeptNumber) throw failed(error);
  }
}

NativeName TakeTempName(const fs::path& name, const TakeName& take, const NameFailure& failed) {
  int error = EEXIST;
  for (int attempt = 0; attempt < kTempNameAttempts && error == EEXIST; ++attempt) {
    NativeName temp = Tried(take, TempName(name, RandomNumber()), &error);
    if (error == 0) return temp;
  }
  throw failed(error);
}

std::string ReadAll(std::int64_t size, const ReadPiece& read) {
  if (size > kLargestNoteFile) throw TooLarge(size);
  // One byte more than the size, so that a file read whole meets its end without a resize.
  // resize() fills the buffer before the read overwrites it; reading 1 MB and 10 MB notes in
  // chunks instead, each filled just before it is read, measured no faster.
  std::string data;
  data.resize(std::size_t(size) + 1);
  std::size_t got = 0;
  for (;;) {
    if (got == data.size()) {  // the file grew while it was read
      if (std::int64_t(got) > kLargestNoteFile) throw TooLarge(std::int64_t(got));
      data.resize(std::min<std::size_t>(data.size() * 2, std::size_t(kLargestNoteFile) + 1));
    }
    const std::size_t piece = read(data.data() + got, std::min(data.size() - got, kLargestPiece));
    if (piece == 0) break;
    got += piece;
  }
  data.resize(got);
  return data;
}

void ReadInParts(std::int64_t size, const ReadPiece& read, const TakePart& take) {
  if (size > kLargestNoteFile) throw TooLarge(size);
  // Big enough that the system's calls cost nothing beside the bytes, small enough to stay in
  // the cache while the reader decodes them.
  constexpr std::size_t kPartBytes = std::size_t{256} * 1024;
  // A small file gets a buffer of its size, one that grew meanwhile the whole buffer.
  std::size_t room = std::min(std::size_t(std::max<std::int64_t>(size, 0)) + 1, kPartBytes);
  std::unique_ptr<char[]> buffer(new char[room]);
  std::int64_t total = 0;
  for (;;) {
    const std::size_t got = read(buffer.get(), room);
    if (got == 0) return;
    total += std::int64_t(got);
    if (total > kLargestNoteFile) throw TooLarge(total);
    if (!take(std::string_view(buffer.get(), got), size)) return;
    if (got == room && room < kPartBytes) {
      room = kPartBytes;
      buffer.reset(new char[room]);
    }
  }
}

std::string ReadWholeRegularFile(const fs::path& path) {
  std::string data;
  ReadRegularFile(path,
                  [&](std::int64_t size, const ReadPiece& read) { data = ReadAll(size, read); });
  return data;
}

void ReadRegularFileInParts(const fs::path& path, const TakePart& take) {
  ReadRegularFile(path,
                  [&](std::int64_t size, const ReadPiece& read) { ReadInParts(size, read, take); });
}

void WriteAll(std::string_view bytes, const WritePiece& write) {
  while (!bytes.empty()) {
    const std::size_t done = write(bytes.data(), std::min(bytes.size(), kLargestPiece));
    if (done == 0) throw Failed("cannot write the data", EIO);
    bytes.remove_prefix(done);
  }
}

void CopyAll(const ReadPiece& read, const WritePiece& write) {
  std::array<char, 1 << 16> buffer;
  for (;;) {
    const std::size_t got = read(buffer.data(), buffer.size());
    if (got == 0) return;
    WriteAll(std::string_view(buffer.data(), got), write);
  }
}

FileSystemError Failed(std::string step, int error) {
  FileSystemError failure;
  failure.step = std::move(step);
  failure.error = error;
  return failure;
}

FileSystemError NotRegular(FileKind kind) {
  FileSystemError failure;
  failure.problem = NoteFileProblem::kNotRegularFile;
  failure.kind = kind;
  return failure;
}

FileSystemError TooLarge(std::int64_t size) {
  FileSystemError failure;
  failure.problem = NoteFileProblem::kTooLarge;
  failure.size = size;
  return failure;
}

FileSystemError Linked() {
  FileSystemError failure;
  failure.problem = NoteFileProblem::kLink;
  return failure;
}

FileSystemError ReadOnly(int error) {
  FileSystemError failure = Failed({}, error);
  failure.problem = NoteFileProblem::kReadOnly;
  return failure;
}

FileSystemError CannotMakeIn(const fs::path& folder, std::string step, int error, bool refused) {
  if (!refused) return Failed(std::move(step), error);
  FileSystemError failure = Failed({}, error);
  failure.problem = NoteFileProblem::kFolderNotWritable;
  failure.folder = folder;
  return failure;
}

void RemoveLeftovers(const fs::path& path) {
  try {
    RemoveTempFiles(path);
  } catch (const FileSystemError&) {
    // Leftovers that cannot be found now are looked for again at the next start.
  }
}

}  // namespace vokil::internal
