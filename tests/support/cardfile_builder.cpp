#include "cardfile_builder.h"

#include <unistd.h>

#include <fstream>
#include <sstream>
#include <stdexcept>

namespace pandrel::testing {
namespace {

void PutLittleEndian(std::string& out, std::size_t offset, std::uint64_t value, int size) {
  for (int i = 0; i < size; ++i)
    out[offset + static_cast<std::size_t>(i)] = static_cast<char>((value >> (8 * i)) & 0xFF);
}

void AppendLittleEndian(std::string& out, std::uint64_t value, int size) {
  out.append(static_cast<std::size_t>(size), '\0');
  PutLittleEndian(out, out.size() - static_cast<std::size_t>(size), value, size);
}

std::string Field(std::string_view text, std::size_t size) {
  std::string field(text.substr(0, size));
  field.resize(size, ' ');
  return field;
}

}  // namespace

CardfileBuilder& CardfileBuilder::Card(std::string title, std::string text) {
  CardSpec card;
  card.title = std::move(title);
  card.text = std::move(text);
  return Card(std::move(card));
}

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

std::string CardfileBuilder::Build() const {
  std::string out = "MGC";
  AppendLittleEndian(out, announced_count_.value_or(static_cast<std::uint16_t>(cards_.size())), 2);
  const std::size_t index_start = out.size();
  out.append(52 * cards_.size(), '\0');
  for (std::size_t i = 0; i < cards_.size(); ++i) {
    const CardSpec& card = cards_[i];
    const std::size_t entry = index_start + 52 * i;
    PutLittleEndian(out, entry + 6, out.size(), 4);
    out.replace(entry + 11, card.title.size(), card.title);
    out.replace(entry + 11 + card.title.size() + 1, card.title_leftover.size(),
                card.title_leftover);
    AppendLittleEndian(out, card.picture_length, 2);
    out += card.picture;
    AppendLittleEndian(out, card.text.size(), 2);
    out += card.text;
  }
  return out + trailer_;
}

TempFolder::TempFolder() {
  std::string pattern = (std::filesystem::temp_directory_path() / "pandrel-test-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("cannot create a temp folder");
  path_ = std::filesystem::canonical(pattern);
}

TempFolder::~TempFolder() {
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

std::filesystem::path TempFolder::Write(const std::string& name, std::string_view bytes) const {
  const auto file = path_ / name;
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + file.string());
  return file;
}

std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path.string());
  std::ostringstream contents;
  contents << in.rdbuf();
  return contents.str();
}

std::string TitleRecord(std::string_view title) {
  return Field(title, 32) + std::string(300, '\0');
}

std::string CompleteRecord(std::string_view title, std::string_view scrambled_text) {
  return Field(title, 32) + Field(scrambled_text, 300);
}

}  // namespace pandrel::testing
