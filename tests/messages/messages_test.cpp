// The texts made of what an import reports.

#include "pandrel/messages.h"

#include <gtest/gtest.h>

#include <string>

namespace pandrel::messages {
namespace {

using namespace std::string_literals;

TEST(Messages, ProblemIsDescribedWithNumberTitleAndReason) {
  EXPECT_EQ(DescribeCardProblem({3, "Insurance", CardProblemReason::TextPastEnd}),
            "Card 3 \"Insurance\" cannot be read: its text runs past the end of the file");
  EXPECT_EQ(DescribeCardProblem({2, "", CardProblemReason::TextPastEnd}),
            "Card 2, which has no title, cannot be read: its text runs past the end of the file");
  EXPECT_EQ(DescribeCardProblem({0, "", CardProblemReason::HeaderPastEnd}),
            "The Cardfile cannot be read: its header runs past the end of the file");
}

TEST(Messages, ProgressCaptionsNameThePartAndTheRecord) {
  EXPECT_EQ(ProgressCaption(RecordPart::Title, 7).view(), "Getting Title 7");
  EXPECT_EQ(ProgressCaption(RecordPart::Contents, 65535).view(), "Getting Record 65535");
}

TEST(Messages, QuestionShowsTheTrimmedRunAndTheSignedPosition) {
  const std::string run = "  abcd\0"s;
  const RunQuestion question = MakeRunQuestion({run, 187, 7});
  EXPECT_EQ(question.text,
            "Is the follwing text a valid record\r\rStarting here>abcd\0<Ending here"s);
  EXPECT_EQ(question.title, "Pandrel Manual Import: byte  187");
  EXPECT_EQ(question.position, 187);
  EXPECT_EQ(question.length, 7);
}

}  // namespace
}  // namespace pandrel::messages
