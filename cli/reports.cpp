/*
 * Reports the outcome of one conversion, as text or as a line of JSON. ReportConversion directs
 * it: a failure goes to the error stream in both forms, then standard output gets the JSON line
 * or, in text form, the news of a success. When the records themselves go to standard output, the
 * notes on a success move to the error stream. Text from the Cardfile passes through its code page
 * on the way, as UTF-8 for JSON and as terminal text for the error lines.
 */
#include "crd2pandrel/reports.h"

#include <nlohmann/json.hpp>
#include <sstream>

#include "crd2pandrel/display.h"
#include "crd2pandrel/extract.h"
#include "crd2pandrel/import_notes.h"
#include "crd2pandrel/json_names.h"
#include "crd2pandrel/streams.h"
#include "pandrel/messages.h"

namespace pandrel::cli {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;

// These words, like those of OutcomeName, are values in the JSON report, so a change here reaches
// whatever reads it.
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

// The report may keep fewer questions than were asked: with 130 asked and 100 kept,
// questions_left_out is 30.
void AddQuestions(Json& line, const ConversionReport& report, const CodePage& code_page) {
  Json questions = Json::array();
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

// The keys come out in the order they are set here, as ordered_json keeps it. The indent of -1 in
// the dump puts the whole object on one line, which a report of one object per line depends on.
std::string JsonLine(const ReportedFiles& files, const ConversionReport& report,
                     const CodePage& code_page) {
  Json titles = Json::array();
  for (const std::string& title : report.titles) titles.push_back(code_page.ToUtf8(title));
  Json line;
  // Set one by one rather than in the list below, since SetJsonName may add a second key with the
  // name's bytes.
  SetJsonName(line, "input", files.input.string());
  SetJsonName(line, "output", files.output.string());
  line.update(Json{
      {"mode", std::string(ModeName(report.mode))},
      {"outcome", std::string(OutcomeName(report.outcome))},
      {"written", report.outcome == Outcome::Success},
      {"message", MessageText(report, code_page, false)},
      {"message_title", report.message_title},
      {"card_count", report.card_count},
      {"cards_saved", report.cards_saved},
      {"titles", std::move(titles)},
  });
  // In the other modes the question keys are absent, not empty.
  if (report.mode == ImportMode::Manual) AddQuestions(line, report, code_page);
  AddImportNotes(line, report, code_page);
  const std::string advice = KeepAdvice(report, files.input.string());
  // No advice is reported as null rather than as an empty string.
  line["keep"] = advice.empty() ? Json(nullptr) : Json(advice);
  // File names need not be UTF-8; a stray byte must not cost the whole report.
  return line.dump(-1, ' ', false, Json::error_handler_t::replace);
}

// Every line of the failure after the CARDFILE's name.
void ReportFailure(const ConversionReport& report, const fs::path& input, const CodePage& code_page,
                   std::ostream& err) {
  const std::string named = ShownName(input) + ": ";
  // Its title is Cardfile text, shown as such; every other message is the program's own, with
  // the names in it escaped already.
  if (report.problem) {
    ErrorLines(err, named + MessageText(report, code_page, true));
    return;
  }
  std::string lines;
  // Puts the name before each line: "a\nb" for x.crd becomes "x.crd: a\nx.crd: b". The loop ends
  // before adding a newline after the last line, for which ErrorLines would write one more, empty
  // line.
  for (std::string_view rest = report.message;;) {
    const std::size_t end = rest.find('\n');
    lines += named;
    lines += rest.substr(0, end);
    if (end == std::string_view::npos) break;
    lines += '\n';
    rest.remove_prefix(end + 1);
  }
  ErrorLines(err, lines);
}

// The notes are gathered in a string first, because where they go and how they are prefixed
// depends on where the records went.
void ReportSuccessText(const ConversionReport& report, const ReportedFiles& files,
                       const CodePage& code_page, const CommandStreams& streams) {
  const std::string input = ShownName(files.input);
  std::ostringstream notes;
  if (files.to_standard_output) {
    // Standard output holds the records: what was cut or skipped is said beside the errors.
    WriteImportNotes(notes, report, code_page, input + ": ");
    // The notes stand without a heading line here, so the advice carries the input's name itself,
    // as the prefix does for the others.
    if (const std::string advice = KeepAdvice(report, input); !advice.empty()) {
      notes << input << ": " << advice << '\n';
    }
    std::string lines = notes.str();
    if (!lines.empty()) lines.pop_back();  // ErrorLines ends every line itself
    if (!lines.empty()) ErrorLines(streams.err, lines);
    return;
  }
  WriteImportNotes(notes, report, code_page);
  if (const std::string advice = KeepAdvice(report, files.input.string()); !advice.empty()) {
    notes << "  " << advice << '\n';
  }
  // The notes follow the line of the conversion they belong to, so they need no file name.
  streams.out << input << " -> " << TerminalName(files.output.string()) << ": " << report.message
              << '\n'
              << notes.str();
}

}  // namespace

// Gives each line the program's name: "a\n\nb" becomes "crd2pandrel: a", "crd2pandrel:" and
// "crd2pandrel: b", with no trailing space on the empty one. The text should not end in a newline,
// and an empty text still writes one line.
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

// With `json` a failure is told twice, on the error stream and in the object, so standard output
// still has a line for each call.
void ReportConversion(const ConversionReport& report, const ReportedFiles& files, bool json,
                      const CodePage& code_page, const CommandStreams& streams) {
  if (report.outcome != Outcome::Success)
    ReportFailure(report, files.input, code_page, streams.err);
  if (json) {
    streams.out << JsonLine(files, report, code_page) << '\n';
  } else if (report.outcome == Outcome::Success) {
    ReportSuccessText(report, files, code_page, streams);
  }
}

}  // namespace pandrel::cli
