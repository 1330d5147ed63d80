#pragma once

// What the benchmarks share: deterministic Cardfiles built with the tests' builder, child
// processes timed from outside, and the budget table they print.

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace pandrel::bench {

// `cards` cards titled "Card 00001" and on, whose texts are between `min_text` and `max_text`
// bytes of Windows-1252 letters, digits, punctuation, spaces and CR LF, never 0x00; in the object
// format (RRG) where asked. The same arguments always give the same bytes.
std::string GeneratedCardfile(int cards, int min_text = 20, int max_text = 255,
                              bool object_format = false);

// About `bytes` bytes in cards of long texts (about 5 KB each), which only the manual import
// reads: for growth against the file's size rather than its number of cards.
std::string LongTextCardfile(std::int64_t bytes);

struct ProcessResult {
  int exit_code = -1;        // -1 when it did not end normally
  double wall_ms = 0;        // from the spawn to the end of the wait
  std::int64_t peak_kb = 0;  // the child's peak resident memory (ru_maxrss)
  double first_out_ms = 0;   // from the spawn to the first output, when it was captured
  std::string out;           // standard output, when it was captured
};

// Runs a program to its end, standard input from /dev/null, standard output captured or
// dropped, standard error dropped. Throws std::runtime_error when it cannot be started.
ProcessResult RunProcess(const std::vector<std::string>& argv, bool capture_out = false);

double Median(std::vector<double> values);

// One line of the table: a figure, what it may be, what it was, and the ratio the budget bounds.
struct BudgetRow {
  std::string figure;
  std::string budget;
  std::string measured;
  double ratio = 0;  // measured against its reference; the budget holds when ratio <= limit
  double limit = 1;
};

// Prints the row and returns whether its budget is met.
bool PrintRow(const BudgetRow& row);

std::string Milliseconds(double ms);
std::string Megabytes(double kb);

}  // namespace pandrel::bench
