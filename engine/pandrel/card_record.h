#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "pandrel/cardfile_format.h"
#include "pandrel/file_error.h"

namespace pandrel {

// One 332-byte record of the card record file: a 32-byte title and 300 bytes of scrambled text.
// Fields nobody assigned stay 0x00.
struct CardRecord {
  std::array<char, format::kRecordSize> bytes{};

  std::string_view Title() const { return {bytes.data(), format::kTitleSize}; }
  std::string_view Contents() const {
    return {bytes.data() + format::kTitleSize, format::kContentsSize};
  }
  // Left-aligned, filled up with spaces, cut after the field's size.
  void SetTitle(std::string_view text);
  void SetContents(std::string_view text);
  void SetTitleBytes(const std::array<char, format::kTitleSize>& title);
};

using TitleField = std::array<char, format::kTitleSize>;

// A card record file whose size is not a whole number of records. The whole records before the
// rest come with it, so that a listing can show them before it says what was left out.
class PartialRecordFile : public FileError {
 public:
  PartialRecordFile(std::filesystem::path path, std::size_t size, std::vector<CardRecord> whole);

  const std::vector<CardRecord>& whole_records() const noexcept { return *whole_records_; }

 private:
  // Shared, since an exception is copied as it is thrown and caught.
  std::shared_ptr<const std::vector<CardRecord>> whole_records_;
};

// Every record of a card record file, read whole. Throws FileError naming the file where it is
// missing, a folder or unreadable, and PartialRecordFile where it is not whole records.
std::vector<CardRecord> ReadRecordFile(const std::filesystem::path& file);
// The same for the bytes of such a file, already read; `shown` names them in errors.
std::vector<CardRecord> ReadRecords(std::span<const std::uint8_t> bytes,
                                    const std::filesystem::path& shown);

// Where an import puts its records. The windows write the scratch file one record per open;
// the command streams them into its output's temporary file; --check and the tests keep them in
// memory. All see the same calls, so all produce the same bytes.
class RecordStore {
 public:
  virtual ~RecordStore() = default;
  // Removes every record: a fresh, empty file.
  virtual void Clear() = 0;
  // How many records are about to be written, so that a store in memory takes its room once.
  virtual void Reserve(std::int64_t /*records*/) {}
  // The title field of a record; 0x00 where the record lies beyond the end.
  virtual TitleField ReadTitle(std::int64_t record_number) = 0;
  virtual void Write(std::int64_t record_number, const CardRecord& record) = 0;
};

// The card record file on disk, opened for each single read or write and closed at once.
class ScratchRecordFile final : public RecordStore {
 public:
  explicit ScratchRecordFile(std::filesystem::path path) : path_(std::move(path)) {}

  // Deletes the file when an ordinary file of that name is there.
  void Clear() override;
  TitleField ReadTitle(std::int64_t record_number) override;
  void Write(std::int64_t record_number, const CardRecord& record) override;

  const std::filesystem::path& path() const noexcept { return path_; }

 private:
  std::filesystem::path path_;
};

// The command's store: the records of an import written into an open file as they are made. The
// latest records are gathered in memory, at most `buffer_bytes` of them, and written out in one
// piece, so that memory stays the same whatever the number of records.
class RecordFileWriter final : public RecordStore {
 public:
  static constexpr std::size_t kDefaultBufferBytes = 16 << 20;

  // `fd` is the open file, read and written at the records' offsets; `reported` is the file that
  // errors name. Neither is owned.
  RecordFileWriter(int fd, std::filesystem::path reported,
                   std::size_t buffer_bytes = kDefaultBufferBytes);

  // Empties the file.
  void Clear() override;
  void Reserve(std::int64_t records) override;
  TitleField ReadTitle(std::int64_t record_number) override;
  void Write(std::int64_t record_number, const CardRecord& record) override;
  // Writes out what is gathered; the file then holds every record. Throws FileError.
  void Flush();

 private:
  std::int64_t Gathered() const noexcept {
    return static_cast<std::int64_t>(gathered_.size() / format::kRecordSize);
  }

  int fd_;
  std::filesystem::path reported_;
  std::size_t buffer_bytes_;
  // Consecutive records from first_gathered_ on, none of them written to the file yet.
  std::string gathered_;
  std::int64_t first_gathered_ = 1;
};

class MemoryRecordStore final : public RecordStore {
 public:
  void Clear() override { bytes_.clear(); }
  void Reserve(std::int64_t records) override;
  TitleField ReadTitle(std::int64_t record_number) override;
  void Write(std::int64_t record_number, const CardRecord& record) override;

  const std::string& bytes() const noexcept { return bytes_; }

 private:
  std::string bytes_;
};

}  // namespace pandrel
