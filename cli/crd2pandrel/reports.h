#pragma once

#include <filesystem>
#include <ostream>
#include <string>
#include <string_view>

#include "crd2pandrel/command.h"
#include "crd2pandrel/conversion.h"
#include "pandrel/code_page.h"

namespace pandrel::cli {

// Every line of `text` on the error stream, each with the program's name in front.
void ErrorLines(std::ostream& err, std::string_view text);

// A CARDFILE as people are shown it: escaped for a terminal, "standard input" for -.
std::string ShownName(const std::filesystem::path& path);

// The files of one conversion, as its report names them.
struct ReportedFiles {
  std::filesystem::path input;
  std::filesystem::path output;
  bool to_standard_output = false;
};

// A conversion's report: its failure on the error stream, then its line (with `json`, one JSON
// object) on standard output; for records on standard output, what was cut or skipped beside
// the errors instead.
void ReportConversion(const ConversionReport& report, const ReportedFiles& files, bool json,
                      const CodePage& code_page, const CommandStreams& streams);

}  // namespace pandrel::cli
