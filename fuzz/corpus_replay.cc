// Replays a fuzz target's saved inputs without libFuzzer, so that the normal
// build runs every seed and every past find as a regression test:
//
//   corpus_replay FOLDER
//
// hands each file of FOLDER, in name order, to the target's
// LLVMFuzzerTestOneInput in a buffer of exactly its size, as libFuzzer does.
// A broken property traps, so the run dies on the input named last on
// standard error. A folder that is missing or holds no file is a failure:
// a replay of nothing would pass whatever the target does.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

namespace fs = std::filesystem;

std::vector<fs::path> InputsIn(const fs::path& folder) {
  std::vector<fs::path> inputs;
  for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
    if (entry.is_regular_file()) inputs.push_back(entry.path());
  }
  std::sort(inputs.begin(), inputs.end());
  return inputs;
}

// A buffer of exactly the file's size, so that ASan sees a read past its end.
std::vector<std::uint8_t> ReadBytes(const fs::path& path) {
  std::vector<std::uint8_t> bytes(fs::file_size(path));
  std::ifstream in(path, std::ios::binary);
  in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  if (!in) throw std::runtime_error("cannot read " + path.string());
  return bytes;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
    return 2;
  }
  try {
    const std::vector<fs::path> inputs = InputsIn(argv[1]);
    if (inputs.empty()) {
      std::fprintf(stderr, "%s: no input to replay\n", argv[1]);
      return 1;
    }
    for (const fs::path& input : inputs) {
      std::fprintf(stderr, "replaying %s\n", input.c_str());
      const std::vector<std::uint8_t> bytes = ReadBytes(input);
      LLVMFuzzerTestOneInput(bytes.data(), bytes.size());
    }
    std::fprintf(stderr, "%zu inputs replayed\n", inputs.size());
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
  return 0;
}
