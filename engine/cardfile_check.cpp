#include "pandrel/cardfile_check.h"

#include <algorithm>

#include "pandrel/card_record.h"
#include "pandrel/card_record_writer.h"
#include "pandrel/cardfile_format.h"
#include "pandrel/import_passes.h"

namespace pandrel {
namespace {

// Sees nothing, and leaves every question to the run's length, as Cancel does.
class QuietView final : public ImportView {
 public:
  void TitleListed(std::string_view) override {}
  void ProgressCaptionChanged(std::string_view) override {}
  void RecordBlockShown(std::string_view) override {}
  bool ShowsRecordBlocks() const override { return false; }
  void UpdateProgress(std::int64_t, std::int64_t) override {}
  void BusyPulse() override {}
  Answer AskAboutRun(const RunQuestion&) override {
    ++questions;
    return Answer::Cancel;
  }
  std::int64_t questions = 0;
};

// Keeps nothing: the byte scan is run for its questions alone.
class DiscardedRecords final : public RecordStore {
 public:
  void Clear() override {}
  TitleField ReadTitle(std::int64_t) override { return {}; }
  void Write(std::int64_t, const CardRecord&) override {}
};

std::string_view Contents(const std::string& records, std::int64_t record_number) {
  const auto start = static_cast<std::size_t>(record_number - 1) * format::kRecordSize;
  if (start + format::kRecordSize > records.size()) return {};
  return std::string_view(records).substr(start + format::kTitleSize, format::kContentsSize);
}

std::int64_t RecordCount(const std::string& records) {
  return static_cast<std::int64_t>(records.size() / format::kRecordSize);
}

// Why the length scan gives this card, read right by the structure, another text.
std::string LostWayReason(const Cardfile& cardfile, const CardStructure& card,
                          std::int64_t expected_offset) {
  if (card.attachment == CardAttachment::Picture) {
    return "it has a picture, whose bytes the length scan reads as texts";
  }
  if (card.text_length >= 256) {
    return "its text of " + std::to_string(card.text_length) +
           " characters is longer than the 255 that the low byte of its length can give";
  }
  if (card.text_length == 0) return "its text is blank, so the next text found is taken for it";
  const auto text = cardfile.bytes().subspan(static_cast<std::size_t>(card.text_offset),
                                             static_cast<std::size_t>(card.text_length));
  if (std::find(text.begin(), text.end(), 0) != text.end()) {
    return "its text holds a zero byte, at which the length scan drops it";
  }
  if (card.data_offset != expected_offset) {
    return "its data does not follow the previous card's, where the length scan looks for it";
  }
  return "bytes before its data, such as a title's leftovers, are read as a text";
}

CardNote NoteOf(const CardStructure& card) {
  return {card.number,       card.title,           card.attachment,
          card.object_class, card.attachment_size, card.text_length};
}

}  // namespace

std::string_view RoadName(ImportRoad road) {
  switch (road) {
    case ImportRoad::Import:
      return "Import";
    case ImportRoad::ManualImport:
      return "Manual Import";
    case ImportRoad::Structure:
      return "--structure";
    case ImportRoad::None:
      break;
  }
  return "none";
}

CardfileDiagnosis DiagnoseCardfile(const Cardfile& cardfile) {
  CardfileDiagnosis diagnosis;
  const CardfileStructure structure = ReadCardfileStructure(cardfile);
  diagnosis.format = structure.format;
  if (structure.format != CardfileFormat::Mgc && structure.format != CardfileFormat::Rrg) {
    return diagnosis;
  }
  const CardfileLayout layout = LayoutOf(structure.format);
  diagnosis.card_count = ReadCardCount(cardfile, layout.count_offset);
  diagnosis.structure_problem = structure.problem;
  for (const CardStructure& card : structure.cards) {
    if (card.attachment != CardAttachment::None) diagnosis.attachments.push_back(NoteOf(card));
    if (card.text_length > static_cast<std::int64_t>(format::kContentsSize)) {
      diagnosis.cut_texts.push_back(NoteOf(card));
    }
    if (card.text_length == 0) diagnosis.blank_texts.push_back(NoteOf(card));
  }

  {
    DiscardedRecords records;
    ImportState state;
    QuietView view;
    ImportContext context{records, state, view};
    ScanCardTexts(cardfile, ImportTitles(cardfile, context, layout), context);
    diagnosis.manual_questions = view.questions;
  }

  if (structure.format == CardfileFormat::Rrg) {
    diagnosis.imports_automatically = !structure.problem;
    diagnosis.road = structure.problem ? ImportRoad::ManualImport : ImportRoad::Import;
    return diagnosis;
  }

  // What the structure import stores, to hold the length scan's records against.
  MemoryRecordStore structured;
  if (!structure.problem) {
    ImportState state;
    QuietView view;
    ImportContext context{structured, state, view};
    ImportStructuredTexts(cardfile, structure, ImportTitles(cardfile, context, layout), context);
  }

  MemoryRecordStore scanned;
  bool scan_succeeded = false;
  {
    ImportState state;
    QuietView view;
    ImportContext context{scanned, state, view};
    scan_succeeded = RunAutomaticImport(cardfile, context).succeeded;
  }

  // The first card the length scan gives another text than the structure does.
  std::int64_t expected_offset =
      static_cast<std::int64_t>(format::kIndexOffset) +
      static_cast<std::int64_t>(format::kIndexEntrySize) * diagnosis.card_count;
  for (const CardStructure& card : structure.cards) {
    if (structure.problem) break;
    if (Contents(scanned.bytes(), card.number) != Contents(structured.bytes(), card.number)) {
      diagnosis.automatic_lost_at =
          CardProblem{card.number, card.title, LostWayReason(cardfile, card, expected_offset)};
      break;
    }
    expected_offset = card.text_offset + card.text_length;
  }
  if (!diagnosis.automatic_lost_at && !scan_succeeded) {
    if (structure.problem) {
      diagnosis.automatic_lost_at = structure.problem;
    } else if (RecordCount(scanned.bytes()) > diagnosis.card_count) {
      diagnosis.automatic_lost_at =
          CardProblem{diagnosis.card_count,
                      structure.cards.empty() ? std::string() : structure.cards.back().title,
                      "more texts follow the last card than its count of " +
                          std::to_string(diagnosis.card_count) + " cards says"};
    } else {
      for (const CardStructure& card : structure.cards) {
        if (card.attachment != CardAttachment::None || card.text_length >= 256) {
          diagnosis.automatic_lost_at =
              CardProblem{card.number, card.title, LostWayReason(cardfile, card, card.data_offset)};
          break;
        }
      }
    }
  }
  diagnosis.imports_automatically = scan_succeeded && !diagnosis.automatic_lost_at;
  if (diagnosis.imports_automatically) {
    diagnosis.road = ImportRoad::Import;
  } else {
    diagnosis.road = structure.problem ? ImportRoad::ManualImport : ImportRoad::Structure;
  }
  return diagnosis;
}

}  // namespace pandrel
