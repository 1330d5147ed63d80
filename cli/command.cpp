#include "crd2pandrel/command.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cctype>
#include <filesystem>
#include <istream>
#include <new>
#include <nlohmann/json.hpp>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "crd2pandrel/check.h"
#include "crd2pandrel/conversion.h"
#include "crd2pandrel/display.h"
#include "crd2pandrel/dump.h"
#include "crd2pandrel/extract.h"
#include "crd2pandrel/import_notes.h"
#include "crd2pandrel/json_names.h"
#include "crd2pandrel/streams.h"
#include "pandrel/code_page.h"
#include "pandrel/messages.h"
#include "pandrel/platform.h"

#ifndef PANDREL_VERSION
#error "PANDREL_VERSION must hold the project's version"
#endif

namespace pandrel::cli {
namespace {

namespace fs = std::filesystem;

constexpr int kExitConverted = 0;
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;

constexpr std::string_view kStandardOutputName = "standard output";
// The longest line read as an answer: anything longer is no answer, and is neither kept nor
// echoed, whatever its length.
constexpr std::size_t kLongestAnswer = 4096;
constexpr std::size_t kHelpWidth = 80;

struct Options {
  std::vector<std::string> inputs;
  std::string output;
  bool manual = false;
  bool structure = false;
  bool check = false;
  std::string answer;
  bool force = false;
  bool json = false;
  std::string dump;
  std::string codepage;
  std::string extract;
};

// Every line of `text` on the error stream, each with the program's name in front.
void ErrorLines(std::ostream& err, std::string_view text) {
  for (;;) {
    const std::size_t end = text.find('\n');
    const std::string_view line = text.substr(0, end);
    err << "crd2pandrel:" << (line.empty() ? "" : " ") << line << '\n';
    if (end == std::string_view::npos) return;
    text.remove_prefix(end + 1);
  }
}

std::string ShownName(const fs::path& path) {
  return path == kStandardStream ? std::string(kStandardInputName) : TerminalName(path.string());
}

std::string_view AnswerName(Answer answer) {
  switch (answer) {
    case Answer::Yes:
      return "yes";
    case Answer::No:
      return "no";
    case Answer::Cancel:
      break;
  }
  return "cancel";
}

// y, yes, n, no, c, cancel in any letter case; an empty line takes the default button, Yes.
std::optional<Answer> ParseTypedAnswer(std::string line) {
  line.erase(std::remove_if(line.begin(), line.end(),
                            [](unsigned char c) { return std::isspace(c) != 0; }),
             line.end());
  std::transform(line.begin(), line.end(), line.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  if (line.empty() || line == "y" || line == "yes") return Answer::Yes;
  if (line == "n" || line == "no") return Answer::No;
  if (line == "c" || line == "cancel") return Answer::Cancel;
  return std::nullopt;
}

// The questions of --manual without --answer: each put on the error stream, so that standard
// output stays the report alone, and answered by a line of standard input, a terminal's or a
// pipe's. Once the input has ended every question left is answered cancel, said once.
class TypedAnswers {
 public:
  TypedAnswers(const CommandStreams& streams, const CodePage& code_page)
      : streams_(streams), code_page_(code_page) {}

  Answer Ask(const std::string& cardfile, const messages::RunQuestion& question) {
    if (input_ended_) return Answer::Cancel;
    std::ostream& err = streams_.err;
    err << "crd2pandrel: " << cardfile << ": " << TerminalText(question.title, code_page_) << '\n';
    ErrorLines(err, TerminalText(question.text, code_page_));
    for (;;) {
      err << "crd2pandrel: Yes, No or Cancel? [Y/n/c] " << std::flush;
      std::string line;
      const LineRead read = ReadLine(streams_.in, line, kLongestAnswer);
      if (read == LineRead::TooLong) {
        // In place of the echo, which would end the prompt's line.
        if (!streams_.in_is_terminal) err << '\n';
        err << "crd2pandrel: an answer of more than " << kLongestAnswer
            << " characters is none: answer y (yes), n (no) or c (cancel)\n";
        continue;
      }
      if (read == LineRead::Ended) {
        input_ended_ = true;
        err << "\ncrd2pandrel: the input has ended: this question and every later one are "
               "answered cancel\n";
        return Answer::Cancel;  // as closing the message box would
      }
      if (!streams_.in_is_terminal) err << TerminalName(line) << '\n';
      if (const auto answer = ParseTypedAnswer(line)) return *answer;
      err << "crd2pandrel: answer y (yes), n (no) or c (cancel)\n";
    }
  }

 private:
  const CommandStreams& streams_;
  const CodePage& code_page_;
  bool input_ended_ = false;
};

fs::path DefaultOutputName(const fs::path& input) {
  fs::path name = input.filename();
  name.replace_extension(".pandrel");
  return name;
}

fs::path Normalized(const fs::path& path) {
  std::error_code error;
  fs::path absolute = fs::absolute(path, error);
  return (error ? path : absolute).lexically_normal();
}

std::string_view OutcomeName(Outcome outcome) {
  switch (outcome) {
    case Outcome::Success:
      return "success";
    case Outcome::Failure:
      return "failure";
    case Outcome::Error:
      break;
  }
  return "error";
}

// A card the structure import could not read is named by its title, in the Cardfile's code page.
std::string MessageText(const ConversionReport& report, const CodePage& code_page,
                        bool for_terminal) {
  if (!report.problem) return report.message;
  const std::string message = messages::DescribeCardProblem(*report.problem);
  return for_terminal ? TerminalLine(message, code_page) : code_page.ToUtf8(message);
}

std::string JsonLine(const fs::path& input, const fs::path& output, const ConversionReport& report,
                     const CodePage& code_page) {
  nlohmann::ordered_json titles = nlohmann::ordered_json::array();
  for (const std::string& title : report.titles) titles.push_back(code_page.ToUtf8(title));
  nlohmann::ordered_json line;
  SetJsonName(line, "input", input.string());
  SetJsonName(line, "output", output.string());
  line.update(nlohmann::ordered_json{
      {"mode", std::string(ModeName(report.mode))},
      {"outcome", std::string(OutcomeName(report.outcome))},
      {"written", report.outcome == Outcome::Success},
      {"message", MessageText(report, code_page, false)},
      {"message_title", report.message_title},
      {"card_count", report.card_count},
      {"cards_saved", report.cards_saved},
      {"titles", std::move(titles)},
  });
  if (report.mode == ImportMode::Manual) {
    nlohmann::ordered_json questions = nlohmann::ordered_json::array();
    for (const AskedQuestion& asked : report.questions) {
      questions.push_back({{"position", asked.question.position},
                           {"length", asked.question.length},
                           {"answer", std::string(AnswerName(asked.answer))},
                           {"title", code_page.ToUtf8(asked.question.title)},
                           {"text", code_page.ToUtf8(asked.question.text)}});
    }
    line["questions_asked"] = report.questions_asked;
    line["questions_left_out"] =
        report.questions_asked - static_cast<std::int64_t>(report.questions.size());
    line["questions"] = std::move(questions);
  }
  AddImportNotes(line, report, code_page);
  const std::string advice = KeepAdvice(report, input.string());
  line["keep"] = advice.empty() ? nlohmann::ordered_json(nullptr) : nlohmann::ordered_json(advice);
  // File names need not be UTF-8; a stray byte must not cost the whole report.
  return line.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

void Report(const Options& options, const fs::path& input, const fs::path& output,
            bool to_standard_output, const ConversionReport& report, const CodePage& code_page,
            const CommandStreams& streams) {
  if (report.outcome != Outcome::Success) {
    const std::string named = ShownName(input) + ": ";
    std::string lines;
    // Its title is Cardfile text, shown as such; every other message is the program's own, with
    // the names in it escaped already.
    if (report.problem) lines = named + MessageText(report, code_page, true);
    for (std::string_view rest = report.message; !report.problem;) {
      const std::size_t end = rest.find('\n');
      lines += named;
      lines += rest.substr(0, end);
      if (end == std::string_view::npos) break;
      lines += '\n';
      rest.remove_prefix(end + 1);
    }
    ErrorLines(streams.err, lines);
  }
  if (options.json) {
    streams.out << JsonLine(input, output, report, code_page) << '\n';
  } else if (report.outcome == Outcome::Success) {
    std::ostringstream notes;
    if (to_standard_output) {
      // Standard output holds the records: what was cut or skipped is said beside the errors.
      WriteImportNotes(notes, report, code_page, ShownName(input) + ": ");
      if (const std::string advice = KeepAdvice(report, ShownName(input)); !advice.empty()) {
        notes << ShownName(input) << ": " << advice << '\n';
      }
      std::string lines = notes.str();
      if (!lines.empty()) lines.pop_back();  // ErrorLines ends every line itself
      if (!lines.empty()) ErrorLines(streams.err, lines);
    } else {
      WriteImportNotes(notes, report, code_page);
      if (const std::string advice = KeepAdvice(report, input.string()); !advice.empty()) {
        notes << "  " << advice << '\n';
      }
      streams.out << ShownName(input) << " -> " << TerminalName(output.string()) << ": "
                  << report.message << '\n'
                  << notes.str();
    }
  }
}

int UsageError(const CommandStreams& streams, std::string_view what) {
  ErrorLines(streams.err, TerminalName(what));
  ErrorLines(streams.err, "run crd2pandrel --help for more information");
  return kExitUsage;
}

// `output_failed` is set when the records for standard output could not be written there, which
// their CARDFILE's error has said already.
int Convert(const Options& options, bool output_given, const CodePage& code_page,
            const CommandStreams& streams, bool& output_failed) {
  if (options.inputs.empty()) return UsageError(streams, "no CARDFILE given");
  if (output_given && options.output.empty()) return UsageError(streams, "--output needs a path");
  const bool reads_standard_input = std::find(options.inputs.begin(), options.inputs.end(),
                                              kStandardStream) != options.inputs.end();
  if (reads_standard_input && options.inputs.size() > 1) {
    return UsageError(streams, "- (standard input) must be the only CARDFILE");
  }
  const bool into_folder = [&options] {
    std::error_code error;
    return !options.output.empty() && options.output != kStandardStream &&
           fs::is_directory(options.output, error);
  }();
  // Standard input has no name to give its output, so it goes to standard output by default.
  const bool to_standard_output =
      options.output == kStandardStream || (reads_standard_input && options.output.empty());
  if (reads_standard_input && into_folder) {
    return UsageError(streams, "- (standard input) has no name to write under in " +
                                   options.output + "; give the file with --output");
  }
  if (to_standard_output && options.inputs.size() > 1) {
    return UsageError(streams, "--output - takes a single CARDFILE");
  }
  if (to_standard_output && options.json) {
    return UsageError(streams,
                      "--json cannot report on standard output while the records go there");
  }
  if (options.inputs.size() > 1 && !options.output.empty() && !into_folder) {
    return UsageError(
        streams, "--output must name an existing folder for several CARDFILEs: " + options.output);
  }

  const ImportMode mode = options.manual      ? ImportMode::Manual
                          : options.structure ? ImportMode::Structure
                                              : ImportMode::Automatic;
  TypedAnswers typed(streams, code_page);
  std::vector<fs::path> written;
  int exit_code = kExitConverted;
  for (const std::string& argument : options.inputs) {
    const fs::path input = platform::PathOf(argument);
    fs::path output;
    if (to_standard_output) {
      output = kStandardStream;
    } else if (into_folder) {
      output = platform::PathOf(options.output) / DefaultOutputName(input);
    } else if (!options.output.empty()) {
      output = platform::PathOf(options.output);
    } else {
      output = input.parent_path() / DefaultOutputName(input);
    }
    const std::string shown = ShownName(input);
    AnswerSource answers;
    if (!options.answer.empty()) {
      answers = [fixed = *ParseTypedAnswer(options.answer)](const messages::RunQuestion&) {
        return fixed;
      };
    } else {
      answers = [&typed, &shown](const messages::RunQuestion& question) {
        return typed.Ask(shown, question);
      };
    }

    ConversionReport report;
    report.mode = mode;
    const fs::path normalized = Normalized(output);
    if (to_standard_output && streams.out_is_terminal) {
      report.message =
          "the records are not written to a terminal: redirect standard output or give "
          "--output";
    } else if (!to_standard_output &&
               std::find(written.begin(), written.end(), normalized) != written.end()) {
      report.message =
          TerminalName(output.string()) + " was written for an earlier CARDFILE of this run";
    } else {
      ConversionRequest request{input, nullptr,       output,       nullptr,
                                mode,  options.force, options.json, options.json};
      if (input == kStandardStream) {
        request.input = kStandardInputName;
        request.input_stream = &streams.in;
      }
      if (to_standard_output) {
        request.output = kStandardOutputName;
        request.output_stream = &streams.out;
      }
      report = ConvertCardfile(request, answers);
    }
    if (to_standard_output && !streams.out) output_failed = true;
    if (report.outcome == Outcome::Success) {
      written.push_back(normalized);
    } else {
      exit_code = kExitFailed;
    }
    Report(options, input, output, to_standard_output, report, code_page, streams);
  }
  return exit_code;
}

// ---------------------------------------------------------------------------------------------
// --help, laid out by hand: CLI11's own layout runs past 80 columns and repeats every
// constraint on every option it concerns.

constexpr std::string_view kUsage =
    "Usage: crd2pandrel [OPTIONS] CARDFILE...\n"
    "       crd2pandrel [--json] [--codepage NAME] --check CARDFILE...\n"
    "       crd2pandrel [--json] [--codepage NAME] --dump FILE\n"
    "       crd2pandrel [OPTIONS] --extract DIR CARDFILE...\n";
constexpr std::string_view kDescription =
    "Converts Windows 3.x Cardfiles (.crd) into Pandrel card record files. A CARDFILE of - is "
    "read from standard input and its records go to standard output unless --output names a "
    "file.";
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

std::string OptionNames(const CLI::Option& option) {
  std::string names;
  for (const std::string& name : option.get_snames()) names += (names.empty() ? "-" : ", -") + name;
  for (const std::string& name : option.get_lnames()) {
    names += (names.empty() ? "--" : ", --") + name;
  }
  if (!option.get_type_name().empty() && option.get_type_size_max() > 0) {
    names += ' ' + option.get_type_name();
  }
  return names;
}

std::string HelpText(const CLI::App& app) {
  constexpr std::size_t kDescriptionColumn = 24;
  std::string help(kUsage);
  help += '\n';
  help += Wrapped(kDescription, 0, 0);
  help += "\nOptions:\n";
  // Help and version last, after what the command does.
  std::vector<const CLI::Option*> options;
  for (const CLI::Option* option : app.get_options()) {
    if (option->nonpositional() && option != app.get_help_ptr() &&
        option != app.get_version_ptr()) {
      options.push_back(option);
    }
  }
  options.push_back(app.get_help_ptr());
  options.push_back(app.get_version_ptr());
  for (const CLI::Option* option : options) {
    const std::string names = "  " + OptionNames(*option);
    help += names;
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

// Whatever was written to standard output, made sure of: a run whose output was lost fails.
int Finish(int exit_code, const CommandStreams& streams, bool failure_said = false) {
  if (!streams.out.flush()) {
    if (!failure_said) {
      ErrorLines(streams.err, std::string(kStandardOutputName) + ": " + OutputFailure(streams.out));
    }
    return std::max(exit_code, kExitFailed);
  }
  return exit_code;
}

}  // namespace

int RunCommand(int argc, const char* const* argv, const CommandStreams& streams) {
  Options options;
  CLI::App app{std::string(kDescription), "crd2pandrel"};
  app.set_help_flag("-h,--help", "Print this help and exit");
  app.set_version_flag("--version", "", "Print the version and the licence and exit");
  auto* inputs = app.add_option("CARDFILE", options.inputs, "Cardfiles to convert")->type_name("");
  auto* output = app.add_option("-o,--output", options.output,
                                "The file to write for one CARDFILE (- for standard output), or "
                                "an existing folder to write into. Default: each CARDFILE's name "
                                "with the extension .pandrel, beside it")
                     ->type_name("PATH");
  auto* manual = app.add_flag("-m,--manual", options.manual,
                              "Import by the byte scan instead of the Cardfile's structure");
  auto* structure = app.add_flag("-s,--structure", options.structure,
                                 "Import by the Cardfile's structure: each card's data found "
                                 "through its index, pictures and objects skipped, texts read "
                                 "whole. The default for RRG Cardfiles")
                        ->excludes(manual);
  auto* answer =
      app.add_option("-a,--answer", options.answer,
                     "Answer every question of the manual import: yes, no or cancel. Without it "
                     "each question is put on standard error and answered by a line of "
                     "standard input (y, n or c); once that input ends, cancel")
          ->check(CLI::IsMember({"yes", "no", "cancel"}, CLI::ignore_case).description(""))
          ->type_name("ANSWER")
          ->needs(manual);
  auto* force = app.add_flag("-f,--force", options.force,
                             "Replace output files (or links) that exist; never a folder, "
                             "device, pipe or socket");
  app.add_flag("--json", options.json,
               "Report on standard output as one JSON object per line: one per CARDFILE, or one "
               "per record with --dump");
  app.add_option("--dump", options.dump,
                 "List the records of a card record file (- for standard input): number, title "
                 "and the stored (scrambled) text, decoded in the code page (--codepage). "
                 "Trailing padding spaces are trimmed; a field of 0x00 bytes shows as empty")
      ->type_name("FILE")
      ->excludes(inputs)
      ->excludes(output)
      ->excludes(manual)
      ->excludes(answer)
      ->excludes(force)
      ->excludes(structure);
  app.add_flag("--check", options.check,
               "Write nothing and explain each CARDFILE: its format and cards, whether the "
               "automatic import reads it and where it would lose its way, the cards with "
               "pictures, objects, long or blank texts, the manual import's questions, and the "
               "import to use")
      ->excludes(output)
      ->excludes(manual)
      ->excludes(answer)
      ->excludes(force)
      ->excludes(structure)
      ->excludes("--dump");
  app.add_option("--extract", options.extract,
                 "Write nothing but, for each CARDFILE, the folder DIR/NAME (NAME: its name "
                 "without .crd) that keeps every card whole: each text as NNN TITLE.txt in "
                 "UTF-8, pictures as PNG, objects' pictures and contents, index.json and "
                 "index.html. Written whole or not at all; with --force an earlier such folder "
                 "is replaced")
      ->type_name("DIR")
      ->excludes(output)
      ->excludes(manual)
      ->excludes(answer)
      ->excludes(structure)
      ->excludes("--check")
      ->excludes("--dump");
  app.add_option("--codepage", options.codepage,
                 "The Windows code page the Cardfiles' texts are shown in: 874, 932, 936, 949, "
                 "950 or 1250 to 1258 (also as cp1251 or windows-1251). Default: the one of the "
                 "user's locale (LC_ALL, LC_CTYPE or LANG), 1252 for most. The records keep the "
                 "bytes as they are")
      ->type_name("NAME");

  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp&) {
    streams.out << HelpText(app);
    return Finish(kExitConverted, streams);
  } catch (const CLI::CallForVersion&) {
    streams.out << messages::VersionText("crd2pandrel", PANDREL_VERSION);
    return Finish(kExitConverted, streams);
  } catch (const CLI::ParseError& error) {
    return UsageError(streams, error.what());
  }

  const std::optional<CodePage> code_page =
      app.count("--codepage") == 0 ? CodePage::OfUserLocale() : CodePage::Named(options.codepage);
  if (!code_page) {
    return UsageError(streams, messages::UnknownCodePage(options.codepage));
  }

  int exit_code = kExitFailed;
  bool output_failed = false;
  try {
    if (options.check) {
      if (options.inputs.empty()) return UsageError(streams, "--check needs a CARDFILE");
      if (options.inputs.size() > 1 && std::find(options.inputs.begin(), options.inputs.end(),
                                                 kStandardStream) != options.inputs.end()) {
        return UsageError(streams, "- (standard input) must be the only CARDFILE");
      }
      exit_code = CheckCardfiles(options.inputs, options.json, *code_page, streams.out, streams.err,
                                 &streams.in);
    } else if (app.count("--extract") > 0) {
      if (options.extract.empty()) return UsageError(streams, "--extract needs a folder");
      if (options.inputs.empty()) return UsageError(streams, "--extract needs a CARDFILE");
      if (std::find(options.inputs.begin(), options.inputs.end(), kStandardStream) !=
          options.inputs.end()) {
        return UsageError(streams,
                          "--extract names each folder after its CARDFILE: - (standard "
                          "input) has no name");
      }
      exit_code = ExtractCardfiles(options.extract, options.inputs, options.force, options.json,
                                   *code_page, streams.out, streams.err);
    } else if (options.dump.empty()) {
      exit_code = Convert(options, app.count("--output") > 0, *code_page, streams, output_failed);
    } else if (options.dump == kStandardStream) {
      exit_code = DumpRecordStream(streams.in, kStandardInputName, options.json, *code_page,
                                   streams.out, streams.err);
    } else {
      exit_code = DumpRecordFile(platform::PathOf(options.dump), options.json, *code_page,
                                 streams.out, streams.err);
    }
  } catch (const std::bad_alloc&) {
    ErrorLines(streams.err, "not enough memory to go on");
    return Finish(kExitFailed, streams, output_failed);
  } catch (const std::exception& error) {
    ErrorLines(streams.err, TerminalName(error.what()));
    return Finish(kExitFailed, streams, output_failed);
  }
  return Finish(exit_code, streams, output_failed);
}

}  // namespace pandrel::cli
