#include "pandrel/cardfile_check.h"

#include <algorithm>

#include "pandrel/card_record.h"
#include "pandrel/card_record_writer.h"
#include "pandrel/cardfile_format.h"
#include "pandrel/import_passes.h"

namespace pandrel {
namespace {

// Sees nothing, and leaves every doubtful run to its length, as Cancel does.
class QuietView final : public ImportEvents, public RunJudge, public ImportPulse {
 public:
  void TitleListed(std::string_view) override {}
  void RecordWritten(RecordPart, std::int64_t) override {}
  void TextTaken(std::int64_t, std::string_view) override {}
  void ProgressMoved(std::int64_t, std::int64_t) override {}
  void Pulse() override {}
  Answer JudgeRun(const DoubtfulRun&) override {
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

// The length scan's records held against what the structure import stores, record by record as
// they are written, instead of keeping both imports' records: only whether each card's contents
// came out the same is kept.
class ContentsAgainstStructure final : public RecordStore {
 public:
  // `cards` are the cards the structure reads, in the order it stores their texts.
  ContentsAgainstStructure(const Cardfile& cardfile, const std::vector<CardStructure>& cards)
      : cardfile_(cardfile), cards_(cards), same_(cards.size(), Same::Unwritten) {}

  void Clear() override {
    std::fill(same_.begin(), same_.end(), Same::Unwritten);
    records_ = 0;
  }
  TitleField ReadTitle(std::int64_t) override { return {}; }
  void Write(std::int64_t record_number, const CardRecord& record) override {
    records_ = std::max(records_, record_number);
    if (record_number > static_cast<std::int64_t>(cards_.size())) return;
    const auto index = static_cast<std::size_t>(record_number - 1);
    same_[index] = record.Contents() == Stored(index).Contents() ? Same::Yes : Same::No;
  }

  // The number of records the length scan left.
  std::int64_t RecordCount() const noexcept { return records_; }
  // Whether the card's record holds what the structure import puts there.
  bool Agrees(std::int64_t card_number) const {
    if (card_number > records_) return false;  // no record at all
    const auto index = static_cast<std::size_t>(card_number - 1);
    if (same_[index] == Same::Unwritten) {
      const std::string_view stored = Stored(index).Contents();
      return std::all_of(stored.begin(), stored.end(), [](char c) { return c == '\0'; });
    }
    return same_[index] == Same::Yes;
  }

 private:
  enum class Same : std::uint8_t { Unwritten, Yes, No };

  // The record the structure import writes for the card, as far as its contents go.
  CardRecord Stored(std::size_t index) const {
    const CardStructure& card = cards_[index];
    const std::string_view text(
        reinterpret_cast<const char*>(cardfile_.bytes().data()) + card.text_offset,
        static_cast<std::size_t>(card.text_length));
    CardRecord record;
    record.SetContents(EncodeText(text.substr(0, format::kContentsSize)));
    return record;
  }

  const Cardfile& cardfile_;
  const std::vector<CardStructure>& cards_;
  std::vector<Same> same_;
  std::int64_t records_ = 0;
};

// Why the length scan gives this card, read right by the structure, another text.
CardProblem LostWay(const Cardfile& cardfile, const CardStructure& card,
                    std::int64_t expected_offset) {
  CardProblem lost{card.number, card.title, CardProblemReason::BytesBeforeData};
  lost.attachment = card.attachment;
  const auto text = cardfile.bytes().subspan(static_cast<std::size_t>(card.text_offset),
                                             static_cast<std::size_t>(card.text_length));
  if (card.attachment == CardAttachment::Picture) {
    lost.reason = CardProblemReason::PictureReadAsTexts;
  } else if (card.text_length >= 256) {
    lost.reason = CardProblemReason::TextTooLongForLengthByte;
    lost.value = card.text_length;
  } else if (card.text_length == 0) {
    lost.reason = CardProblemReason::BlankText;
  } else if (std::find(text.begin(), text.end(), 0) != text.end()) {
    lost.reason = CardProblemReason::ZeroByteInText;
  } else if (card.data_offset != expected_offset) {
    lost.reason = CardProblemReason::DataNotFollowing;
  }
  return lost;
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
  // Each list takes its room once: grown by doubling, a list of every card would for a moment
  // take half as much again.
  const auto count = [&structure](auto&& noted) {
    return static_cast<std::size_t>(
        std::count_if(structure.cards.begin(), structure.cards.end(), noted));
  };
  diagnosis.attachments.reserve(
      count([](const CardStructure& card) { return card.attachment != CardAttachment::None; }));
  diagnosis.cut_texts.reserve(count([](const CardStructure& card) {
    return card.text_length > static_cast<std::int64_t>(format::kContentsSize);
  }));
  diagnosis.blank_texts.reserve(
      count([](const CardStructure& card) { return card.text_length == 0; }));
  for (const CardStructure& card : structure.cards) {
    if (card.attachment != CardAttachment::None) diagnosis.attachments.push_back(NoteOf(card));
    if (card.text_length > static_cast<std::int64_t>(format::kContentsSize)) {
      diagnosis.cut_texts.push_back(NoteOf(card));
    }
    if (card.text_length == 0) diagnosis.blank_texts.push_back(NoteOf(card));
  }

  {
    DiscardedRecords records;
    QuietView view;
    ImportContext context(records, view);
    ScanCardTexts(cardfile, ImportTitles(cardfile, context, layout), context);
    diagnosis.manual_questions = view.questions;
  }

  if (structure.format == CardfileFormat::Rrg) {
    diagnosis.imports_automatically = !structure.problem;
    diagnosis.road = structure.problem ? ImportRoad::ManualImport : ImportRoad::Import;
    return diagnosis;
  }

  static const std::vector<CardStructure> kNoCards;
  ContentsAgainstStructure scanned(cardfile, structure.problem ? kNoCards : structure.cards);
  bool scan_succeeded = false;
  {
    QuietView view;
    ImportContext context(scanned, view);
    scan_succeeded = RunAutomaticImport(cardfile, context).succeeded;
  }

  // The first card the length scan gives another text than the structure does.
  std::int64_t expected_offset =
      static_cast<std::int64_t>(format::kIndexOffset) +
      static_cast<std::int64_t>(format::kIndexEntrySize) * diagnosis.card_count;
  for (const CardStructure& card : structure.cards) {
    if (structure.problem) break;
    if (!scanned.Agrees(card.number)) {
      diagnosis.automatic_lost_at = LostWay(cardfile, card, expected_offset);
      break;
    }
    expected_offset = card.text_offset + card.text_length;
  }
  if (!diagnosis.automatic_lost_at && !scan_succeeded) {
    if (structure.problem) {
      diagnosis.automatic_lost_at = structure.problem;
    } else if (scanned.RecordCount() > diagnosis.card_count) {
      diagnosis.automatic_lost_at =
          CardProblem{diagnosis.card_count,
                      structure.cards.empty() ? std::string() : structure.cards.back().title,
                      CardProblemReason::MoreTextsThanCards, diagnosis.card_count};
    } else {
      for (const CardStructure& card : structure.cards) {
        if (card.attachment != CardAttachment::None || card.text_length >= 256) {
          diagnosis.automatic_lost_at = LostWay(cardfile, card, card.data_offset);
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
