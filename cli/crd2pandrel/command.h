#pragma once

#include <iosfwd>

namespace pandrel::cli {

// The process's streams, passed in so that tests can run the whole command in-process.
struct CommandStreams {
  std::istream& in;
  std::ostream& out;
  std::ostream& err;
  // Answers typed at a terminal are echoed by the terminal itself; piped ones are echoed after
  // their question, so that what was answered stays readable.
  bool in_is_terminal = false;
  // Records are never written to a terminal.
  bool out_is_terminal = false;
};

// The whole command: parses argv, converts or dumps, reports. Returns the exit code: 0 every
// input converted, 1 any input failed, 2 wrong usage.
int RunCommand(int argc, const char* const* argv, const CommandStreams& streams);

}  // namespace pandrel::cli
