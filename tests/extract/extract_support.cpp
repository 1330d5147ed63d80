/*
 * Writes a Cardfile's cards to a temporary folder and reads the results back through libraries
 * independent of the writer, so tests compare decoded content and not the writer's own idea of it.
 * Keep must run first: it fills the plan, the folder path and the parsed index that later reads
 * rely on. DecodePng and ParsePage report failure in an error string instead of throwing, so
 * callers check that before the other fields.
 */
#include "extract_support.h"

#include <gtest/gtest.h>
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <png.h>

#include <algorithm>

#include "pandrel/cardfile.h"

namespace pandrel::testing {

std::vector<std::string> KeptFolder::Names() const {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    names.push_back(entry.path().filename().string());
  }
  // A directory is listed in no particular order, so tests can compare whole lists only after
  // sorting.
  std::sort(names.begin(), names.end());
  return names;
}

void Keep(const std::string& bytes, KeptFolder& kept, int code_page) {
  const Cardfile cardfile(std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
  // The result is dereferenced unchecked, so code_page must be a number that Named knows.
  const CodePage page = *CodePage::Named(std::to_string(code_page));
  kept.plan = PlanKeptCards(cardfile, page, "cards.crd");
  kept.folder = kept.parent.path() / "cards";
  // Replacing is off, so a second Keep into the same KeptFolder throws.
  WriteKeptCards(cardfile, kept.plan, kept.folder, false, page);
  kept.index = nlohmann::json::parse(ReadFile(kept.folder / "index.json"));
}

DecodedPng DecodePng(const std::filesystem::path& file) {
  DecodedPng decoded;
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (png_image_begin_read_from_file(&image, file.c_str()) == 0) {
    decoded.error = image.message;
    return decoded;
  }
  // The format must be set before the size is computed, since PNG_IMAGE_SIZE depends on it: 3 x 2
  // pixels need 18 bytes.
  image.format = PNG_FORMAT_RGB;
  decoded.width = image.width;
  decoded.height = image.height;
  decoded.rgb.resize(PNG_IMAGE_SIZE(image));
  // A row stride of 0 means rows packed without padding, as At expects.
  if (png_image_finish_read(&image, nullptr, decoded.rgb.data(), 0, nullptr) == 0) {
    decoded.error = image.message;
  }
  png_image_free(&image);
  return decoded;
}

namespace {

std::string Attribute(xmlNode* node, const char* name) {
  xmlChar* value = xmlGetProp(node, reinterpret_cast<const xmlChar*>(name));
  // A missing attribute and an empty one look the same to callers.
  if (value == nullptr) return {};
  std::string text(reinterpret_cast<const char*>(value));
  xmlFree(value);
  return text;
}

std::string Content(xmlNode* node) {
  xmlChar* value = xmlNodeGetContent(node);
  std::string text(value == nullptr ? "" : reinterpret_cast<const char*>(value));
  xmlFree(value);
  return text;
}

std::string Name(xmlNode* node) {
  return reinterpret_cast<const char*>(node->name);
}

// Visits siblings in the loop and children by recursion, which gives document order. The card is
// the enclosing section's, or null outside one.
void Walk(xmlNode* node, ParsedPage& page, ParsedPage::Card* card) {
  for (; node != nullptr; node = node->next) {
    if (node->type != XML_ELEMENT_NODE) continue;
    const std::string name = Name(node);
    page.element_names.push_back(name);
    // Chosen anew for each node, so a sibling after a section does not inherit its card.
    ParsedPage::Card* inner = card;
    if (name == "section" && Attribute(node, "class") == "card") {
      page.cards.push_back({Attribute(node, "id"), {}, {}, {}});
      inner = &page.cards.back();
    }
    if (inner != nullptr && name == "h2") inner->heading = Content(node);
    if (inner != nullptr && name == "pre" && Attribute(node, "class") == "text") {
      inner->text = Content(node);
    }
    for (const char* attribute : {"src", "href"}) {
      const std::string address = Attribute(node, attribute);
      if (address.empty()) continue;
      page.addresses.push_back(address);
      if (inner != nullptr && name == "img") inner->images.push_back(address);
    }
    Walk(node->children, page, inner);
    // The card pointer stays valid: sections are not nested.
  }
}

}  // namespace

ParsedPage ParsePage(const std::string& text) {
  ParsedPage page;
  xmlDoc* document =
      xmlReadMemory(text.data(), static_cast<int>(text.size()), "index.html", "UTF-8",
                    XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
  // The page is read as XML, so one unclosed tag makes it fail.
  if (document == nullptr) {
    const xmlError* error = xmlGetLastError();
    page.error = error != nullptr && error->message != nullptr ? error->message : "not parsed";
    return page;
  }
  page.cards.reserve(1 << 12);
  Walk(xmlDocGetRootElement(document), page, nullptr);
  // Walk has copied every string by now, so the tree can go.
  xmlFreeDoc(document);
  return page;
}

std::string FileNameOf(const std::string& address) {
  std::string name;
  for (std::size_t i = 0; i < address.size(); ++i) {
    // A percent sign with fewer than two characters after it is kept as it is; otherwise
    // "001%20Card" gives "001 Card".
    if (address[i] == '%' && i + 2 < address.size()) {
      name += static_cast<char>(std::stoi(address.substr(i + 1, 2), nullptr, 16));
      i += 2;
    } else {
      name += address[i];
    }
  }
  return name;
}

}  // namespace pandrel::testing
