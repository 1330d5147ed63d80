#include "pandrel/record_stores.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

#include "pandrel/card_record.h"
#include "pandrel/file_error.h"

namespace pandrel {
namespace {

off_t RecordOffset(std::int64_t record_number) {
  return static_cast<off_t>((record_number - 1) * static_cast<std::int64_t>(format::kRecordSize));
}

std::size_t RecordIndex(std::int64_t record_number) {
  return static_cast<std::size_t>(record_number - 1) * format::kRecordSize;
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

bool HoldsNoContents(const CardRecord& record) {
  static constexpr std::array<char, format::kContentsSize> kNoContents{};
  return std::memcmp(record.bytes.data() + format::kTitleSize, kNoContents.data(),
                     kNoContents.size()) == 0;
}

// Why a name that is no ordinary file is refused: what it is.
std::string NotAFile(mode_t mode) {
  const char* kind = S_ISDIR(mode)    ? "a folder"
                     : S_ISFIFO(mode) ? "a named pipe"
                     : S_ISSOCK(mode) ? "a socket"
                     : S_ISCHR(mode)  ? "a character device"
                     : S_ISBLK(mode)  ? "a block device"
                     : S_ISLNK(mode)  ? "a symbolic link"
                                      : nullptr;
  if (kind == nullptr) return "is not an ordinary file";
  return std::string("is ") + kind + ", not a file";
}

}  // namespace

RecordFileWriter::RecordFileWriter(int fd, std::filesystem::path reported, std::size_t buffer_bytes)
    : fd_(fd),
      reported_(std::move(reported)),
      buffer_bytes_(std::max(buffer_bytes / format::kRecordSize, std::size_t{1}) *
                    format::kRecordSize) {
  // A record the file holds in part counts as there: it is read and written in place.
  struct stat info {};
  if (::fstat(fd_, &info) == 0 && info.st_size > 0) {
    const auto size = static_cast<std::int64_t>(info.st_size);
    const auto record = static_cast<std::int64_t>(format::kRecordSize);
    on_disk_ = (size + record - 1) / record;
  }
}

void RecordFileWriter::Clear() {
  gathered_.clear();
  titles_.clear();
  on_disk_ = 0;
  if (::ftruncate(fd_, 0) != 0) throw FileError(reported_, ReasonFromErrno(errno));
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
    return titles_[static_cast<std::size_t>(record_number - on_disk_ - Gathered() - 1)];
  }
  if (record_number > on_disk_) {
    const std::size_t start = RecordIndex(record_number - on_disk_);
    std::copy_n(gathered_.begin() + static_cast<std::ptrdiff_t>(start), title.size(),
                title.begin());
    return title;
  }
  // Only a title asked for again after its record went out comes from the file.
  if (!ReadAt(fd_, title.data(), title.size(), RecordOffset(record_number))) {
    throw FileError(reported_, ReasonFromErrno(errno));
  }
  return title;
}

void RecordFileWriter::Write(std::int64_t record_number, const CardRecord& record) {
  if (record_number <= on_disk_) {
    if (!WriteAt(fd_, record.bytes.data(), record.bytes.size(), RecordOffset(record_number))) {
      throw FileError(reported_, ReasonFromErrno(errno));
    }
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
    on_disk_ = record_number - 1;
  }
  if (HoldsNoContents(record)) {
    const auto index = static_cast<std::size_t>(record_number - on_disk_ - Gathered() - 1);
    if (index == titles_.size()) {
      titles_.emplace_back();  // the title pass's case: one more at the end
    } else if (index > titles_.size()) {
      titles_.resize(index + 1);
    }
    std::copy_n(record.bytes.begin(), format::kTitleSize, titles_[index].begin());
    return;
  }
  while (on_disk_ + Gathered() + 1 < record_number) GatherFirstTitle();
  if (!titles_.empty()) titles_.pop_front();  // the record brings its own title
  Append(record);
}

void RecordFileWriter::Append(const CardRecord& record) {
  if (gathered_.size() + format::kRecordSize > buffer_bytes_) WriteGathered();
  gathered_.append(record.bytes.data(), record.bytes.size());
}

void RecordFileWriter::GatherFirstTitle() {
  CardRecord record;
  if (!titles_.empty()) {
    record.SetTitleBytes(titles_.front());
    titles_.pop_front();
  }
  Append(record);
}

void RecordFileWriter::WriteGathered() {
  if (gathered_.empty()) return;
  if (!WriteAt(fd_, gathered_.data(), gathered_.size(), RecordOffset(on_disk_ + 1))) {
    throw FileError(reported_, ReasonFromErrno(errno));
  }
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
  writer_.reset();
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

RecordFileWriter& ScratchRecordFile::Open() {
  if (writer_) return *writer_;
  // Never through a link: one planted under the name would have the import write into whatever
  // it points to. Never waiting: a named pipe in its place would block the open for good.
  const int fd =
      ::open(path_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0666);
  struct stat info {};
  if (fd < 0) {
    const int error = errno;
    // A socket or a link refuses the open itself; its reason says what it is.
    if (::lstat(path_.c_str(), &info) == 0 && !S_ISREG(info.st_mode)) {
      throw FileError(path_, NotAFile(info.st_mode));
    }
    throw FileError(path_, ReasonFromErrno(error));
  }
  if (::fstat(fd, &info) != 0) {
    const int error = errno;
    ::close(fd);
    throw FileError(path_, ReasonFromErrno(error));
  }
  if (!S_ISREG(info.st_mode)) {
    ::close(fd);
    throw FileError(path_, NotAFile(info.st_mode));
  }
  fd_ = fd;
  writer_.emplace(fd_, path_);
  return *writer_;
}

void ScratchRecordFile::Clear() {
  Close();
  struct stat info {};
  if (::lstat(path_.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return;
  if (::unlink(path_.c_str()) != 0 && errno != ENOENT) {
    throw FileError(path_, "cannot delete the old scratch file: " + ReasonFromErrno(errno));
  }
}

TitleField ScratchRecordFile::ReadTitle(std::int64_t record_number) {
  return Open().ReadTitle(record_number);
}

void ScratchRecordFile::Write(std::int64_t record_number, const CardRecord& record) {
  Open().Write(record_number, record);
}

void ScratchRecordFile::Flush() {
  if (!writer_) return;
  try {
    writer_->Flush();
  } catch (const FileError&) {
    Close();
    throw;
  }
  writer_.reset();
  const int fd = std::exchange(fd_, -1);
  if (::close(fd) != 0 && errno != EINTR) throw FileError(path_, ReasonFromErrno(errno));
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
