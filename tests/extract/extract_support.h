#pragma once

// Cardfiles kept in a folder by the library, read back: the PNGs decoded through libpng, the
// page parsed through libxml2, the index through nlohmann-json.

#include <cstdint>
#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "cardfile_builder.h"
#include "pandrel/code_page.h"
#include "pandrel/extraction.h"

namespace pandrel::testing {

// A Cardfile kept in a folder of its own, "cards" in a temporary folder.
struct KeptFolder {
  TempFolder parent;
  std::filesystem::path folder;
  KeptCardfile plan;
  nlohmann::json index;

  std::vector<std::string> Names() const;  // every file in the folder, sorted
  std::string Read(const std::string& name) const { return ReadFile(folder / name); }
};

// Plans and writes; a failure of the writing fails the test where this is asserted.
void Keep(const std::string& bytes, KeptFolder& kept, int code_page = 1252);

// A PNG decoded to 8-bit red, green and blue, whatever its own layout.
struct DecodedPng {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> rgb;
  std::string error;

  std::array<std::uint8_t, 3> At(std::uint32_t x, std::uint32_t y) const {
    const std::size_t at = (static_cast<std::size_t>(y) * width + x) * 3;
    return {rgb[at], rgb[at + 1], rgb[at + 2]};
  }
};
DecodedPng DecodePng(const std::filesystem::path& file);

// What the page shows, as a parser reads it.
struct ParsedPage {
  std::string error;  // set when the page is not well-formed
  struct Card {
    std::string id;
    std::string heading;
    std::string text;
    std::vector<std::string> images;  // their addresses as written
  };
  std::vector<Card> cards;
  std::vector<std::string> addresses;      // every src and href
  std::vector<std::string> element_names;  // every element, in document order
};
ParsedPage ParsePage(const std::string& text);

// A relative address turned back into the file name it stands for.
std::string FileNameOf(const std::string& address);

}  // namespace pandrel::testing
