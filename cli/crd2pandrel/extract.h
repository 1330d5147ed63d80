#pragma once

#include <iosfwd>
#include <string>
#include <vector>

#include "crd2pandrel/conversion.h"
#include "pandrel/code_page.h"
#include "pandrel/extraction.h"

namespace pandrel::cli {

// --extract DIR: for each Cardfile the folder DIR/NAME with every card kept whole, written
// whole or not at all; a folder there already is replaced only with `force` and only when this
// program wrote it. Reports on `out` as text or one JSON object per Cardfile, errors on `err`.
// Returns 0 when every folder was written, 1 otherwise.
int ExtractCardfiles(const std::string& folder, const std::vector<std::string>& inputs, bool force,
                     bool json, const CodePage& page, std::ostream& out, std::ostream& err);

// The line that ends a conversion's report when the records could not hold all of it, e.g.
// "2 texts cut to 300 characters and 1 picture skipped: crd2pandrel --extract DIR recipes.crd
// keeps them whole"; empty when nothing was cut or skipped.
std::string KeepAdvice(const ConversionReport& report, const std::string& input);

// What --extract would write for a card, one line after `prefix`: "card 2 "Fish":
// 002 Fish.txt, 002 Fish.png".
void WriteKeptFileLine(std::ostream& out, const KeptCard& card, const CodePage& page,
                       std::string_view prefix);

}  // namespace pandrel::cli
