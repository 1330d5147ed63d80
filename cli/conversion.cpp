#include "crd2pandrel/conversion.h"

#include <sys/stat.h>

#include <cerrno>
#include <new>
#include <optional>
#include <system_error>

#include "crd2pandrel/display.h"
#include "crd2pandrel/interrupt.h"
#include "pandrel/card_record.h"
#include "pandrel/card_record_writer.h"
#include "pandrel/cardfile.h"
#include "pandrel/cardfile_structure.h"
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

  // Every title is kept, to name the records whose texts are cut; the report shows them only
  // when asked to.
  void TitleListed(std::string_view title) override { titles_.emplace_back(title); }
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
  void TextCut(std::int64_t record_number, std::int64_t length) override {
    report_.cut_texts.push_back({record_number, {}, length});
  }

  // Names the cut records by their titles and hands the titles to the report.
  void Finish() {
    for (CutText& cut : report_.cut_texts) {
      const auto index = static_cast<std::size_t>(cut.record - 1);
      if (index < titles_.size()) cut.title = titles_[index];
    }
    if (keep_titles_) report_.titles = std::move(titles_);
  }

 private:
  ConversionReport& report_;
  const AnswerSource& answers_;
  bool keep_titles_;
  std::vector<std::string> titles_;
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
    const CardfileFormat format = IdentifyCardfile(request.input);
    if (format == CardfileFormat::Dko) return Error(std::string(messages::kUnicodeCardfile));
    if (format != CardfileFormat::Mgc && format != CardfileFormat::Rrg) {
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
    std::optional<CardProblem> problem;
    report.mode = request.mode;
    if (report.mode == ImportMode::Automatic && format == CardfileFormat::Rrg) {
      report.mode = ImportMode::Structure;  // the object format has no length scan of its own
    }
    if (report.mode == ImportMode::Automatic) {
      const AutomaticImportOutcome outcome = RunAutomaticImport(request.input, context);
      report.card_count = outcome.titles.CardCount;
      succeeded = outcome.succeeded;
    } else if (report.mode == ImportMode::Structure) {
      const StructureImportOutcome outcome = RunStructureImport(request.input, context);
      report.card_count = outcome.titles.CardCount;
      succeeded = outcome.succeeded;
      problem = outcome.structure.problem;
      for (const CardStructure& card : outcome.structure.cards) {
        if (card.attachment == CardAttachment::None) continue;
        report.skipped.push_back(
            {card.number, card.title, card.attachment, card.object_class, card.attachment_size});
      }
    } else {
      report.card_count = RunManualImport(request.input, context).titles.CardCount;
    }
    view.Finish();
    report.cards_saved = state.CardsSaved;
    if (problem) {
      report.outcome = Outcome::Failure;
      report.problem = problem;
      return report;
    }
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
