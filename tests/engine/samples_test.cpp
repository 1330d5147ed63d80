// The shared sample Cardfiles give the outcomes that their README's table states.

#include <gtest/gtest.h>

#include <string>

#include "cardfile_builder.h"
#include "import_harness.h"
#include "pandrel/cardfile.h"

namespace pandrel {
namespace {

using testing::ImportHarness;

// Runs two imports over sample files on disk and holds their counts against a table of expected
// outcomes. Each row first has its signature checked, then goes through the automatic import and
// the manual import, each on a harness of its own so that neither adds to the other's counts. A
// second suite takes files that have to fail the signature check. A sample that is not on the disk
// skips its test instead of failing it.
struct SampleCase {
  const char* file;
  std::int64_t cards;
  bool automatic_succeeds;
  std::int64_t texts_saved;
  std::int64_t runs_taken;  // manual import, every question cancelled
  std::size_t questions;
};
void PrintTo(const SampleCase& row, std::ostream* out) {
  *out << row.file;
}

class Sample : public ::testing::TestWithParam<SampleCase> {
 protected:
  // A skip raised here also keeps the test body from running, so path_ is never used while it is
  // empty.
  void SetUp() override {
    const auto folder = testing::SamplesFolder();
    if (!folder || !std::filesystem::exists(*folder / GetParam().file)) {
      GTEST_SKIP() << "sample " << GetParam().file << " not found";
    }
    path_ = *folder / GetParam().file;
  }
  std::filesystem::path path_;
};

TEST_P(Sample, ImportsAsTheReadmeStates) {
  ASSERT_TRUE(CheckCardfileSignature(path_));

  ImportHarness automatic;
  const auto outcome = RunAutomaticImport(path_, automatic.context);
  EXPECT_EQ(outcome.titles.CardCount, GetParam().cards);
  EXPECT_EQ(outcome.succeeded, GetParam().automatic_succeeds);
  // Checked for failing imports too, since texts may be saved before the failure shows:
  // recipes.crd has 5 cards, saves 6 texts and fails.
  EXPECT_EQ(automatic.state.CardsSaved, GetParam().texts_saved);

  ImportHarness manual;
  const auto scan = RunManualImport(path_, manual.context);
  EXPECT_EQ(scan.runs.RunsAccepted, GetParam().runs_taken);
  EXPECT_EQ(manual.view.questions.size(), GetParam().questions);
}

INSTANTIATE_TEST_SUITE_P(Readme, Sample,
                         ::testing::Values(SampleCase{"addresses.crd", 12, true, 12, 12, 0},
                                           SampleCase{"recipes.crd", 5, false, 6, 5, 0},
                                           SampleCase{"blank-card.crd", 4, false, 3, 3, 0},
                                           SampleCase{"pictures.crd", 4, false, 4, 7, 0},
                                           SampleCase{"title-leftovers.crd", 3, true, 3, 4, 0},
                                           SampleCase{"many-cards.crd", 700, true, 700, 700, 0},
                                           SampleCase{"empty.crd", 0, true, 0, 0, 0}),
                         [](const auto& row) {
                           // Test names allow no dots or hyphens: "blank-card.crd" is cut to
                           // "blank-card", then becomes "blankcard".
                           std::string name = row.param.file;
                           name = name.substr(0, name.find('.'));
                           std::erase(name, '-');
                           return name;
                         });

class NotACardfile : public ::testing::TestWithParam<const char*> {};

// The RRG sample belongs here as well: this check turns it down, although the structure import
// reads that format.
TEST_P(NotACardfile, FailsTheSignature) {
  const auto folder = testing::SamplesFolder();
  if (!folder || !std::filesystem::exists(*folder / GetParam())) GTEST_SKIP() << "no sample";
  EXPECT_FALSE(CheckCardfileSignature(*folder / GetParam()));
}

INSTANTIATE_TEST_SUITE_P(Readme, NotACardfile,
                         ::testing::Values("not-a-cardfile.crd", "rrg-format.crd"));

}  // namespace
}  // namespace pandrel
