/*
 * Stores numbered records, counted from 1, in an open file, a scratch file or memory, behind the
 * same calls. RecordFileWriter keeps three runs that follow each other without a gap: records on
 * disk, whole records gathered in a buffer, and titles waiting for their text. Arriving texts move
 * records from the last run towards the first, and Flush moves what is left. ScratchRecordFile
 * opens such a writer at the first read or write and gives it up in Flush or Clear.
 */
#include "pandrel/record_stores.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <utility>

#include "pandrel/card_record.h"
#include "pandrel/file_error.h"
#include "pandrel/platform.h"

namespace pandrel {
namespace {

std::int64_t RecordOffset(std::int64_t record_number) {
  return (record_number - 1) * static_cast<std::int64_t>(format::kRecordSize);
}

// Record 1 starts at 0, so RecordIndex(records + 1) is the size of that many whole records, as the
// Reserve methods use it.
std::size_t RecordIndex(std::int64_t record_number) {
  return static_cast<std::size_t>(record_number - 1) * format::kRecordSize;
}

bool HoldsNoContents(const CardRecord& record) {
  static constexpr std::array<char, format::kContentsSize> kNoContents{};
  return std::memcmp(record.bytes.data() + format::kTitleSize, kNoContents.data(),
                     kNoContents.size()) == 0;
}

}  // namespace

// The buffer size is rounded down to whole records but never below one, so that a record fits once
// the buffer is empty.
RecordFileWriter::RecordFileWriter(platform::NativeFile fd, std::filesystem::path reported,
                                   std::size_t buffer_bytes)
    : fd_(fd),
      reported_(std::move(reported)),
      buffer_bytes_(std::max(buffer_bytes / format::kRecordSize, std::size_t{1}) *
                    format::kRecordSize) {
  // A record the file holds in part counts as there: it is read and written in place.
  if (const std::int64_t size = platform::SizeOf(fd_); size > 0) {
    const auto record = static_cast<std::int64_t>(format::kRecordSize);
    // Rounds up: one byte beyond two whole records gives 3.
    on_disk_ = (size + record - 1) / record;
  }
}

void RecordFileWriter::Clear() {
  gathered_.clear();
  titles_.clear();
  on_disk_ = 0;
  platform::Truncate(fd_, reported_);
}

void RecordFileWriter::Reserve(std::int64_t records) {
  if (records > 0) {
    gathered_.reserve(std::min(buffer_bytes_, RecordIndex(records + 1)));
  }
}

TitleField RecordFileWriter::ReadTitle(std::int64_t record_number) {
  TitleField title{};
  if (record_number > End()) return title;
  if (record_number > on_disk_ + Gathered()) {
    // With 10 records on disk and 3 gathered, record 14 is titles_[0].
    return titles_[static_cast<std::size_t>(record_number - on_disk_ - Gathered() - 1)];
  }
  if (record_number > on_disk_) {
    const std::size_t start = RecordIndex(record_number - on_disk_);
    std::copy_n(gathered_.begin() + static_cast<std::ptrdiff_t>(start), title.size(),
                title.begin());
    return title;
  }
  // Only a title asked for again after its record went out comes from the file.
  platform::ReadAt(fd_, title.data(), title.size(), RecordOffset(record_number), reported_);
  return title;
}

void RecordFileWriter::Write(std::int64_t record_number, const CardRecord& record) {
  // The runs are tried in the order they lie in; past the first two tests the record is a waiting
  // title or a new one.
  if (record_number <= on_disk_) {
    platform::WriteAt(fd_, record.bytes.data(), record.bytes.size(), RecordOffset(record_number),
                      reported_);
    return;
  }
  if (record_number <= on_disk_ + Gathered()) {
    std::copy(
        record.bytes.begin(), record.bytes.end(),
        gathered_.begin() + static_cast<std::ptrdiff_t>(RecordIndex(record_number - on_disk_)));
    return;
  }
  // Far beyond everything that waits: what waits goes out, and the records between stay a hole
  // of 0x00, as they would be in the file, instead of filling memory.
  const auto waiting_limit = static_cast<std::int64_t>(buffer_bytes_ / format::kRecordSize);
  if (record_number - End() > waiting_limit) {
    Flush();
    // Flush has emptied gathered_ and titles_, so moving on_disk_ alone makes this record the next
    // in line.
    on_disk_ = record_number - 1;
  }
  if (HoldsNoContents(record)) {
    const auto index = static_cast<std::size_t>(record_number - on_disk_ - Gathered() - 1);
    if (index == titles_.size()) {
      titles_.emplace_back();  // the title pass's case: one more at the end
    } else if (index > titles_.size()) {
      // Skipped records get empty titles, which keeps one entry per record and so the index
      // arithmetic right.
      titles_.resize(index + 1);
    }
    std::copy_n(record.bytes.begin(), format::kTitleSize, titles_[index].begin());
    return;
  }
  while (on_disk_ + Gathered() + 1 < record_number) GatherFirstTitle();
  // Everything before this record is gathered by now, so the front title, if there is one, is this
  // record's own; left there, it would go out again as the next record.
  if (!titles_.empty()) titles_.pop_front();  // the record brings its own title
  Append(record);
}

void RecordFileWriter::Append(const CardRecord& record) {
  // Checked before adding, so gathered_ never outgrows buffer_bytes_.
  if (gathered_.size() + format::kRecordSize > buffer_bytes_) WriteGathered();
  gathered_.append(record.bytes.data(), record.bytes.size());
}

void RecordFileWriter::GatherFirstTitle() {
  CardRecord record;
  // With no title waiting, a record with nothing set is appended; that is how Write fills a gap
  // before a text.
  if (!titles_.empty()) {
    record.SetTitleBytes(titles_.front());
    titles_.pop_front();
  }
  Append(record);
}

void RecordFileWriter::WriteGathered() {
  if (gathered_.empty()) return;
  platform::WriteAt(fd_, gathered_.data(), gathered_.size(), RecordOffset(on_disk_ + 1), reported_);
  // Has to come before the clearing, since Gathered() is worked out from the size of gathered_.
  on_disk_ += Gathered();
  gathered_.clear();
}

void RecordFileWriter::Flush() {
  while (!titles_.empty()) GatherFirstTitle();
  WriteGathered();
}

ScratchRecordFile::~ScratchRecordFile() {
  Close();
}

void ScratchRecordFile::Close() noexcept {
  // What the writer still holds is dropped, not written; only Flush saves it.
  writer_.reset();
  platform::Close(std::exchange(fd_, platform::kNoFile));
}

RecordFileWriter& ScratchRecordFile::Open() {
  if (writer_) return *writer_;
  const platform::NativeFile fd = platform::OpenScratchFile(path_);
  fd_ = fd;
  writer_.emplace(fd_, path_);
  return *writer_;
}

void ScratchRecordFile::Clear() {
  Close();
  // Anything but an ordinary file is left alone here, without an error.
  if (platform::KindOf(path_) != platform::FileKind::Ordinary) return;
  try {
    platform::RemoveIfPresent(path_);
  } catch (const FileError& error) {
    throw FileError(path_, "cannot delete the old scratch file: " + error.reason());
  }
}

TitleField ScratchRecordFile::ReadTitle(std::int64_t record_number) {
  return Open().ReadTitle(record_number);
}

void ScratchRecordFile::Write(std::int64_t record_number, const CardRecord& record) {
  Open().Write(record_number, record);
}

void ScratchRecordFile::Flush() {
  // An import that touched no record has opened nothing, and no file is made for it.
  if (!writer_) return;
  try {
    writer_->Flush();
  } catch (const FileError&) {
    Close();
    throw;
  }
  writer_.reset();
  // fd_ is already kNoFile when CloseReporting runs, so a failure there does not make the
  // destructor close the same descriptor again.
  platform::CloseReporting(std::exchange(fd_, platform::kNoFile), path_);
}

void MemoryRecordStore::Reserve(std::int64_t records) {
  if (records > 0) bytes_.reserve(RecordIndex(records + 1));
}

TitleField MemoryRecordStore::ReadTitle(std::int64_t record_number) {
  TitleField title{};
  const std::size_t start = RecordIndex(record_number);
  // bytes_ grows by whole records, so a start inside it has a full title behind it.
  if (start < bytes_.size()) {
    std::copy_n(bytes_.begin() + static_cast<std::ptrdiff_t>(start), title.size(), title.begin());
  }
  return title;
}

void MemoryRecordStore::Write(std::int64_t record_number, const CardRecord& record) {
  const std::size_t start = RecordIndex(record_number);
  // Records skipped on the way are filled with 0x00, like a hole in a file.
  if (bytes_.size() < start + format::kRecordSize) bytes_.resize(start + format::kRecordSize, '\0');
  std::copy(record.bytes.begin(), record.bytes.end(),
            bytes_.begin() + static_cast<std::ptrdiff_t>(start));
}

}  // namespace pandrel
