#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "pandrel/cardfile_structure.h"
#include "pandrel/import_events.h"

// The program's texts, as they stand, that both the windows and the command show or that are made
// of what an import reports. Texts with a Cardfile's bytes in them are those bytes, undecoded.
namespace pandrel::messages {

inline constexpr std::string_view kLongRecord =
    "A long record has caused an error in the import process\rClick cancel and use manual import";
inline constexpr std::string_view kLongRecordTitle = "Pandrel Import";
// The advice that ends the long-record message, after a card that the structure import cannot
// read too.
inline constexpr std::string_view kUseManualImport = "Click cancel and use manual import";
static_assert(kLongRecord.ends_with(kUseManualImport));
inline constexpr std::string_view kNotACardfile = "Not a Windows 3.1 cardfile";
inline constexpr std::string_view kNotACardfileTitle = "Pandrel Import";
// Why a file of this format is not imported, and the title of its message box where it has one;
// an empty text for the formats that are.
struct FormatRefusal {
  std::string_view text;
  std::string_view title;
};
FormatRefusal RefusalOf(CardfileFormat format);
// Both programs' --version: "crd2pandrel 1.2.0", then the licence, each on its line.
std::string VersionText(std::string_view program, std::string_view version);
// Both programs' refusal of a --codepage NAME that names no code page known.
std::string UnknownCodePage(std::string_view name);
// The command's refusal of the later Unicode Cardfile, after the file's name.
inline constexpr std::string_view kUnicodeCardfile =
    "is a DKO Cardfile, the Unicode form of later Cardfile versions, which crd2pandrel does not "
    "read: only the Windows 3.x formats MGC and RRG are converted";

// "Getting Title 7" or "Getting Record 7" for the record just written. One is made per record,
// so it is built in place, not on the heap.
class ProgressCaption {
 public:
  ProgressCaption(RecordPart part, std::int64_t record_number);
  std::string_view view() const { return {text_, size_}; }

 private:
  char text_[40];
  std::size_t size_ = 0;
};

// The record display's block for a text the automatic or the structure import took.
std::string AutomaticRecordBlock(std::int64_t record_number, std::string_view text);
// The same for a run the manual import took, its closing zero byte included.
std::string ManualRecordBlock(std::int64_t record_number, std::string_view run);

// The message box that asks about a doubtful run, and the run's place.
struct RunQuestion {
  std::string text;
  std::string title;
  std::int64_t position = 0;  // of the zero byte closing the run
  std::int64_t length = 0;    // of the run, with that zero byte
};
RunQuestion MakeRunQuestion(const DoubtfulRun& run);

// "12 Cards": what an import saved, as the windows' progress caption and the command say it.
std::string CardsSaved(std::int64_t cards_saved);

// Why an import did not give every card its text, as its message box says it: the card the
// structure import cannot read, or else the long record; then `advice`, what to do instead, on a
// line of its own, the lines ended by `line_end`. The windows' own is kLongRecord itself.
std::string ImportFailure(const std::optional<CardProblem>& unread,
                          std::string_view advice = kUseManualImport,
                          std::string_view line_end = "\r");

// The reason alone, e.g. "its text runs past the end of the file".
std::string CardProblemReasonText(const CardProblem& problem);
// "`what` cannot be read: `reason`", where `what` names a card or the Cardfile as the caller shows
// it.
std::string CannotBeRead(std::string_view what, std::string_view reason);
// "Card 3 "Insurance" cannot be read: its text runs past the end of the file", with the title's
// bytes as they stand; the caller decodes the whole for display.
std::string DescribeCardProblem(const CardProblem& problem);

}  // namespace pandrel::messages
