/*
 * Keeps copies of a note as files in one folder beside it, with a copy's second, number, machine,
 * kind and form all held in its file name. HistoryFileName writes that name and
 * ParseHistoryFileName reads it back; listing and clean-up pass over what does not parse, so the
 * two must change together. A new copy first gets its folder, then a number picked from a fresh
 * listing, and only then its place on disk. No list is kept in memory between calls.
 */
#include "core/store/note_history.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <system_error>

#include "core/store/file_system.h"
#include "core/store/utf8.h"

namespace vokil {
namespace {

namespace fs = std::filesystem;

constexpr int kMaxNumber = 1000;  // a thousand files of one second, machine and kind: give up

bool IsAsciiAlnum(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// The empty word is refused apart, since all_of is true for it. An '_' or '.' would blur where the
// name's parts end.
bool IsKindWord(std::string_view kind) {
  return !kind.empty() && std::all_of(kind.begin(), kind.end(),
                                      [](char c) { return (c >= 'a' && c <= 'z') || c == '-'; });
}

// No '_' may stand here: the parser takes the first one after the machine as its end.
bool IsMachineWord(std::string_view machine) {
  return !machine.empty() && std::all_of(machine.begin(), machine.end(),
                                         [](char c) { return IsAsciiAlnum(c) || c == '-'; });
}

// The digits of `text` [at, at + count) as a number; -1 when one is no digit.
int Digits(std::string_view text, std::size_t at, std::size_t count) {
  if (at + count > text.size()) return -1;
  int value = 0;
  for (std::size_t i = at; i < at + count; ++i) {
    if (text[i] < '0' || text[i] > '9') return -1;
    value = value * 10 + (text[i] - '0');
  }
  return value;
}

// A name's characters as ASCII; nothing when one is not.
std::optional<std::string> AsciiName(const fs::path& name) {
  std::string ascii;
  for (const auto c : name.native()) {
    // Where char is signed, bytes from 0x80 up are negative and fail the first test; wide or
    // unsigned characters fail the second.
    if (c <= 0 || c >= 0x7F) return std::nullopt;
    ascii += static_cast<char>(c);
  }
  return ascii;
}

// Makes the history folder when it is missing: private to the user, as the note's other
// folders. Throws the failure of a save, naming the folder, when it cannot.
void MakeHistoryFolder(const fs::path& folder) {
  std::error_code error;
  const fs::path system = internal::SystemPath(folder);
  // A folder that is already there keeps the permissions it has; only one made here is narrowed to
  // its owner.
  if (fs::is_directory(system, error)) return;
  const bool made = fs::create_directory(system, error);
  if (!error && made) {
    fs::permissions(system, fs::perms::owner_all, fs::perm_options::replace, error);
  }
  // Thrown only when there is still no folder: one that another process made meanwhile will do as
  // well.
  if (error && !fs::is_directory(system)) {
    NoteFileFailure failure;
    failure.step = NoteFileStep::kCopy;
    failure.path = folder;
    failure.systemError = error.value();
    const bool refused = error == std::errc::permission_denied ||
                         error == std::errc::read_only_file_system ||
                         error == std::errc::operation_not_permitted;
    failure.problem = refused ? NoteFileProblem::kFolderNotWritable : NoteFileProblem::kSystem;
    throw NoteFileError(std::move(failure), "Cannot make the folder " +
                                                internal::EncodeUtf8(DisplayPath(folder)) + ": " +
                                                error.message() + ".");
  }
}

// `name` with the number after every one its machine gave a file of that second, whatever its
// kind, so that the names' order is the order the files were made in; and one not taken.
fs::path FreeName(const fs::path& folder, HistoryName& name) {
  name.number = 1;
  // Gaps are not filled: numbers 2 and 4 of the same second and machine give 5, since a new file
  // numbered 3 would sort before an older one.
  for (const HistoryFile& file : ListHistory(folder)) {
    if (file.name.when == name.when && file.name.machine == name.machine) {
      name.number = std::max(name.number, file.name.number + 1);
    }
  }
  std::error_code error;
  for (; name.number < kMaxNumber; ++name.number) {
    const fs::path path = folder / HistoryFileName(name);
    // The listing leaves out folders and links, so a name it did not show may still be taken. A
    // name that cannot be checked counts as taken.
    if (!fs::exists(internal::SystemPath(path), error) && !error) return path;
  }
  NoteFileFailure failure;
  failure.step = NoteFileStep::kCopy;
  failure.path = folder;
  failure.systemError = EEXIST;
  throw NoteFileError(std::move(failure), "Cannot name a new file in " +
                                              internal::EncodeUtf8(DisplayPath(folder)) +
                                              ": every name of this second is taken.");
}

}  // namespace

fs::path HistoryFolder(const fs::path& noteFile) {
  return ResolveNoteFile(noteFile).parent_path() / kHistoryFolderName;
}

CivilTime LocalTimeNow() {
  const std::string stamp = internal::LocalTimeStamp();  // "YYYYMMDD-HHMMSS"
  CivilTime time;
  time.year = Digits(stamp, 0, 4);
  time.month = Digits(stamp, 4, 2);
  time.day = Digits(stamp, 6, 2);
  time.hour = Digits(stamp, 9, 2);
  time.minute = Digits(stamp, 11, 2);
  time.second = Digits(stamp, 13, 2);
  // Digits gives -1 for a part that is missing or unreadable. One such part drops the whole time,
  // so that no half-read time gets into a name.
  if (std::min({time.year, time.month, time.day, time.hour, time.minute, time.second}) < 0) {
    return {};
  }
  return time;
}

// Counts the civil time as it stands, with no time zone: 1970-01-02 01:00:00 gives 86400 + 3600 =
// 90000. The result is for comparing such times, not for matching a system clock.
std::int64_t SecondsOf(const CivilTime& time) {
  using namespace std::chrono;
  // No month of the calendar: a clock that could not be read, which counts as 1970's start.
  if (time.month < 1 || time.month > 12) return 0;
  // The month's first day and the days after it, so that a day past the month's end (a name
  // of the 31st of a shorter month) counts on into the next.
  const sys_days first{year{time.year} / month{static_cast<unsigned>(time.month)} / 1};
  // For 31 February 2023 this is 1 February plus 30 days, which is 3 March.
  const std::int64_t days = (first + std::chrono::days{time.day - 1}).time_since_epoch().count();
  return days * 86400 + time.hour * 3600 + time.minute * 60 + time.second;
}

// Gives, for example, "20240305-140709-2_pc-1_auto.txt". Machine and kind go in unchecked, so a
// caller must pass words the parser accepts, or the file will not be listed.
fs::path HistoryFileName(const HistoryName& name) {
  char stamp[32];
  // The remainders hold each part to its width, because the parser reads the parts at fixed
  // places.
  std::snprintf(stamp, sizeof stamp, "%04d%02d%02d-%02d%02d%02d", name.when.year % 10000,
                name.when.month % 100, name.when.day % 100, name.when.hour % 100,
                name.when.minute % 100, name.when.second % 100);
  std::string text = stamp;
  if (name.number > 1) text += "-" + std::to_string(name.number);
  text += "_" + name.machine + "_" + name.kind + (name.dataFile ? ".dat" : ".txt");
  return fs::path(text);
}

// Takes the bare file name: a path with its folder in front fails at the first digits.
std::optional<HistoryName> ParseHistoryFileName(const fs::path& path) {
  const std::optional<std::string> ascii = AsciiName(path);
  // Fifteen characters are the whole stamp, so text[8] below is within the name.
  if (!ascii || ascii->size() < 15) return std::nullopt;
  const std::string& text = *ascii;
  HistoryName name;
  name.when = {Digits(text, 0, 4), Digits(text, 4, 2),  Digits(text, 6, 2),
               Digits(text, 9, 2), Digits(text, 11, 2), Digits(text, 13, 2)};
  const CivilTime& t = name.when;
  // A part that was no digits is -1 and fails its lower bound. Second 60 is let through for a leap
  // second, and day 31 in any month, which SecondsOf counts on into the next.
  if (text[8] != '-' || t.year < 0 || t.month < 1 || t.month > 12 || t.day < 1 || t.day > 31 ||
      t.hour < 0 || t.hour > 23 || t.minute < 0 || t.minute > 59 || t.second < 0 || t.second > 60) {
    return std::nullopt;
  }
  std::size_t at = 15;
  if (at < text.size() && text[at] == '-') {
    std::size_t end = at + 1;
    while (end < text.size() && text[end] >= '0' && text[end] <= '9') ++end;
    // The length includes the '-', so at most four digits pass and stoi cannot overflow.
    if (end == at + 1 || end - at > 5) return std::nullopt;
    name.number = std::stoi(text.substr(at + 1, end - at - 1));
    // Number 1 is written by leaving it out, so "-1" is not a name made here.
    if (name.number < 2) return std::nullopt;
    at = end;
  }
  if (at >= text.size() || text[at] != '_') return std::nullopt;
  const std::size_t machineEnd = text.find('_', at + 1);
  if (machineEnd == std::string::npos) return std::nullopt;
  name.machine = text.substr(at + 1, machineEnd - at - 1);
  const std::size_t dot = text.rfind('.');
  // A last dot before the machine's end means there is no extension after the kind.
  if (dot == std::string::npos || dot < machineEnd) return std::nullopt;
  name.kind = text.substr(machineEnd + 1, dot - machineEnd - 1);
  const std::string extension = text.substr(dot);
  if (extension != ".txt" && extension != ".dat") return std::nullopt;
  name.dataFile = extension == ".dat";
  if (!IsMachineWord(name.machine) || !IsKindWord(name.kind)) return std::nullopt;
  return name;
}

// Each run of other characters becomes one '-', with none at either end: "My_PC..local" gives
// "My-PC-local". The result always passes IsMachineWord.
std::string MachineName(std::string_view name) {
  std::string machine;
  for (const char c : name) {
    if (IsAsciiAlnum(c)) {
      machine += c;
    } else if (!machine.empty() && machine.back() != '-') {
      machine += '-';
    }
    if (machine.size() >= 24) break;
  }
  while (!machine.empty() && machine.back() == '-') machine.pop_back();
  return machine.empty() ? "note" : machine;
}

// The name is made once and then read back from the state folder, so it outlasts a change of host
// name, and the random part tells apart machines whose hosts are named alike. Without a state
// folder it is the host name alone.
std::string ThisMachine(const std::optional<fs::path>& stateFolder) {
  const std::string host = MachineName(internal::HostName());
  if (!stateFolder) return host;
  const fs::path file = internal::SystemPath(*stateFolder / "machine-name");
  {
    std::ifstream kept(file, std::ios::binary);
    std::string name;
    // Names made below have at most 24 + 1 + 6 = 31 characters. A kept line that is no machine
    // word or is over 40 is passed over, and a new name is written in its place.
    if (kept && std::getline(kept, name) && IsMachineWord(name) && name.size() <= 40) return name;
  }
  char random[16];
  // The mask leaves 24 bits, so there are always six hex digits: 42 gives "00002a".
  std::snprintf(random, sizeof random, "%06llx",
                static_cast<unsigned long long>(internal::RandomNumber() & 0xFFFFFF));
  const std::string name = host.substr(0, 24) + "-" + random;
  std::error_code error;
  fs::create_directories(internal::SystemPath(*stateFolder), error);
  std::ofstream made(file, std::ios::binary | std::ios::trunc);
  made << name << '\n';
  // Written or not, this run's name: the next start makes another where it was not kept.
  return name;
}

// A missing folder gives an empty list, and an error on the way ends the list with what was found
// so far.
std::vector<HistoryFile> ListHistory(const fs::path& folder) {
  std::vector<HistoryFile> files;
  std::error_code error;
  for (fs::directory_iterator it(internal::SystemPath(folder), error), end; !error && it != end;
       it.increment(error)) {
    const fs::path name = it->path().filename();
    std::optional<HistoryName> parsed = ParseHistoryFileName(name);
    std::error_code entryError;
    // is_regular_file follows links, so a link to a file has to be ruled out by its own test.
    if (!parsed || !it->is_regular_file(entryError) || it->is_symlink(entryError)) continue;
    const auto size = it->file_size(entryError);
    files.push_back(
        {folder / name, std::move(*parsed), entryError ? 0 : static_cast<std::int64_t>(size)});
  }
  // The path decides last, so files of different machines or kinds with the same second and number
  // still have a fixed order.
  std::sort(files.begin(), files.end(), [](const HistoryFile& a, const HistoryFile& b) {
    if (a.name.when != b.name.when) return a.name.when < b.name.when;
    if (a.name.number != b.name.number) return a.name.number < b.name.number;
    return a.path < b.path;
  });
  return files;
}

// Any number or dataFile the caller set in `name` is replaced. Throws NoteFileError when the
// folder cannot be made or no name is free.
fs::path WriteVersion(const fs::path& noteFile, HistoryName name, const TextPieces& text) {
  const fs::path target = ResolveNoteFile(noteFile);
  const fs::path folder = target.parent_path() / kHistoryFolderName;
  // Before FreeName, which lists this folder.
  MakeHistoryFolder(folder);
  name.dataFile = false;
  const fs::path path = FreeName(folder, name);
  internal::WriteTextCopy(path, text, target);
  return path;
}

// Returns where the copy now is: its new path, or `copy` itself when it could not be moved. A
// NoteFileError ends here as a message, so the caller must go by the path returned.
fs::path MoveIntoHistory(const fs::path& copy, const fs::path& noteFile, HistoryName name) {
  const fs::path folder = HistoryFolder(noteFile);
  try {
    MakeHistoryFolder(folder);
    const fs::path path = FreeName(folder, name);
    std::error_code error;
    // A new name made as a second link never replaces a file that took it meanwhile; where the
    // medium has no links (FAT), a rename to the free name.
    fs::create_hard_link(internal::SystemPath(copy), internal::SystemPath(path), error);
    if (!error) {
      // The file already has its new name here, so failing to drop the old one does not change the
      // answer.
      fs::remove(internal::SystemPath(copy), error);
      return path;
    }
    // Another file took the name after FreeName chose it. The rename below could replace that
    // file, so the copy stays where it was.
    if (error == std::errc::file_exists) return copy;
    fs::rename(internal::SystemPath(copy), internal::SystemPath(path), error);
    return error ? copy : path;
  } catch (const NoteFileError& failure) {
    std::fprintf(stderr, "vokil: %s\n", failure.what());
    return copy;
  }
}

std::u16string ReadHistoryText(const HistoryFile& file) {
  if (file.name.dataFile) return ReadUnlinkedNoteFile(file.path).Text;
  std::string bytes;
  try {
    bytes = internal::ReadWholeUnlinkedFile(file.path);
  } catch (const internal::FileSystemError& failure) {
    NoteFileFailure details;
    details.problem = failure.problem;
    details.step = NoteFileStep::kRead;
    details.path = file.path;
    details.systemError = failure.error;
    throw NoteFileError(std::move(details),
                        "Cannot read " + internal::EncodeUtf8(DisplayPath(file.path)) + ".");
  }
  std::string_view text = bytes;
  // Left in, the mark would decode to U+FEFF as the text's first character.
  if (text.starts_with(internal::kUtf8Bom)) text.remove_prefix(internal::kUtf8Bom.size());
  return internal::DecodeUtf8(text);
}

// Looks for a '.', a whole history name, then ".tmp-" and an ending that IsTempName accepts. Only
// names of `machine` are touched, so another machine's writes in a shared folder are left alone.
void RemoveLeftoverVersionWrites(const fs::path& folder, std::string_view machine) {
  std::error_code error;
  for (fs::directory_iterator it(internal::SystemPath(folder), error), end; !error && it != end;
       it.increment(error)) {
    const std::optional<std::string> name = AsciiName(it->path().filename());
    const std::size_t tmp = name ? name->rfind(".tmp-") : std::string::npos;
    if (tmp == std::string::npos || tmp < 2 || (*name)[0] != '.') continue;
    const std::string inner = name->substr(1, tmp - 1);
    const std::optional<HistoryName> parsed = ParseHistoryFileName(inner);
    if (!parsed || parsed->machine != machine) continue;
    if (!internal::IsTempName(it->path().filename().native(), fs::path(inner))) continue;
    std::error_code entryError;
    // symlink_status does not follow links, so a link with such a name is not removed.
    if (fs::is_regular_file(it->symlink_status(entryError))) fs::remove(it->path(), entryError);
  }
}

// Also false when the file was already gone, since remove then reports no error but removes
// nothing.
bool RemoveHistoryFile(const HistoryFile& file) {
  std::error_code error;
  return fs::remove(internal::SystemPath(file.path), error) && !error;
}

}  // namespace vokil
