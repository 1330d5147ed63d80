/*
 * Builds binary card files as strings for tests, and handles the temporary folders and files they
 * are put in. Build lays out a header, a zeroed index of 52-byte entries and then a data block for
 * each card, filling in an entry once the place of its block is known. The Append helpers only add
 * at the end of the string, which lets Build take its current size as the next block's offset.
 * Values that contradict the content, such as a wrong count, offset or type, are written as the
 * caller gave them.
 */
#include "cardfile_builder.h"

#include <unistd.h>

#include <fstream>
#include <sstream>
#include <stdexcept>

namespace pandrel::testing {
namespace {

// Overwrites bytes that must already exist, since the indexing neither grows nor checks the
// string. A value too wide for `size` keeps its low bytes only: 0x0501 in four bytes gives 01 05
// 00 00, and 65536 in two gives 00 00.
void PutLittleEndian(std::string& out, std::size_t offset, std::uint64_t value, int size) {
  for (int i = 0; i < size; ++i)
    out[offset + static_cast<std::size_t>(i)] = static_cast<char>((value >> (8 * i)) & 0xFF);
}

void AppendLittleEndian(std::string& out, std::uint64_t value, int size) {
  out.append(static_cast<std::size_t>(size), '\0');
  PutLittleEndian(out, out.size() - static_cast<std::size_t>(size), value, size);
}

// The result is exactly `size` bytes: longer text is cut, shorter text is padded with spaces, not
// zeros.
std::string Field(std::string_view text, std::size_t size) {
  std::string field(text.substr(0, size));
  field.resize(size, ' ');
  return field;
}

// The length counts the closing zero, so "DIB" is written as 4 and four bytes, and an empty string
// as 1 and a single zero byte.
void AppendAnsiString(std::string& out, std::string_view text) {
  AppendLittleEndian(out, text.size() + 1, 4);
  out += text;
  out += '\0';
}

constexpr std::uint32_t kOleVersion = 0x0501;

void AppendPresentationBody(std::string& out, const PresentationSpec& presentation) {
  const std::string& name = presentation.class_name;
  if (name == "METAFILEPICT" || name == "BITMAP" || name == "DIB") {
    AppendLittleEndian(out, 32, 4);          // width
    AppendLittleEndian(out, 0xFFFFFFE0, 4);  // height, -32
    if (name == "METAFILEPICT") {
      // The size includes the eight zero bytes put before the data: 100 bytes of data are
      // announced as 108.
      AppendLittleEndian(out, presentation.data.size() + 8, 4);
      out.append(8, '\0');
    } else {
      AppendLittleEndian(out, presentation.data.size(), 4);
    }
  } else {
    AppendLittleEndian(out, presentation.clipboard_format, 4);
    if (presentation.clipboard_format == 0) {
      // Built apart because its total size goes before it: "abc" takes 4 + 4 bytes, so 8 is
      // written first.
      std::string registered;
      AppendAnsiString(registered, presentation.registered_name);
      AppendLittleEndian(out, registered.size(), 4);
      out += registered;
    }
    AppendLittleEndian(out, presentation.data.size(), 4);
  }
  out += presentation.data;
}

void AppendPresentation(std::string& out, const std::optional<PresentationSpec>& presentation) {
  AppendLittleEndian(out, kOleVersion, 4);
  // An absent presentation still takes eight bytes, the version and a zero format.
  if (!presentation) {
    AppendLittleEndian(out, 0, 4);
    return;
  }
  AppendLittleEndian(out, 5, 4);
  AppendAnsiString(out, presentation->class_name);
  AppendPresentationBody(out, *presentation);
}

void AppendObject(std::string& out, const ObjectSpec& object) {
  AppendLittleEndian(out, object.id, 4);
  AppendLittleEndian(out, kOleVersion, 4);
  // Indexed by ObjectKind, so the order must follow the enum: Embedded 2, Linked 1, Static 3.
  const std::uint32_t format_ids[] = {2, 1, 3};
  const auto kind = static_cast<std::size_t>(object.kind);
  AppendLittleEndian(out, object.format_id.value_or(format_ids[kind]), 4);
  if (object.kind == ObjectKind::Static) {
    // A static object cannot go without a presentation; an emptied one falls back to the default
    // "DIB" with no data.
    const PresentationSpec presentation = object.presentation.value_or(PresentationSpec{});
    AppendAnsiString(out, presentation.class_name);
    AppendPresentationBody(out, presentation);
  } else {
    AppendAnsiString(out, object.class_name);
    AppendAnsiString(out, object.topic);
    AppendAnsiString(out, object.item);
    if (object.kind == ObjectKind::Embedded) {
      AppendLittleEndian(out, object.native.size(), 4);
      out += object.native;
    } else {
      AppendAnsiString(out, object.network_name);
      AppendLittleEndian(out, 0, 4);  // reserved
      AppendLittleEndian(out, 0, 4);  // the link's update option
    }
    AppendPresentation(out, object.presentation);
  }
  AppendLittleEndian(out, 8, 2);   // character width
  AppendLittleEndian(out, 16, 2);  // character height
  for (const std::uint64_t corner : {10u, 10u, 74u, 74u}) AppendLittleEndian(out, corner, 2);
  // By default this is the enum's own value, 0 to 2, unlike the format id above.
  AppendLittleEndian(out, object.recorded_type.value_or(static_cast<std::uint16_t>(kind)), 2);
}

}  // namespace

CardSpec PlainCard(std::string title, std::string text) {
  CardSpec card;
  card.title = std::move(title);
  card.text = std::move(text);
  return card;
}

CardSpec ObjectCard(std::string title, std::string text, ObjectSpec object) {
  CardSpec card = PlainCard(std::move(title), std::move(text));
  card.object = std::move(object);
  return card;
}

ObjectSpec ObjectOf(ObjectKind kind) {
  ObjectSpec object;
  object.kind = kind;
  if (kind == ObjectKind::Embedded) object.native = "native data";
  return object;
}

CardSpec WithPicture(CardSpec card, const std::string& bitmap, std::uint16_t width,
                     std::uint16_t height) {
  // The length covers the bitmap alone, though the picture bytes hold eight more: a 100-byte
  // bitmap gives length 100 and 108 bytes of picture.
  card.picture_length = static_cast<std::uint16_t>(bitmap.size());
  card.picture.clear();
  AppendLittleEndian(card.picture, width, 2);
  AppendLittleEndian(card.picture, height, 2);
  AppendLittleEndian(card.picture, 0, 4);  // position
  card.picture += bitmap;
  return card;
}

CardfileBuilder& CardfileBuilder::Card(std::string title, std::string text) {
  CardSpec card;
  card.title = std::move(title);
  card.text = std::move(text);
  return Card(std::move(card));
}

// A 5-byte title leaves room for 34 leftover bytes, as 5 + 1 + 34 = 40; a 35th throws.
CardfileBuilder& CardfileBuilder::Card(CardSpec card) {
  // The title field holds 40 bytes; a full title's zero byte is the entry's closing one, and
  // leftover bytes must fit after the zero byte inside the field.
  if (card.title.size() > 40 ||
      (!card.title_leftover.empty() && card.title.size() + 1 + card.title_leftover.size() > 40)) {
    throw std::invalid_argument("a Cardfile title line holds at most 40 bytes");
  }
  cards_.push_back(std::move(card));
  return *this;
}

CardfileBuilder& CardfileBuilder::AnnouncedCount(std::uint16_t count) {
  announced_count_ = count;
  return *this;
}

CardfileBuilder& CardfileBuilder::Trailer(std::string bytes) {
  trailer_ = std::move(bytes);
  return *this;
}

// Setting the id is what selects the object format, even when it is 0.
CardfileBuilder& CardfileBuilder::ObjectFormat(std::uint32_t last_object_id) {
  last_object_id_ = last_object_id;
  return *this;
}

std::string CardfileBuilder::Build() const {
  const bool objects = last_object_id_.has_value();
  std::string out = objects ? "RRG" : "MGC";
  if (objects) AppendLittleEndian(out, *last_object_id_, 4);
  AppendLittleEndian(out, announced_count_.value_or(static_cast<std::uint16_t>(cards_.size())), 2);
  const std::size_t index_start = out.size();
  // The zeros also supply each title's closing zero byte, which nothing writes later.
  out.append(52 * cards_.size(), '\0');
  for (std::size_t i = 0; i < cards_.size(); ++i) {
    const CardSpec& card = cards_[i];
    const std::size_t entry = index_start + 52 * i;
    // Must run before the card's block is appended, while the size is still the block's start: 5 +
    // 52 = 57 for a lone "MGC" card. An overriding offset changes the entry only, not where the
    // block goes.
    PutLittleEndian(out, entry + 6, card.data_offset.value_or(out.size()), 4);
    out.replace(entry + 11, card.title.size(), card.title);
    // After a 40-byte title this position is the entry's end, which replace accepts even at the
    // end of the string, as the leftover is then empty.
    out.replace(entry + 11 + card.title.size() + 1, card.title_leftover.size(),
                card.title_leftover);
    if (objects) {
      AppendLittleEndian(out, card.object ? 1 : 0, 2);
      if (card.object) AppendObject(out, *card.object);
    } else {
      if (card.object) throw std::invalid_argument("objects need the object format");
      AppendLittleEndian(out, card.picture_length, 2);
      out += card.picture;
    }
    AppendLittleEndian(out, card.text.size(), 2);
    out += card.text;
  }
  return out + trailer_;
}

TempFolder::TempFolder() {
  std::string pattern = (std::filesystem::temp_directory_path() / "pandrel-test-XXXXXX").string();
  // mkdtemp writes the chosen name into the buffer, so the pattern has to be a modifiable string.
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("cannot create a temp folder");
  path_ = std::filesystem::canonical(pattern);
}

TempFolder::~TempFolder() {
  std::error_code ignored;
  // The error_code overload reports a failed removal without throwing filesystem_error out of the
  // destructor.
  std::filesystem::remove_all(path_, ignored);
}

std::filesystem::path TempFolder::Write(const std::string& name, std::string_view bytes) const {
  auto file = path_ / name;
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + file.string());
  return file;
}

std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path.string());
  std::ostringstream contents;
  // An empty file sets the fail bit on `contents`, not on `in`, and the result is still an empty
  // string.
  contents << in.rdbuf();
  return contents.str();
}

std::string TitleRecord(std::string_view title) {
  return Field(title, 32) + std::string(300, '\0');
}

// The text is written as given, so the caller scrambles it beforehand; unlike the zeros of a title
// record, its padding is spaces.
std::string CompleteRecord(std::string_view title, std::string_view scrambled_text) {
  return Field(title, 32) + Field(scrambled_text, 300);
}

}  // namespace pandrel::testing
