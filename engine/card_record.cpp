#include "pandrel/card_record.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "pandrel/cardfile.h"
#include "pandrel/file_error.h"

namespace pandrel {
namespace {

void FillField(char* field, std::size_t size, std::string_view text) {
  const std::size_t used = std::min(size, text.size());
  std::copy_n(text.data(), used, field);  // memcpy would need a non-null source even for 0 bytes
  std::memset(field + used, format::kFieldPadding, size - used);
}

off_t RecordOffset(std::int64_t record_number) {
  return static_cast<off_t>((record_number - 1) * static_cast<std::int64_t>(format::kRecordSize));
}

std::size_t RecordIndex(std::int64_t record_number) {
  return static_cast<std::size_t>(record_number - 1) * format::kRecordSize;
}

// The scratch file is never followed through a link: a link planted under its name would
// otherwise have the import write into whatever file it points to.
int OpenScratch(const std::filesystem::path& path, int access) {
  const int fd = ::open(path.c_str(), access | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0666);
  if (fd < 0) throw FileError(path, ReasonFromErrno(errno));
  return fd;
}

// pread until `size` bytes are in or the file ends, where the rest stays as it was. False, with
// errno set, on an error.
bool ReadAt(int fd, char* data, std::size_t size, off_t offset) {
  std::size_t done = 0;
  while (done < size) {
    const ssize_t got = ::pread(fd, data + done, size - done, offset + static_cast<off_t>(done));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return false;
    if (got == 0) break;
    done += static_cast<std::size_t>(got);
  }
  return true;
}

// pwrite until all `size` bytes are out. False, with errno set, on an error; a write that takes
// nothing counts as a full disk.
bool WriteAt(int fd, const char* data, std::size_t size, off_t offset) {
  std::size_t done = 0;
  while (done < size) {
    const ssize_t put = ::pwrite(fd, data + done, size - done, offset + static_cast<off_t>(done));
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) {
      if (put == 0) errno = ENOSPC;
      return false;
    }
    done += static_cast<std::size_t>(put);
  }
  return true;
}

void CloseScratch(const std::filesystem::path& path, int fd) {
  if (::close(fd) != 0 && errno != EINTR) throw FileError(path, ReasonFromErrno(errno));
}

}  // namespace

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

void ScratchRecordFile::Clear() {
  struct stat info {};
  if (::lstat(path_.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return;
  if (::unlink(path_.c_str()) != 0 && errno != ENOENT) {
    throw FileError(path_, "cannot delete the old scratch file: " + ReasonFromErrno(errno));
  }
}

TitleField ScratchRecordFile::ReadTitle(std::int64_t record_number) {
  TitleField title{};
  const int fd = OpenScratch(path_, O_RDWR);
  // Beyond the end the rest stays 0x00.
  if (!ReadAt(fd, title.data(), title.size(), RecordOffset(record_number))) {
    const int error = errno;
    ::close(fd);
    throw FileError(path_, ReasonFromErrno(error));
  }
  CloseScratch(path_, fd);
  return title;
}

void ScratchRecordFile::Write(std::int64_t record_number, const CardRecord& record) {
  const int fd = OpenScratch(path_, O_WRONLY);
  if (!WriteAt(fd, record.bytes.data(), record.bytes.size(), RecordOffset(record_number))) {
    const int error = errno;
    ::close(fd);
    throw FileError(path_, ReasonFromErrno(error));
  }
  CloseScratch(path_, fd);
}

RecordFileWriter::RecordFileWriter(int fd, std::filesystem::path reported, std::size_t buffer_bytes)
    : fd_(fd),
      reported_(std::move(reported)),
      buffer_bytes_(std::max(buffer_bytes, format::kRecordSize)) {}

void RecordFileWriter::Clear() {
  gathered_.clear();
  first_gathered_ = 1;
  if (::ftruncate(fd_, 0) != 0) throw FileError(reported_, ReasonFromErrno(errno));
}

void RecordFileWriter::Reserve(std::int64_t records) {
  if (records > 0) {
    gathered_.reserve(std::min(buffer_bytes_, RecordIndex(records + 1)));
  }
}

TitleField RecordFileWriter::ReadTitle(std::int64_t record_number) {
  TitleField title{};
  if (record_number >= first_gathered_ && record_number < first_gathered_ + Gathered()) {
    const std::size_t start = RecordIndex(record_number - first_gathered_ + 1);
    std::copy_n(gathered_.begin() + static_cast<std::ptrdiff_t>(start), title.size(),
                title.begin());
    return title;
  }
  if (!ReadAt(fd_, title.data(), title.size(), RecordOffset(record_number))) {
    throw FileError(reported_, ReasonFromErrno(errno));
  }
  return title;
}

void RecordFileWriter::Write(std::int64_t record_number, const CardRecord& record) {
  const std::int64_t gathered = Gathered();
  if (gathered > 0 && record_number >= first_gathered_ &&
      record_number < first_gathered_ + gathered) {
    const std::size_t start = RecordIndex(record_number - first_gathered_ + 1);
    std::copy(record.bytes.begin(), record.bytes.end(),
              gathered_.begin() + static_cast<std::ptrdiff_t>(start));
    return;
  }
  // Only a record that continues the run joins it, so what is gathered never has gaps that
  // would write zeros over records already in the file.
  if (gathered > 0 &&
      (record_number != first_gathered_ + gathered || gathered_.size() >= buffer_bytes_)) {
    Flush();
  }
  if (gathered_.empty()) first_gathered_ = record_number;
  gathered_.append(record.bytes.data(), record.bytes.size());
}

void RecordFileWriter::Flush() {
  if (!WriteAt(fd_, gathered_.data(), gathered_.size(), RecordOffset(first_gathered_))) {
    throw FileError(reported_, ReasonFromErrno(errno));
  }
  gathered_.clear();
}

void MemoryRecordStore::Reserve(std::int64_t records) {
  if (records > 0) bytes_.reserve(RecordIndex(records + 1));
}

TitleField MemoryRecordStore::ReadTitle(std::int64_t record_number) {
  TitleField title{};
  const std::size_t start = RecordIndex(record_number);
  if (start < bytes_.size()) {
    std::copy_n(bytes_.begin() + static_cast<std::ptrdiff_t>(start), title.size(), title.begin());
  }
  return title;
}

void MemoryRecordStore::Write(std::int64_t record_number, const CardRecord& record) {
  const std::size_t start = RecordIndex(record_number);
  if (bytes_.size() < start + format::kRecordSize) bytes_.resize(start + format::kRecordSize, '\0');
  std::copy(record.bytes.begin(), record.bytes.end(),
            bytes_.begin() + static_cast<std::ptrdiff_t>(start));
}

}  // namespace pandrel
