/*
 * Builds repeatable Cardfiles, runs programs as child processes while measuring them, and formats
 * the results as table rows. The generators draw lengths and characters from one seeded sequence,
 * so the order of the draws is part of the fixture: an added or moved draw changes the bytes after
 * it. RunProcess takes time and memory from outside the child, and the remaining helpers reduce
 * and print such figures.
 */
#include "bench_support.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <stdexcept>

#include "cardfile_builder.h"

namespace pandrel::bench {
namespace {

// A fixed linear congruential sequence: the same fixtures on every machine and every run.
class Sequence {
 public:
  explicit Sequence(std::uint32_t seed) : state_(seed) {}
  // Gives a value from 0 to bound - 1; bound must not be 0. The low eight bits are dropped because
  // in a generator modulo a power of two they repeat after short periods.
  std::uint32_t Next(std::uint32_t bound) {
    state_ = state_ * 1664525u + 1013904223u;
    return (state_ >> 8) % bound;
  }

 private:
  std::uint32_t state_;
};

std::string CardTitle(int number) {
  char title[16];
  std::snprintf(title, sizeof title, "Card %05d", number);
  return title;
}

std::string CardText(Sequence& sequence, int length) {
  // Mostly lower-case words, some capitals, digits, punctuation, accented letters and line ends.
  static constexpr char kCharacters[] =
      "etaoinshrdlucmfwypvbgkjqxz etaoinshrdlu ETAOINSHRDLU 0123456789 .,;:!?-'()"
      "\xE9\xE8\xE4\xF6\xFC\xDF";
  std::string text;
  text.reserve(static_cast<std::size_t>(length));
  while (static_cast<int>(text.size()) < length) {
    // A line end is drawn only while two bytes are left, so the text comes out at exactly `length`
    // bytes and never ends in half a CR LF.
    if (length - static_cast<int>(text.size()) >= 2 && sequence.Next(40) == 0) {
      text += "\r\n";
      continue;
    }
    // The - 1 keeps the literal's terminating zero out of the choice.
    text += kCharacters[sequence.Next(sizeof kCharacters - 1)];
  }
  return text;
}

}  // namespace

std::string GeneratedCardfile(int cards, int min_text, int max_text, bool object_format) {
  // Seeded with the number of cards, so files of different sizes do not simply start with the same
  // texts.
  Sequence sequence(static_cast<std::uint32_t>(cards));
  testing::CardfileBuilder builder;
  if (object_format) builder.ObjectFormat();
  for (int card = 1; card <= cards; ++card) {
    // Both ends are included: 20 and 255 give a bound of 236, so 0 to 235 is added to 20. max_text
    // must not be below min_text.
    const int length =
        min_text +
        static_cast<int>(sequence.Next(static_cast<std::uint32_t>(max_text - min_text + 1)));
    builder.Card(CardTitle(card), CardText(sequence, length));
  }
  return builder.Build();
}

std::string LongTextCardfile(std::int64_t bytes) {
  constexpr int kTextSize = 5000;
  // The division rounds down: 10,000,000 / 5,056 gives 1,977 cards.
  const auto cards = static_cast<int>(bytes / (kTextSize + 56));
  return GeneratedCardfile(cards, kTextSize - 100, kTextSize + 100);
}

// argv must hold at least the program, given as a path, since posix_spawn does not search PATH.
// The pointers in args refer to argv's own strings.
ProcessResult RunProcess(const std::vector<std::string>& argv, bool capture_out) {
  std::vector<char*> args;
  for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);

  int out_pipe[2] = {-1, -1};
  // Close-on-exec keeps the pipe's own two ends out of the program; the copy that dup2 makes on
  // standard output stays open.
  if (capture_out && ::pipe2(out_pipe, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  if (capture_out) {
    posix_spawn_file_actions_adddup2(&actions, out_pipe[1], STDOUT_FILENO);
  } else {
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  }
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);

  ProcessResult result;
  const auto start = std::chrono::steady_clock::now();
  pid_t pid = -1;
  const int spawned = ::posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // posix_spawn returns the error number itself, so strerror is given that and not errno.
  if (spawned != 0) {
    if (capture_out) {
      ::close(out_pipe[0]);
      ::close(out_pipe[1]);
    }
    throw std::runtime_error("cannot start " + argv[0] + ": " + std::strerror(spawned));
  }
  // The parent's write end has to go first, or read would never see the end of the output. Reading
  // comes before waiting because a child that fills the pipe blocks until somebody empties it.
  if (capture_out) {
    ::close(out_pipe[1]);
    char chunk[4096];
    for (;;) {
      const ssize_t got = ::read(out_pipe[0], chunk, sizeof chunk);
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) break;
      // Only the first chunk sets the time; a child that prints nothing leaves it at 0.
      if (result.out.empty()) {
        result.first_out_ms =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                .count();
      }
      result.out.append(chunk, static_cast<std::size_t>(got));
    }
    ::close(out_pipe[0]);
  }
  int status = 0;
  struct rusage usage {};
  // wait4 reports the usage of this one child, where getrusage would mix in the children waited
  // for earlier. A wait interrupted by a signal is taken up again.
  while (::wait4(pid, &status, 0, &usage) < 0 && errno == EINTR) {
  }
  result.wall_ms =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  result.peak_kb = usage.ru_maxrss;
  return result;
}

// Sorts its own copy, so the caller's order stays. An even count averages the middle two: 4, 1, 3,
// 2 gives 2.5. No values give 0.
double Median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const std::size_t middle = values.size() / 2;
  return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

bool PrintRow(const BudgetRow& row) {
  // Compares the unrounded ratio, so 1.254 against 1.25 prints as 1.25 with "NO". A NaN, as from 0
  // / 0, also fails.
  const bool met = row.ratio <= row.limit;
  std::printf("| %s | %s | %s | %.2f | %s |\n", row.figure.c_str(), row.budget.c_str(),
              row.measured.c_str(), row.ratio, met ? "yes" : "NO");
  // Shows each row as soon as it is measured, also when standard output is a pipe or a file.
  std::fflush(stdout);
  return met;
}

std::string Milliseconds(double ms) {
  char text[32];
  // Short times keep a second decimal: 9.5 gives "9.50 ms", 12.34 gives "12.3 ms".
  std::snprintf(text, sizeof text, ms < 10 ? "%.2f ms" : "%.1f ms", ms);
  return text;
}

std::string Megabytes(double kb) {
  char text[32];
  // Takes kilobytes, the unit of peak_kb, at 1,024 to the megabyte: 16384 gives "16.0 MB".
  std::snprintf(text, sizeof text, "%.1f MB", kb / 1024.0);
  return text;
}

}  // namespace pandrel::bench
