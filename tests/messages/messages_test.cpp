// The texts made of what an import reports.

#include "pandrel/messages.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>

#include "table_rows.h"

namespace pandrel::messages {
namespace {

using pandrel::testing::PrintTo;
using pandrel::testing::RowName;

using namespace std::string_literals;

// Card number 0 stands for the Cardfile as a whole, so the sentence then names no card. An empty
// title is said in words instead of being shown as empty quotes.
TEST(Messages, ProblemIsDescribedWithNumberTitleAndReason) {
  EXPECT_EQ(DescribeCardProblem({3, "Insurance", CardProblemReason::TextPastEnd}),
            "Card 3 \"Insurance\" cannot be read: its text runs past the end of the file");
  EXPECT_EQ(DescribeCardProblem({2, "", CardProblemReason::TextPastEnd}),
            "Card 2, which has no title, cannot be read: its text runs past the end of the file");
  EXPECT_EQ(DescribeCardProblem({0, "", CardProblemReason::HeaderPastEnd}),
            "The Cardfile cannot be read: its header runs past the end of the file");
}

// One reason with the numbers it carries, and the exact English expected for it.
struct ReasonCase {
  const char* name;
  CardProblem problem;
  std::string text;
};

class Reason : public ::testing::TestWithParam<ReasonCase> {};

// Only the reason's own clause is compared. The card's number and title, which DescribeCardProblem
// puts before it, must not appear here.
TEST_P(Reason, IsTheEnglishOfTheCodeWithItsNumbers) {
  EXPECT_EQ(CardProblemReasonText(GetParam().problem), GetParam().text);
}

// Builds a problem for the table with a fixed card number and title, since no expected text
// depends on them. A reason without numbers leaves value and limit at 0.
CardProblem Problem(CardProblemReason reason, std::int64_t value = 0, std::int64_t limit = 0,
                    CardAttachment attachment = CardAttachment::None) {
  return {1, "A", reason, value, limit, attachment};
}

using R = CardProblemReason;
// Value and limit fill the text in that order: 9000 and 512 give "data offset 9000" and "(512
// bytes)". The two unknown formats are printed as eight hexadecimal digits, so 0xABCDEF gains two
// leading zeros, and 0xFFFFFFFF must stay positive on its way through the signed 64-bit value.
// ObjectTypeDisagrees also needs the attachment, which supplies the words "embedded object". A new
// reason needs a row here, as nothing in the table notices one left out.
INSTANTIATE_TEST_SUITE_P(
    Table, Reason,
    ::testing::Values(
        ReasonCase{"UnreadFormat", Problem(R::UnreadFormat),
                   "it is not a Cardfile of a format this program reads"},
        ReasonCase{"HeaderPastEnd", Problem(R::HeaderPastEnd),
                   "its header runs past the end of the file"},
        ReasonCase{"IndexPastEnd", Problem(R::IndexPastEnd, 40),
                   "its index entry runs past the end of the file: the card count 40 is more "
                   "than the file holds"},
        ReasonCase{"DataOffsetPastEnd", Problem(R::DataOffsetPastEnd, 9000, 512),
                   "its data offset 9000 lies past the end of the file (512 bytes)"},
        ReasonCase{"DataOffsetInIndex", Problem(R::DataOffsetInIndex, 20),
                   "its data offset 20 points into the file's header or index"},
        ReasonCase{"DataPastEnd", Problem(R::DataPastEnd),
                   "its data runs past the end of the file"},
        ReasonCase{"PicturePastEnd", Problem(R::PicturePastEnd),
                   "its picture runs past the end of the file"},
        ReasonCase{"TextPastEnd", Problem(R::TextPastEnd),
                   "its text runs past the end of the file"},
        ReasonCase{"ObjectPastEnd", Problem(R::ObjectPastEnd),
                   "its object runs past the end of the file"},
        ReasonCase{"MetafileTooSmall", Problem(R::MetafileTooSmall, 7),
                   "its object's metafile size 7 is smaller than the 8 bytes that precede the "
                   "metafile"},
        ReasonCase{"UnknownPresentationFormat", Problem(R::UnknownPresentationFormat, 0xABCDEF),
                   "its object's presentation has the unknown format 0x00ABCDEF"},
        ReasonCase{"UnknownOleFormat", Problem(R::UnknownOleFormat, 0xFFFFFFFF),
                   "its object has the unknown OLE format 0xFFFFFFFF"},
        ReasonCase{"UnknownObjectType", Problem(R::UnknownObjectType, 7),
                   "its object type 7 is none of embedded (0), linked (1) and static (2)"},
        ReasonCase{"ObjectTypeDisagrees",
                   Problem(R::ObjectTypeDisagrees, 1, 0, CardAttachment::EmbeddedObject),
                   "its object type 1 disagrees with its embedded object"},
        ReasonCase{"PictureReadAsTexts", Problem(R::PictureReadAsTexts),
                   "it has a picture, whose bytes the length scan reads as texts"},
        ReasonCase{"TextTooLongForLengthByte", Problem(R::TextTooLongForLengthByte, 300),
                   "its text of 300 characters is longer than the 255 that the low byte of its "
                   "length can give"},
        ReasonCase{"BlankText", Problem(R::BlankText),
                   "its text is blank, so the next text found is taken for it"},
        ReasonCase{"ZeroByteInText", Problem(R::ZeroByteInText),
                   "its text holds a zero byte, at which the length scan drops it"},
        ReasonCase{"DataNotFollowing", Problem(R::DataNotFollowing),
                   "its data does not follow the previous card's, where the length scan looks "
                   "for it"},
        ReasonCase{"BytesBeforeData", Problem(R::BytesBeforeData),
                   "bytes before its data, such as a title's leftovers, are read as a text"},
        ReasonCase{"MoreTextsThanCards", Problem(R::MoreTextsThanCards, 3),
                   "more texts follow the last card than its count of 3 cards says"}),
    RowName());

// The noun stays plural whatever the count, so one card gives "1 Cards".
TEST(Messages, CardsSavedCountsWhatTheImportSaved) {
  EXPECT_EQ(CardsSaved(0), "0 Cards");
  EXPECT_EQ(CardsSaved(1), "1 Cards");
  EXPECT_EQ(CardsSaved(65535), "65535 Cards");
}

// The windows' message after an import that did not give every card its text, and the
// command's, which offers other advice on lines of its own.
TEST(Messages, ImportFailureNamesTheUnreadCardOrTheLongRecordThenTheAdvice) {
  // No problem given means that a long record is to blame; with the default advice and line break
  // the result must equal kLongRecord exactly.
  EXPECT_EQ(ImportFailure(std::nullopt), kLongRecord) << "the windows' message as it stands";
  // The default break before the advice is a lone carriage return, not a newline.
  EXPECT_EQ(ImportFailure(CardProblem{2, "Bills", CardProblemReason::TextPastEnd}),
            "Card 2 \"Bills\" cannot be read: its text runs past the end of the file\r"
            "Click cancel and use manual import");
  // The command passes its own advice and a newline, and both replace the defaults while the first
  // sentence stays.
  EXPECT_EQ(ImportFailure(std::nullopt, "try --manual", "\n"),
            "A long record has caused an error in the import process\ntry --manual");
}

// An empty text is the sign that a format is read, so Mgc and Rrg must give one. An empty title
// does not mean that: Dko is refused with a text but no title, whereas Unknown has both.
TEST(Messages, OnlyTheFormatsReadAreNotRefused) {
  EXPECT_TRUE(RefusalOf(CardfileFormat::Mgc).text.empty());
  EXPECT_TRUE(RefusalOf(CardfileFormat::Rrg).text.empty());
  EXPECT_EQ(RefusalOf(CardfileFormat::Dko).text, kUnicodeCardfile);
  EXPECT_TRUE(RefusalOf(CardfileFormat::Dko).title.empty());
  EXPECT_EQ(RefusalOf(CardfileFormat::Unknown).text, kNotACardfile);
  EXPECT_EQ(RefusalOf(CardfileFormat::Unknown).title, kNotACardfileTitle);
}

// The Contents part is captioned "Record", not by its enumerator's name. The second row takes the
// number up to 65535, the largest that 16 bits hold.
TEST(Messages, ProgressCaptionsNameThePartAndTheRecord) {
  EXPECT_EQ(ProgressCaption(RecordPart::Title, 7).view(), "Getting Title 7");
  EXPECT_EQ(ProgressCaption(RecordPart::Contents, 65535).view(), "Getting Record 65535");
}

// The run is two spaces, four letters and a zero byte, 7 in all. The text shown loses the leading
// spaces but keeps the zero byte, while the length stays 7, that of the untrimmed run.
TEST(Messages, QuestionShowsTheTrimmedRunAndTheSignedPosition) {
  // The s suffix keeps the zero byte in the string; a plain literal would end before it. The
  // expected text below needs the suffix for the same reason.
  const std::string run = "  abcd\0"s;
  const RunQuestion question = MakeRunQuestion({run, 187, 7});
  EXPECT_EQ(question.text,
            "Is the follwing text a valid record\r\rStarting here>abcd\0<Ending here"s);
  // Two spaces stand before 187: one belongs to the caption, the other is the place of the sign,
  // blank for a positive position.
  EXPECT_EQ(question.title, "Pandrel Manual Import: byte  187");
  EXPECT_EQ(question.position, 187);
  EXPECT_EQ(question.length, 7);
}

}  // namespace
}  // namespace pandrel::messages
