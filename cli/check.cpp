/*
 * Diagnoses each Cardfile named on the command line and tells how an import would go, either as
 * text for people or as one JSON line per input. CheckCardfiles walks the inputs and hands each to
 * ExplainCardfile, which loads the Cardfile, diagnoses it and passes the diagnosis to the text or
 * the JSON writer. Both writers end with the list of what --extract would write, received card by
 * card through a callback. A failure comes back as a reason rather than an exception, so
 * ReportRefusal can tell it and the loop can go on to the next input.
 */
#include "crd2pandrel/check.h"

#include <filesystem>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <ostream>

#include "crd2pandrel/display.h"
#include "crd2pandrel/extract.h"
#include "crd2pandrel/json_names.h"
#include "crd2pandrel/streams.h"
#include "pandrel/cardfile.h"
#include "pandrel/cardfile_check.h"
#include "pandrel/cardfile_format.h"
#include "pandrel/code_page.h"
#include "pandrel/file_error.h"
#include "pandrel/messages.h"
#include "pandrel/platform.h"

namespace pandrel::cli {
namespace {

using Json = nlohmann::ordered_json;

constexpr std::string_view kNoMemory = "not enough memory to check it";

std::string Quoted(std::string_view title, const CodePage& page) {
  return "\"" + TerminalLine(title, page) + "\"";
}

// Card 3 titled Index becomes: card 3 "Index". This form is for text output; JSON keeps number and
// title as separate keys, see CardJson.
std::string CardName(std::int64_t number, std::string_view title, const CodePage& page) {
  return "card " + std::to_string(number) + " " + Quoted(title, page);
}

// The class appears in parentheses only when there is one, so an attachment without it reads as
// its kind, " of " and the size.
std::string AttachmentText(const CardNote& note, const CodePage& page) {
  std::string text(AttachmentName(note.attachment));
  if (!note.object_class.empty()) text += " (" + TerminalLine(note.object_class, page) + ")";
  return text + " of " + std::to_string(note.attachment_size) + " bytes";
}

// What stops the structure import; a problem of no card is the file's own.
std::string ProblemText(const CardProblem& problem, const CodePage& page) {
  return messages::CannotBeRead(
      problem.number == 0 ? "the Cardfile" : CardName(problem.number, problem.title, page),
      messages::CardProblemReasonText(problem));
}

// The order of the tests matters: structure mode is settled first, and the fields about the
// automatic import are looked at only when that mode was not chosen.
std::string ImportVerdict(const CardfileDiagnosis& diagnosis, const CodePage& page) {
  if (diagnosis.import == ImportMode::Structure) {
    if (diagnosis.structure_problem)
      return "fails: " + ProblemText(*diagnosis.structure_problem, page);
    return "reads every card (by its structure, as every RRG Cardfile)";
  }
  if (diagnosis.imports_automatically) return "reads every card";
  // The automatic import can fail without a known place, and then there is no problem to
  // dereference below.
  if (!diagnosis.automatic_lost_at) return "fails";
  const CardProblem& lost = *diagnosis.automatic_lost_at;
  const std::string reason = messages::CardProblemReasonText(lost);
  // Number 0 stands for no card, so the verdict gives the reason alone instead of naming a "card
  // 0".
  if (lost.number == 0) return "fails: " + reason;
  return "loses its way at " + CardName(lost.number, lost.title, page) + ": " + reason;
}

// What --extract would write, card by card as it is decided: no plan of every card is held.
void DecideKeptCards(const Cardfile& cardfile, const std::string& input, const CodePage& page,
                     const std::function<void(KeptCard&)>& decided) {
  // Only the last part of the path goes into the plan: for cards/a.crd that is a.crd.
  PlanEachKeptCard(cardfile, page, platform::PathOf(input).filename().string(), decided);
}

// Writes straight to `out` as it goes. If planning the kept cards throws near the end, the lines
// before it are already written and the error follows them on the other stream.
void WriteText(std::ostream& out, const std::string& input, const CardfileDiagnosis& diagnosis,
               const Cardfile& cardfile, const CodePage& page) {
  // Only a count of exactly 1 takes the singular, so an empty Cardfile reads "0 cards".
  out << TerminalName(input) << ": " << FormatName(diagnosis.format) << " Cardfile, "
      << diagnosis.card_count << (diagnosis.card_count == 1 ? " card" : " cards") << '\n';
  out << "  Import: " << ImportVerdict(diagnosis, page) << '\n';
  // An MGC Cardfile gets a second verdict, on reading it by its structure, beside the one on its
  // import above.
  if (diagnosis.format == CardfileFormat::Mgc) {
    out << "  --structure: ";
    out << (diagnosis.structure_problem ? ProblemText(*diagnosis.structure_problem, page)
                                        : "reads every card")
        << '\n';
  }
  for (const CardNote& note : diagnosis.attachments) {
    out << "  " << CardName(note.number, note.title, page) << ": " << AttachmentText(note, page)
        << '\n';
  }
  // The length shown is that of the whole text, before the cut; kContentsSize is what remains of
  // it.
  for (const CardNote& note : diagnosis.cut_texts) {
    out << "  " << CardName(note.number, note.title, page) << ": text of " << note.text_length
        << " characters, cut to " << format::kContentsSize << '\n';
  }
  for (const CardNote& note : diagnosis.blank_texts) {
    out << "  " << CardName(note.number, note.title, page)
        << ": blank, which the manual import skips, so later texts move up a record\n";
  }
  out << "  Manual Import: " << diagnosis.manual_questions
      << (diagnosis.manual_questions == 1 ? " question\n" : " questions\n");
  out << "  Use: " << RoadName(diagnosis.road) << '\n';
  out << "  --extract writes:\n";
  DecideKeptCards(cardfile, input, page,
                  [&](KeptCard& card) { WriteKeptFileLine(out, card, page, "    "); });
}

Json KeptJson(const KeptCard& card) {
  // Made an array at once, because a default Json is null and a card without files would otherwise
  // print null instead of [].
  Json files = Json::array();
  for (const KeptFile& file : card.files) files.push_back(file.name);
  // The braces make an object only because each inner pair starts with a string; an entry of
  // another shape would turn the whole into an array.
  return {{"card", card.number}, {"files", std::move(files)}};
}

// Titles are in the Cardfile's code page, while JSON text is UTF-8, hence the conversion.
Json CardJson(std::int64_t number, std::string_view title, const CodePage& page) {
  return {{"card", number}, {"title", page.ToUtf8(title)}};
}

// No problem gives null, so the key stays in the line and readers need not test for its presence.
// A problem of the whole Cardfile keeps its card number 0.
Json ProblemJson(const std::optional<CardProblem>& problem, const CodePage& page) {
  if (!problem) return nullptr;
  Json json = CardJson(problem->number, problem->title, page);
  json["reason"] = messages::CardProblemReasonText(*problem);
  return json;
}

// Everything but what --extract would write, which ends the line.
Json DiagnosisJson(const std::string& input, const CardfileDiagnosis& diagnosis,
                   const CodePage& page) {
  Json attachments = Json::array();
  for (const CardNote& note : diagnosis.attachments) {
    Json entry = CardJson(note.number, note.title, page);
    entry["kind"] = std::string(AttachmentName(note.attachment));
    entry["class"] = page.ToUtf8(note.object_class);
    entry["size"] = note.attachment_size;
    attachments.push_back(std::move(entry));
  }
  Json cut = Json::array();
  for (const CardNote& note : diagnosis.cut_texts) {
    Json entry = CardJson(note.number, note.title, page);
    entry["length"] = note.text_length;
    cut.push_back(std::move(entry));
  }
  Json blank = Json::array();
  for (const CardNote& note : diagnosis.blank_texts)
    blank.push_back(CardJson(note.number, note.title, page));
  Json line;
  // Json is the ordered kind and keeps keys as they were inserted, so setting the input first puts
  // it at the head of the line.
  SetJsonName(line, "input", input);
  // "extract" must stay the last key and its list empty: DiagnosisLine relies on the dumped text
  // ending in that list's brackets to fill it in.
  line.update(Json{{"format", std::string(FormatName(diagnosis.format))},
                   {"card_count", diagnosis.card_count},
                   {"imports_automatically", diagnosis.imports_automatically},
                   {"automatic_lost_at", ProblemJson(diagnosis.automatic_lost_at, page)},
                   {"structure_problem", ProblemJson(diagnosis.structure_problem, page)},
                   {"attachments", std::move(attachments)},
                   {"cut", std::move(cut)},
                   {"blank", std::move(blank)},
                   {"manual_questions", diagnosis.manual_questions},
                   {"road", std::string(RoadName(diagnosis.road))},
                   {"extract", Json::array()}});
  return line;
}

// The indent of -1 gives the compact form without line breaks or spaces between tokens. One report
// is thus one line, and DiagnosisLine can count on "]}" standing at its end.
std::string Line(const Json& json) {
  // File names need not be UTF-8; a stray byte must not cost the whole report.
  return json.dump(-1, ' ', false, Json::error_handler_t::replace);
}

// The diagnosis's line with what --extract would write spliced into its closing list, card by
// card as each is decided.
std::string DiagnosisLine(const std::string& argument, const std::string& input,
                          const CardfileDiagnosis& diagnosis, const Cardfile& cardfile,
                          const CodePage& page) {
  std::string line = Line(DiagnosisJson(argument, diagnosis, page));
  constexpr std::string_view kClosing = "]}";
  // The line ends in "extract":[]} and loses its last two characters, which leaves the list open.
  // Two cards then add {"card":1,...},{"card":2,...} and kClosing shuts list and object again;
  // with no cards the result is the original empty list.
  line.resize(line.size() - kClosing.size());
  bool first = true;
  DecideKeptCards(cardfile, input, page, [&](KeptCard& card) {
    // The comma goes before every card but the first, since the callback cannot know which card is
    // the last.
    if (!first) line += ',';
    first = false;
    line += Line(KeptJson(card));
  });
  line += kClosing;
  return line;
}

// One CARDFILE of a check: the argument as given, which JSON keeps, and the name people read.
struct CheckedInput {
  // A reference, so the list of inputs must outlive this struct; CheckCardfiles builds one per
  // turn of its loop over that list.
  const std::string& argument;
  std::string shown;
  std::istream* stream = nullptr;  // standard input, read for -
};

// Explains one Cardfile: as text onto `out`, or as its JSON line into `line`; `diagnosis` is set
// once it is made. Returns why it could not be explained, even an empty reason; none when it
// was.
std::optional<std::string> ExplainCardfile(const CheckedInput& checked, bool json,
                                           const CodePage& page, std::ostream& out,
                                           std::optional<CardfileDiagnosis>& diagnosis,
                                           std::string& line) {
  try {
    const Cardfile cardfile = checked.stream != nullptr
                                  ? Cardfile(ReadToEnd(*checked.stream, checked.shown))
                                  : Cardfile::Load(platform::PathOf(checked.shown));
    // Stored before anything else can fail, so that a later refusal can still name the format. A
    // diagnosis being present therefore does not mean success; only an empty return does.
    diagnosis = DiagnoseCardfile(cardfile);
    if (const std::string_view refusal = messages::RefusalOf(diagnosis->format).text;
        !refusal.empty()) {
      return std::string(refusal);
    }
    // The JSON line is handed over whole or not at all: when DiagnosisLine throws, `line` stays
    // empty and no half object reaches the output.
    if (json) {
      line = DiagnosisLine(checked.argument, checked.shown, *diagnosis, cardfile, page);
    } else {
      WriteText(out, checked.shown, *diagnosis, cardfile, page);
    }
    return std::nullopt;
  } catch (const FileError& error) {
    return error.reason();
  } catch (const std::bad_alloc&) {
    // std::bad_alloc is itself a std::exception, so its handler has to stand before the general
    // one to give this reason.
    return std::string(kNoMemory);
  } catch (const std::exception& error) {
    // Whatever stops one Cardfile's check is that Cardfile's failure, not the run's.
    return *error.what() != '\0' ? error.what() : "it could not be checked";
  }
}

// The error stream gets the reason in both modes. With JSON, standard output gets an object as
// well, so every input still has its line there.
void ReportRefusal(const CheckedInput& checked, const std::string& refusal,
                   const std::optional<CardfileDiagnosis>& diagnosis, bool json, std::ostream& out,
                   std::ostream& err) {
  err << "crd2pandrel: " << TerminalName(checked.shown) << ": " << TerminalName(refusal) << '\n';
  if (!json) return;
  Json line;
  SetJsonName(line, "input", checked.argument);
  // Without a diagnosis the failure came before the format was known, for instance when the
  // Cardfile could not be read.
  line["format"] = diagnosis ? std::string(FormatName(diagnosis->format)) : "unknown";
  line["error"] = refusal;
  out << Line(line) << '\n';
}

}  // namespace

// Returns 1 when at least one input was refused or would not import automatically, otherwise 0; an
// empty list gives 0. A bad input does not end the loop. With a null standard_input, "-" is taken
// as an ordinary file name.
int CheckCardfiles(const std::vector<std::string>& inputs, bool json, const CodePage& page,
                   std::ostream& out, std::ostream& err, std::istream* standard_input) {
  int exit_code = 0;
  for (const std::string& argument : inputs) {
    const bool from_standard_input = standard_input != nullptr && argument == kStandardStream;
    const CheckedInput checked{argument,
                               from_standard_input ? std::string(kStandardInputName) : argument,
                               from_standard_input ? standard_input : nullptr};
    std::optional<CardfileDiagnosis> diagnosis;
    std::string line;
    const std::optional<std::string> refusal =
        ExplainCardfile(checked, json, page, out, diagnosis, line);
    // The test for a refusal must come first: only without one is the diagnosis sure to be set and
    // fit to dereference.
    if (refusal || !diagnosis->imports_automatically) exit_code = 1;
    // Text needs no branch of its own, as ExplainCardfile has written it already.
    if (refusal) {
      ReportRefusal(checked, *refusal, diagnosis, json, out, err);
    } else if (json) {
      out << line << '\n';
    }
  }
  return exit_code;
}

}  // namespace pandrel::cli
