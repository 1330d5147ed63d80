/*
 * Composes the texts an import shows from record numbers, runs and card problems. A card problem
 * passes through CardProblemReasonText for its reason, then DescribeCardProblem puts the card's
 * name before it by way of CannotBeRead, and ImportFailure adds the advice. The functions share
 * constants but no changing state. Record blocks end their lines with CR LF, while the question
 * about a run uses a bare CR.
 */
#include "pandrel/messages.h"

#include <algorithm>
#include <charconv>
#include <cstdio>

#include "pandrel/code_page.h"

namespace pandrel::messages {
namespace {

// The last line of both programs' --version.
constexpr std::string_view kLicence =
    "MIT License, Copyright (c) 2026 The Pandrel Import Manager developers";

constexpr std::string_view kCrLf = "\r\n";

// Numbers after "Record " and in the question's title carry a sign position: a space before a
// non-negative number.
std::string SignedNumber(std::int64_t number) {
  // The callers' text already ends in a space, so 7 shows as "Record  7" with two spaces and -7 as
  // "Record -7".
  std::string text(number >= 0 ? " " : "");  // not "literal" + string: GCC 12's -Wrestrict
  text += std::to_string(number);
  return text;
}

// Pads to eight digits but does not cut longer values: 5 gives 0x00000005, and -1 gives sixteen F
// digits. That longest form takes 19 characters with its terminator, so it fits the buffer.
std::string Hex(std::int64_t value) {
  char text[24];
  std::snprintf(text, sizeof text, "0x%08llX", static_cast<unsigned long long>(value));
  return text;
}

}  // namespace

// The longer prefix has 15 characters and the longest 64-bit number 20 with its sign, 35 of the 40
// in text_, so to_chars has room for any record number. No terminator is written; view() relies on
// size_. A longer prefix needs this sum done again.
ProgressCaption::ProgressCaption(RecordPart part, std::int64_t record_number) {
  const std::string_view prefix =
      part == RecordPart::Title ? std::string_view("Getting Title ") : "Getting Record ";
  std::copy(prefix.begin(), prefix.end(), text_);
  const auto end = std::to_chars(text_ + prefix.size(), text_ + sizeof text_, record_number).ptr;
  size_ = static_cast<std::size_t>(end - text_);
}

// The DKO refusal has a text but an empty title, and that text begins with "is", to follow a
// file's name. The views point to constants, so they stay valid after the call.
FormatRefusal RefusalOf(CardfileFormat format) {
  if (IsReadableFormat(format)) return {};
  if (format == CardfileFormat::Dko) return {kUnicodeCardfile, {}};
  return {kNotACardfile, kNotACardfileTitle};
}

std::string VersionText(std::string_view program, std::string_view version) {
  std::string text(program);
  text += ' ';
  text += version;
  text += '\n';
  text += kLicence;
  text += '\n';
  return text;
}

// The name goes between the quotes as given, with nothing in it escaped.
std::string UnknownCodePage(std::string_view name) {
  std::string text = "--codepage: unknown code page \"";
  text += name;
  text += "\"; the names accepted are ";
  text += CodePage::KnownNames();
  text += ", also written cp1251 or windows-1251";
  return text;
}

// Of the two line ends after the text, the first closes its line and the second leaves a blank one
// before the next block.
std::string AutomaticRecordBlock(std::int64_t record_number, std::string_view text) {
  std::string block = "Record " + SignedNumber(record_number);
  block += kCrLf;
  block += std::string(18, '-');
  block += kCrLf;
  block += text;
  block += kCrLf;
  block += kCrLf;
  return block;
}

// Differs from the automatic block in its leading line end, its shorter rule of 14 dashes and one
// more blank line after the run. The run's zero byte stays inside the string, so the result must
// be used with its size: read as a C string it would stop there.
std::string ManualRecordBlock(std::int64_t record_number, std::string_view run) {
  std::string block(kCrLf);
  block += "Record " + SignedNumber(record_number);
  block += kCrLf;
  block += std::string(14, '-');
  block += kCrLf;
  block += run;
  block += kCrLf;
  block += kCrLf;
  block += kCrLf;
  return block;
}

// Only the displayed text is trimmed. The position and length are those of the run itself, so they
// must not be worked out from the text.
RunQuestion MakeRunQuestion(const DoubtfulRun& run) {
  RunQuestion question;
  question.text = "Is the follwing text a valid record\r\rStarting here>";
  question.text += TrimSpaces(run.bytes);
  question.text += "<Ending here";
  question.title = "Pandrel Manual Import: byte " + SignedNumber(run.closing_position);
  question.position = run.closing_position;
  question.length = run.length;
  return question;
}

// Each phrase is worded to follow "cannot be read: ". What `value` means depends on the reason: a
// card count, an offset, a size, a format, a type or a text's length.
std::string CardProblemReasonText(const CardProblem& problem) {
  const std::string value = std::to_string(problem.value);
  // There is no default label, so a compiler that checks switches over enums can point out a
  // reason added without a text.
  switch (problem.reason) {
    case CardProblemReason::UnreadFormat:
      return "it is not a Cardfile of a format this program reads";
    case CardProblemReason::HeaderPastEnd:
      return "its header runs past the end of the file";
    case CardProblemReason::IndexPastEnd:
      return "its index entry runs past the end of the file: the card count " + value +
             " is more than the file holds";
    // The one reason that also uses `limit`, shown as the file's size.
    case CardProblemReason::DataOffsetPastEnd:
      return "its data offset " + value + " lies past the end of the file (" +
             std::to_string(problem.limit) + " bytes)";
    case CardProblemReason::DataOffsetInIndex:
      return "its data offset " + value + " points into the file's header or index";
    case CardProblemReason::DataPastEnd:
      return "its data runs past the end of the file";
    case CardProblemReason::PicturePastEnd:
      return "its picture runs past the end of the file";
    case CardProblemReason::TextPastEnd:
      return "its text runs past the end of the file";
    case CardProblemReason::ObjectPastEnd:
      return "its object runs past the end of the file";
    case CardProblemReason::MetafileTooSmall:
      return "its object's metafile size " + value +
             " is smaller than the 8 bytes that precede the metafile";
    case CardProblemReason::UnknownPresentationFormat:
      return "its object's presentation has the unknown format " + Hex(problem.value);
    case CardProblemReason::UnknownOleFormat:
      return "its object has the unknown OLE format " + Hex(problem.value);
    case CardProblemReason::UnknownObjectType:
      return "its object type " + value + " is none of embedded (0), linked (1) and static (2)";
    case CardProblemReason::ObjectTypeDisagrees:
      return "its object type " + value + " disagrees with its " +
             std::string(AttachmentName(problem.attachment));
    // From here on the reasons are about how the length scan or a search for texts would take the
    // bytes, not about parts that run past the file's end.
    case CardProblemReason::PictureReadAsTexts:
      return "it has a picture, whose bytes the length scan reads as texts";
    // The low byte alone would make 300 characters look like 44, since 300 - 256 = 44.
    case CardProblemReason::TextTooLongForLengthByte:
      return "its text of " + value +
             " characters is longer than the 255 that the low byte of its length can give";
    case CardProblemReason::BlankText:
      return "its text is blank, so the next text found is taken for it";
    case CardProblemReason::ZeroByteInText:
      return "its text holds a zero byte, at which the length scan drops it";
    case CardProblemReason::DataNotFollowing:
      return "its data does not follow the previous card's, where the length scan looks for it";
    case CardProblemReason::BytesBeforeData:
      return "bytes before its data, such as a title's leftovers, are read as a text";
    case CardProblemReason::MoreTextsThanCards:
      return "more texts follow the last card than its count of " + value + " cards says";
  }
  // Reached only by a value that matches no case above.
  return "it cannot be read";
}

std::string CannotBeRead(std::string_view what, std::string_view reason) {
  std::string text(what);
  text += " cannot be read: ";
  text += reason;
  return text;
}

std::string CardsSaved(std::int64_t cards_saved) {
  return std::to_string(cards_saved) + " Cards";
}

std::string ImportFailure(const std::optional<CardProblem>& unread, std::string_view advice,
                          std::string_view line_end) {
  // The long-record message is cut at its CR so that `line_end` and `advice` can take the place of
  // its second half. Without a CR in kLongRecord the whole message would be kept and the advice
  // would follow it.
  std::string text = unread ? DescribeCardProblem(*unread)
                            : std::string(kLongRecord.substr(0, kLongRecord.find('\r')));
  text += line_end;
  text += advice;
  return text;
}

std::string DescribeCardProblem(const CardProblem& problem) {
  // Number 0 marks a problem of the file as a whole, so no card is named.
  if (problem.number == 0) return CannotBeRead("The Cardfile", CardProblemReasonText(problem));
  std::string card = "Card " + std::to_string(problem.number);
  // An untitled card reads "Card 3, which has no title, cannot be read: ...".
  card +=
      problem.title.empty() ? std::string(", which has no title,") : " \"" + problem.title + "\"";
  return CannotBeRead(card, CardProblemReasonText(problem));
}

}  // namespace pandrel::messages
