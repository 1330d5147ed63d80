#pragma once

// A diagnosis of one Cardfile without writing anything: which import reads it, where the
// automatic import would lose its way, and what would be cut, skipped or asked about.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "pandrel/card_note.h"
#include "pandrel/cardfile.h"
#include "pandrel/cardfile_import.h"
#include "pandrel/cardfile_structure.h"

namespace pandrel {

// The way to import a Cardfile: the "Import" button (the default conversion), "Manual Import"
// (--manual), or the structure import (--structure), which the windows run only for RRG.
enum class ImportRoad { Import, ManualImport, Structure, None };
std::string_view RoadName(ImportRoad road);  // "Import", "Manual Import", "--structure", "none"

struct CardfileDiagnosis {
  CardfileFormat format = CardfileFormat::Unknown;
  ImportMode import = ImportMode::Automatic;  // what "Import" runs
  std::int64_t card_count = 0;
  // Whether "Import" gives every card its own text: the length scan, which must agree with the
  // structure where the structure can be read; or the structure import where it runs instead.
  bool imports_automatically = false;
  // Where the length scan of MGC first gives a card the wrong text, and why.
  std::optional<CardProblem> automatic_lost_at;
  std::optional<CardProblem> structure_problem;  // the card the structure import cannot read
  std::vector<CardNote> attachments;             // every picture and object
  std::vector<CardNote> cut_texts;               // texts of more than 300 characters
  std::vector<CardNote> blank_texts;
  std::int64_t manual_questions = 0;  // what the byte scan would ask
  ImportRoad road = ImportRoad::None;
};

// Runs the passes of every import in memory, with questions unanswered. Never throws for
// anything the bytes hold.
CardfileDiagnosis DiagnoseCardfile(const Cardfile& cardfile);

}  // namespace pandrel
