/*
 * Builds the help page as one string, from fixed passages and from the options registered in a
 * CLI::App. HelpText sets the order of the passages; for the option list it takes the sequence
 * from OptionsInHelpOrder, the left column from OptionNames and the right one from Wrapped. The
 * usage and the exit statuses carry their own line breaks, while the running text is wrapped to
 * the page width.
 */
#include "crd2pandrel/help.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <vector>

namespace pandrel::cli {
namespace {

constexpr std::size_t kHelpWidth = 80;

constexpr std::string_view kUsage =
    "Usage: crd2pandrel [OPTIONS] CARDFILE...\n"
    "       crd2pandrel [--json] [--codepage NAME] --check CARDFILE...\n"
    "       crd2pandrel [--json] [--codepage NAME] --dump FILE\n"
    "       crd2pandrel [OPTIONS] --extract DIR CARDFILE...\n";
constexpr std::string_view kSafety =
    "An existing output file is replaced only with --force, and a failed or interrupted run "
    "leaves no partial output.";
constexpr std::string_view kExitStatuses =
    "Exit status:\n"
    "  0  every CARDFILE converted (with --dump: the whole file listed)\n"
    "  1  any CARDFILE failed (the others are still converted), or writing to\n"
    "     standard output failed\n"
    "  2  wrong usage\n"
    "With --extract: 0 every CARDFILE's folder written, 1 any not.\n"
    "With --check: 0 every CARDFILE would import automatically, 1 any would not.\n";

// Short names come before long ones and the value's placeholder last, as in "-o, --output PATH".
// CLI11 stores the names without dashes, so they are added here.
std::string OptionNames(const CLI::Option& option) {
  std::string names;
  for (const std::string& name : option.get_snames()) names += (names.empty() ? "-" : ", -") + name;
  for (const std::string& name : option.get_lnames()) {
    names += (names.empty() ? "--" : ", --") + name;
  }
  // A flag takes no value and has a type size of 0, so it gets no placeholder.
  if (!option.get_type_name().empty() && option.get_type_size_max() > 0) {
    names += ' ' + option.get_type_name();
  }
  return names;
}

// Help and version last, after what the command does.
std::vector<const CLI::Option*> OptionsInHelpOrder(const CLI::App& app) {
  std::vector<const CLI::Option*> options;
  for (const CLI::Option* option : app.get_options()) {
    // Help and version are held back here because they are appended below; otherwise they would be
    // listed twice.
    if (option->nonpositional() && option != app.get_help_ptr() &&
        option != app.get_version_ptr()) {
      options.push_back(option);
    }
  }
  // Both flags must have been declared on `app`: HelpText dereferences every pointer in this list.
  options.push_back(app.get_help_ptr());
  options.push_back(app.get_version_ptr());
  return options;
}

// `text` broken between words into lines of at most `width` columns, each after `indent`
// spaces but the first, which continues a line already `first_column` wide.
std::string Wrapped(std::string_view text, std::size_t indent, std::size_t first_column,
                    std::size_t width = kHelpWidth) {
  std::string result;
  std::size_t column = first_column;
  bool line_empty = true;
  while (!text.empty()) {
    const std::size_t end = std::min(text.find(' '), text.size());
    const std::string_view word = text.substr(0, end);
    text.remove_prefix(std::min(end + 1, text.size()));
    if (word.empty()) continue;
    // The 1 is the space before the word: at column 75 of 80 a word of 4 still fits, one of 5
    // starts a new line. A word wider than the line stands alone, unbroken.
    if (!line_empty && column + 1 + word.size() > width) {
      result += '\n';
      result.append(indent, ' ');
      column = indent;
      line_empty = true;
    }
    if (!line_empty) {
      result += ' ';
      ++column;
    }
    result += word;
    column += word.size();
    line_empty = false;
  }
  return result + '\n';
}

}  // namespace

std::string HelpText(const CLI::App& app) {
  constexpr std::size_t kDescriptionColumn = 24;
  std::string help(kUsage);
  help += '\n';
  help += Wrapped(kDescription, 0, 0);
  help += "\nOptions:\n";
  for (const CLI::Option* option : OptionsInHelpOrder(app)) {
    const std::string names = "  " + OptionNames(*option);
    help += names;
    // At least two spaces must part the columns. "  -o, --output PATH" is 19 wide and gets 5
    // spaces; from 23 on the description starts on the next line.
    if (names.size() + 2 > kDescriptionColumn) {
      help += '\n';
      help.append(kDescriptionColumn, ' ');
    } else {
      help.append(kDescriptionColumn - names.size(), ' ');
    }
    help += Wrapped(option->get_description(), kDescriptionColumn, kDescriptionColumn);
  }
  help += '\n';
  help += Wrapped(kSafety, 0, 0);
  help += '\n';
  help += kExitStatuses;
  return help;
}

}  // namespace pandrel::cli
