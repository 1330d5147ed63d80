#pragma once

// The import of one Cardfile as every front end runs it: which import reads it, decided once
// from its format and what was asked, the import run into a record store made empty for it, and
// one result of what came of it.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

#include "pandrel/cardfile.h"
#include "pandrel/cardfile_layout.h"
#include "pandrel/cardfile_structure.h"
#include "pandrel/import_passes.h"

namespace pandrel {

// The "Import" button (the length scan), "Manual Import" (the byte scan), or the structure
// import, which reads each card through its index entry.
enum class ImportMode { Automatic, Manual, Structure };

// The import that reads a Cardfile, and the format that decided it.
struct ImportChoice {
  CardfileFormat format = CardfileFormat::Unknown;
  ImportMode mode = ImportMode::Automatic;
};

// The import asked for, except that an RRG Cardfile, which has no length scan of its own, is read
// by its structure where the automatic import is asked for.
ImportChoice ChooseImport(const Cardfile& cardfile, ImportMode asked);

struct ImportResult {
  CardfileFormat format = CardfileFormat::Unknown;
  ImportMode mode = ImportMode::Automatic;  // the import that ran
  std::int64_t card_count = 0;              // as the index announces it
  std::int64_t cards_saved = 0;
  // Every card's text read, and only those; the manual import takes what it finds and always
  // succeeds.
  bool succeeded = false;
  // The card the structure import cannot read, which stopped it before any text was stored.
  std::optional<CardProblem> problem;
  // The cards whose picture or object the structure import passed over, in number order.
  std::vector<CardStructure> attachments;
  std::int64_t texts_cut = 0;  // stored with only their first 300 bytes
  // Bytes after the data block that ends last, which no card accounts for: the structure
  // import's only.
  std::int64_t unclaimed_tail = 0;
  TitlePassResult titles;
  // What the text pass found on its own count: the texts, or the runs the byte scan took.
  std::int64_t texts_found = 0;
};

// Runs exactly the import chosen, into a record store and a count made empty first. Throws
// FileError when the record store fails.
ImportResult RunImport(const Cardfile& cardfile, const ImportChoice& choice,
                       ImportContext& context);
// The import ChooseImport decides.
ImportResult RunImport(const Cardfile& cardfile, ImportMode asked, ImportContext& context);

// The same on a file, as the windows run it: the store is made empty before the Cardfile is read,
// so that a file that cannot be read leaves no records of earlier work, and flushed at the end,
// so that it then holds every record, those of an import that did not succeed too. Throws
// FileError.
ImportResult ImportFile(const std::filesystem::path& cardfile_path, ImportMode asked,
                        ImportContext& context);

}  // namespace pandrel
