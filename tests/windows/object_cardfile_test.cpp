// The windows with Cardfiles of the object format: Select takes them, Import reads them by
// their structure, and a card it cannot read leaves the manual import to the user.

#include "pandrel/import_passes.h"
#include "pandrel/messages.h"
#include "windows_fixture.h"

namespace windows::testing {
namespace {

using pandrel::testing::CompleteRecord;
using pandrel::testing::ObjectCard;
using pandrel::testing::ObjectKind;
using pandrel::testing::ObjectOf;
using pandrel::testing::ReadFile;
using pandrel::testing::TitleRecord;

// The blank card is an ordinary one among object cards and comes last, with no text after its
// length field. Cutting bytes off the end of the file therefore damages this card alone.
std::string ThreeObjects() {
  return CardfileBuilder()
      .ObjectFormat(3)
      .Card(ObjectCard("Garden", "The garden plan", ObjectOf(ObjectKind::Embedded)))
      .Card(ObjectCard("House", "Linked photo", ObjectOf(ObjectKind::Linked)))
      .Card(ObjectCard("Signature", std::string(310, 's'), ObjectOf(ObjectKind::Static)))
      .Card("Blank", "")
      .Build();
}

TEST_F(WindowsTest, ObjectCardfileImportsByItsStructureAndBlinksSaveAs) {
  PandrelImport& manager = OpenManager("objects.crd", ThreeObjects());
  EXPECT_TRUE(boxes_.shown().empty()) << "Select takes the object format";
  Click(manager, "cmdImport");

  ASSERT_TRUE(boxes_.shown().empty());
  ASSERT_EQ(Control<QListWidget>(manager, "List1")->count(), 4);
  EXPECT_EQ(Control<QListWidget>(manager, "List1")->item(2)->text(), "Signature");
  // The display shows the third text whole, all 310 characters, although the record written for it
  // below holds fewer.
  EXPECT_EQ(Control<QPlainTextEdit>(manager, "txtFileContents")->toPlainText(),
            Shown(pandrel::messages::AutomaticRecordBlock(1, "The garden plan") +
                  pandrel::messages::AutomaticRecordBlock(2, "Linked photo") +
                  pandrel::messages::AutomaticRecordBlock(3, std::string(310, 's')) +
                  pandrel::messages::AutomaticRecordBlock(4, "")));
  EXPECT_EQ(Control<forms::Label>(manager, "lblImportFile")->Caption(), "objects.crd Imported");
  EXPECT_EQ(Control<forms::Label>(manager, "lblGettingRecord")->Caption(), "4 Cards");
  EXPECT_TRUE(Control<QPushButton>(manager, "cmdSave")->isEnabled());
  EXPECT_TRUE(Control<QTimer>(manager, "Timer1")->isActive());
  // Each card is pulsed twice, so 4 cards make 8 pulses.
  EXPECT_EQ(pulses_, 8);
  // The scratch file gets one complete record per card in the order of the Cardfile, with the text
  // scrambled. The third card shows both effects: 310 times 's' goes in and 300 times 'w' comes
  // out, cut to what a record can hold. An empty text still gets its record.
  EXPECT_EQ(ReadFile(Scratch()), CompleteRecord("Garden", Scrambled("The garden plan")) +
                                     CompleteRecord("House", Scrambled("Linked photo")) +
                                     CompleteRecord("Signature", std::string(300, 'w')) +
                                     CompleteRecord("Blank", ""));
}

TEST_F(WindowsTest, UnreadableCardIsNamedAndTheManualImportTakesOver) {
  std::string cardfile = ThreeObjects();
  // The titles stand in the index ahead of the cards, so all four remain readable and the message
  // can name the card by its title.
  cardfile.resize(cardfile.size() - 2);  // the blank card's text length is cut off
  PandrelImport& manager = OpenManager("cut.crd", cardfile);
  Click(manager, "cmdImport");

  ASSERT_EQ(boxes_.shown().size(), 1u);
  EXPECT_EQ(boxes_.shown()[0].text,
            "Card 4 \"Blank\" cannot be read: its text runs past the end of the file\r"
            "Click cancel and use manual import");
  EXPECT_EQ(boxes_.shown()[0].title, "Pandrel Import");
  EXPECT_FALSE(Control<QPushButton>(manager, "cmdSave")->isEnabled());
  EXPECT_FALSE(Control<QPushButton>(manager, "cmdManImport")->isHidden());
  EXPECT_TRUE(Control<forms::PictureBox>(manager, "PicLogo")->isHidden());
  // The focus is on the button that the message tells the user to click.
  EXPECT_EQ(manager.focusWidget(), Control<QPushButton>(manager, "cmdCancel"));
  EXPECT_TRUE(IsLoaded<PandrelImportHelpMan>());
  EXPECT_TRUE(Control<QPlainTextEdit>(manager, "txtFileContents")->toPlainText().isEmpty())
      << "no text was read";
  // The first three cards are intact, yet their texts are not written either: after the failure
  // the scratch file holds the four titles and nothing more.
  EXPECT_EQ(ReadFile(Scratch()), TitleRecord("Garden") + TitleRecord("House") +
                                     TitleRecord("Signature") + TitleRecord("Blank"));

  // The manual import reads the object format's count and index, 4 bytes further on than
  // MGC's, where MGC's offsets would find a count of 3.
  Click(manager, "cmdCancel");
  // The same cut file is read again. The manual import gets through it, lists all four titles and
  // enables Save, which the automatic import left disabled.
  Click(manager, "cmdManImport");
  EXPECT_EQ(Control<QListWidget>(manager, "List1")->count(), 4);
  EXPECT_EQ(Control<QListWidget>(manager, "List1")->item(3)->text(), "Blank");
  EXPECT_EQ(Control<forms::Label>(manager, "lblImportFile")->Caption(), "cut.crd Imported");
  EXPECT_TRUE(Control<QPushButton>(manager, "cmdSave")->isEnabled());
}

TEST_F(WindowsTest, SelectRefusesTheUnicodeCardfileAsNotACardfile) {
  // The length is given because the literal contains zero bytes; without it the string would end
  // after "DKO" and the file would have 3 bytes instead of 7.
  folder().Write("unicode.crd", std::string("DKO\0\0\0\0", 7));
  Select("unicode.crd");
  ASSERT_EQ(boxes_.shown().size(), 1u);
  EXPECT_EQ(boxes_.shown()[0].text, "Not a Windows 3.1 cardfile");
  // A refused file must not get as far as loading the import manager.
  EXPECT_FALSE(IsLoaded<PandrelImport>());
}

}  // namespace
}  // namespace windows::testing
