/*
 * Builds one record from a title or a card text and hands it to the RecordStore it is given. A
 * title is saved with no contents; saving the text later reads that title back and writes both
 * together, so the title has to be saved first.
 */
#include "pandrel/record_fields.h"

#include <algorithm>

#include "pandrel/cardfile_format.h"

namespace pandrel {
namespace {

// Branch-free, so that the compiler turns the loop into vector instructions.
void Encode(std::string_view plain, char* scrambled) {
  for (std::size_t i = 0; i < plain.size(); ++i) {
    const auto code = static_cast<unsigned char>(plain[i]);
    // Both bounds are exclusive: '0' becomes '4' and 'z' becomes '~', while '/' and '{' stay.
    const bool moves = code > format::kEncodeLowerBound && code < format::kEncodeUpperBound;
    scrambled[i] = static_cast<char>(code + (moves ? format::kEncodeShift : 0));
  }
}

}  // namespace

std::string EncodeText(std::string_view PlainText) {
  std::string result(PlainText.size(), '\0');
  Encode(PlainText, result.data());
  return result;
}

void SaveTitleToFile(RecordStore& records, std::int64_t RecordNumber, std::string_view TitleText) {
  CardRecord record;
  record.SetTitle(TitleText);
  records.Write(RecordNumber, record);
}

void SaveContentsToFile(RecordStore& records, std::int64_t RecordNumber,
                        std::string_view RecordContents) {
  CardRecord record;
  // Only the field's share is scrambled: the substitution works character by character.
  const std::string_view kept =
      RecordContents.substr(0, std::min(RecordContents.size(), format::kContentsSize));
  char scrambled[format::kContentsSize];
  Encode(kept, scrambled);
  // The length goes along because the array beyond it is never filled.
  record.SetContents({scrambled, kept.size()});
  // Write replaces a whole record, so without this the text would wipe out its title.
  record.SetTitleBytes(records.ReadTitle(RecordNumber));
  records.Write(RecordNumber, record);
}

}  // namespace pandrel
