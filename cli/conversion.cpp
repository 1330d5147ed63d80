#include "crd2pandrel/conversion.h"

#include <sys/stat.h>

#include <cerrno>
#include <new>
#include <system_error>

#include "crd2pandrel/display.h"
#include "crd2pandrel/interrupt.h"
#include "pandrel/card_record.h"
#include "pandrel/card_record_writer.h"
#include "pandrel/cardfile.h"
#include "pandrel/file_error.h"
#include "pandrel/import_passes.h"
#include "pandrel/messages.h"

namespace pandrel::cli {
namespace {

// What the command keeps of an import's visible effects: the titles and the questions with their
// answers. Progress, captions, record blocks and pulses have nobody to show them to.
class CommandView final : public ImportView {
 public:
  CommandView(ConversionReport& report, const AnswerSource& answers, bool keep_titles)
      : report_(report), answers_(answers), keep_titles_(keep_titles) {}

  void TitleListed(std::string_view title) override {
    if (keep_titles_) report_.titles.emplace_back(title);
  }
  void ProgressCaptionChanged(std::string_view) override {}
  void RecordBlockShown(std::string_view) override {}
  bool ShowsRecordBlocks() const override { return false; }
  void UpdateProgress(std::int64_t, std::int64_t) override {}
  void BusyPulse() override {}
  Answer AskAboutRun(const RunQuestion& question) override {
    const Answer answer = answers_ ? answers_(question) : Answer::Cancel;
    report_.questions.push_back({question, answer});
    return answer;
  }

 private:
  ConversionReport& report_;
  const AnswerSource& answers_;
  bool keep_titles_;
};

ConversionReport Error(std::string reason) {
  ConversionReport report;
  report.outcome = Outcome::Error;
  report.message = std::move(reason);
  return report;
}

// Anything at all under the name counts, a dangling link included: it is not ours to replace.
bool SomethingIsAt(const std::filesystem::path& path) {
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0;
}

bool IsSameFile(const std::filesystem::path& a, const std::filesystem::path& b) {
  std::error_code error;
  return std::filesystem::equivalent(a, b, error);
}

// Devices and pipes are refused before reading: one that never ends would be read forever.
std::string InputProblem(const std::filesystem::path& input) {
  struct stat info {};
  if (::stat(input.c_str(), &info) != 0) return ReasonFromErrno(errno);
  if (S_ISDIR(info.st_mode)) return "is a folder, not a file";
  if (!S_ISREG(info.st_mode)) return "is not an ordinary file";
  return {};
}

}  // namespace

ConversionReport ConvertCardfile(const ConversionRequest& request, const AnswerSource& answers) {
  try {
    if (std::string problem = InputProblem(request.input); !problem.empty()) return Error(problem);
    if (!CheckCardfileSignature(request.input)) {
      ConversionReport report = Error(std::string(messages::kNotACardfile));
      report.message_title = messages::kNotACardfileTitle;
      return report;
    }
    if (IsSameFile(request.input, request.output)) {
      return Error("the output " + request.output.string() + " is the Cardfile itself");
    }
    // Checked again when the file is published; asking first saves a pointless import.
    if (!request.replace && SomethingIsAt(request.output)) {
      return Error(request.output.string() + " already exists (--force replaces it)");
    }

    ConversionReport report;
    MemoryRecordStore records;
    ImportState state;
    CommandView view(report, answers, request.keep_titles);
    ImportContext context{records, state, view};
    bool succeeded = true;
    if (request.mode == ImportMode::Automatic) {
      const AutomaticImportOutcome outcome = RunAutomaticImport(request.input, context);
      report.card_count = outcome.titles.CardCount;
      succeeded = outcome.succeeded;
    } else {
      report.card_count = RunManualImport(request.input, context).titles.CardCount;
    }
    report.cards_saved = state.CardsSaved;
    if (!succeeded) {
      report.outcome = Outcome::Failure;
      report.message = WithLineBreaks(messages::kLongRecord);
      report.message_title = messages::kLongRecordTitle;
      return report;
    }

    try {
      WriteOutputFile(request.output, records.bytes(), request.replace);
    } catch (const FileError& error) {
      ConversionReport failed = std::move(report);
      failed.outcome = Outcome::Error;
      failed.message = "cannot write " + error.path().string() + ": " + error.reason();
      return failed;
    }
    report.outcome = Outcome::Success;
    report.message = std::to_string(report.cards_saved) + " Cards";
    return report;
  } catch (const FileError& error) {
    if (error.path() == request.input) return Error(error.reason());
    return Error(error.path().string() + ": " + error.reason());
  } catch (const std::bad_alloc&) {
    return Error("not enough memory to convert it");
  } catch (const std::exception& error) {
    return Error(error.what());
  }
}

}  // namespace pandrel::cli
