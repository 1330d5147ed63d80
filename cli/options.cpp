/*
 * Turns the command line into the decisions a conversion needs, and finds the answers to the
 * manual import's questions. DeclareOptions ties the options to the fields of Options; once they
 * are parsed, PlanOutput settles where the records go, ConversionUsageProblem refuses what the
 * declarations let through, and OutputPath derives each file's path. The last two take the plan,
 * so PlanOutput comes first. AnswersFor gives the import its source of answers, either the fixed
 * one of --answer or the lines read by TypedAnswers::Ask.
 */
#include "crd2pandrel/options.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cctype>
#include <ostream>

#include "crd2pandrel/display.h"
#include "crd2pandrel/reports.h"
#include "crd2pandrel/streams.h"
#include "pandrel/platform.h"

namespace pandrel::cli {
namespace {

namespace fs = std::filesystem;

// The longest line read as an answer: anything longer is no answer, and is neither kept nor
// echoed, whatever its length.
constexpr std::size_t kLongestAnswer = 4096;

constexpr std::string_view kStandardInputAmongOthers =
    "- (standard input) must be the only CARDFILE";

bool ReadsStandardInput(const std::vector<std::string>& inputs) {
  return std::find(inputs.begin(), inputs.end(), kStandardStream) != inputs.end();
}

// Drops the folder and changes only the last extension: old/my.cards.crd gives my.cards.pandrel. A
// name without an extension gains one.
fs::path DefaultOutputName(const fs::path& input) {
  fs::path name = input.filename();
  name.replace_extension(".pandrel");
  return name;
}

}  // namespace

// CLI11 keeps references to the fields of `options` and fills them while parsing, so `options`
// must live at least that long. An exclusion works both ways though it is declared on one side,
// and it can name only an option declared before it, so the order of these calls matters.
void DeclareOptions(CLI::App& app, Options& options) {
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
  // The validator's description is emptied because CLI11 would add it to the type name, and the
  // help would then show more than ANSWER. Through needs(), --answer without --manual is a usage
  // error.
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
  // Of the options declared above, only --json is not excluded here; --codepage, declared below,
  // goes with --dump as well.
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
  // --dump is excluded by its name, as no pointer to it was kept; it has to be declared by then.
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
  // Unlike --dump and --check, this one can be combined with --force, which here lets an earlier
  // folder be replaced.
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
}

// A lone "-" is accepted; "-" beside any other CARDFILE, even a second "-", is refused. The text
// returned is a constant, so the view stays valid.
std::optional<std::string_view> StandardInputAmongOthers(const std::vector<std::string>& inputs) {
  if (inputs.size() > 1 && ReadsStandardInput(inputs)) return kStandardInputAmongOthers;
  return std::nullopt;
}

// At most one of into_folder and to_standard_output is set: the first needs an output that is
// neither empty nor "-", the second needs one of those two.
OutputPlan PlanOutput(const Options& options) {
  OutputPlan plan;
  plan.reads_standard_input = ReadsStandardInput(options.inputs);
  // With an error code is_directory does not throw on a path it cannot examine; such a path counts
  // as no folder.
  std::error_code error;
  plan.into_folder = !options.output.empty() && options.output != kStandardStream &&
                     fs::is_directory(platform::PathOf(options.output), error);
  // Standard input has no name to give its output, so it goes to standard output by default.
  plan.to_standard_output =
      options.output == kStandardStream || (plan.reads_standard_input && options.output.empty());
  return plan;
}

// Returns the first problem found, or nullopt if the conversion can start. The checks build on one
// another, so their order matters.
std::optional<std::string> ConversionUsageProblem(const Options& options, bool output_given,
                                                  const OutputPlan& plan) {
  if (options.inputs.empty()) return "no CARDFILE given";
  // An empty value looks the same in `options` as no --output at all; only `output_given` tells
  // them apart.
  if (output_given && options.output.empty()) return "--output needs a path";
  if (const auto refusal = StandardInputAmongOthers(options.inputs)) return std::string(*refusal);
  if (plan.reads_standard_input && plan.into_folder) {
    return "- (standard input) has no name to write under in " + options.output +
           "; give the file with --output";
  }
  // The records of several Cardfiles would otherwise run together in one stream.
  if (plan.to_standard_output && options.inputs.size() > 1) {
    return "--output - takes a single CARDFILE";
  }
  if (plan.to_standard_output && options.json) {
    return "--json cannot report on standard output while the records go there";
  }
  // Standard output is dealt with by now, so a path that is no folder would be the one target of
  // every CARDFILE. Without --output several are fine, since each is written beside its input.
  if (options.inputs.size() > 1 && !options.output.empty() && !plan.into_folder) {
    return "--output must name an existing folder for several CARDFILEs: " + options.output;
  }
  return std::nullopt;
}

// For cards/phone.crd the result is out/phone.pandrel if --output names the folder out, the path
// of --output itself if that is no folder, and cards/phone.pandrel without --output.
fs::path OutputPath(const fs::path& input, const Options& options, const OutputPlan& plan) {
  if (plan.to_standard_output) return fs::path(kStandardStream);
  if (plan.into_folder) return platform::PathOf(options.output) / DefaultOutputName(input);
  if (!options.output.empty()) return platform::PathOf(options.output);
  return input.parent_path() / DefaultOutputName(input);
}

// The flags exclude each other in DeclareOptions, so testing --manual first overrides nothing.
ImportMode ModeOf(const Options& options) {
  if (options.manual) return ImportMode::Manual;
  return options.structure ? ImportMode::Structure : ImportMode::Automatic;
}

// Whitespace is removed throughout and case ignored, so " Y " is a yes. A blank line is a yes too,
// the default that the capital in the prompt [Y/n/c] shows. With nullopt the caller has to ask
// again.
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

// Puts the question once, then prompts until a line holds an answer or the input ends. The end is
// remembered in input_ended_, so one TypedAnswers must serve all questions that share an input.
Answer TypedAnswers::Ask(const std::string& cardfile, const messages::RunQuestion& question) {
  // The notice given when the input ended covers the later questions, so they are neither shown
  // nor prompted for.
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
      // ReadLine has consumed the overlong line to its end, so the next prompt reads a fresh one.
      continue;
    }
    if (read == LineRead::Ended) {
      input_ended_ = true;
      err << "\ncrd2pandrel: the input has ended: this question and every later one are "
             "answered cancel\n";
      return Answer::Cancel;  // as closing the message box would
    }
    // A terminal shows what is typed; a pipe or file does not, so the line is echoed to complete
    // the prompt in a log.
    if (!streams_.in_is_terminal) err << TerminalName(line) << '\n';
    if (const auto answer = ParseTypedAnswer(line)) return *answer;
    err << "crd2pandrel: answer y (yes), n (no) or c (cancel)\n";
  }
}

// The source for typed answers holds references to `typed` and `shown`, so both must outlive it.
// The fixed one holds its answer by value.
AnswerSource AnswersFor(const Options& options, TypedAnswers& typed, const std::string& shown) {
  if (!options.answer.empty()) {
    // Dereferencing relies on the check in DeclareOptions, which admits only yes, no and cancel,
    // words that ParseTypedAnswer knows.
    return
        [fixed = *ParseTypedAnswer(options.answer)](const messages::RunQuestion&) { return fixed; };
  }
  return [&typed, &shown](const messages::RunQuestion& question) {
    return typed.Ask(shown, question);
  };
}

}  // namespace pandrel::cli
