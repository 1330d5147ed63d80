#pragma once

#include <string>
#include <string_view>

namespace CLI {
class App;
}

namespace pandrel::cli {

// What the command does, in one paragraph: the head of --help and the parser's own description.
inline constexpr std::string_view kDescription =
    "Converts Windows 3.x Cardfiles (.crd) into Pandrel card record files. A CARDFILE of - is "
    "read from standard input and its records go to standard output unless --output names a "
    "file.";

// --help for the options declared on `app`, laid out by hand: CLI11's own layout runs past 80
// columns and repeats every constraint on every option it concerns.
std::string HelpText(const CLI::App& app);

}  // namespace pandrel::cli
