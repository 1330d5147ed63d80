/*
 * Plans the folder for one Cardfile, writes it, then reports on it, before the next Cardfile is
 * looked at. KeepCards turns what goes wrong into a text, empty on success, so one bad Cardfile
 * sets the exit code to 1 but the rest are still tried. The plan it leaves behind is what the
 * report reads for counts, file names and problems. The list of folders already written is shared
 * by the whole run, so that two Cardfiles cannot end up in one folder. The last two functions
 * stand apart and only word text for other reports.
 */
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
#include "pandrel/messages.h"
#include "pandrel/platform.h"

namespace pandrel::cli {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;

std::string CardName(const KeptCard& card, const CodePage& page) {
  return "card " + std::to_string(card.number) + " \"" + TerminalLine(card.title, page) + "\"";
}

// Only a count of 1 takes the singular: "1 card", but "0 cards".
std::string Counted(std::size_t count, std::string_view one, std::string_view many) {
  return std::to_string(count) + " " + std::string(count == 1 ? one : many);
}

// Worked out from the plan, without reading the folder: two cards of one file each give 4 names,
// the two index files last.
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
    // A card without a structure can still carry notes, so both are looked at.
    if (!card.structure) {
      out << prefix << messages::CannotBeRead(CardName(card, page), card.problem) << '\n';
    }
    for (const std::string& note : card.notes) {
      out << prefix << CardName(card, page) << ": " << note << '\n';
    }
  }
}

// Titles are decoded but not escaped for a terminal, since JSON escapes control characters itself.
// With no problems the result is an empty array, not null.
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

// One CARDFILE and the folder that keeps its cards.
struct KeptTarget {
  // Refers to the caller's string, which must outlive this object.
  const std::string& input;
  fs::path folder;
};

// Keeps one Cardfile's cards in `kept.folder`, and sets `plan` once they are planned. Returns why
// they could not be kept, escaped for a terminal; empty when they were.
std::string KeepCards(const KeptTarget& kept, bool force, const CodePage& page,
                      std::vector<fs::path>& written, std::optional<KeptCardfile>& plan) {
  try {
    // Made absolute and normalized so that "out/a" and "./out/a" compare equal. The comparison is
    // by name alone: symbolic links are not followed. It comes before the write and ignores
    // `force`, which therefore cannot let a later CARDFILE replace an earlier one's folder.
    const fs::path normal = fs::absolute(kept.folder).lexically_normal();
    if (std::find(written.begin(), written.end(), normal) != written.end()) {
      throw FileError(kept.folder, "it was written for an earlier CARDFILE of this run");
    }
    const Cardfile cardfile = Cardfile::Load(platform::PathOf(kept.input));
    plan = PlanKeptCards(cardfile, page, platform::PathOf(kept.input).filename().string());
    // By now `plan` is set, so the report can still list the cards' problems although nothing is
    // written.
    if (!plan->problem.empty()) throw FileError(kept.input, plan->problem);
    {
      // A folder half built is removed by the writer itself; a signal waits for that.
      const HeldEndingSignals held;
      WriteKeptCards(cardfile, *plan, kept.folder, force, page);
    }
    // Reached only after a successful write, so a failed attempt does not claim the folder.
    written.push_back(normal);
    return {};
  } catch (const FileError& error) {
    std::string failure = TerminalName(error.path().string()) + ": " + TerminalName(error.reason());
    // Compared by its exact wording: the hint appears only while this text and the thrown reason
    // agree.
    if (error.reason() == "it exists already") {
      failure += " (--force replaces a folder that --extract wrote)";
    }
    return failure;
  } catch (const std::bad_alloc&) {
    // Must stand before std::exception, its base class, which would otherwise catch it.
    return "not enough memory to keep its cards";
  } catch (const std::exception& error) {
    return TerminalName(error.what());
  }
}

// As text, a failure prints nothing here, because the caller has already put it on `err`; as JSON
// it still gets its object. An empty `failure` implies that `plan` is set, which the text branch
// relies on.
void ReportKept(std::ostream& out, const KeptTarget& kept, const std::string& failure,
                const std::optional<KeptCardfile>& plan, bool json, const CodePage& page) {
  if (json) {
    Json line;
    SetJsonName(line, "input", kept.input);
    SetJsonName(line, "folder", kept.folder.string());
    line.update(Json{{"written", failure.empty()},
                     {"error", failure.empty() ? Json(nullptr) : Json(failure)},
                     {"files", failure.empty() && plan ? Json(FolderFiles(*plan)) : Json::array()},
                     {"problems", plan ? ProblemsJson(*plan, page) : Json::array()}});
    out << Line(line) << '\n';
  } else if (failure.empty()) {
    out << TerminalName(kept.input) << " -> " << TerminalName(kept.folder.string()) << ": "
        << Counted(plan->cards.size(), "card", "cards") << " kept in "
        << Counted(FolderFiles(*plan).size(), "file", "files") << '\n';
    WriteCardProblems(out, *plan, page, "  ");
  }
}

}  // namespace

int ExtractCardfiles(const std::string& folder, const std::vector<std::string>& inputs, bool force,
                     bool json, const CodePage& page, std::ostream& out, std::ostream& err) {
  int exit_code = 0;
  std::vector<fs::path> written;
  for (const std::string& input : inputs) {
    const KeptTarget kept{input,
                          platform::PathOf(folder) / KeptFolderName(platform::PathOf(input))};
    std::optional<KeptCardfile> plan;
    const std::string failure = KeepCards(kept, force, page, written, plan);
    if (!failure.empty()) {
      exit_code = 1;
      err << "crd2pandrel: " << TerminalName(input) << ": " << failure << '\n';
    }
    ReportKept(out, kept, failure, plan, json, page);
  }
  return exit_code;
}

std::string KeepAdvice(const ConversionReport& report, const std::string& input) {
  std::vector<std::string> parts;
  if (report.texts_cut > 0) {
    // Counts with `texts_cut`, since the list of cut texts stops at kKeptCutTexts: 1500 cuts leave
    // 1000 entries there.
    parts.push_back(Counted(static_cast<std::size_t>(report.texts_cut), "text", "texts") +
                    " cut to " + std::to_string(format::kContentsSize) + " characters");
  }
  std::size_t pictures = 0;
  for (const CardNote& skipped : report.skipped) {
    if (skipped.attachment == CardAttachment::Picture) ++pictures;
  }
  if (pictures > 0) parts.push_back(Counted(pictures, "picture", "pictures") + " skipped");
  // Whatever is not a picture counts as an object: 3 skipped with 2 pictures leave 1 object.
  if (report.skipped.size() > pictures) {
    parts.push_back(Counted(report.skipped.size() - pictures, "object", "objects") + " skipped");
  }
  if (parts.empty()) return {};
  std::string advice = parts.front();
  for (std::size_t i = 1; i < parts.size(); ++i) {
    // Three parts read "1 text cut to 300 characters, 2 pictures skipped and 1 object skipped";
    // with two, only the "and" is used.
    advice += (i + 1 == parts.size() ? " and " : ", ") + parts[i];
  }
  return advice + ": crd2pandrel --extract DIR " + TerminalName(input) + " keeps them whole";
}

void WriteKeptFileLine(std::ostream& out, const KeptCard& card, const CodePage& page,
                       std::string_view prefix) {
  // A card without files gets no line at all, not even the prefix.
  if (card.files.empty()) return;
  out << prefix << CardName(card, page) << ": ";
  for (std::size_t i = 0; i < card.files.size(); ++i) {
    out << (i == 0 ? "" : ", ") << TerminalName(card.files[i].name);
  }
  out << '\n';
}

}  // namespace pandrel::cli
