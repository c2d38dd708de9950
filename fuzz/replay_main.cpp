// Replays a harness's seed inputs without libFuzzer: every file of the folders (or the files) named
// on the command line, in name order, through LLVMFuzzerTestOneInput. A harness that crashes or
// aborts on a seed fails the run, and so does one that answers -1 for a seed (the input never
// reached the code under test) or a folder without seeds.
//
//   NAME_replay SEEDS...
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace fs = std::filesystem;

int main(int argc, char** argv) {
  std::vector<fs::path> seeds;
  for (int i = 1; i < argc; ++i) {
    const fs::path named(argv[i]);
    if (!fs::is_directory(named)) {
      seeds.push_back(named);
      continue;
    }
    std::vector<fs::path> found;
    for (const auto& entry : fs::directory_iterator(named))
      if (entry.is_regular_file()) found.push_back(entry.path());
    if (found.empty()) {
      std::fprintf(stderr, "no seeds in %s\n", named.c_str());
      return 1;
    }
    std::ranges::sort(found);
    seeds.insert(seeds.end(), found.begin(), found.end());
  }
  if (seeds.empty()) {
    std::fprintf(stderr, "usage: %s SEEDS...\n", argv[0]);
    return 2;
  }
  int unreached = 0;
  for (const fs::path& seed : seeds) {
    std::ifstream in(seed, std::ios::binary);
    if (!in) {
      std::fprintf(stderr, "cannot read %s\n", seed.c_str());
      return 1;
    }
    const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::fprintf(stderr, "%s (%zu bytes)\n", seed.c_str(), bytes.size());
    if (LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()) == -1) {
      std::fprintf(stderr, "  did not reach the code under test\n");
      ++unreached;
    }
  }
  std::fprintf(stderr, "%zu seeds replayed, %d did not reach the code under test\n", seeds.size(), unreached);
  return unreached == 0 ? 0 : 1;
}
