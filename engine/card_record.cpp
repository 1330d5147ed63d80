#include "pandrel/card_record.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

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

void CloseScratch(const std::filesystem::path& path, int fd) {
  if (::close(fd) != 0 && errno != EINTR) throw FileError(path, ReasonFromErrno(errno));
}

}  // namespace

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
  std::size_t done = 0;
  while (done < title.size()) {
    const ssize_t got = ::pread(fd, title.data() + done, title.size() - done,
                                RecordOffset(record_number) + static_cast<off_t>(done));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      const int error = errno;
      ::close(fd);
      throw FileError(path_, ReasonFromErrno(error));
    }
    if (got == 0) break;  // beyond the end: the rest stays 0x00
    done += static_cast<std::size_t>(got);
  }
  CloseScratch(path_, fd);
  return title;
}

void ScratchRecordFile::Write(std::int64_t record_number, const CardRecord& record) {
  const int fd = OpenScratch(path_, O_WRONLY);
  std::size_t done = 0;
  while (done < record.bytes.size()) {
    const ssize_t put = ::pwrite(fd, record.bytes.data() + done, record.bytes.size() - done,
                                 RecordOffset(record_number) + static_cast<off_t>(done));
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) {
      const int error = put < 0 ? errno : ENOSPC;
      ::close(fd);
      throw FileError(path_, ReasonFromErrno(error));
    }
    done += static_cast<std::size_t>(put);
  }
  CloseScratch(path_, fd);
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
