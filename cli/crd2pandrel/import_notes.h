#pragma once

#include <nlohmann/json.hpp>
#include <ostream>
#include <string_view>

#include "crd2pandrel/conversion.h"
#include "pandrel/code_page.h"

namespace pandrel::cli {

// What a conversion wrote short of the Cardfile: every text cut to the record's 300 bytes and
// every picture or object passed over, one line each after `prefix`, for people; titles in
// `page`.
void WriteImportNotes(std::ostream& out, const ConversionReport& report, const CodePage& page,
                      std::string_view prefix = "  ");

// The same as the JSON report's "cut" and "skipped" arrays.
void AddImportNotes(nlohmann::ordered_json& line, const ConversionReport& report,
                    const CodePage& page);

std::string_view ModeName(ImportMode mode);  // "automatic", "manual", "structure"

}  // namespace pandrel::cli
