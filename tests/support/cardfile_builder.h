#pragma once

// Builds Windows 3.x Cardfiles in code, so every fixture shows in the test what it holds.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pandrel::testing {

struct CardSpec {
  std::string title;    // at most 40 bytes; written zero-terminated into the index line
  std::string text;     // the card text, without terminator
  std::string picture;  // raw bytes between picture length and text length
  std::uint16_t picture_length = 0;
  std::string title_leftover;  // bytes after the title's zero byte, as the real program leaves
};

class CardfileBuilder {
 public:
  CardfileBuilder& Card(std::string title, std::string text);
  CardfileBuilder& Card(CardSpec card);
  // A count in the header other than the number of cards given.
  CardfileBuilder& AnnouncedCount(std::uint16_t count);
  // Bytes appended after the last data block.
  CardfileBuilder& Trailer(std::string bytes);

  std::string Build() const;

 private:
  std::vector<CardSpec> cards_;
  std::optional<std::uint16_t> announced_count_;
  std::string trailer_;
};

// A folder of its own for one test, removed with everything in it afterwards.
class TempFolder {
 public:
  TempFolder();
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path Write(const std::string& name, std::string_view bytes) const;

 private:
  std::filesystem::path path_;
};

std::string ReadFile(const std::filesystem::path& path);

// 332-byte records as the card record file holds them, for comparing whole files.
std::string TitleRecord(std::string_view title);
std::string CompleteRecord(std::string_view title, std::string_view scrambled_text);

}  // namespace pandrel::testing
