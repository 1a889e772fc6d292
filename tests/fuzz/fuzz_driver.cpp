// A small stand-in for libFuzzer's driver (g++ has none): runs every seed file of the corpus
// folders (or the files) given on the command line, then a bounded, reproducible series of blind
// mutations of them.
// Environment: FUZZ_ITERATIONS (default 20000), FUZZ_SECONDS (default 60), FUZZ_SEED.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

std::string readFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Every file of the folders, and the files, named: a failed input found by a campaign runs alone.
std::vector<std::string> readCorpus(int count, char** names) {
  std::vector<std::string> seeds;
  for (int i = 0; i < count; ++i) {
    std::error_code ec;
    if (std::filesystem::is_regular_file(names[i], ec)) {
      seeds.push_back(readFile(names[i]));
      continue;
    }
    for (const auto& entry : std::filesystem::directory_iterator(names[i], ec))
      if (entry.is_regular_file()) seeds.push_back(readFile(entry.path()));
  }
  if (seeds.empty()) seeds.emplace_back();
  return seeds;
}

long envLong(const char* name, long fallback) {
  const char* v = std::getenv(name);
  return v ? std::strtol(v, nullptr, 10) : fallback;
}

void mutate(std::string& s, std::mt19937& rng, const std::vector<std::string>& seeds) {
  const int ops = 1 + static_cast<int>(rng() % 8);
  for (int i = 0; i < ops; ++i) {
    switch (rng() % 6) {
      case 0:  // flip a byte
        if (!s.empty()) s[rng() % s.size()] = static_cast<char>(rng());
        break;
      case 1:  // insert a byte
        s.insert(s.begin() + (s.empty() ? 0 : rng() % (s.size() + 1)), static_cast<char>(rng()));
        break;
      case 2:  // erase a range
        if (!s.empty()) {
          size_t at = rng() % s.size();
          s.erase(at, 1 + rng() % std::min<size_t>(16, s.size() - at));
        }
        break;
      case 3:  // duplicate a range
        if (!s.empty()) {
          size_t at = rng() % s.size();
          s.insert(rng() % (s.size() + 1), s.substr(at, 1 + rng() % 32));
        }
        break;
      case 4: {  // splice in a piece of another seed
        const std::string& o = seeds[rng() % seeds.size()];
        if (!o.empty()) {
          size_t at = rng() % o.size();
          s.insert(s.empty() ? 0 : rng() % (s.size() + 1), o.substr(at, 1 + rng() % 64));
        }
        break;
      }
      default:  // truncate
        if (!s.empty()) s.resize(rng() % s.size());
        break;
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s CORPUS_DIR|FILE...\n", argv[0]);
    return 2;
  }
  const auto seeds = readCorpus(argc - 1, argv + 1);
  for (const auto& s : seeds)
    LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(s.data()), s.size());

  const long iterations = envLong("FUZZ_ITERATIONS", 20000);
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::seconds(envLong("FUZZ_SECONDS", 60));
  std::mt19937 rng(static_cast<unsigned>(envLong("FUZZ_SEED", 12345)));
  long done = 0;
  for (; done < iterations && std::chrono::steady_clock::now() < deadline; ++done) {
    std::string s = seeds[rng() % seeds.size()];
    mutate(s, rng, seeds);
    LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(s.data()), s.size());
  }
  std::printf("fuzz: %zu seeds, %ld mutations, no crash\n", seeds.size(), done);
  return 0;
}
