// After Save As: the offer to keep what the record file cannot hold in a folder beside it.

#include "pandrel/extraction.h"
#include "windows_fixture.h"

namespace windows::testing {
namespace {

using pandrel::testing::ObjectCard;
using pandrel::testing::ObjectKind;
using pandrel::testing::ObjectOf;
using pandrel::testing::ReadFile;

// The third text has 310 characters, 10 over the limit of 300, while the first two are short. An
// import therefore finds 1 long text and 3 objects, the two counts that the offer names.
std::string Objects() {
  return CardfileBuilder()
      .ObjectFormat(3)
      .Card(ObjectCard("Garden", "The garden plan", ObjectOf(ObjectKind::Embedded)))
      .Card(ObjectCard("House", "Linked photo", ObjectOf(ObjectKind::Linked)))
      .Card(ObjectCard("Signature", std::string(310, 's'), ObjectOf(ObjectKind::Static)))
      .Build();
}

class KeptCardsTest : public WindowsTest {
 protected:
  // Imports and saves the Cardfile as NAME.pandrel beside it, with `answer` for the offer.
  void ImportAndSave(const std::string& cardfile, const std::string& bytes, int answer) {
    PandrelImport& manager = OpenManager(cardfile, bytes);
    Click(manager, "cmdImport");
    // A failed ASSERT in this helper returns from the helper alone, so the test body still runs
    // its own checks afterwards.
    ASSERT_TRUE(boxes_.shown().empty()) << boxes_.shown()[0].text.toStdString();
    Click(manager, "cmdSave");
    PandrelImportFileSave* save = program().Loaded<PandrelImportFileSave>();
    ASSERT_NE(save, nullptr);
    // Save As is pointed at the folder of the Cardfile, so the saved file and any folder of kept
    // cards land where Kept() looks.
    Control<forms::DirectoryList>(save, "Dir1")->SetPath(FromPath(folder().path()));
    Control<QLineEdit>(save, "txtFileDelete")->setText("objects.pandrel");
    // The answer has to be scripted before the click, because the offer is shown and answered
    // while cmdOkay is handled.
    boxes_.Answer(answer);
    Click(save, "cmdOkay");
    ASSERT_TRUE(std::filesystem::exists(folder().path() / "objects.pandrel"));
    // The save itself succeeds whatever becomes of the offer: the window unloads after Yes, after
    // No and when the cards could not be kept.
    EXPECT_FALSE(IsLoaded<PandrelImportFileSave>());
  }
  // The folder is named after the saved file without its extension: objects.pandrel gives "objects
  // cards".
  std::filesystem::path Kept() const { return folder().path() / "objects cards"; }
};

TEST_F(KeptCardsTest, YesKeepsTheWholeCardsBesideTheSavedFile) {
  ImportAndSave("objects.crd", Objects(), forms::msgbox::kYes);
  ASSERT_EQ(boxes_.shown().size(), 1u);
  EXPECT_EQ(boxes_.shown()[0].text.toStdString(),
            "objects.crd holds 1 text longer than 300 characters and 3 objects. Keep the whole "
            "cards in the folder 'objects cards' beside objects.pandrel?");
  EXPECT_EQ(boxes_.shown()[0].style, forms::msgbox::kQuestion + 4);  // Yes, No; Yes the default
  EXPECT_EQ(boxes_.shown()[0].title, "Pandrel");
  EXPECT_TRUE(pandrel::IsKeptCardsFolder(Kept()));
  // Signature is the third card, hence 003. Its file holds all 310 characters.
  EXPECT_EQ(ReadFile(Kept() / "003 Signature.txt"), std::string(310, 's'));
  EXPECT_TRUE(std::filesystem::exists(Kept() / "index.html"));
}

TEST_F(KeptCardsTest, NoKeepsNothing) {
  ImportAndSave("objects.crd", Objects(), forms::msgbox::kNo);
  EXPECT_EQ(boxes_.shown().size(), 1u);
  EXPECT_FALSE(std::filesystem::exists(Kept()));
  // Counting the entries also catches a folder or stray file left under some other name, which the
  // check on Kept() would miss.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder().path()),
                          std::filesystem::directory_iterator()),
            2)
      << "the Cardfile and the saved file";
}

TEST_F(KeptCardsTest, ACardfileTheRecordsHoldWhollyAsksNothing) {
  ImportAndSave("plain.crd", CardfileBuilder().Card("Alpha", "short").Build(), forms::msgbox::kYes);
  EXPECT_TRUE(boxes_.shown().empty());
  EXPECT_FALSE(std::filesystem::exists(folder().path() / "plain cards"));
}

TEST_F(KeptCardsTest, AFolderThereAlreadyIsKeptAndTheFailureNamesIt) {
  // The folder and a file of the user's own are there before the save, so the Yes meets a name
  // already taken.
  std::filesystem::create_directory(Kept());
  folder().Write("objects cards/mine.txt", "precious");
  ImportAndSave("objects.crd", Objects(), forms::msgbox::kYes);
  // The first box is the offer and the second reports the failure.
  ASSERT_EQ(boxes_.shown().size(), 2u);
  EXPECT_EQ(boxes_.shown()[1].text,
            "The cards were not kept in the folder '" + FromPath(Kept()) + "': it exists already");
  EXPECT_EQ(boxes_.shown()[1].style, forms::msgbox::kInformation);
  EXPECT_EQ(ReadFile(Kept() / "mine.txt"), "precious");
  // A count of 1 shows that no card was added to the folder before the failure was noticed.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(Kept()),
                          std::filesystem::directory_iterator()),
            1);
}

}  // namespace
}  // namespace windows::testing
