#include "crd2pandrel/conversion.h"

#include <new>
#include <optional>
#include <ostream>
#include <system_error>

#include "crd2pandrel/display.h"
#include "crd2pandrel/interrupt.h"
#include "crd2pandrel/streams.h"
#include "pandrel/cardfile.h"
#include "pandrel/cardfile_import.h"
#include "pandrel/file_error.h"
#include "pandrel/messages.h"
#include "pandrel/platform.h"
#include "pandrel/record_stores.h"

namespace pandrel::cli {
namespace {

// What the command line offers for a Cardfile the automatic import cannot read. Other ways of
// reading one belong in this sentence too.
constexpr std::string_view kLongRecordAdvice =
    "convert it with --manual, which reads it byte by byte, or with --structure, which reads "
    "it by its index (--check tells which)";

// What the command keeps of an import's visible effects: the titles, the cut texts and the
// questions with their answers. Progress, the records written, the texts taken and the pulses
// have nobody to show them to.
class CommandView final : public ImportEvents, public RunJudge, public ImportPulse {
 public:
  CommandView(ConversionReport& report, const AnswerSource& answers, const ConversionRequest& kept)
      : report_(report),
        answers_(answers),
        keep_titles_(kept.keep_titles),
        keep_questions_(kept.keep_questions) {}

  // Every title is kept, to name the records whose texts are cut; the report shows them only
  // when asked to.
  void TitleListed(std::string_view title) override { titles_.emplace_back(title); }
  void RecordWritten(RecordPart, std::int64_t) override {}
  void TextTaken(std::int64_t, std::string_view) override {}
  void ProgressMoved(std::int64_t, std::int64_t) override {}
  void Pulse() override {}
  Answer JudgeRun(const DoubtfulRun& run) override {
    const messages::RunQuestion question = messages::MakeRunQuestion(run);
    const Answer answer = answers_ ? answers_(question) : Answer::Cancel;
    ++report_.questions_asked;
    if (keep_questions_ && report_.questions.size() < kKeptQuestions) {
      report_.questions.push_back({question, answer});
    }
    return answer;
  }
  void TextCut(std::int64_t record_number, std::int64_t length) override {
    ++report_.texts_cut;
    if (report_.cut_texts.size() < kKeptCutTexts) {
      CardNote cut;
      cut.number = record_number;
      cut.text_length = length;
      report_.cut_texts.push_back(std::move(cut));
    }
  }

  // Names the cut records by their titles and hands the titles to the report.
  void Finish() {
    for (CardNote& cut : report_.cut_texts) {
      const auto index = static_cast<std::size_t>(cut.number - 1);
      if (index < titles_.size()) cut.title = titles_[index];
    }
    if (keep_titles_) report_.titles = std::move(titles_);
  }

 private:
  ConversionReport& report_;
  const AnswerSource& answers_;
  bool keep_titles_;
  std::vector<std::string> titles_;
  bool keep_questions_;
};

ConversionReport Error(std::string reason) {
  ConversionReport report;
  report.outcome = Outcome::Error;
  report.message = std::move(reason);
  return report;
}

// A refusal names the mode asked for, as a conversion does.
ConversionReport Refused(const ConversionRequest& request, std::string reason) {
  ConversionReport report = Error(std::move(reason));
  report.mode = request.mode;
  return report;
}

bool IsSameFile(const std::filesystem::path& a, const std::filesystem::path& b) {
  std::error_code error;
  return std::filesystem::equivalent(a, b, error);
}

// Why nothing may be written under the output's name, or empty. Anything at all under the name
// counts as existing, a dangling link included; --force replaces a file or a link (the link
// itself, not what it points to), never a folder, a device, a pipe or a socket.
std::string OutputProblem(const std::filesystem::path& output, bool replace) {
  const platform::FileKind kind = platform::KindOf(output);
  if (kind == platform::FileKind::Missing) return {};
  if (kind == platform::FileKind::Ordinary || kind == platform::FileKind::Link) {
    return replace ? std::string()
                   : TerminalName(output.string()) + " already exists (--force replaces it)";
  }
  const std::string_view name = platform::KindName(kind);
  return TerminalName(output.string()) + " is " + std::string(name.empty() ? "no file" : name) +
         ", which is never replaced";
}

// The whole of an unnamed file, from its start, onto `out`.
void CopyToStream(platform::NativeFile file, const std::filesystem::path& folder,
                  std::ostream& out) {
  char chunk[1 << 16];
  for (std::int64_t offset = 0;;) {
    const std::size_t got = platform::ReadSomeAt(file, chunk, sizeof chunk, offset, folder);
    if (got == 0) return;
    if (!out.write(chunk, static_cast<std::streamsize>(got))) return;
    offset += static_cast<std::int64_t>(got);
  }
}

class UnnamedFile {
 public:
  explicit UnnamedFile(const std::filesystem::path& folder)
      : fd_(platform::CreateUnnamedFile(folder)) {}
  ~UnnamedFile() { platform::Close(fd_); }
  UnnamedFile(const UnnamedFile&) = delete;
  UnnamedFile& operator=(const UnnamedFile&) = delete;
  platform::NativeFile fd() const { return fd_; }

 private:
  platform::NativeFile fd_;
};

// Why nothing is converted, before any import: a file this program does not read, or an output
// that must not be written.
std::optional<ConversionReport> Refusal(const ConversionRequest& request, CardfileFormat format) {
  if (const messages::FormatRefusal refusal = messages::RefusalOf(format); !refusal.text.empty()) {
    ConversionReport report = Refused(request, std::string(refusal.text));
    report.message_title = refusal.title;
    return report;
  }
  if (request.output_stream != nullptr) return std::nullopt;
  const std::filesystem::path& output = request.output;
  if (request.input_stream == nullptr && IsSameFile(request.input, output)) {
    return Refused(request,
                   "the output " + TerminalName(output.string()) + " is the Cardfile itself");
  }
  // Checked again when the file is published; asking first saves a pointless import.
  if (std::string problem = OutputProblem(output, request.replace); !problem.empty()) {
    return Refused(request, problem);
  }
  return std::nullopt;
}

// The report of an import's result; false when the records must not be written.
bool TakeResult(const ImportResult& result, ConversionReport& report) {
  report.card_count = result.card_count;
  report.cards_saved = result.cards_saved;
  for (const CardStructure& card : result.attachments) {
    report.skipped.push_back(
        {card.number, card.title, card.attachment, card.object_class, card.attachment_size});
  }
  if (result.succeeded) return true;
  report.outcome = Outcome::Failure;
  if (result.problem) {
    report.problem = result.problem;
  } else {
    report.message = messages::ImportFailure(std::nullopt, kLongRecordAdvice, "\n");
    report.message_title = messages::kLongRecordTitle;
  }
  return false;
}

// Runs `import` into the output's records and writes them where they go once it succeeded.
// Throws FileError.
template <typename Import>
bool WriteRecords(const ConversionRequest& request, Import&& import) {
  if (request.output_stream != nullptr) {
    const std::filesystem::path folder = platform::TemporaryFolder();
    const UnnamedFile file(folder);
    RecordFileWriter records(file.fd(), folder);
    if (!import(records)) return false;
    records.Flush();
    CopyToStream(file.fd(), folder, *request.output_stream);
    if (!request.output_stream->flush()) {
      throw FileError("standard output", OutputFailure(*request.output_stream));
    }
    return true;
  }
  GuardedOutput file(request.output);
  RecordFileWriter records(file.fd(), request.output);
  if (!import(records)) return false;
  records.Flush();
  // Without --force the publishing itself never replaces anything.
  if (request.replace && !OutputProblem(request.output, true).empty()) {
    throw FileError(request.output, "something that is no file took its name meanwhile");
  }
  file.Publish(request.replace);
  return true;
}

}  // namespace

// One import's whole road from the Cardfile to its published records.
ConversionReport ConvertCardfile(const ConversionRequest& request, const AnswerSource& answers) {
  try {
    const Cardfile cardfile = request.input_stream != nullptr
                                  ? Cardfile(ReadToEnd(*request.input_stream, request.input))
                                  : Cardfile::Load(request.input);
    const ImportChoice choice = ChooseImport(cardfile, request.mode);
    if (std::optional<ConversionReport> refusal = Refusal(request, choice.format)) {
      return std::move(*refusal);
    }
    ConversionReport report;
    CommandView view(report, answers, request);
    report.mode = choice.mode;
    try {
      const bool written = WriteRecords(request, [&](RecordStore& records) {
        ImportContext context(records, view);
        const ImportResult result = RunImport(cardfile, choice, context);
        view.Finish();
        return TakeResult(result, report);
      });
      if (!written) return report;
    } catch (const FileError& error) {
      ConversionReport failed = std::move(report);
      failed.outcome = Outcome::Error;
      failed.message =
          "cannot write " + TerminalName(error.path().string()) + ": " + error.reason();
      return failed;
    }
    report.outcome = Outcome::Success;
    report.message = messages::CardsSaved(report.cards_saved);
    return report;
  } catch (const FileError& error) {
    if (error.path() == request.input) return Refused(request, error.reason());
    return Refused(request, TerminalName(error.path().string()) + ": " + error.reason());
  } catch (const std::bad_alloc&) {
    return Refused(request, "not enough memory to convert it");
  } catch (const std::exception& error) {
    return Refused(request, TerminalName(error.what()));
  }
}

}  // namespace pandrel::cli
