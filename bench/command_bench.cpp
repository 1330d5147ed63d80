// crd2pandrel's figures: the whole process against the floor of reading and writing once, its
// growth with the file, its peak memory and its start.

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "bench_support.h"
#include "cardfile_builder.h"
#include "pandrel/cardfile_format.h"

#ifndef CRD2PANDREL_PATH
#error "CRD2PANDREL_PATH must name the built command"
#endif
#ifndef FLOOR_PATH
#error "FLOOR_PATH must name the built floor program"
#endif

namespace pandrel::bench {
namespace {

namespace fs = std::filesystem;

constexpr double kWallBudgetMs = 30;
// The automatic import against its floor from 20,000 cards up, where the records' writing and
// the flush to disk are most of the time; below, the process's start weighs more. The other
// imports do more than one pass's work: a question for each run, a structure to follow.
constexpr double kFloorFactor = 1.25;
constexpr double kSmallFloorFactor = 1.5;
constexpr double kManualFloorFactor = 2;
constexpr double kLinearFactor = 1.3;
// Up to the most cards the format holds, the command grows with the cards and no faster.
constexpr double kCardLinearFactor = 1.1;
constexpr double kMemoryHeadroomKb = 16 * 1024;
// Any import whatever its records and questions: the Cardfile and 64 MB.
constexpr double kAnyImportHeadroomKb = 64 * 1024;
// `--version` against the start of a C++ program that prints one line: the command's own start.
constexpr double kVersionFloorFactor = 2;

const std::vector<std::string> kAutomatic;
const std::vector<std::string> kManualCancel = {"--manual", "--answer", "cancel"};
const std::vector<std::string> kStructure = {"--structure"};

struct Fixture {
  fs::path path;
  std::int64_t bytes = 0;
  std::int64_t cards = 0;
};

std::int64_t AnnouncedCards(const std::string& cardfile) {
  // The object format keeps its count after the last object's number.
  const std::size_t offset =
      cardfile.starts_with("RRG") ? format::kObjectCardCountOffset : format::kCardCountOffset;
  return static_cast<unsigned char>(cardfile[offset]) |
         static_cast<unsigned char>(cardfile[offset + 1]) << 8;
}

void Remove(const fs::path& path) {
  std::error_code ignored;
  fs::remove(path, ignored);
}

std::vector<std::string> CommandLine(const Fixture& input, const fs::path& output,
                                     const std::vector<std::string>& options) {
  std::vector<std::string> argv = {CRD2PANDREL_PATH, input.path.string(), "-o", output.string()};
  argv.insert(argv.end(), options.begin(), options.end());
  return argv;
}

struct Comparison {
  double command_ms = 0;
  double floor_ms = 0;
  std::int64_t peak_kb = 0;
  bool output_right = true;
};

// The command and the floor in turns, so that both meet the same state of the machine.
Comparison AgainstFloor(const Fixture& input, const fs::path& folder,
                        const std::vector<std::string>& options, int rounds) {
  const fs::path output = folder / "out.pandrel";
  const fs::path floor_output = folder / "floor.pandrel";
  const std::int64_t output_bytes = input.cards * static_cast<std::int64_t>(format::kRecordSize);
  std::vector<double> command, floor;
  Comparison result;
  for (int round = 0; round <= rounds; ++round) {  // round 0 warms the caches up
    Remove(output);
    const ProcessResult run = RunProcess(CommandLine(input, output, options));
    std::error_code error;
    result.output_right = result.output_right && run.exit_code == 0 &&
                          static_cast<std::int64_t>(fs::file_size(output, error)) == output_bytes;
    Remove(floor_output);
    const ProcessResult base = RunProcess(
        {FLOOR_PATH, input.path.string(), floor_output.string(), std::to_string(output_bytes)});
    if (round == 0) continue;
    command.push_back(run.wall_ms);
    floor.push_back(base.wall_ms);
    result.peak_kb = std::max(result.peak_kb, run.peak_kb);
  }
  Remove(output);
  Remove(floor_output);
  result.command_ms = Median(command);
  result.floor_ms = Median(floor);
  return result;
}

// The whole command, run after run: its median time and the highest peak memory of any run.
struct Runs {
  double median_ms = 0;
  std::int64_t peak_kb = 0;
  bool succeeded = true;
};

// `argv` run after run, each expected to end with `exit_code`; `output` is removed before each.
Runs RunTimes(const std::vector<std::string>& argv, const fs::path& output, int rounds,
              int exit_code = 0) {
  std::vector<double> times;
  Runs runs;
  for (int round = 0; round <= rounds; ++round) {
    Remove(output);
    const ProcessResult run = RunProcess(argv);
    runs.succeeded = runs.succeeded && run.exit_code == exit_code;
    runs.peak_kb = std::max(runs.peak_kb, run.peak_kb);
    if (round > 0) times.push_back(run.wall_ms);
  }
  Remove(output);
  runs.median_ms = Median(times);
  return runs;
}

Runs RunCommand(const Fixture& input, const fs::path& folder,
                const std::vector<std::string>& options, int rounds) {
  const fs::path output = folder / "runs.pandrel";
  return RunTimes(CommandLine(input, output, options), output, rounds);
}

// --check on the file: 0 when it would import automatically, 1 when not.
Runs RunCheck(const Fixture& input, int rounds, int exit_code) {
  return RunTimes({CRD2PANDREL_PATH, "--check", input.path.string()}, fs::path(), rounds,
                  exit_code);
}

std::string Versus(double measured, const char* what, double reference) {
  return Milliseconds(measured) + " (" + what + " " + Milliseconds(reference) + ")";
}

bool PrintFloorRow(const std::string& figure, const Comparison& c, double factor) {
  char budget[32];
  std::snprintf(budget, sizeof budget, "<= %g x floor", factor);
  const bool met =
      PrintRow({figure + ": against the floor", budget, Versus(c.command_ms, "floor", c.floor_ms),
                c.command_ms / c.floor_ms, factor});
  if (!c.output_right) std::printf("%s: not the expected card record file\n", figure.c_str());
  return met && c.output_right;
}

bool PrintWallRows(const char* mode, const Comparison& c, double factor) {
  bool met = PrintRow({std::string("crd2pandrel ") + mode + ", 20,000 cards: wall", "<= 30 ms",
                       Milliseconds(c.command_ms), c.command_ms / kWallBudgetMs, 1});
  met &= PrintFloorRow(std::string("crd2pandrel ") + mode + ", 20,000 cards", c, factor);
  return met;
}

bool PrintPeakRow(const std::string& figure, const Fixture& input, const Runs& peak,
                  double headroom_kb = kMemoryHeadroomKb) {
  const double budget_kb = static_cast<double>(input.bytes) / 1024.0 + headroom_kb;
  const std::string headroom = std::to_string(static_cast<int>(headroom_kb / 1024));
  const bool met =
      PrintRow({figure, "<= input + " + headroom + " MB (" + Megabytes(budget_kb) + ")",
                Megabytes(static_cast<double>(peak.peak_kb)),
                static_cast<double>(peak.peak_kb) / budget_kb, 1});
  if (!peak.succeeded) std::printf("%s: the conversion failed\n", figure.c_str());
  return met && peak.succeeded;
}

bool PrintGrowthRows(const std::string& what, const Runs& small, const Runs& big, double factor,
                     double limit = kLinearFactor) {
  const auto peak_small = static_cast<double>(small.peak_kb);
  const auto peak_big = static_cast<double>(big.peak_kb);
  char budget[32];
  std::snprintf(budget, sizeof budget, "<= %g x linear", limit);
  bool met = PrintRow({"growth, " + what + ": time", budget,
                       Milliseconds(small.median_ms) + " -> " + Milliseconds(big.median_ms),
                       big.median_ms / small.median_ms / factor, limit});
  met &= PrintRow({"growth, " + what + ": peak memory", budget,
                   Megabytes(peak_small) + " -> " + Megabytes(peak_big),
                   peak_big / peak_small / factor, limit});
  if (!small.succeeded || !big.succeeded) {
    std::printf("growth, %s: a conversion failed\n", what.c_str());
    met = false;
  }
  return met;
}

// Written by a child process: peak memory is read from each child when it ends, and a child
// started by a process that once held hundreds of megabytes of fixtures would inherit that
// high-water mark across its exec.
void WriteFixtures(const fs::path& folder) {
  const auto write = [&folder](const char* name, const std::string& bytes) {
    std::ofstream out(folder / name, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) throw std::runtime_error("cannot write " + (folder / name).string());
  };
  write("cards20000.crd", GeneratedCardfile(20000));
  write("cards2000.crd", GeneratedCardfile(2000));
  write("cards700.crd", GeneratedCardfile(700, 20, 90));
  // As many cards as the count holds: texts like the 20,000 cards', and texts of 440
  // characters, which are cut and which only the structure and the byte scan read.
  write("cards65535.crd", GeneratedCardfile(65535));
  write("long65535.crd", GeneratedCardfile(65535, 440, 440));
  write("object10000.crd", GeneratedCardfile(10000, 20, 255, true));
  write("long10.crd", LongTextCardfile(10'000'000));
  write("long100.crd", LongTextCardfile(100'000'000));
  // No cards, then "abc" and its zero byte over and over: a question every four bytes, 26
  // million of them, each answered cancel once standard input (/dev/null) has ended.
  std::string questions("MGC\0\0", 5);
  questions.reserve(100'000'005);
  while (questions.size() < 100'000'005) questions.append("abc\0", 4);
  write("questions100.crd", questions);
  questions = std::string();
  // No cards, then runs of 300 characters and their zero byte, each a text cut to 300: 664,451
  // texts cut, 200 MB.
  std::string cut("MGC\0\0", 5);
  cut.reserve(200'000'005);
  const std::string run = std::string(300, 'r') + '\0';
  while (cut.size() + run.size() <= 200'000'005) cut += run;
  write("cut200.crd", cut);
}

Fixture Existing(const fs::path& folder, const char* name) {
  Fixture fixture;
  fixture.path = folder / name;
  fixture.bytes = static_cast<std::int64_t>(fs::file_size(fixture.path));
  std::string head(format::kObjectIndexOffset, '\0');
  std::ifstream(fixture.path, std::ios::binary)
      .read(head.data(), static_cast<std::streamsize>(head.size()));
  fixture.cards = AnnouncedCards(head);
  return fixture;
}

int Run(const char* self, int rounds) {
  const testing::TempFolder folder;
  if (RunProcess({self, "--fixtures", folder.path().string()}).exit_code != 0) {
    throw std::runtime_error("cannot write the benchmark Cardfiles");
  }
  const Fixture cards20000 = Existing(folder.path(), "cards20000.crd");
  const Fixture cards2000 = Existing(folder.path(), "cards2000.crd");
  const Fixture cards700 = Existing(folder.path(), "cards700.crd");
  const Fixture cards65535 = Existing(folder.path(), "cards65535.crd");
  const Fixture long65535 = Existing(folder.path(), "long65535.crd");
  const Fixture object10000 = Existing(folder.path(), "object10000.crd");
  const Fixture mb10 = Existing(folder.path(), "long10.crd");
  const Fixture mb100 = Existing(folder.path(), "long100.crd");
  const Fixture questions100 = Existing(folder.path(), "questions100.crd");
  const fs::path& here = folder.path();
  const Fixture cut200 = Existing(here, "cut200.crd");

  bool met = true;
  met &= PrintFloorRow("crd2pandrel automatic, 700 cards",
                       AgainstFloor(cards700, here, kAutomatic, rounds), kSmallFloorFactor);
  met &=
      PrintWallRows("automatic", AgainstFloor(cards20000, here, kAutomatic, rounds), kFloorFactor);
  met &= PrintWallRows("manual --answer cancel",
                       AgainstFloor(cards20000, here, kManualCancel, rounds), kManualFloorFactor);
  met &= PrintFloorRow("crd2pandrel automatic, 65,535 cards",
                       AgainstFloor(cards65535, here, kAutomatic, rounds), kFloorFactor);
  met &= PrintFloorRow("crd2pandrel --structure, 65,535 cards of 440 characters",
                       AgainstFloor(long65535, here, kStructure, rounds), kManualFloorFactor);
  met &= PrintFloorRow("crd2pandrel automatic, RRG, 10,000 cards",
                       AgainstFloor(object10000, here, kAutomatic, rounds), kSmallFloorFactor);

  const Runs auto_small = RunCommand(cards2000, here, kAutomatic, rounds);
  const Runs auto_big = RunCommand(cards20000, here, kAutomatic, rounds);
  met &= PrintGrowthRows("automatic, 2,000 -> 20,000 cards", auto_small, auto_big, 10);
  const Runs auto_most = RunCommand(cards65535, here, kAutomatic, rounds);
  met &= PrintGrowthRows("automatic, 20,000 -> 65,535 cards", auto_big, auto_most, 65535 / 20000.0,
                         kCardLinearFactor);
  const Runs manual_20000 = RunCommand(cards20000, here, kManualCancel, rounds);
  const Runs manual_most = RunCommand(cards65535, here, kManualCancel, rounds);
  met &= PrintGrowthRows("manual, 20,000 -> 65,535 cards", manual_20000, manual_most,
                         65535 / 20000.0, kCardLinearFactor);
  const Runs manual_small = RunCommand(mb10, here, kManualCancel, rounds);
  const Runs manual_big = RunCommand(mb100, here, kManualCancel, std::max(3, rounds / 3));
  met &= PrintGrowthRows("manual, 10 MB -> 100 MB", manual_small, manual_big,
                         static_cast<double>(mb100.bytes) / static_cast<double>(mb10.bytes));
  met &= PrintPeakRow("crd2pandrel automatic, 20,000 cards: peak memory", cards20000, auto_big);
  met &= PrintPeakRow("crd2pandrel manual, 20,000 cards: peak memory", cards20000, manual_20000);
  met &= PrintPeakRow("crd2pandrel manual, 100 MB: peak memory", mb100, manual_big);

  // The most cards the format holds, by every import and by --check.
  met &= PrintPeakRow("crd2pandrel automatic, 65,535 cards: peak memory", cards65535, auto_most);
  met &= PrintPeakRow("crd2pandrel manual, 65,535 cards: peak memory", cards65535, manual_most);
  met &= PrintPeakRow("crd2pandrel --structure, 65,535 cards: peak memory", cards65535,
                      RunCommand(cards65535, here, kStructure, rounds));
  met &= PrintPeakRow("crd2pandrel --check, 65,535 cards: peak memory", cards65535,
                      RunCheck(cards65535, rounds, 0));
  met &= PrintPeakRow("crd2pandrel manual, 65,535 cards of 440 characters: peak memory", long65535,
                      RunCommand(long65535, here, kManualCancel, rounds));
  met &= PrintPeakRow("crd2pandrel --structure, 65,535 cards of 440 characters: peak memory",
                      long65535, RunCommand(long65535, here, kStructure, rounds));
  met &= PrintPeakRow("crd2pandrel --check, 65,535 cards of 440 characters: peak memory", long65535,
                      RunCheck(long65535, rounds, 1));
  met &= PrintPeakRow("crd2pandrel automatic, RRG, 10,000 cards: peak memory", object10000,
                      RunCommand(object10000, here, kAutomatic, rounds));
  met &= PrintPeakRow("crd2pandrel --check, RRG, 10,000 cards: peak memory", object10000,
                      RunCheck(object10000, rounds, 0));

  const int hostile_rounds = std::max(2, rounds / 5);
  met &= PrintPeakRow("crd2pandrel manual, 100 MB of questions: peak memory", questions100,
                      RunCommand(questions100, here, {"--manual"}, hostile_rounds),
                      kAnyImportHeadroomKb);
  met &= PrintPeakRow("crd2pandrel manual --json, 100 MB of questions: peak memory", questions100,
                      RunCommand(questions100, here, {"--manual", "--json"}, hostile_rounds),
                      kAnyImportHeadroomKb);

  met &= PrintPeakRow("crd2pandrel manual -a yes, 200 MB of texts cut: peak memory", cut200,
                      RunCommand(cut200, here, {"--manual", "--answer", "yes"}, hostile_rounds),
                      kAnyImportHeadroomKb);
  met &= PrintPeakRow(
      "crd2pandrel manual -a yes --json, 200 MB of texts cut: peak memory", cut200,
      RunCommand(cut200, here, {"--manual", "--answer", "yes", "--json"}, hostile_rounds),
      kAnyImportHeadroomKb);

  std::vector<double> version, start_floor;
  for (int round = 0; round <= 4 * rounds; ++round) {
    const ProcessResult run = RunProcess({CRD2PANDREL_PATH, "--version"});
    const ProcessResult floor = RunProcess({FLOOR_PATH, "--start"});
    if (round == 0) continue;  // the first loads the libraries into the page cache
    version.push_back(run.wall_ms);
    start_floor.push_back(floor.wall_ms);
  }
  const double version_ms = Median(version), start_floor_ms = Median(start_floor);
  met &= PrintRow({"crd2pandrel --version: against a program's start", "<= 2 x floor",
                   Milliseconds(version_ms) + " (floor " + Milliseconds(start_floor_ms) + ")",
                   version_ms / start_floor_ms, kVersionFloorFactor});

  return met ? 0 : 1;
}

}  // namespace
}  // namespace pandrel::bench

int main(int argc, char** argv) {
  try {
    if (argc == 3 && std::string_view(argv[1]) == "--fixtures") {
      pandrel::bench::WriteFixtures(argv[2]);
      return 0;
    }
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 15;
    return pandrel::bench::Run(argv[0], rounds);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "command_bench: %s\n", error.what());
    return 2;
  }
}
