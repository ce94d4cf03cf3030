// Throughput of the code page 932 converters on their own, in memory: DecodeCp932 and AppendCp932
// on Japanese notes of a given size, against the floor of making the same result with no
// conversion, measured in the same run:
// - reading: a widening copy (into a new std::u16string) of as many bytes as the text has code
//   units;
// - writing: a copy (into a new std::string) of the same code page 932 bytes.
// Each floor makes a new result, as the converter does, so that the ratio leaves only the cost
// of converting.
//
//   vokil_cp932_bench [--sizes 10,100] [--rounds N]
//
// Each size runs in two states of memory, since on a virtual machine putting fresh pages under a
// result can cost as much as the conversion itself:
// - memory=warm: the allocator keeps what is freed and hands it out again (no mappings of its
//   own, no trimming), so every result lands on pages the process already has: the converters'
//   own cost against the floor's;
// - memory=fresh: every result of a megabyte or more is a new mapping, whose pages the kernel
//   supplies as they are first written, as when a note is read once at start.
// Sizes are megabytes (10^6 bytes) of code page 932. Two texts of each size: "kanji", the text
// of the store's benchmark (nearly all double-byte, a digit here and there, CR LF), and "mixed",
// the same with ASCII words and phrases making up about a third of the bytes. Speeds are MB of
// code page 932 per second; the median of the rounds is printed, one line per text and size:
// "cp932 memory=... text=... size_mb=... decode_mb_s=... widen_mb_s=... decode_vs_floor=...
// encode_mb_s=... memcpy_mb_s=... encode_vs_floor=...".
#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench/japanese_text.h"
#include "bench/sizes.h"
#include "core/store/cp932.h"

namespace {

using vokil::bench::JapaneseText;
using vokil::internal::AppendCp932;
using vokil::internal::DecodeCp932;

double Seconds() {
  using namespace std::chrono;
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// Keeps the optimiser from dropping a result nobody reads.
void Use(const void* p) { asm volatile("" : : "r"(p) : "memory"); }

struct Figures {
  double decode_s, widen_s, encode_s, memcpy_s;
};

// One round: each converter and its floor once, alternating, each on a fresh result.
Figures Round(const std::u16string& text, const std::string& bytes) {
  Figures f{};
  double t = Seconds();
  {
    const std::u16string decoded = DecodeCp932(bytes);
    Use(decoded.data());
    f.decode_s = Seconds() - t;
    if (decoded.size() != text.size()) std::exit(1);
  }
  t = Seconds();
  {
    const std::u16string widened(bytes.begin(), bytes.begin() + std::ptrdiff_t(text.size()));
    Use(widened.data());
    f.widen_s = Seconds() - t;
  }
  t = Seconds();
  {
    std::string encoded;
    if (!AppendCp932(text, encoded)) std::exit(1);
    Use(encoded.data());
    f.encode_s = Seconds() - t;
  }
  t = Seconds();
  {
    const std::string copy(bytes);
    Use(copy.data());
    f.memcpy_s = Seconds() - t;
  }
  return f;
}

void Measure(const char* memory, const char* name, int mb, int asciiWordPercent, int rounds) {
  const std::u16string text = JapaneseText(std::int64_t(mb) * 1000000, asciiWordPercent);
  std::string bytes;
  if (!AppendCp932(text, bytes) || DecodeCp932(bytes) != text) {
    std::fprintf(stderr, "vokil_cp932_bench: the %d MB %s text does not convert both ways\n", mb,
                 name);
    std::exit(1);
  }
  std::vector<double> decode, widen, encode, copy;
  for (int r = 0; r < rounds; ++r) {
    const Figures f = Round(text, bytes);
    decode.push_back(f.decode_s);
    widen.push_back(f.widen_s);
    encode.push_back(f.encode_s);
    copy.push_back(f.memcpy_s);
  }
  const double megabytes = double(bytes.size()) / 1e6;
  const double d = megabytes / Median(decode), w = megabytes / Median(widen);
  const double e = megabytes / Median(encode), c = megabytes / Median(copy);
  std::printf(
      "cp932 memory=%s text=%s size_mb=%d bytes=%lld units=%lld ascii_bytes=%.0f%% rounds=%d "
      "decode_mb_s=%.0f widen_mb_s=%.0f decode_vs_floor=%.2f "
      "encode_mb_s=%.0f memcpy_mb_s=%.0f encode_vs_floor=%.2f\n",
      memory, name, mb, static_cast<long long>(bytes.size()), static_cast<long long>(text.size()),
      100.0 * double(2 * text.size() - bytes.size()) / double(bytes.size()), rounds, d, w, d / w, e,
      c, e / c);
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char* argv[]) {
  std::vector<int> sizes = {10, 100};
  int rounds = 0;  // 0: chosen per size
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--sizes" && i + 1 < argc) {
      sizes = vokil::bench::ParseSizes(argv[++i]);
    } else if (a == "--rounds" && i + 1 < argc) {
      rounds = std::atoi(argv[++i]);
    } else {
      std::fprintf(stderr, "usage: vokil_cp932_bench [--sizes 10,100] [--rounds N]\n");
      return 2;
    }
  }
  // Fresh first: the warm state's settings are for good.
  for (const char* memory : {"fresh", "warm"}) {
    const bool set = memory[0] == 'f'
                         ? mallopt(M_MMAP_THRESHOLD, 1 << 20) == 1
                         : mallopt(M_MMAP_MAX, 0) == 1 &&  // no result gets its own mapping
                               mallopt(M_TRIM_THRESHOLD, -1) == 1;  // and the heap is kept
    if (!set) {
      std::fprintf(stderr, "vokil_cp932_bench: the allocator refuses the %s setting\n", memory);
      return 1;
    }
    for (const int mb : sizes) {
      const int n = rounds > 0 ? rounds : (mb <= 1 ? 51 : mb <= 10 ? 15 : 7);
      Measure(memory, "kanji", mb, 0, n);
      Measure(memory, "mixed", mb, 8, n);
    }
  }
  return 0;
}
