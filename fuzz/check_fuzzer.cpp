// crd2pandrel --check, as text and as JSON, on any file at all.

#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>

#include "crd2pandrel/check.h"
#include "fuzz_checks.h"

namespace {

// --check reads a file by its name; each process writes its inputs to one of its own.
const std::filesystem::path& InputFile() {
  static const std::filesystem::path path =
      pandrel::fuzz::ScratchInputFile("pandrel-check", "cards.crd");
  return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  {
    // Bounded as the imports' targets are: --check runs all three imports on it.
    const pandrel::Cardfile cardfile = pandrel::fuzz::BoundedCardfile(data, size, 2 << 10);
    std::ofstream file(InputFile(), std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(cardfile.bytes().data()),
               static_cast<std::streamsize>(cardfile.size()));
    if (!file) pandrel::fuzz::Broken("cannot write the input file", __FILE__, __LINE__);
  }
  const std::vector<std::string> inputs = {InputFile().string()};

  // The text in a single-byte page, the JSON in a double-byte one: what is found must not depend
  // on how titles are shown.
  static const pandrel::CodePage western = *pandrel::CodePage::Named("1252");
  static const pandrel::CodePage japanese = *pandrel::CodePage::Named("932");
  std::ostringstream text_out, text_err;
  const int text_exit = pandrel::cli::CheckCardfiles(inputs, false, western, text_out, text_err);
  std::ostringstream json_out, json_err;
  const int json_exit = pandrel::cli::CheckCardfiles(inputs, true, japanese, json_out, json_err);

  PANDREL_FUZZ_CHECK(text_exit == 0 || text_exit == 1);
  PANDREL_FUZZ_CHECK(json_exit == text_exit);
  PANDREL_FUZZ_CHECK(text_err.str() == json_err.str());
  // Either a report of the file or the reason it is none, never both.
  PANDREL_FUZZ_CHECK(text_out.str().empty() != text_err.str().empty());

  const std::string line = json_out.str();
  PANDREL_FUZZ_CHECK(!line.empty() && line.back() == '\n');
  PANDREL_FUZZ_CHECK(line.find('\n') == line.size() - 1);
  const nlohmann::json report = nlohmann::json::parse(line);  // throws, and fails, if invalid
  if (report.contains("error")) {
    PANDREL_FUZZ_CHECK(text_exit == 1);
    return 0;
  }
  const bool automatic = report.at("imports_automatically").get<bool>();
  PANDREL_FUZZ_CHECK(automatic == (text_exit == 0));
  PANDREL_FUZZ_CHECK(automatic == (report.at("road") == "Import"));
  PANDREL_FUZZ_CHECK(report.at("manual_questions").get<std::int64_t>() >= 0);
  if (report.at("format") == "MGC") {
    PANDREL_FUZZ_CHECK(automatic == report.at("automatic_lost_at").is_null());
  } else {
    PANDREL_FUZZ_CHECK(automatic == report.at("structure_problem").is_null());
  }
  return 0;
}
