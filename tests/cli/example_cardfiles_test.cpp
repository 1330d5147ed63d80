// Whole Cardfiles of the kinds real ones come in, converted both ways.

#include "example_cardfiles.h"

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

// Every example written into a folder of its own, which only the examples' files are in.
class Examples : public ::testing::Test {
 protected:
  Examples() {
    for (const ExampleCardfile& example : ExampleCardfiles()) {
      paths_.push_back(folder_.Write(example.name, example.bytes));
    }
  }
  TempFolder folder_;
  std::vector<fs::path> paths_;  // in the order of ExampleCardfiles()
};

// Converts `sample` into a folder of its own, so that no output lands beside the examples.
struct Converted {
  CommandResult result;
  bool written = false;
  std::string bytes;
};
Converted Convert(const fs::path& sample, std::vector<std::string> options) {
  TempFolder folder;
  const fs::path output = folder.path() / "out.pandrel";
  options.insert(options.end(), {"--json", "-o", output.string(), sample.string()});
  Converted converted;
  converted.result = RunInProcess(options);
  converted.written = fs::exists(output);
  if (converted.written) converted.bytes = ReadFile(output);
  EXPECT_EQ(HiddenFiles(folder.path()), std::vector<std::string>{});
  return converted;
}

TEST_F(Examples, AutomaticImportConvertsTheCardfilesItCanRead) {
  for (const fs::path& sample : paths_) {
    SCOPED_TRACE(sample.filename().string());
    const Converted converted = Convert(sample, {});
    const CardfileFormat format = IdentifyCardfile(sample);
    if (format != CardfileFormat::Mgc && format != CardfileFormat::Rrg) {
      EXPECT_EQ(converted.result.exit_code, 1);
      EXPECT_NE(
          converted.result.err.find(format == CardfileFormat::Dko ? "is a DKO Cardfile"
                                                                  : "Not a Windows 3.1 cardfile"),
          std::string::npos)
          << converted.result.err;
      EXPECT_FALSE(converted.written);
      continue;
    }
    // The windows' Import reads the object format by its structure, as the command does.
    const WindowsImport windows = ImportTheWindowsWay(
        sample, format == CardfileFormat::Rrg ? ImportMode::Structure : ImportMode::Automatic);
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

TEST_F(Examples, ManualImportAnsweringCancelConvertsEveryCardfile) {
  for (const fs::path& sample : paths_) {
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

// The outcomes the examples' table states, checked against what the command reports.
TEST_F(Examples, OutcomesAreTheTabledOnes) {
  for (std::size_t i = 0; i < paths_.size(); ++i) {
    const ExampleCardfile& example = ExampleCardfiles()[i];
    SCOPED_TRACE(example.name);
    const auto automatic = JsonLines(Convert(paths_[i], {}).result.out).at(0);
    if (!example.is_cardfile) {
      EXPECT_EQ(automatic["outcome"], "error");
      continue;
    }
    EXPECT_EQ(automatic["outcome"], example.automatic_succeeds ? "success" : "failure");
    EXPECT_EQ(automatic["cards_saved"], example.texts_saved);
    const auto manual = JsonLines(Convert(paths_[i], {"-m", "-a", "cancel"}).result.out).at(0);
    EXPECT_EQ(manual["cards_saved"], example.runs_taken);
    EXPECT_EQ(manual["questions"].size(), example.questions);
  }
}

}  // namespace
}  // namespace pandrel::testing
