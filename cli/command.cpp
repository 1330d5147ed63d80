#include "crd2pandrel/command.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cctype>
#include <filesystem>
#include <istream>
#include <nlohmann/json.hpp>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "crd2pandrel/check.h"
#include "crd2pandrel/conversion.h"
#include "crd2pandrel/display.h"
#include "crd2pandrel/dump.h"
#include "crd2pandrel/import_notes.h"
#include "pandrel/code_page.h"
#include "pandrel/messages.h"

#ifndef PANDREL_VERSION
#error "PANDREL_VERSION must hold the project's version"
#endif

namespace pandrel::cli {
namespace {

namespace fs = std::filesystem;

constexpr int kExitConverted = 0;
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;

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
};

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

// The question goes to the error stream so that standard output stays the report alone.
Answer AskOnTerminal(const RunQuestion& question, const CodePage& code_page, std::istream& in,
                     std::ostream& err) {
  err << '\n'
      << TerminalText(question.title, code_page) << '\n'
      << TerminalText(question.text, code_page) << '\n';
  for (;;) {
    err << "Yes, No or Cancel? [Y/n/c] " << std::flush;
    std::string line;
    if (!std::getline(in, line)) {
      err << '\n';
      return Answer::Cancel;  // as closing the message box would
    }
    if (const auto answer = ParseTypedAnswer(line)) return *answer;
  }
}

AnswerSource MakeAnswerSource(const Options& options, const CodePage& code_page,
                              const CommandStreams& streams) {
  if (!options.answer.empty()) {
    const Answer fixed = *ParseTypedAnswer(options.answer);
    return [fixed](const RunQuestion&) { return fixed; };
  }
  if (streams.in_is_terminal) {
    return [&streams, &code_page](const RunQuestion& question) {
      return AskOnTerminal(question, code_page, streams.in, streams.err);
    };
  }
  // Nobody to ask: Cancel leaves each doubtful run to its length.
  return [](const RunQuestion&) { return Answer::Cancel; };
}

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
  const std::string message = DescribeCardProblem(*report.problem);
  return for_terminal ? TerminalText(message, code_page) : code_page.ToUtf8(message);
}

std::string JsonLine(const fs::path& input, const fs::path& output, ImportMode mode,
                     const ConversionReport& report, const CodePage& code_page) {
  nlohmann::ordered_json titles = nlohmann::ordered_json::array();
  for (const std::string& title : report.titles) titles.push_back(code_page.ToUtf8(title));
  nlohmann::ordered_json line = {
      {"input", input.string()},
      {"output", output.string()},
      {"mode", std::string(ModeName(mode))},
      {"outcome", std::string(OutcomeName(report.outcome))},
      {"written", report.outcome == Outcome::Success},
      {"message", MessageText(report, code_page, false)},
      {"message_title", report.message_title},
      {"card_count", report.card_count},
      {"cards_saved", report.cards_saved},
      {"titles", std::move(titles)},
  };
  if (mode == ImportMode::Manual) {
    nlohmann::ordered_json questions = nlohmann::ordered_json::array();
    for (const AskedQuestion& asked : report.questions) {
      questions.push_back({{"position", asked.question.position},
                           {"length", asked.question.length},
                           {"answer", std::string(AnswerName(asked.answer))},
                           {"title", code_page.ToUtf8(asked.question.title)},
                           {"text", code_page.ToUtf8(asked.question.text)}});
    }
    line["questions"] = std::move(questions);
  }
  AddImportNotes(line, report, code_page);
  // File names need not be UTF-8; a stray byte must not cost the whole report.
  return line.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

void Report(const Options& options, const fs::path& input, const fs::path& output,
            const ConversionReport& report, const CodePage& code_page,
            const CommandStreams& streams) {
  if (report.outcome != Outcome::Success) {
    streams.err << "crd2pandrel: " << input.string() << ": ";
    if (report.outcome == Outcome::Failure && !report.message_title.empty()) {
      streams.err << report.message_title << ": ";
    }
    streams.err << MessageText(report, code_page, true) << '\n';
  }
  if (options.json) {
    streams.out << JsonLine(input, output, report.mode, report, code_page) << '\n';
  } else if (report.outcome == Outcome::Success) {
    streams.out << input.string() << " -> " << output.string() << ": " << report.message << '\n';
    WriteImportNotes(streams.out, report, code_page);
  }
}

int UsageError(const CommandStreams& streams, std::string_view what) {
  streams.err << "crd2pandrel: " << what << "\nRun with --help for more information.\n";
  return kExitUsage;
}

int Convert(const Options& options, bool output_given, const CodePage& code_page,
            const CommandStreams& streams) {
  if (options.inputs.empty()) return UsageError(streams, "no CARDFILE given");
  if (output_given && options.output.empty()) return UsageError(streams, "--output needs a path");
  const bool into_folder = [&options] {
    std::error_code error;
    return !options.output.empty() && fs::is_directory(options.output, error);
  }();
  if (options.inputs.size() > 1 && !options.output.empty() && !into_folder) {
    return UsageError(
        streams, "--output must name an existing folder for several CARDFILEs: " + options.output);
  }

  const ImportMode mode = options.manual      ? ImportMode::Manual
                          : options.structure ? ImportMode::Structure
                                              : ImportMode::Automatic;
  const AnswerSource answers = MakeAnswerSource(options, code_page, streams);
  std::vector<fs::path> written;
  int exit_code = kExitConverted;
  for (const std::string& argument : options.inputs) {
    const fs::path input(argument);
    fs::path output;
    if (into_folder) {
      output = fs::path(options.output) / DefaultOutputName(input);
    } else if (!options.output.empty()) {
      output = options.output;
    } else {
      output = input.parent_path() / DefaultOutputName(input);
    }

    ConversionReport report;
    report.mode = mode;
    const fs::path normalized = Normalized(output);
    if (std::find(written.begin(), written.end(), normalized) != written.end()) {
      report.message = output.string() + " was written for an earlier CARDFILE of this run";
    } else {
      report = ConvertCardfile({input, output, mode, options.force, options.json}, answers);
    }
    if (report.outcome == Outcome::Success) {
      written.push_back(normalized);
    } else {
      exit_code = kExitFailed;
    }
    Report(options, input, output, report, code_page, streams);
  }
  return exit_code;
}

}  // namespace

int RunCommand(int argc, const char* const* argv, const CommandStreams& streams) {
  Options options;
  CLI::App app{"Converts Windows 3.x Cardfiles (.crd) into Pandrel card record files.",
               "crd2pandrel"};
  app.set_version_flag("--version", std::string("crd2pandrel ") + PANDREL_VERSION + "\n" +
                                        std::string(messages::kLicence));
  auto* inputs = app.add_option("CARDFILE", options.inputs, "Cardfiles to convert")->type_name("");
  auto* output = app.add_option("-o,--output", options.output,
                                "The file to write for one CARDFILE, or an existing folder to "
                                "write into. Default: each CARDFILE's name with the extension "
                                ".pandrel, beside it")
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
                     "Answer every question of the manual import. Without it the questions are "
                     "asked on the terminal, or answered cancel (the run's length decides) when "
                     "standard input is not a terminal")
          ->check(CLI::IsMember({"yes", "no", "cancel"}, CLI::ignore_case))
          ->type_name("ANSWER")
          ->needs(manual);
  auto* force = app.add_flag("-f,--force", options.force, "Replace output files that exist");
  app.add_flag("--json", options.json,
               "Report on standard output as one JSON object per line: one per CARDFILE, or one "
               "per record with --dump");
  app.add_option("--dump", options.dump,
                 "List the records of a card record file: number, title and the stored "
                 "(scrambled) text, decoded in the code page (--codepage). Trailing padding "
                 "spaces are trimmed; a field of 0x00 bytes shows as empty")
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
  app.add_option("--codepage", options.codepage,
                 "The Windows code page the Cardfiles' texts are shown in: 874, 932, 936, 949, "
                 "950 or 1250 to 1258 (also as cp1251 or windows-1251). Default: the one of the "
                 "user's locale (LC_ALL, LC_CTYPE or LANG), 1252 for most. The records keep the "
                 "bytes as they are")
      ->type_name("NAME");
  app.footer(
      "An existing output file is replaced only with --force, and a failed or interrupted run "
      "leaves no partial output.\nExit status: 0 every CARDFILE converted, 1 any of them failed, "
      "2 wrong usage.\nWith --check: 0 every CARDFILE would import automatically, 1 any would "
      "not.");

  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& error) {
    if (error.get_exit_code() == static_cast<int>(CLI::ExitCodes::Success)) {
      app.exit(error, streams.out, streams.err);
      return kExitConverted;
    }
    return UsageError(streams, error.what());
  }

  const std::optional<CodePage> code_page =
      app.count("--codepage") == 0 ? CodePage::OfUserLocale() : CodePage::Named(options.codepage);
  if (!code_page) {
    return UsageError(streams, "--codepage: unknown code page \"" + options.codepage +
                                   "\"; the names accepted are " + CodePage::KnownNames() +
                                   ", also written cp1251 or windows-1251");
  }

  int exit_code = kExitFailed;
  try {
    if (options.check) {
      if (options.inputs.empty()) return UsageError(streams, "--check needs a CARDFILE");
      exit_code =
          CheckCardfiles(options.inputs, options.json, *code_page, streams.out, streams.err);
    } else {
      exit_code =
          options.dump.empty()
              ? Convert(options, app.count("--output") > 0, *code_page, streams)
              : DumpRecordFile(options.dump, options.json, *code_page, streams.out, streams.err);
    }
  } catch (const std::exception& error) {
    streams.err << "crd2pandrel: " << error.what() << '\n';
    return kExitFailed;
  }
  streams.out.flush();
  if (!streams.out) {
    streams.err << "crd2pandrel: cannot write to standard output\n";
    return kExitFailed;
  }
  return exit_code;
}

}  // namespace pandrel::cli
