#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

#include "pandrel/card_note.h"
#include "pandrel/cardfile_import.h"
#include "pandrel/cardfile_structure.h"
#include "pandrel/import_events.h"
#include "pandrel/messages.h"

namespace pandrel::cli {

// Automatic is the default: the length scan for MGC, the structure import for RRG.
using pandrel::ImportMode;

enum class Outcome {
  Success,  // the records were written
  Failure,  // the automatic import found texts and cards disagreeing; nothing written
  Error,    // not a Cardfile, unreadable, or the output could not or must not be written
};

// Answers the manual import's questions, one call per doubtful run.
using AnswerSource = std::function<Answer(const messages::RunQuestion&)>;

struct AskedQuestion {
  messages::RunQuestion question;
  Answer answer = Answer::Cancel;
};

// How many questions a report keeps: a damaged Cardfile can ask one for every four bytes.
inline constexpr std::size_t kKeptQuestions = 1000;
// How many texts cut to the record's size a report names: a manual import can cut one for every
// 301 bytes.
inline constexpr std::size_t kKeptCutTexts = 1000;

struct ConversionRequest {
  std::filesystem::path input;
  // When set, the Cardfile is read from it to its end, and `input` only names it.
  std::istream* input_stream = nullptr;
  std::filesystem::path output;
  // When set, the records are written to it once complete, and `output` is not used.
  std::ostream* output_stream = nullptr;
  ImportMode mode = ImportMode::Automatic;
  bool replace = false;
  bool keep_titles = true;     // into the report; only the JSON report shows them
  bool keep_questions = true;  // the first kKeptQuestions of them, into the report
};

struct ConversionReport {
  Outcome outcome = Outcome::Error;
  // UTF-8, one line or several separated by '\n': the reason of an error, or the program's own
  // message text. A name in it stands as TerminalName shows it, so that no name breaks a line.
  std::string message;
  std::string message_title;  // the message box title that goes with `message`, if any
  std::int64_t card_count = 0;
  std::int64_t cards_saved = 0;
  std::vector<std::string> titles;  // the Cardfile's bytes, undecoded
  std::int64_t questions_asked = 0;
  std::vector<AskedQuestion> questions;     // the first kKeptQuestions asked
  ImportMode mode = ImportMode::Automatic;  // the import that ran
  std::int64_t texts_cut = 0;
  // The first kKeptCutTexts texts stored in part, since only their first 300 bytes fit a
  // record: each by its record's number and title.
  std::vector<CardNote> cut_texts;
  std::vector<CardNote> skipped;  // the pictures and objects the structure import passed over
  // The card the structure import could not read, which the message names; the message itself
  // is left to the display, which knows the Cardfile's code page.
  std::optional<CardProblem> problem;
};

// Converts one Cardfile into a card record file with the same engine passes the windows run.
// The records go into the output's temporary file as they are made, which takes the output's
// name only when the import succeeded. Never throws for anything the files can do; every
// failure comes back in the report.
ConversionReport ConvertCardfile(const ConversionRequest& request, const AnswerSource& answers);

}  // namespace pandrel::cli
