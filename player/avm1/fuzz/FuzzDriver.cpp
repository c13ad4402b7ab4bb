// A plain driver for the action fuzz target when libFuzzer is not at hand: runs every file given
// (seeds), then random mutations of them for the given number of seconds.
// usage: avm1fuzz SECONDS SEED_FILES...
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>
#include <vector>

// Drives the action fuzz target without libFuzzer: each seed file named on the command line runs
// once, then random mutations of the seeds run until the given number of seconds has passed. Each
// mutated input starts as a copy of one seed and gets one to eight edits, so the seeds themselves
// never change. The generator has a fixed seed, so the same files and time limit give the same
// sequence of edits.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: avm1fuzz SECONDS SEED_FILES...\n");
    return 2;
  }
  double seconds = std::atof(argv[1]);
  std::vector<std::vector<uint8_t>> seeds;
  for (int i = 2; i < argc; ++i) {
    std::ifstream in(argv[i], std::ios::binary);
    seeds.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  // With no seed files the list gets one built-in input, so rng() % seeds.size() below always has
  // a nonzero divisor; its first byte 10 gives the target version 3 + 10 % 8 = 5.
  if (seeds.empty()) seeds.push_back({10, 0x96, 0x02, 0x00, 0x00, 0x00, 0x26});
  for (auto& s : seeds) LLVMFuzzerTestOneInput(s.data(), s.size());
  std::mt19937 rng(12345);
  auto start = std::chrono::steady_clock::now();
  uint64_t runs = 0;
  while (std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() < seconds) {
    std::vector<uint8_t> input = seeds[rng() % seeds.size()];
    int edits = 1 + rng() % 8;
    for (int e = 0; e < edits; ++e) {
      // An empty input gives at = 0, so only inserts and splices change it; every edit that
      // touches an existing byte checks for emptiness first.
      size_t at = input.empty() ? 0 : rng() % input.size();
      switch (rng() % 5) {
        case 0: if (!input.empty()) input[at] = static_cast<uint8_t>(rng()); break;
        case 1: input.insert(input.begin() + static_cast<long>(at), static_cast<uint8_t>(rng())); break;
        case 2: if (!input.empty()) input.erase(input.begin() + static_cast<long>(at)); break;
        case 3: if (!input.empty()) input[at] ^= static_cast<uint8_t>(1u << (rng() % 8)); break;
        case 4: {  // splice a piece of another seed
          auto& other = seeds[rng() % seeds.size()];
          if (other.empty()) break;
          // The splice length is capped by what remains after from: for a 10-byte seed and from =
          // 7 it is at most 3.
          size_t from = rng() % other.size(), len = std::min<size_t>(other.size() - from, 1 + rng() % 32);
          input.insert(input.begin() + static_cast<long>(at), other.begin() + static_cast<long>(from),
                       other.begin() + static_cast<long>(from + len));
          break;
        }
      }
    }
    LLVMFuzzerTestOneInput(input.data(), input.size());
    ++runs;
  }
  std::printf("avm1fuzz: %llu runs without a crash\n", static_cast<unsigned long long>(runs));
  return 0;
}
