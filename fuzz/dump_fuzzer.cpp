// crd2pandrel --dump, as text and as JSON, on any file at all, in a single-byte and in a
// double-byte code page.

#include <fcntl.h>

#include <cstddef>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>

#include "crd2pandrel/dump.h"
#include "crd2pandrel/streams.h"
#include "fuzz_checks.h"
#include "pandrel/cardfile_format.h"
#include "pandrel/code_page.h"

namespace {

bool ValidUtf8(std::string_view text) {
  try {
    (void)nlohmann::json(std::string(text)).dump();
    return true;
  } catch (const nlohmann::json::exception&) {
    return false;
  }
}

}  // namespace

// 8 records and a part of one more: every kind of record and a partial end, at a thousand
// inputs a second.
constexpr std::size_t kLongestInput = 9 * pandrel::format::kRecordSize - 1;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > kLongestInput) return -1;  // kept out of the corpus
  // Read from a stream, as `--dump -` does: no file to write for each input.
  const std::string input(reinterpret_cast<const char*>(data), size);
  const std::size_t whole = size / pandrel::format::kRecordSize;
  const bool partial = size % pandrel::format::kRecordSize != 0;
  static const pandrel::CodePage western = *pandrel::CodePage::Named("1252");
  static const pandrel::CodePage japanese = *pandrel::CodePage::Named("932");
  const pandrel::CodePage& code_page = size % 2 == 0 ? western : japanese;

  std::istringstream text_in(input);
  std::ostringstream text_out, text_err;
  const int text_code =
      pandrel::cli::DumpRecordStream(text_in, "records", false, code_page, text_out, text_err);
  PANDREL_FUZZ_CHECK(text_code == (partial ? 1 : 0));
  PANDREL_FUZZ_CHECK(text_err.str().empty() != partial);
  // Whatever the records hold, the terminal gets UTF-8 and no control character but line
  // breaks and tabs.
  const std::string text = text_out.str();
  PANDREL_FUZZ_CHECK(ValidUtf8(text));
  for (const char c : text) {
    const auto code = static_cast<unsigned char>(c);
    PANDREL_FUZZ_CHECK(code >= 0x20 || code == '\n' || code == '\t');
    PANDREL_FUZZ_CHECK(code != 0x7F);
  }

  // Each record is its number's line, its title's line and its text's lines, the later ones
  // indented: no title or text can pass for a record of its own.
  std::istringstream text_lines(text);
  std::size_t listed = 0;
  for (std::string line; std::getline(text_lines, line);) {
    if (line.starts_with("Record ")) {
      PANDREL_FUZZ_CHECK(line == "Record " + std::to_string(++listed) ||
                         line.starts_with("Record " + std::to_string(listed) + " ("));
      std::getline(text_lines, line);
      PANDREL_FUZZ_CHECK(line.starts_with("  Title: "));
      std::getline(text_lines, line);
      PANDREL_FUZZ_CHECK(line.starts_with("  Text:  "));
    } else {
      PANDREL_FUZZ_CHECK(line.starts_with("         "));
    }
  }
  PANDREL_FUZZ_CHECK(listed == whole);

  // Standard output closed at the start and so left on /dev/null for reading only: the listing
  // fails at its first write and says why, and tells the same as before on the error stream.
  static const int closed_output = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  pandrel::cli::DescriptorOutputBuffer closed_buffer(closed_output);
  std::ostream closed_out(&closed_buffer);
  std::istringstream closed_in(input);
  std::ostringstream closed_err;
  const int closed_code = pandrel::cli::DumpRecordStream(closed_in, "records", false, code_page,
                                                         closed_out, closed_err);
  PANDREL_FUZZ_CHECK(closed_code == text_code);
  PANDREL_FUZZ_CHECK(closed_err.str() == text_err.str());
  PANDREL_FUZZ_CHECK(static_cast<bool>(closed_out.flush()) == text.empty());
  PANDREL_FUZZ_CHECK(text.empty() ||
                     pandrel::cli::OutputFailure(closed_out) == "Bad file descriptor");

  std::istringstream json_in(input);
  std::ostringstream json_out, json_err;
  const int json_code =
      pandrel::cli::DumpRecordStream(json_in, "records", true, code_page, json_out, json_err);
  PANDREL_FUZZ_CHECK(json_code == text_code);
  std::istringstream lines(json_out.str());
  std::size_t count = 0;
  for (std::string line; std::getline(lines, line);) {
    const nlohmann::json record = nlohmann::json::parse(line);  // throws, and so fails, if not
    PANDREL_FUZZ_CHECK(record.at("record") == count + 1);
    PANDREL_FUZZ_CHECK(record.at("title").is_string() && record.at("text").is_string());
    const std::string kind = record.at("kind");
    PANDREL_FUZZ_CHECK(kind == "complete" || kind == "title only" || kind == "no title");
    ++count;
  }
  PANDREL_FUZZ_CHECK(count == whole);
  return 0;
}
