#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "crd2pandrel/command.h"
#include "crd2pandrel/conversion.h"
#include "pandrel/code_page.h"
#include "pandrel/import_events.h"
#include "pandrel/messages.h"

namespace CLI {
class App;
}

namespace pandrel::cli {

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

// Declares every option of the command on `app`, each parsed into its field of `options`, with
// the options that exclude or need one another.
void DeclareOptions(CLI::App& app, Options& options);

// The refusal of - among other CARDFILEs, which --check and a conversion share; none when - is
// absent or alone.
std::optional<std::string_view> StandardInputAmongOthers(const std::vector<std::string>& inputs);

// Where a conversion's records go, decided once for every CARDFILE of the run.
struct OutputPlan {
  bool reads_standard_input = false;
  bool into_folder = false;  // --output names an existing folder
  bool to_standard_output = false;
};
OutputPlan PlanOutput(const Options& options);

// Why a conversion cannot run with these arguments, in the words of its usage error; none when
// it can. `output_given` says whether --output was given at all, even empty.
std::optional<std::string> ConversionUsageProblem(const Options& options, bool output_given,
                                                  const OutputPlan& plan);

// The file a CARDFILE's records are written to: --output's file, the CARDFILE's name with the
// extension .pandrel in --output's folder or else beside it, or - for standard output.
std::filesystem::path OutputPath(const std::filesystem::path& input, const Options& options,
                                 const OutputPlan& plan);

ImportMode ModeOf(const Options& options);

// y, yes, n, no, c, cancel in any letter case; an empty line takes the default button, Yes.
std::optional<Answer> ParseTypedAnswer(std::string line);

// The questions of --manual without --answer: each put on the error stream, so that standard
// output stays the report alone, and answered by a line of standard input, a terminal's or a
// pipe's. Once the input has ended every question left is answered cancel, said once.
class TypedAnswers {
 public:
  TypedAnswers(const CommandStreams& streams, const CodePage& code_page)
      : streams_(streams), code_page_(code_page) {}

  // `cardfile` names the CARDFILE asking, as people are shown it.
  Answer Ask(const std::string& cardfile, const messages::RunQuestion& question);

 private:
  const CommandStreams& streams_;
  const CodePage& code_page_;
  bool input_ended_ = false;
};

// --answer's fixed answer when given, otherwise each question asked through `typed` on behalf of
// `shown`, which must outlive the source.
AnswerSource AnswersFor(const Options& options, TypedAnswers& typed, const std::string& shown);

}  // namespace pandrel::cli
