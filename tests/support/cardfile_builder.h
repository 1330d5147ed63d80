#pragma once

// Builds Windows 3.x Cardfiles in code, so every fixture shows in the test what it holds.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pandrel::testing {

// An OLE 1.0 presentation: a standard picture class ("METAFILEPICT", "BITMAP", "DIB") or any
// other class with its clipboard format (0: a registered format, named by registered_name).
struct PresentationSpec {
  std::string class_name = "DIB";
  std::string data;
  std::uint32_t clipboard_format = 0;
  std::string registered_name;
};

enum class ObjectKind { Embedded, Linked, Static };

// An object on a card of the object format.
struct ObjectSpec {
  ObjectKind kind = ObjectKind::Embedded;
  std::uint32_t id = 1;
  std::string class_name = "PBrush";  // a static object's is its presentation's class
  std::string topic;
  std::string item;
  std::string native;        // embedded only
  std::string network_name;  // linked only
  // Embedded and linked objects: none writes a presentation of format 0. A static object is
  // its presentation's data alone.
  std::optional<PresentationSpec> presentation = PresentationSpec{};
  std::optional<std::uint16_t> recorded_type;  // the type field, to make it disagree
  std::optional<std::uint32_t> format_id;      // the OLE format id, to make it unknown
};

struct CardSpec {
  std::string title;    // at most 40 bytes; written zero-terminated into the index line
  std::string text;     // the card text, without terminator
  std::string picture;  // raw bytes between picture length and text length
  std::uint16_t picture_length = 0;
  std::string title_leftover;  // bytes after the title's zero byte, as the real program leaves
  std::optional<ObjectSpec> object;          // object format only
  std::optional<std::uint32_t> data_offset;  // the index entry's offset, to make it wrong
};

// A card with a title and a text, and with an object on it (object format only).
CardSpec PlainCard(std::string title, std::string text);
CardSpec ObjectCard(std::string title, std::string text, ObjectSpec object);
// An object of the kind, with a few bytes of native data where it has any.
ObjectSpec ObjectOf(ObjectKind kind);

// A card with a picture as Cardfile keeps it: the bitmap's size, width, height and position,
// then the bitmap's bytes.
CardSpec WithPicture(CardSpec card, const std::string& bitmap, std::uint16_t width = 8,
                     std::uint16_t height = 8);

class CardfileBuilder {
 public:
  CardfileBuilder& Card(std::string title, std::string text);
  CardfileBuilder& Card(CardSpec card);
  // A count in the header other than the number of cards given.
  CardfileBuilder& AnnouncedCount(std::uint16_t count);
  // Bytes appended after the last data block.
  CardfileBuilder& Trailer(std::string bytes);
  // The object format "RRG" instead of "MGC".
  CardfileBuilder& ObjectFormat(std::uint32_t last_object_id = 0);

  std::string Build() const;

 private:
  std::vector<CardSpec> cards_;
  std::optional<std::uint16_t> announced_count_;
  std::string trailer_;
  std::optional<std::uint32_t> last_object_id_;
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
