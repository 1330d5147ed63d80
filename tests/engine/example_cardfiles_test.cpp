// Whole Cardfiles of the kinds real ones come in give the outcomes their table states.

#include "example_cardfiles.h"

#include <gtest/gtest.h>

#include <string>

#include "cardfile_builder.h"
#include "import_harness.h"
#include "pandrel/cardfile.h"
#include "pandrel/cardfile_import.h"
#include "pandrel/cardfile_structure.h"

namespace pandrel {
namespace {

using testing::ExampleCardfile;
using testing::ImportHarness;

// Puts each example Cardfile of a shared table through identification and two imports, and
// compares the counts and the success flag with those its row states. SetUp writes the row's bytes
// into a temporary folder, and the test reads them back by path. Bytes that are not a Cardfile
// stop after identification. The other rows are imported by structure or automatically, depending
// on the format, and then manually, with a separate harness for each import so that neither adds
// to the other's records or questions.
class Example : public ::testing::TestWithParam<ExampleCardfile> {
 protected:
  void SetUp() override { path_ = folder_.Write(GetParam().name, GetParam().bytes); }
  testing::TempFolder folder_;
  std::filesystem::path path_;
};

TEST_P(Example, ImportsAsItsTableStates) {
  const ExampleCardfile& example = GetParam();
  const CardfileFormat format = IdentifyCardfile(path_);
  // Either format counts as a Cardfile. A wrong answer ends the test here, before an import whose
  // figures would mean nothing.
  ASSERT_EQ(format == CardfileFormat::Mgc || format == CardfileFormat::Rrg, example.is_cardfile);
  if (!example.is_cardfile) return;

  // Import reads the object format by its structure.
  ImportHarness automatic;
  std::int64_t saved = 0;
  if (format == CardfileFormat::Rrg) {
    const auto outcome = ImportFile(path_, ImportMode::Structure, automatic.context);
    EXPECT_EQ(outcome.titles.CardCount, example.cards);
    EXPECT_EQ(outcome.succeeded, example.automatic_succeeds);
    saved = outcome.cards_saved;
  } else {
    const auto outcome = ImportFile(path_, ImportMode::Automatic, automatic.context);
    EXPECT_EQ(outcome.titles.CardCount, example.cards);
    EXPECT_EQ(outcome.succeeded, example.automatic_succeeds);
    saved = outcome.cards_saved;
  }
  EXPECT_EQ(saved, example.texts_saved);

  ImportHarness manual;
  const auto scan = ImportFile(path_, ImportMode::Manual, manual.context);
  EXPECT_EQ(scan.texts_found, example.runs_taken);
  EXPECT_EQ(manual.view.questions.size(), example.questions);
}

INSTANTIATE_TEST_SUITE_P(Table, Example, ::testing::ValuesIn(testing::ExampleCardfiles()),
                         [](const auto& row) {
                           std::string name = row.param.name;
                           // GoogleTest takes only letters, digits and underscores in these names,
                           // so "two-cards.crd" would become "twocards". Names that differ only in
                           // hyphens or extension would collide.
                           name = name.substr(0, name.find('.'));
                           std::erase(name, '-');
                           return name;
                         });

}  // namespace
}  // namespace pandrel
