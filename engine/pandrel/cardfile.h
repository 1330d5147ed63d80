#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string_view>
#include <vector>

namespace pandrel {

// The bytes of one Cardfile, read whole in one open so that every pass of an import sees the
// same file and no handle stays open between events.
class Cardfile {
 public:
  // Throws FileError naming the path when the file is missing, a folder or unreadable.
  static Cardfile Load(const std::filesystem::path& path);
  // The first `limit` bytes only, or fewer when the file is shorter.
  static Cardfile LoadHead(const std::filesystem::path& path, std::size_t limit);
  explicit Cardfile(std::vector<std::uint8_t> bytes) : bytes_(std::move(bytes)) {}

  std::span<const std::uint8_t> bytes() const noexcept { return bytes_; }
  std::int64_t size() const noexcept { return static_cast<std::int64_t>(bytes_.size()); }

 private:
  std::vector<std::uint8_t> bytes_;
};

// One pass over a Cardfile with the reading rules of the import passes: positions count from 1,
// a read past the end yields 0 and from then on the end-of-file test answers true.
class CardfileReader {
 public:
  explicit CardfileReader(const Cardfile& cardfile) : bytes_(cardfile.bytes()) {}

  std::uint8_t Read(std::int64_t position) {
    if (position >= 1 && position <= static_cast<std::int64_t>(bytes_.size())) {
      return bytes_[static_cast<std::size_t>(position - 1)];
    }
    at_end_ = at_end_ || position > static_cast<std::int64_t>(bytes_.size());
    return 0;
  }
  bool AtEnd() const noexcept { return at_end_; }

 private:
  std::span<const std::uint8_t> bytes_;
  bool at_end_ = false;
};

// A Cardfile's bytes as the text they hold, undecoded.
inline std::string_view AsText(std::span<const std::uint8_t> bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

// Spaces around a signature or a run do not count, as the import passes read them.
inline std::string_view TrimSpaces(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return text;
}

}  // namespace pandrel
