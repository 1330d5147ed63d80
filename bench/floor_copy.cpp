// The work no conversion can avoid, as a process of its own: read the Cardfile once, and write
// an output of the card record file's size once, in the same whole-or-nothing way the command
// writes (temporary file, flush, rename). The command is timed against this. With `--start`, only
// the start of a program, for the command's `--version`.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>

#include "whole_file.h"

namespace {

bool ReadWhole(const char* path, std::string& bytes) {
  const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat info {};
  if (::fstat(fd, &info) != 0) return false;
  bytes.resize(static_cast<std::size_t>(info.st_size));
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t got = ::read(fd, bytes.data() + done, bytes.size() - done);
    if (got <= 0) break;
    done += static_cast<std::size_t>(got);
  }
  ::close(fd);
  return done == bytes.size();
}

}  // namespace

int main(int argc, char** argv) {
  // The start of a program like the command, printing one line as `--version` does.
  if (argc == 2 && std::string(argv[1]) == "--start") {
    std::puts("pandrel_bench_floor");
    return 0;
  }
  if (argc != 4) {
    std::fputs("usage: pandrel_bench_floor INPUT OUTPUT OUTPUT_BYTES | --start\n", stderr);
    return 2;
  }
  std::string input;
  if (!ReadWhole(argv[1], input) || input.empty()) {
    std::fprintf(stderr, "pandrel_bench_floor: cannot read %s\n", argv[1]);
    return 1;
  }
  // Every output byte comes from the input, as the records' bytes do.
  std::string output(std::strtoull(argv[3], nullptr, 10), '\0');
  for (std::size_t done = 0; done < output.size(); done += input.size()) {
    const std::size_t piece = std::min(input.size(), output.size() - done);
    output.replace(done, piece, input, 0, piece);
  }
  try {
    pandrel::testing::WriteFileAtomically(argv[2], output, false);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "pandrel_bench_floor: %s\n", error.what());
    return 1;
  }
  return 0;
}
