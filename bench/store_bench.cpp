// Throughput of the note's data file: ReadNoteFile and WriteNoteFile on notes of Japanese text
// of a given size in code page 932, against the floor of moving the same bytes with no encoding
// (read the file whole; write it to a new file, flush it to disk and rename it over the old one,
// as a save does).
//
//   vokil_store_bench [--dir DIR] [--sizes 1,10,100] [--rounds N]
//
// Sizes are megabytes (10^6 bytes) of the data file. Each round writes then reads every size,
// alternating the store and the floor, and the median of the rounds is printed, one line per
// size: "store size_mb=... write_s=... read_s=... raw_write_s=... raw_read_s=... touch_s=...
// bytes=... version_s=...". version_s is a version of the same text written into the note's
// history (UTF-8, the save's steps), which the note writes beside a save. touch_s is what
// bounds both on a machine where new memory is dear: the time to write the file's size of
// memory the process never had (a new mapping, written once and unmapped), which a read pays
// for the file's bytes and again for the text, and a write for the encoded bytes.
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "bench/japanese_text.h"
#include "bench/sizes.h"
#include "core/store/note_file.h"
#include "core/store/note_history.h"

namespace {

using vokil::bench::JapaneseText;

double Seconds() {
  using namespace std::chrono;
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// The same durability as a save: a new file, written, flushed to disk, renamed over the old one,
// and the directory flushed.
void RawWrite(const std::filesystem::path& path, const std::string& bytes) {
  const std::string temp = path.native() + ".raw-tmp";
  const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  bool ok = fd >= 0;
  for (std::size_t done = 0; ok && done < bytes.size();) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    ok = n > 0;
    done += std::size_t(n);
  }
  ok = ok && ::fsync(fd) == 0;
  if (fd >= 0) ok = ::close(fd) == 0 && ok;
  ok = ok && ::rename(temp.c_str(), path.c_str()) == 0;
  if (!ok) {
    std::fprintf(stderr, "vokil_store_bench: cannot write %s\n", temp.c_str());
    std::exit(1);
  }
  const std::filesystem::path directory = std::filesystem::absolute(path).parent_path();
  const int dir = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
}

std::string RawRead(const std::filesystem::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  struct stat status {};
  if (fd < 0 || ::fstat(fd, &status) != 0) {
    std::fprintf(stderr, "vokil_store_bench: cannot read %s\n", path.c_str());
    std::exit(1);
  }
  std::string bytes(std::size_t(status.st_size), '\0');
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::read(fd, bytes.data() + done, bytes.size() - done);
    if (n <= 0) break;
    done += std::size_t(n);
  }
  ::close(fd);
  bytes.resize(done);
  return bytes;
}

// Writes `size` bytes of memory new to the process: a mapping of its own, written once and
// unmapped.
void TouchNewMemory(std::size_t size) {
  void* memory = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (memory == MAP_FAILED) {
    std::fprintf(stderr, "vokil_store_bench: cannot map %zu bytes\n", size);
    std::exit(1);
  }
  std::memset(memory, 1, size);
  asm volatile("" : : "r"(memory) : "memory");  // the writes stay
  ::munmap(memory, size);
}

}  // namespace

int main(int argc, char* argv[]) {
  std::filesystem::path dir = std::filesystem::temp_directory_path();
  std::vector<int> sizes = {1, 10, 100};
  int rounds = 0;  // 0: chosen per size
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--dir" && i + 1 < argc) {
      dir = argv[++i];
    } else if (a == "--sizes" && i + 1 < argc) {
      sizes = vokil::bench::ParseSizes(argv[++i]);
    } else if (a == "--rounds" && i + 1 < argc) {
      rounds = std::atoi(argv[++i]);
    } else {
      std::fprintf(stderr,
                   "usage: vokil_store_bench [--dir DIR] [--sizes 1,10,100] [--rounds N]\n");
      return 2;
    }
  }

  const std::filesystem::path notePath = dir / "store-bench-vokil.dat";
  const std::filesystem::path rawPath = dir / "store-bench-raw.dat";
  try {
    for (const int mb : sizes) {
      // The header and the quotes take a few bytes; the text makes up the rest of the size.
      vokil::NoteState note;
      note.FontSize = 12;
      note.Width = 6810;
      note.Height = 4500;
      note.Top = 1455;
      note.Left = 2280;
      note.Text = JapaneseText(std::int64_t(mb) * 1000000 - 40);
      const int n = rounds > 0 ? rounds : (mb <= 1 ? 21 : mb <= 10 ? 7 : 3);

      std::vector<double> write, read, rawWrite, rawRead, touch, version;
      const vokil::TextPieces pieces =
          [&note](const std::function<void(std::u16string_view)>& take) { take(note.Text); };
      std::string bytes;
      for (int r = 0; r < n; ++r) {
        double t = Seconds();
        vokil::WriteNoteFile(notePath, note);
        write.push_back(Seconds() - t);
        if (bytes.empty()) bytes = RawRead(notePath);

        t = Seconds();
        RawWrite(rawPath, bytes);
        rawWrite.push_back(Seconds() - t);

        t = Seconds();
        const vokil::NoteState back = vokil::ReadNoteFile(notePath);
        read.push_back(Seconds() - t);
        if (r == 0 && !(back == note)) {
          std::fprintf(stderr, "vokil_store_bench: the %d MB note did not read back as written\n",
                       mb);
          return 1;
        }

        t = Seconds();
        const std::string again = RawRead(rawPath);
        rawRead.push_back(Seconds() - t);
        if (again.size() != bytes.size()) return 1;

        t = Seconds();
        TouchNewMemory(bytes.size());
        touch.push_back(Seconds() - t);

        // A version of the same text into the note's history, as the note takes one beside a
        // save: the same steps, the text as UTF-8.
        t = Seconds();
        const std::filesystem::path kept =
            vokil::WriteVersion(notePath, {vokil::LocalTimeNow(), "bench", "editing"}, pieces);
        version.push_back(Seconds() - t);
        std::filesystem::remove(kept);
      }
      std::printf(
          "store size_mb=%d bytes=%lld rounds=%d write_s=%.6f read_s=%.6f raw_write_s=%.6f "
          "raw_read_s=%.6f touch_s=%.6f version_s=%.6f\n",
          mb, static_cast<long long>(std::filesystem::file_size(notePath)), n, Median(write),
          Median(read), Median(rawWrite), Median(rawRead), Median(touch), Median(version));
      std::fflush(stdout);
    }
  } catch (const vokil::NoteFileError& e) {
    std::fprintf(stderr, "vokil_store_bench: %s\n", e.what());
    return 1;
  }
  std::error_code ignored;
  std::filesystem::remove(notePath, ignored);
  std::filesystem::remove(rawPath, ignored);
  std::filesystem::remove(dir / vokil::kHistoryFolderName, ignored);
  return 0;
}
