#pragma once

#include <iosfwd>
#include <string>
#include <vector>

#include "pandrel/code_page.h"

namespace pandrel::cli {

// Writes nothing and explains each Cardfile on `out`, as text or as one JSON object per line.
// Titles are shown in `page`. Returns 0 when every Cardfile would import automatically, 1
// otherwise. An input of - is read from `standard_input` when given.
int CheckCardfiles(const std::vector<std::string>& inputs, bool json, const CodePage& page,
                   std::ostream& out, std::ostream& err, std::istream* standard_input = nullptr);

}  // namespace pandrel::cli
