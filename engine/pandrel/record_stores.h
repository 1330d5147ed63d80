#pragma once

// The record stores an import writes into: the command's file, the windows' scratch file, and
// memory for --check and the tests.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <optional>
#include <string>

#include "pandrel/card_record.h"
#include "pandrel/cardfile_format.h"
#include "pandrel/native_file.h"

namespace pandrel {

// Where an import puts its records. The windows write the scratch file, the command its
// output's temporary file; --check and the tests keep them in memory. All see the same calls, so
// all produce the same bytes.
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
  // Puts every record written so far where it belongs: the file then holds them all. A store
  // that keeps nothing back has nothing to do. Throws FileError.
  virtual void Flush() {}
};

// The command's store: the records of an import written into an open file in one pass. An
// import lists its titles first and then fills in the texts in record order, so the titles wait
// in memory, 32 bytes each, until their text comes or the import ends, and each record goes out
// whole, once, in pieces of at most `buffer_bytes`; nothing is read back. Records written out of
// that order are still put right, only not in one pass.
class RecordFileWriter final : public RecordStore {
 public:
  static constexpr std::size_t kDefaultBufferBytes = 1 << 20;

  // `fd` is the open file, written at the records' offsets; `reported` is the file that errors
  // name. Neither is owned. Records the file already holds stay as they are until written over.
  RecordFileWriter(platform::NativeFile fd, std::filesystem::path reported,
                   std::size_t buffer_bytes = kDefaultBufferBytes);

  // Empties the file.
  void Clear() override;
  void Reserve(std::int64_t records) override;
  TitleField ReadTitle(std::int64_t record_number) override;
  void Write(std::int64_t record_number, const CardRecord& record) override;
  // Writes out what is waiting; the file then holds every record.
  void Flush() override;

 private:
  std::int64_t Gathered() const noexcept {
    return static_cast<std::int64_t>(gathered_.size() / format::kRecordSize);
  }
  // One past the last record that waits in memory.
  std::int64_t End() const noexcept {
    return on_disk_ + Gathered() + static_cast<std::int64_t>(titles_.size());
  }
  void Append(const CardRecord& record);
  // The first title that waits joins the gathered records, as a record of its own.
  void GatherFirstTitle();
  void WriteGathered();

  platform::NativeFile fd_;
  std::filesystem::path reported_;
  std::size_t buffer_bytes_;  // whole records
  // Records 1 to on_disk_ are in the file and need nothing more.
  std::int64_t on_disk_ = 0;
  // Whole records from on_disk_ + 1 on, in order, waiting to be written in one piece.
  std::string gathered_;
  // The title records after those, their contents still 0x00.
  std::deque<TitleField> titles_;
};

// The windows' scratch file: one RecordFileWriter over it, opened at the first record of an
// import and closed once the import is flushed, so that an import opens it once. It is only
// ever an ordinary file: never followed through a link, never waited for as a pipe would be,
// and refused, naming what it is, when it is anything else.
class ScratchRecordFile final : public RecordStore {
 public:
  explicit ScratchRecordFile(std::filesystem::path path) : path_(std::move(path)) {}
  ~ScratchRecordFile() override;
  ScratchRecordFile(const ScratchRecordFile&) = delete;
  ScratchRecordFile& operator=(const ScratchRecordFile&) = delete;

  // Deletes the file when an ordinary file of that name is there; what waited is dropped.
  void Clear() override;
  TitleField ReadTitle(std::int64_t record_number) override;
  void Write(std::int64_t record_number, const CardRecord& record) override;
  // Writes out what waits and closes the file.
  void Flush() override;

  const std::filesystem::path& path() const noexcept { return path_; }

 private:
  RecordFileWriter& Open();
  void Close() noexcept;

  std::filesystem::path path_;
  platform::NativeFile fd_ = platform::kNoFile;
  std::optional<RecordFileWriter> writer_;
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
