#include "crd2pandrel/check.h"

#include <nlohmann/json.hpp>
#include <optional>
#include <ostream>

#include "crd2pandrel/display.h"
#include "pandrel/cardfile.h"
#include "pandrel/cardfile_check.h"
#include "pandrel/cardfile_format.h"
#include "pandrel/file_error.h"
#include "pandrel/messages.h"
#include "pandrel/windows1252.h"

namespace pandrel::cli {
namespace {

using Json = nlohmann::ordered_json;

std::string Quoted(std::string_view title) {
  return "\"" + TerminalText(title) + "\"";
}

std::string CardName(std::int64_t number, std::string_view title) {
  return "card " + std::to_string(number) + " " + Quoted(title);
}

std::string AttachmentText(const CardNote& note) {
  std::string text(AttachmentName(note.attachment));
  if (!note.object_class.empty()) text += " (" + TerminalText(note.object_class) + ")";
  return text + " of " + std::to_string(note.attachment_size) + " bytes";
}

std::string ImportVerdict(const CardfileDiagnosis& diagnosis) {
  if (diagnosis.format == CardfileFormat::Rrg) {
    if (diagnosis.structure_problem) {
      return "fails: " +
             CardName(diagnosis.structure_problem->number, diagnosis.structure_problem->title) +
             " cannot be read: " + diagnosis.structure_problem->reason;
    }
    return "reads every card (by its structure, as every RRG Cardfile)";
  }
  if (diagnosis.imports_automatically) return "reads every card";
  if (!diagnosis.automatic_lost_at) return "fails";
  const CardProblem& lost = *diagnosis.automatic_lost_at;
  if (lost.number == 0) return "fails: " + lost.reason;
  return "loses its way at " + CardName(lost.number, lost.title) + ": " + lost.reason;
}

void WriteText(std::ostream& out, const std::string& input, const CardfileDiagnosis& diagnosis) {
  out << input << ": " << FormatName(diagnosis.format) << " Cardfile, " << diagnosis.card_count
      << (diagnosis.card_count == 1 ? " card" : " cards") << '\n';
  out << "  Import: " << ImportVerdict(diagnosis) << '\n';
  if (diagnosis.format == CardfileFormat::Mgc) {
    out << "  --structure: ";
    if (diagnosis.structure_problem) {
      out << CardName(diagnosis.structure_problem->number, diagnosis.structure_problem->title)
          << " cannot be read: " << diagnosis.structure_problem->reason << '\n';
    } else {
      out << "reads every card\n";
    }
  }
  for (const CardNote& note : diagnosis.attachments) {
    out << "  " << CardName(note.number, note.title) << ": " << AttachmentText(note) << '\n';
  }
  for (const CardNote& note : diagnosis.cut_texts) {
    out << "  " << CardName(note.number, note.title) << ": text of " << note.text_length
        << " characters, cut to " << format::kContentsSize << '\n';
  }
  for (const CardNote& note : diagnosis.blank_texts) {
    out << "  " << CardName(note.number, note.title)
        << ": blank, which the manual import skips, so later texts move up a record\n";
  }
  out << "  Manual Import: " << diagnosis.manual_questions
      << (diagnosis.manual_questions == 1 ? " question\n" : " questions\n");
  out << "  Use: " << RoadName(diagnosis.road) << '\n';
}

Json CardJson(std::int64_t number, std::string_view title) {
  return {{"card", number}, {"title", DecodeWindows1252(title)}};
}

Json ProblemJson(const std::optional<CardProblem>& problem) {
  if (!problem) return nullptr;
  Json json = CardJson(problem->number, problem->title);
  json["reason"] = problem->reason;
  return json;
}

Json DiagnosisJson(const std::string& input, const CardfileDiagnosis& diagnosis) {
  Json attachments = Json::array();
  for (const CardNote& note : diagnosis.attachments) {
    Json entry = CardJson(note.number, note.title);
    entry["kind"] = std::string(AttachmentName(note.attachment));
    entry["class"] = DecodeWindows1252(note.object_class);
    entry["size"] = note.attachment_size;
    attachments.push_back(std::move(entry));
  }
  Json cut = Json::array();
  for (const CardNote& note : diagnosis.cut_texts) {
    Json entry = CardJson(note.number, note.title);
    entry["length"] = note.text_length;
    cut.push_back(std::move(entry));
  }
  Json blank = Json::array();
  for (const CardNote& note : diagnosis.blank_texts)
    blank.push_back(CardJson(note.number, note.title));
  return {{"input", input},
          {"format", std::string(FormatName(diagnosis.format))},
          {"card_count", diagnosis.card_count},
          {"imports_automatically", diagnosis.imports_automatically},
          {"automatic_lost_at", ProblemJson(diagnosis.automatic_lost_at)},
          {"structure_problem", ProblemJson(diagnosis.structure_problem)},
          {"attachments", std::move(attachments)},
          {"cut", std::move(cut)},
          {"blank", std::move(blank)},
          {"manual_questions", diagnosis.manual_questions},
          {"road", std::string(RoadName(diagnosis.road))}};
}

std::string Line(const Json& json) {
  // File names need not be UTF-8; a stray byte must not cost the whole report.
  return json.dump(-1, ' ', false, Json::error_handler_t::replace);
}

}  // namespace

int CheckCardfiles(const std::vector<std::string>& inputs, bool json, std::ostream& out,
                   std::ostream& err) {
  int exit_code = 0;
  for (const std::string& input : inputs) {
    std::string refusal;
    std::optional<CardfileDiagnosis> diagnosis;
    try {
      diagnosis = DiagnoseCardfile(Cardfile::Load(input));
      if (diagnosis->format == CardfileFormat::Dko) {
        refusal = messages::kUnicodeCardfile;
      } else if (diagnosis->format == CardfileFormat::Unknown) {
        refusal = messages::kNotACardfile;
      }
    } catch (const FileError& error) {
      refusal = error.reason();
    } catch (const std::bad_alloc&) {
      refusal = "not enough memory to check it";
    }
    if (!refusal.empty() || !diagnosis->imports_automatically) exit_code = 1;
    if (!refusal.empty()) {
      err << "crd2pandrel: " << input << ": " << refusal << '\n';
      if (json) {
        Json line = {{"input", input},
                     {"format", diagnosis ? std::string(FormatName(diagnosis->format)) : "unknown"},
                     {"error", refusal}};
        out << Line(line) << '\n';
      }
      continue;
    }
    if (json) {
      out << Line(DiagnosisJson(input, *diagnosis)) << '\n';
    } else {
      WriteText(out, input, *diagnosis);
    }
  }
  return exit_code;
}

}  // namespace pandrel::cli
