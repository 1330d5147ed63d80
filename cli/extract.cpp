#include "crd2pandrel/extract.h"

#include <algorithm>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <ostream>
#include <system_error>

#include "crd2pandrel/display.h"
#include "crd2pandrel/interrupt.h"
#include "crd2pandrel/json_names.h"
#include "crd2pandrel/streams.h"
#include "pandrel/cardfile.h"
#include "pandrel/cardfile_format.h"
#include "pandrel/file_error.h"
#include "pandrel/platform.h"

namespace pandrel::cli {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;

std::string CardName(const KeptCard& card, const CodePage& page) {
  return "card " + std::to_string(card.number) + " \"" + TerminalLine(card.title, page) + "\"";
}

std::string Counted(std::size_t count, std::string_view one, std::string_view many) {
  return std::to_string(count) + " " + std::string(count == 1 ? one : many);
}

std::vector<std::string> FolderFiles(const KeptCardfile& plan) {
  std::vector<std::string> files;
  for (const KeptCard& card : plan.cards) {
    for (const KeptFile& file : card.files) files.push_back(file.name);
  }
  files.emplace_back("index.json");
  files.emplace_back("index.html");
  return files;
}

// What of each card could not be kept, one line each: a card that cannot be read, a picture
// not extracted.
void WriteCardProblems(std::ostream& out, const KeptCardfile& plan, const CodePage& page,
                       std::string_view prefix) {
  for (const KeptCard& card : plan.cards) {
    if (!card.structure) {
      out << prefix << CardName(card, page) << " cannot be read: " << card.problem << '\n';
    }
    for (const std::string& note : card.notes) {
      out << prefix << CardName(card, page) << ": " << note << '\n';
    }
  }
}

Json ProblemsJson(const KeptCardfile& plan, const CodePage& page) {
  Json problems = Json::array();
  for (const KeptCard& card : plan.cards) {
    if (!card.structure) {
      problems.push_back(
          {{"card", card.number}, {"title", page.ToUtf8(card.title)}, {"reason", card.problem}});
    }
    for (const std::string& note : card.notes) {
      problems.push_back(
          {{"card", card.number}, {"title", page.ToUtf8(card.title)}, {"reason", note}});
    }
  }
  return problems;
}

std::string Line(const Json& json) {
  // File names need not be UTF-8; a stray byte must not cost the whole report.
  return json.dump(-1, ' ', false, Json::error_handler_t::replace);
}

}  // namespace

int ExtractCardfiles(const std::string& folder, const std::vector<std::string>& inputs, bool force,
                     bool json, const CodePage& page, std::ostream& out, std::ostream& err) {
  int exit_code = 0;
  std::vector<fs::path> written;
  for (const std::string& input : inputs) {
    const fs::path target = platform::PathOf(folder) / KeptFolderName(platform::PathOf(input));
    std::string failure;
    std::optional<KeptCardfile> plan;
    try {
      const fs::path normal = fs::absolute(target).lexically_normal();
      if (std::find(written.begin(), written.end(), normal) != written.end()) {
        throw FileError(target, "it was written for an earlier CARDFILE of this run");
      }
      const Cardfile cardfile = Cardfile::Load(platform::PathOf(input));
      plan = PlanKeptCards(cardfile, page, platform::PathOf(input).filename().string());
      if (!plan->problem.empty()) throw FileError(input, plan->problem);
      std::error_code ignored;
      fs::create_directories(folder, ignored);
      {
        // A folder half built is removed by the writer itself; a signal waits for that.
        const HeldEndingSignals held;
        WriteKeptCards(cardfile, *plan, target, force, page);
      }
      written.push_back(normal);
    } catch (const FileError& error) {
      failure = TerminalName(error.path().string()) + ": " + TerminalName(error.reason());
      if (error.reason() == "it exists already") {
        failure += " (--force replaces a folder that --extract wrote)";
      }
    } catch (const std::bad_alloc&) {
      failure = "not enough memory to keep its cards";
    } catch (const std::exception& error) {
      failure = TerminalName(error.what());
    }
    if (!failure.empty()) {
      exit_code = 1;
      err << "crd2pandrel: " << TerminalName(input) << ": " << failure << '\n';
    }
    if (json) {
      Json line;
      SetJsonName(line, "input", input);
      SetJsonName(line, "folder", target.string());
      line.update(
          Json{{"written", failure.empty()},
               {"error", failure.empty() ? Json(nullptr) : Json(failure)},
               {"files", failure.empty() && plan ? Json(FolderFiles(*plan)) : Json::array()},
               {"problems", plan ? ProblemsJson(*plan, page) : Json::array()}});
      out << Line(line) << '\n';
    } else if (failure.empty()) {
      out << TerminalName(input) << " -> " << TerminalName(target.string()) << ": "
          << Counted(plan->cards.size(), "card", "cards") << " kept in "
          << Counted(FolderFiles(*plan).size(), "file", "files") << '\n';
      WriteCardProblems(out, *plan, page, "  ");
    }
  }
  return exit_code;
}

std::string KeepAdvice(const ConversionReport& report, const std::string& input) {
  std::vector<std::string> parts;
  if (report.texts_cut > 0) {
    parts.push_back(Counted(static_cast<std::size_t>(report.texts_cut), "text", "texts") +
                    " cut to " + std::to_string(format::kContentsSize) + " characters");
  }
  std::size_t pictures = 0;
  for (const SkippedAttachment& skipped : report.skipped) {
    if (skipped.kind == CardAttachment::Picture) ++pictures;
  }
  if (pictures > 0) parts.push_back(Counted(pictures, "picture", "pictures") + " skipped");
  if (report.skipped.size() > pictures) {
    parts.push_back(Counted(report.skipped.size() - pictures, "object", "objects") + " skipped");
  }
  if (parts.empty()) return {};
  std::string advice = parts.front();
  for (std::size_t i = 1; i < parts.size(); ++i) {
    advice += (i + 1 == parts.size() ? " and " : ", ") + parts[i];
  }
  return advice + ": crd2pandrel --extract DIR " + TerminalName(input) + " keeps them whole";
}

void WriteKeptFileLine(std::ostream& out, const KeptCard& card, const CodePage& page,
                       std::string_view prefix) {
  if (card.files.empty()) return;
  out << prefix << CardName(card, page) << ": ";
  for (std::size_t i = 0; i < card.files.size(); ++i) {
    out << (i == 0 ? "" : ", ") << TerminalName(card.files[i].name);
  }
  out << '\n';
}

}  // namespace pandrel::cli
