// The shared sample Cardfiles, converted both ways; skipped where the samples are not beside
// the project.

#include <gtest/gtest.h>

#include <algorithm>

#include "cardfile_builder.h"
#include "cli_harness.h"
#include "pandrel/cardfile.h"
#include "pandrel/cardfile_structure.h"

namespace pandrel::testing {
namespace {

namespace fs = std::filesystem;
using cli::ImportMode;

// Empty both when there is no samples folder and when it holds no .crd file; the callers skip
// their test in either case. The ending is compared exactly, in lower case.
std::vector<fs::path> SampleCardfiles() {
  std::vector<fs::path> samples;
  if (const auto folder = SamplesFolder()) {
    for (const auto& entry : fs::directory_iterator(*folder)) {
      if (entry.path().extension() == ".crd") samples.push_back(entry.path());
    }
  }
  // A folder is listed in no fixed order, so sorting keeps the order of the runs, and of their
  // failures, the same everywhere.
  std::sort(samples.begin(), samples.end());
  return samples;
}

// Converts `sample` into a folder of the test's own; the samples' folder is not ours to write.
struct Converted {
  CommandResult result;
  // Kept apart from `bytes`, because a Cardfile without cards gives an output that exists and may
  // be empty.
  bool written = false;
  std::string bytes;
};
// The caller's options come first, then the JSON report, the output and the sample. The output is
// read before returning, because its folder belongs to this call alone.
Converted Convert(const fs::path& sample, std::vector<std::string> options) {
  TempFolder folder;
  const fs::path output = folder.path() / "out.pandrel";
  options.insert(options.end(), {"--json", "-o", output.string(), sample.string()});
  Converted converted;
  converted.result = RunInProcess(options);
  converted.written = fs::exists(output);
  if (converted.written) converted.bytes = ReadFile(output);
  // Checked in each conversion, failed ones included: no temporary file may stay beside the
  // output.
  EXPECT_EQ(HiddenFiles(folder.path()), std::vector<std::string>{});
  return converted;
}

// The expected result is not written down here but taken from the import as the windows do it, so
// new samples are covered without a change to the test.
TEST(Samples, AutomaticImportConvertsTheSamplesItCanRead) {
  const auto samples = SampleCardfiles();
  if (samples.empty()) GTEST_SKIP() << "no sample Cardfiles beside the project";
  for (const fs::path& sample : samples) {
    SCOPED_TRACE(sample.filename().string());
    const Converted converted = Convert(sample, {});
    const CardfileFormat format = IdentifyCardfile(sample);
    // Only the MGC and RRG formats can be converted; anything else must be refused with a message
    // and without an output.
    if (format != CardfileFormat::Mgc && format != CardfileFormat::Rrg) {
      EXPECT_EQ(converted.result.exit_code, 1);
      EXPECT_NE(converted.result.err.find("Not a Windows 3.1 cardfile"), std::string::npos);
      EXPECT_FALSE(converted.written);
      continue;
    }
    // The windows' Import reads the object format by its structure, as the command does.
    const WindowsImport windows = ImportTheWindowsWay(
        sample, format == CardfileFormat::Rrg ? ImportMode::Structure : ImportMode::Automatic);
    // The command has to agree in failure as well: where the windows' import fails, the report
    // says so and no file is written.
    if (windows.succeeded) {
      EXPECT_EQ(converted.result.exit_code, 0) << converted.result.err;
      EXPECT_TRUE(converted.written && converted.bytes == windows.bytes);
    } else {
      EXPECT_EQ(converted.result.exit_code, 1);
      EXPECT_EQ(JsonLines(converted.result.out).at(0)["outcome"], "failure");
      EXPECT_FALSE(converted.written);
    }
  }
}

// Cancel is given in advance with -a, so that no question waits for input. Unlike the automatic
// import, this one has to succeed for each sample in a readable format.
TEST(Samples, ManualImportAnsweringCancelConvertsEveryCardfile) {
  const auto samples = SampleCardfiles();
  if (samples.empty()) GTEST_SKIP() << "no sample Cardfiles beside the project";
  for (const fs::path& sample : samples) {
    SCOPED_TRACE(sample.filename().string());
    const Converted converted = Convert(sample, {"-m", "-a", "cancel"});
    const CardfileFormat format = IdentifyCardfile(sample);
    if (format != CardfileFormat::Mgc && format != CardfileFormat::Rrg) {
      EXPECT_EQ(converted.result.exit_code, 1);
      EXPECT_FALSE(converted.written);
      continue;
    }
    EXPECT_EQ(converted.result.exit_code, 0) << converted.result.err;
    EXPECT_TRUE(converted.written &&
                converted.bytes ==
                    ImportTheWindowsWay(sample, ImportMode::Manual, Answer::Cancel).bytes);
  }
}

// The outcomes the samples' README documents, checked against what the command reports.
struct KnownSample {
  // A row without a fifth value expects no questions, through the default of `questions`.
  const char* file;
  const char* automatic;  // "success", "failure", or "error" for no Cardfile
  int texts_saved;        // by the automatic import
  int runs_taken;         // by the manual import, every question answered cancel
  int questions = 0;      // asked by the manual import
};

TEST(Samples, OutcomesAreTheDocumentedOnes) {
  const auto folder = SamplesFolder();
  if (!folder) GTEST_SKIP() << "no sample Cardfiles beside the project";
  // A failed import still reports how many texts it had saved: "recipes.crd" fails with 6. For
  // "objects.crd" the automatic import saves 5 texts, while the manual one takes 17 runs and asks
  // 7 questions.
  const KnownSample known[] = {
      {"addresses.crd", "success", 12, 12},     {"recipes.crd", "failure", 6, 5},
      {"blank-card.crd", "failure", 3, 3},      {"pictures.crd", "failure", 4, 7},
      {"title-leftovers.crd", "success", 3, 4}, {"many-cards.crd", "success", 700, 700},
      {"empty.crd", "success", 0, 0},           {"not-a-cardfile.crd", "error", 0, 0},
      {"rrg-format.crd", "failure", 0, 0},      {"objects.crd", "success", 5, 17, 7},
  };
  for (const KnownSample& sample : known) {
    const fs::path path = *folder / sample.file;
    // A collection that lacks some of the samples is still checked for the others.
    if (!fs::exists(path)) continue;
    SCOPED_TRACE(sample.file);
    const auto automatic = JsonLines(Convert(path, {}).result.out).at(0);
    EXPECT_EQ(automatic["outcome"], sample.automatic);
    // Wrapped in a string_view to compare the characters; two plain pointers would be compared by
    // address. A file that is no Cardfile has no counts to check.
    if (std::string_view(sample.automatic) == "error") continue;
    EXPECT_EQ(automatic["cards_saved"], sample.texts_saved);
    const auto manual = JsonLines(Convert(path, {"-m", "-a", "cancel"}).result.out).at(0);
    EXPECT_EQ(manual["cards_saved"], sample.runs_taken);
    EXPECT_EQ(manual["questions"].size(), static_cast<std::size_t>(sample.questions));
  }
}

}  // namespace
}  // namespace pandrel::testing
