// The structure import: MGC and RRG Cardfiles read through their index, pictures and OLE 1.0
// objects passed over by their sizes, texts by their full length.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cardfile_builder.h"
#include "import_harness.h"
#include "pandrel/cardfile_structure.h"
#include "pandrel/record_fields.h"
#include "table_rows.h"

namespace pandrel {
namespace {

using pandrel::testing::PrintTo;
using pandrel::testing::RowName;

using testing::AutomaticBlock;
using testing::CardfileBuilder;
using testing::CardSpec;
using testing::CompleteRecord;
using testing::FromText;
using testing::ImportHarness;
using testing::ObjectKind;
using testing::ObjectSpec;
using testing::PresentationSpec;
using testing::TitleRecord;
using testing::ViewEvent;
using testing::WithPicture;

using namespace std::string_literals;

using testing::ObjectCard;
using testing::PlainCard;

// Builds small Cardfiles in memory, runs them through the structure import and compares what it
// leaves in three places: the stored records, the events sent to the view and the returned
// outcome. Some helpers make well-formed objects, others bend a single field or cut the file's
// end, so that a damaged case differs from a good one in one respect. A good file must yield every
// text; a damaged one must name the card at fault and store no text at all. The last tests cover
// where a manual import starts scanning an RRG file and how the formats are told apart.
ObjectSpec Embedded() {
  ObjectSpec object;
  object.native = "BM\0\0native bytes with \0 zero bytes"s;
  object.presentation = PresentationSpec{"DIB", std::string(40, '\x7f'), 0, ""};
  return object;
}

ObjectSpec Linked() {
  ObjectSpec object;
  object.kind = ObjectKind::Linked;
  object.id = 2;
  object.topic = "C:\\PHOTOS\\HOUSE.BMP";
  // The s suffix keeps the zero bytes: as a plain literal, the data would end after its first
  // byte.
  object.presentation = PresentationSpec{"METAFILEPICT", "\x01\x00\x09\x00"s, 0, ""};
  return object;
}

// No class name is set for this object; the import then reports the name of its presentation,
// BITMAP, as the object's class.
ObjectSpec Static() {
  ObjectSpec object;
  object.kind = ObjectKind::Static;
  object.id = 3;
  object.presentation = PresentationSpec{"BITMAP", std::string(24, '\0'), 0, ""};
  return object;
}

// The three object cards each end in a different presentation, and cards without an object stand
// among them. "Blank" covers a text of length zero, and "Long" has 60 characters more than the 300
// a record holds.
std::string EveryKindOfCard() {
  return CardfileBuilder()
      .ObjectFormat(3)
      .Card(ObjectCard("Garden", "The garden plan", Embedded()))
      .Card(ObjectCard("House", "Linked photo", Linked()))
      .Card("Plain", "no object here")
      .Card(ObjectCard("Signature", "A static picture", Static()))
      .Card("Blank", "")
      .Card("Long", std::string(360, 'a'))
      .Build();
}

TEST(StructureImport, ObjectCardfileGivesEveryTitleAndTextInIndexOrder) {
  ImportHarness harness;
  const auto outcome = harness.Structure(EveryKindOfCard());

  // The streamed message is evaluated only when the assertion fails, so the empty problem of a
  // successful import is not dereferenced.
  ASSERT_TRUE(outcome.succeeded) << messages::DescribeCardProblem(*outcome.problem);
  EXPECT_EQ(outcome.format, CardfileFormat::Rrg);
  EXPECT_EQ(outcome.cards_saved, 6);
  // Records hold encoded text, each letter here moved up by four, so 'a' is stored as 'e'. "Long"
  // fills its record with 300 of them and the other 60 are cut, which does not make the import
  // fail.
  EXPECT_EQ(harness.Records(), CompleteRecord("Garden", EncodeText("The garden plan")) +
                                   CompleteRecord("House", EncodeText("Linked photo")) +
                                   CompleteRecord("Plain", EncodeText("no object here")) +
                                   CompleteRecord("Signature", EncodeText("A static picture")) +
                                   CompleteRecord("Blank", "") +
                                   CompleteRecord("Long", std::string(300, 'e')));
  EXPECT_EQ(harness.view.Texts(ViewEvent::Kind::Title),
            (std::vector<std::string>{"Garden", "House", "Plain", "Signature", "Blank", "Long"}));
  // The view is given the uncut text: block 6 has all 360 characters, while its record keeps 300.
  EXPECT_EQ(harness.view.CollectedBlocks(),
            AutomaticBlock(1, "The garden plan") + AutomaticBlock(2, "Linked photo") +
                AutomaticBlock(3, "no object here") + AutomaticBlock(4, "A static picture") +
                AutomaticBlock(5, "") + AutomaticBlock(6, std::string(360, 'a')));
  // As the automatic import: titles (6, 1..6), then texts (6, 0..5), a pulse after each.
  const auto progress = harness.view.Progress();
  ASSERT_EQ(progress.size(), 12u);
  // The six title steps take places 0 to 5, so place 6 is the first text step, where the count
  // starts again from 0.
  EXPECT_EQ(progress[6], (std::pair<std::int64_t, std::int64_t>{6, 0}));
  EXPECT_EQ(progress[11], (std::pair<std::int64_t, std::int64_t>{6, 5}));
  EXPECT_EQ(harness.view.Count(ViewEvent::Kind::Pulse), 12u);

  // Only the cards passed over are kept: the others are in the records.
  std::vector<std::pair<std::int64_t, CardAttachment>> attachments;
  for (const auto& card : outcome.attachments)
    attachments.emplace_back(card.number, card.attachment);
  // Card numbers start at 1 and follow the index, so the plain cards leave gaps: 3, 5 and 6 are
  // missing.
  EXPECT_EQ(attachments, (std::vector<std::pair<std::int64_t, CardAttachment>>{
                             {1, CardAttachment::EmbeddedObject},
                             {2, CardAttachment::LinkedObject},
                             {4, CardAttachment::StaticObject}}));
  ASSERT_EQ(outcome.attachments.size(), 3u);
  // Embedded() sets no class, so "PBrush" comes from the builder. The damage case that enlarges
  // the native size searches the bytes for this same name.
  EXPECT_EQ(outcome.attachments[0].object_class, "PBrush");
  EXPECT_EQ(outcome.attachments[2].object_class, "BITMAP");
  // The outcome leaves out cards without an attachment, so the structure is read again directly to
  // check them. Its cards are indexed from 0: cards[2] is card 3.
  const CardfileStructure structure = ReadCardfileStructure(FromText(EveryKindOfCard()));
  ASSERT_EQ(structure.cards.size(), 6u);
  EXPECT_EQ(structure.cards[2].attachment, CardAttachment::None);
  EXPECT_EQ(structure.cards[4].attachment, CardAttachment::None);
  EXPECT_EQ(structure.cards[5].attachment, CardAttachment::None);
  // The length read from the file stays 360; the cut to 300 belongs to storing the record, not to
  // reading the structure.
  EXPECT_EQ(structure.cards[5].text_length, 360);
  EXPECT_EQ(outcome.unclaimed_tail, 0);
}

TEST(StructureImport, MgcCardfileWithPicturesAndLongTextsIsReadWhereTheAutomaticImportFails) {
  const std::string cardfile =
      CardfileBuilder()
          .Card(WithPicture(PlainCard("Logo", "Company logo"), "\x01\x00\x02\x00\xff"s, 16, 2))
          .Card("Long", std::string(256, 'x'))
          .Card("Empty", "")
          .Card(WithPicture(PlainCard("Map", "Route"), std::string(32, '\0')))
          .Build();
  ImportHarness automatic;
  // This shows that the file needs the structure import. The length 256 is 0x100, whose low byte
  // is 0, so a scan that goes by the low byte cannot find that text.
  EXPECT_FALSE(automatic.Automatic(cardfile).succeeded);

  ImportHarness harness;
  const auto outcome = harness.Structure(cardfile);
  ASSERT_TRUE(outcome.succeeded);
  // 'x' is stored as '|', four places on. With 256 characters the text stays below the record's
  // 300, so nothing is cut.
  EXPECT_EQ(harness.Records(), CompleteRecord("Logo", EncodeText("Company logo")) +
                                   CompleteRecord("Long", std::string(256, '|')) +
                                   CompleteRecord("Empty", "") +
                                   CompleteRecord("Map", EncodeText("Route")));
  ASSERT_EQ(outcome.attachments.size(), 2u);
  EXPECT_EQ(outcome.attachments[0].number, 1);
  EXPECT_EQ(outcome.attachments[0].attachment, CardAttachment::Picture);
  // The size counts more than the bitmap: 8 bytes of fields ahead of it and the 5 bytes given to
  // WithPicture, 13 in all.
  EXPECT_EQ(outcome.attachments[0].attachment_size, 8 + 5);
}

// Every presentation an embedded object can end with is passed over by its own sizes.
struct PresentationCase {
  const char* name;
  // With no value, the object ends after its native data and has no presentation. That differs
  // from a presentation whose data is empty, which the EmptyMetafile and Dib rows cover.
  std::optional<PresentationSpec> presentation;
};

class StructurePresentation : public ::testing::TestWithParam<PresentationCase> {};

TEST_P(StructurePresentation, IsPassedOverToTheTextAfterIt) {
  ObjectSpec object = Embedded();
  // Only the presentation changes from row to row, so a failing row points at how that
  // presentation is measured.
  object.presentation = GetParam().presentation;
  ImportHarness harness;
  const auto outcome = harness.Structure(CardfileBuilder()
                                             .ObjectFormat(1)
                                             .Card(ObjectCard("One", "first text", object))
                                             .Card("Two", "second text")
                                             .Build());
  ASSERT_TRUE(outcome.succeeded) << messages::DescribeCardProblem(*outcome.problem);
  // The first card's text lies directly behind the object, so a size wrong by even one byte would
  // show in "first text".
  EXPECT_EQ(harness.Records(), CompleteRecord("One", EncodeText("first text")) +
                                   CompleteRecord("Two", EncodeText("second text")));
}

// The last two rows name their clipboard format in different ways: TEXT gives the number 1 and no
// name, Rich gives 0 followed by a registered name. Both forms have to be measured correctly to
// reach the text.
INSTANTIATE_TEST_SUITE_P(
    Presentations, StructurePresentation,
    ::testing::Values(
        PresentationCase{"None", std::nullopt},
        PresentationCase{"Metafile", PresentationSpec{"METAFILEPICT", "\x01\x00\x09"s, 0, ""}},
        PresentationCase{"EmptyMetafile", PresentationSpec{"METAFILEPICT", "", 0, ""}},
        PresentationCase{"Bitmap", PresentationSpec{"BITMAP", std::string(300, '\0'), 0, ""}},
        PresentationCase{"Dib", PresentationSpec{"DIB", "", 0, ""}},
        PresentationCase{"StandardClipboardFormat", PresentationSpec{"TEXT", "hello\0"s, 1, ""}},
        PresentationCase{"RegisteredClipboardFormat",
                         PresentationSpec{"Rich", "{\\rtf1}", 0, "Rich Text Format"}}),
    RowName());

// A card whose data cannot be followed is named with its reason, and no text is stored.
struct DamageCase {
  const char* name;
  std::string cardfile;
  // Counted from 1; 0 means that the file breaks off in its header, before there is a card to
  // name.
  std::int64_t card;
  // Empty when the card's index entry cannot be read, since the title is part of that entry.
  std::string title;
  std::string reason;
};

class StructureDamage : public ::testing::TestWithParam<DamageCase> {};

TEST_P(StructureDamage, NamesTheCardAndStoresNoText) {
  ImportHarness harness;
  const auto outcome = harness.Structure(GetParam().cardfile);
  EXPECT_FALSE(outcome.succeeded);
  ASSERT_TRUE(outcome.problem.has_value());
  EXPECT_EQ(outcome.problem->number, GetParam().card);
  EXPECT_EQ(outcome.problem->title, GetParam().title);
  EXPECT_EQ(messages::CardProblemReasonText(*outcome.problem), GetParam().reason);
  EXPECT_EQ(outcome.card_count, outcome.titles.CardCount) << "both read one count";
  // One damaged card holds back the texts of all: in most rows the first card is readable, yet no
  // block for it reaches the view either.
  EXPECT_EQ(harness.view.Count(ViewEvent::Kind::Block), 0u);
  EXPECT_EQ(outcome.cards_saved, 0);
  // The titles are listed and written as ever; no record holds a text.
  const std::string records = harness.Records();
  // A record is 332 bytes, 32 for the title and 300 for the text. A text never written reads as
  // zero bytes, whereas even a short one would leave encoded letters here. With no records the
  // loop checks nothing.
  for (std::size_t at = 0; at + 332 <= records.size(); at += 332) {
    EXPECT_EQ(records.substr(at + 32, 300), std::string(300, '\0'));
  }
}

// The cut must not be larger than the string: the subtraction is unsigned and would wrap round to
// a huge size.
std::string CutShort(std::string bytes, std::size_t by) {
  bytes.resize(bytes.size() - by);
  return bytes;
}

// Overrides the offset recorded in the card's index entry, so the entry can point outside the card
// data.
CardSpec AtOffset(CardSpec card, std::uint32_t offset) {
  card.data_offset = offset;
  return card;
}

// Sets the type number recorded for the card apart from the object's kind, so that the two can
// contradict each other.
ObjectSpec WithType(ObjectSpec object, std::uint16_t type) {
  object.recorded_type = type;
  return object;
}

// Replaces the number by which the object's own data states its kind; 9 stands for none of the
// known ones.
ObjectSpec WithFormat(ObjectSpec object, std::uint32_t format_id) {
  object.format_id = format_id;
  return object;
}

// Puts the card under test behind an intact one, so a problem reported for card 2 also shows that
// card 1 was read without complaint.
std::string ObjectCards(CardSpec second) {
  return CardfileBuilder().ObjectFormat(1).Card("First", "fine").Card(std::move(second)).Build();
}

// Some numbers follow from the layout. In DataOffsetPastTheEnd, 126 bytes are a 9-byte header, two
// index entries of 52, 8 bytes for "First" (flag 2, length 2, text 4) and 5 for "Far". Offset 20
// lies in the MGC index, which runs from 5 to 109. The 60 bytes cut from the object card take its
// text, the text's length and all 40 bytes of DIB data. HeaderCutShort has 8 of the 9 header
// bytes, so its count is incomplete.
INSTANTIATE_TEST_SUITE_P(
    Cases, StructureDamage,
    ::testing::Values(
        DamageCase{"TextCutShort",
                   CutShort(CardfileBuilder().Card("A", "one").Card("B", "two").Build(), 1), 2, "B",
                   "its text runs past the end of the file"},
        DamageCase{"PictureCutShort",
                   CutShort(CardfileBuilder()
                                .Card("A", "one")
                                .Card(WithPicture(PlainCard("Pic", ""), std::string(20, '\1')))
                                .Build(),
                            10),
                   2, "Pic", "its picture runs past the end of the file"},
        DamageCase{"ObjectCutShort", CutShort(ObjectCards(ObjectCard("Obj", "x", Embedded())), 60),
                   2, "Obj", "its object runs past the end of the file"},
        DamageCase{"NativeSizeBeyondTheFile",
                   [] {
                     std::string bytes = ObjectCards(ObjectCard("Obj", "x", Embedded()));
                     // The native data's size lies after the class, topic and item names.
                     const std::size_t size_at = bytes.find("PBrush") + 7 + 5 + 5;
                     // The size is little-endian, so its fourth byte is the highest: 34 bytes
                     // (0x22) become 0x7F000022, far beyond the file but still positive as a
                     // signed 32-bit number.
                     bytes[size_at + 3] = '\x7f';
                     return bytes;
                   }(),
                   2, "Obj", "its object runs past the end of the file"},
        DamageCase{"DataOffsetPastTheEnd", ObjectCards(AtOffset(PlainCard("Far", "x"), 100000)), 2,
                   "Far", "its data offset 100000 lies past the end of the file (126 bytes)"},
        DamageCase{
            "DataOffsetIntoTheIndex",
            CardfileBuilder().Card("A", "one").Card(AtOffset(PlainCard("B", "two"), 20)).Build(), 2,
            "B", "its data offset 20 points into the file's header or index"},
        DamageCase{"UnknownOleFormat",
                   ObjectCards(ObjectCard("Odd", "x", WithFormat(Embedded(), 9))), 2, "Odd",
                   "its object has the unknown OLE format 0x00000009"},
        DamageCase{"TypeDisagrees", ObjectCards(ObjectCard("Odd", "x", WithType(Linked(), 0))), 2,
                   "Odd", "its object type 0 disagrees with its linked object"},
        DamageCase{"TypeUnknown", ObjectCards(ObjectCard("Odd", "x", WithType(Static(), 7))), 2,
                   "Odd", "its object type 7 is none of embedded (0), linked (1) and static (2)"},
        DamageCase{"CountBeyondTheIndex",
                   CardfileBuilder().Card("A", "one").AnnouncedCount(40).Build(), 2, "",
                   "its index entry runs past the end of the file: the card count 40 is more than "
                   "the file "
                   "holds"},
        DamageCase{"HeaderCutShort", "RRG\0\0\0\0\2"s, 0, "",
                   "its header runs past the end of the file"}),
    RowName());

TEST(StructureImport, ManualImportOfAnObjectCardfileStartsAfterItsLastTitle) {
  // The index lies 4 bytes further on than in MGC: the scan must start past the last title.
  ImportHarness harness;
  const auto outcome = harness.Manual(CardfileBuilder()
                                          .ObjectFormat(0)
                                          .Card("Alpha", "first text")
                                          .Card("Beta", "second text")
                                          .Build());
  EXPECT_EQ(outcome.titles.CardCount, 2);
  // Adds up to 78: the 9-byte header, the first entry's 52 bytes, 11 bytes ahead of the title in
  // the second entry, 5 for "Beta" with its zero byte, and one more. The 5-byte MGC header would
  // give 74, still inside this title.
  EXPECT_EQ(outcome.titles.ScanPosition, 9 + 52 + 11 + 5 + 1);
  EXPECT_EQ(harness.view.Texts(ViewEvent::Kind::Title),
            (std::vector<std::string>{"Alpha", "Beta"}));
  // Each run keeps the bytes before its text: the object flag's 0x00 ends the run before it, and
  // the text length's two bytes lead the run.
  EXPECT_EQ(outcome.texts_found, 2);
}

// Each row is named: otherwise the test names would hold the rows' bytes in memory, pointers
// among them, which differ from one build to the next.
struct FormatCase {
  const char* name;
  std::string bytes;
  CardfileFormat format;
};

class CardfileFormats : public ::testing::TestWithParam<FormatCase> {};

TEST_P(CardfileFormats, AreToldApartByTheirFirstBytes) {
  const std::string& bytes = GetParam().bytes;
  // The Cardfile is a temporary that lives to the end of this expression, so its bytes are used
  // within the call and not kept.
  EXPECT_EQ(IdentifyCardfile(FromText(bytes).bytes()), GetParam().format) << bytes;
}

// Three letters at the very start decide, in upper case only. "MGC" alone is enough although its
// card count is absent, so a recognised format does not promise a complete header. Input that is
// too short or empty gives Unknown.
INSTANTIATE_TEST_SUITE_P(
    Signatures, CardfileFormats,
    ::testing::Values(FormatCase{"mgc", "MGC\0\0"s, CardfileFormat::Mgc},
                      FormatCase{"space_before", " MGC", CardfileFormat::Unknown},
                      FormatCase{"mgc_alone", "MGC", CardfileFormat::Mgc},
                      FormatCase{"rrg", "RRG\0\0\0\0\0\0"s, CardfileFormat::Rrg},
                      FormatCase{"rr", "RR", CardfileFormat::Unknown},
                      FormatCase{"lower_case_rrg", "rrg", CardfileFormat::Unknown},
                      FormatCase{"dko", "DKO\0"s, CardfileFormat::Dko},
                      FormatCase{"empty", "", CardfileFormat::Unknown}),
    RowName());

}  // namespace
}  // namespace pandrel
