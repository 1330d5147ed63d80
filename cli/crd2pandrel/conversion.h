#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "pandrel/cardfile_structure.h"
#include "pandrel/import_view.h"

namespace pandrel::cli {

// Automatic is the default: the length scan for MGC, the structure import for RRG.
enum class ImportMode { Automatic, Manual, Structure };

enum class Outcome {
  Success,  // the records were written
  Failure,  // the automatic import found texts and cards disagreeing; nothing written
  Error,    // not a Cardfile, unreadable, or the output could not or must not be written
};

// Answers the manual import's questions, one call per doubtful run.
using AnswerSource = std::function<Answer(const RunQuestion&)>;

struct AskedQuestion {
  RunQuestion question;
  Answer answer = Answer::Cancel;
};

// A text stored in part: only its first 300 bytes fit the record.
struct CutText {
  std::int64_t record = 0;
  std::string title;  // the record's title, as the Cardfile holds it
  std::int64_t length = 0;
};

// A picture or an object the structure import passed over.
struct SkippedAttachment {
  std::int64_t card = 0;
  std::string title;
  CardAttachment kind = CardAttachment::None;
  std::string object_class;
  std::int64_t size = 0;
};

struct ConversionRequest {
  std::filesystem::path input;
  std::filesystem::path output;
  ImportMode mode = ImportMode::Automatic;
  bool replace = false;
  bool keep_titles = true;  // into the report; only the JSON report shows them
};

struct ConversionReport {
  Outcome outcome = Outcome::Error;
  // UTF-8, line breaks as '\n': the reason of an error, or the program's own message text.
  std::string message;
  std::string message_title;  // the message box title that goes with `message`, if any
  std::int64_t card_count = 0;
  std::int64_t cards_saved = 0;
  std::vector<std::string> titles;  // the Cardfile's bytes, undecoded
  std::vector<AskedQuestion> questions;
  ImportMode mode = ImportMode::Automatic;  // the import that ran
  std::vector<CutText> cut_texts;
  std::vector<SkippedAttachment> skipped;
  // The card the structure import could not read, which the message names; the message itself
  // is left to the display, which knows the Cardfile's code page.
  std::optional<CardProblem> problem;
};

// Converts one Cardfile into a card record file with the same engine passes the windows run,
// collecting the records in memory and writing them in one piece. Never throws for anything
// the files can do; every failure comes back in the report.
ConversionReport ConvertCardfile(const ConversionRequest& request, const AnswerSource& answers);

}  // namespace pandrel::cli
