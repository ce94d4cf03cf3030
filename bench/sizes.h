// The note sizes a store benchmark runs, as given on its command line: "1,10,100" in MB.
#pragma once

#include <cstdlib>
#include <vector>

namespace vokil::bench {

// The numbers of a comma-separated list, up to the first that is not a number.
inline std::vector<int> ParseSizes(const char* list) {
  std::vector<int> sizes;
  for (const char* s = list; *s != '\0';) {
    char* end = nullptr;
    sizes.push_back(int(std::strtol(s, &end, 10)));
    if (end == s) break;
    s = *end == ',' ? end + 1 : end;
  }
  return sizes;
}

}  // namespace vokil::bench
