/*
 * Splits raw bytes into fixed-size card records and fills the text fields of a single record in
 * place. A read copies the whole records first and reports an incomplete last one by throwing,
 * with the records already copied carried inside the exception. The setters write title and
 * contents at fixed offsets, so each leaves the other field as it was.
 */
#include "pandrel/card_record.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "pandrel/cardfile.h"

namespace pandrel {
namespace {

// Text longer than the field is cut and shorter text padded to the full size, so nothing of an
// earlier, longer value stays behind. Text of exactly the field's size leaves no padding, and so
// no end mark.
void FillField(char* field, std::size_t size, std::string_view text) {
  const std::size_t used = std::min(size, text.size());
  std::copy_n(text.data(), used, field);  // memcpy would need a non-null source even for 0 bytes
  std::memset(field + used, format::kFieldPadding, size - used);
}

}  // namespace

// The records sit behind a shared pointer, so copying the exception does not copy them.
PartialRecordFile::PartialRecordFile(std::filesystem::path path, std::size_t size,
                                     std::vector<CardRecord> whole)
    : FileError(std::move(path),
                std::to_string(size) + " bytes are not a whole number of " +
                    std::to_string(format::kRecordSize) + "-byte records; the last " +
                    std::to_string(size % format::kRecordSize) + " bytes were left out"),
      whole_records_(std::make_shared<const std::vector<CardRecord>>(std::move(whole))) {}

std::vector<CardRecord> ReadRecordFile(const std::filesystem::path& file) {
  // The engine's whole-file read: the same reasons for a missing, unreadable or odd file as a
  // Cardfile gets.
  return ReadRecords(Cardfile::Load(file).bytes(), file);
}

std::vector<CardRecord> ReadRecords(std::span<const std::uint8_t> bytes,
                                    const std::filesystem::path& shown) {
  std::vector<CardRecord> records(bytes.size() / format::kRecordSize);
  for (std::size_t index = 0; index < records.size(); ++index) {
    const auto record = bytes.subspan(index * format::kRecordSize, format::kRecordSize);
    std::copy(record.begin(), record.end(), records[index].bytes.begin());
  }
  // Tested after the loop, so that the exception can hand on the whole records.
  if (bytes.size() % format::kRecordSize != 0) {
    throw PartialRecordFile(shown, bytes.size(), std::move(records));
  }
  return records;
}

void CardRecord::SetTitle(std::string_view text) {
  FillField(bytes.data(), format::kTitleSize, text);
}

void CardRecord::SetContents(std::string_view text) {
  FillField(bytes.data() + format::kTitleSize, format::kContentsSize, text);
}

void CardRecord::SetTitleBytes(const TitleField& title) {
  std::copy(title.begin(), title.end(), bytes.begin());
}

}  // namespace pandrel
