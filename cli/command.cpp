/*
 * Turns the command line into one job and its exit code. RunCommand parses the options, settles
 * the code page and lets Run choose between checking, extracting, dumping and converting; the job
 * then writes to the streams it is given. Conversions share a ConversionRun, which remembers the
 * outputs written so far. Once a job was started, Finish flushes standard output and has the last
 * word on the exit code, because output that was lost makes the run fail.
 */
#include "crd2pandrel/command.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <filesystem>
#include <new>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "crd2pandrel/check.h"
#include "crd2pandrel/conversion.h"
#include "crd2pandrel/display.h"
#include "crd2pandrel/dump.h"
#include "crd2pandrel/extract.h"
#include "crd2pandrel/help.h"
#include "crd2pandrel/options.h"
#include "crd2pandrel/reports.h"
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

// The codes rise with their weight, which Finish depends on when it takes the larger of two.
constexpr int kExitConverted = 0;
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;

constexpr std::string_view kStandardOutputName = "standard output";

// Returns the exit code so that a caller can report and leave in one statement.
int UsageError(const CommandStreams& streams, std::string_view what) {
  ErrorLines(streams.err, TerminalName(what));
  ErrorLines(streams.err, "run crd2pandrel --help for more information");
  return kExitUsage;
}

fs::path Normalized(const fs::path& path) {
  std::error_code error;
  fs::path absolute = fs::absolute(path, error);
  return (error ? path : absolute).lexically_normal();
}

// What a conversion run holds from one CARDFILE to the next.
struct ConversionRun {
  // Options and streams are borrowed and must outlive the run; Convert receives both from its
  // caller.
  const Options& options;
  OutputPlan plan;
  const CommandStreams& streams;
  TypedAnswers typed;
  std::vector<fs::path> written;  // normalized, so that no CARDFILE overwrites another's records
};

// The conversion of one CARDFILE into `output`, or why it is refused before it begins.
ConversionReport ConvertOne(ConversionRun& run, const fs::path& input, const fs::path& output,
                            const fs::path& normalized) {
  const bool to_standard_output = run.plan.to_standard_output;
  ConversionReport report;
  report.mode = ModeOf(run.options);
  // Both refusals here come before the input is opened, so nothing is read for them.
  if (to_standard_output && run.streams.out_is_terminal) {
    report.message =
        "the records are not written to a terminal: redirect standard output or give "
        "--output";
    return report;
  }
  // Only outputs of successful conversions are in the list. When a first CARDFILE fails, a later
  // one may still take the same name. Standard output is exempt, as it has no name to overwrite.
  if (!to_standard_output &&
      std::find(run.written.begin(), run.written.end(), normalized) != run.written.end()) {
    report.message =
        TerminalName(output.string()) + " was written for an earlier CARDFILE of this run";
    return report;
  }
  const bool json = run.options.json;
  // A null stream means that the path beside it is used. The last two flags keep the titles and
  // the questions in the report, which is done for JSON only.
  ConversionRequest request{input,       nullptr,           output, nullptr,
                            report.mode, run.options.force, json,   json};
  // Once a stream is set it is what gets read, and the path serves only as the name in messages.
  if (input == kStandardStream) {
    request.input = kStandardInputName;
    request.input_stream = &run.streams.in;
  }
  if (to_standard_output) {
    request.output = kStandardOutputName;
    request.output_stream = &run.streams.out;
  }
  // Taken from the original input, not from request.input, which may have been replaced above.
  const std::string shown = ShownName(input);
  return ConvertCardfile(request, AnswersFor(run.options, run.typed, shown));
}

// `output_failed` is set when the records for standard output could not be written there, which
// their CARDFILE's error has said already.
int Convert(const Options& options, bool output_given, const CodePage& code_page,
            const CommandStreams& streams, bool& output_failed) {
  ConversionRun run{options, PlanOutput(options), streams, TypedAnswers(streams, code_page), {}};
  // Asked before the loop, so a usage error leaves every CARDFILE unconverted.
  if (const auto problem = ConversionUsageProblem(options, output_given, run.plan)) {
    return UsageError(streams, *problem);
  }
  int exit_code = kExitConverted;
  for (const std::string& argument : options.inputs) {
    const fs::path input = platform::PathOf(argument);
    const fs::path output = OutputPath(input, options, run.plan);
    const fs::path normalized = Normalized(output);
    const ConversionReport report = ConvertOne(run, input, output, normalized);
    // Looked at after each conversion and never reset: one failed write is enough to keep Finish
    // from reporting the same loss again.
    if (run.plan.to_standard_output && !streams.out) output_failed = true;
    if (report.outcome == Outcome::Success) {
      run.written.push_back(normalized);
    } else {
      // Stays set for the rest of the run; later successes do not bring the code back to 0, and
      // the remaining CARDFILEs are still tried.
      exit_code = kExitFailed;
    }
    ReportConversion(report, {input, output, run.plan.to_standard_output}, options.json, code_page,
                     streams);
  }
  return exit_code;
}

int Check(const Options& options, const CodePage& code_page, const CommandStreams& streams) {
  // Usage is checked before any Cardfile is opened, so these errors never follow half a report.
  if (options.inputs.empty()) return UsageError(streams, "--check needs a CARDFILE");
  if (const auto refusal = StandardInputAmongOthers(options.inputs)) {
    return UsageError(streams, *refusal);
  }
  return CheckCardfiles(options.inputs, options.json, code_page, streams.out, streams.err,
                        &streams.in);
}

int Extract(const Options& options, const CodePage& code_page, const CommandStreams& streams) {
  // Reached by --extract with an empty value, since Run goes by the option's presence.
  if (options.extract.empty()) return UsageError(streams, "--extract needs a folder");
  if (options.inputs.empty()) return UsageError(streams, "--extract needs a CARDFILE");
  if (std::find(options.inputs.begin(), options.inputs.end(), kStandardStream) !=
      options.inputs.end()) {
    return UsageError(streams,
                      "--extract names each folder after its CARDFILE: - (standard "
                      "input) has no name");
  }
  return ExtractCardfiles(options.extract, options.inputs, options.force, options.json, code_page,
                          streams.out, streams.err);
}

int Dump(const Options& options, const CodePage& code_page, const CommandStreams& streams) {
  // For "-" the records come from standard input, and a name stands in for the missing path.
  if (options.dump == kStandardStream) {
    return DumpRecordStream(streams.in, kStandardInputName, options.json, code_page, streams.out,
                            streams.err);
  }
  return DumpRecordFile(platform::PathOf(options.dump), options.json, code_page, streams.out,
                        streams.err);
}

// The work the options ask for, after they parsed.
int Run(const CLI::App& app, const Options& options, const CodePage& code_page,
        const CommandStreams& streams, bool& output_failed) {
  // The first match wins, and converting is what remains when no other job was asked for.
  if (options.check) return Check(options, code_page, streams);
  // Counted rather than tested for a value, so that an empty folder name ends in a usage error and
  // not in a conversion. An empty --dump, by contrast, counts as not given.
  if (app.count("--extract") > 0) return Extract(options, code_page, streams);
  if (!options.dump.empty()) return Dump(options, code_page, streams);
  return Convert(options, app.count("--output") > 0, code_page, streams, output_failed);
}

// Whatever was written to standard output, made sure of: a run whose output was lost fails.
int Finish(int exit_code, const CommandStreams& streams, bool failure_said = false) {
  // Output may sit in a buffer, so a full disk or a closed pipe can first show itself at this
  // flush.
  if (!streams.out.flush()) {
    if (!failure_said) {
      ErrorLines(streams.err, std::string(kStandardOutputName) + ": " + OutputFailure(streams.out));
    }
    // A success (0) becomes 1, while a usage error stays 2.
    return std::max(exit_code, kExitFailed);
  }
  return exit_code;
}

}  // namespace

int RunCommand(int argc, const char* const* argv, const CommandStreams& streams) {
  Options options;
  CLI::App app{std::string(kDescription), "crd2pandrel"};
  // Must come before parsing, which fills `options` through these declarations.
  DeclareOptions(app, options);
  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp&) {
    // In CLI11 the calls for help and version are parse errors too, so their handlers must stand
    // before the general one, or asking for help would end as a usage error.
    streams.out << HelpText(app);
    return Finish(kExitConverted, streams);
  } catch (const CLI::CallForVersion&) {
    streams.out << messages::VersionText("crd2pandrel", PANDREL_VERSION);
    return Finish(kExitConverted, streams);
  } catch (const CLI::ParseError& error) {
    return UsageError(streams, error.what());
  }

  // The user's locale decides only when the option is absent; a name that was given is looked up
  // even if it is empty.
  const std::optional<CodePage> code_page =
      app.count("--codepage") == 0 ? CodePage::OfUserLocale() : CodePage::Named(options.codepage);
  if (!code_page) {
    return UsageError(streams, messages::UnknownCodePage(options.codepage));
  }

  // Declared outside the try block so that a failure already told is still known when an exception
  // ends the run.
  bool output_failed = false;
  try {
    const int exit_code = Run(app, options, *code_page, streams, output_failed);
    return Finish(exit_code, streams, output_failed);
  } catch (const std::bad_alloc&) {
    ErrorLines(streams.err, "not enough memory to go on");
  } catch (const std::exception& error) {
    ErrorLines(streams.err, TerminalName(error.what()));
  }
  // Both handlers arrive here. What was written before the exception is still flushed, and the
  // code is at least 1.
  return Finish(kExitFailed, streams, output_failed);
}

}  // namespace pandrel::cli
