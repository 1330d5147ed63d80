#include "pandrel/cardfile_check.h"

#include <algorithm>

#include "pandrel/card_record.h"
#include "pandrel/cardfile_format.h"
#include "pandrel/cardfile_import.h"
#include "pandrel/record_fields.h"
#include "pandrel/record_stores.h"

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
// Where a card's text lies and what it carries: all that is kept of every card while the
// imports are compared. The rest of a card is read again where a note or a verdict needs it.
struct CardExtent {
  ByteRange text;
  CardAttachment attachment = CardAttachment::None;
};

class ContentsAgainstStructure final : public RecordStore {
 public:
  // `cards` are the cards the structure reads, in the order it stores their texts.
  ContentsAgainstStructure(const Cardfile& cardfile, const std::vector<CardExtent>& cards)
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
    const ByteRange& range = cards_[index].text;
    const std::string_view text(
        reinterpret_cast<const char*>(cardfile_.bytes().data()) + range.offset,
        static_cast<std::size_t>(range.size));
    CardRecord record;
    record.SetContents(EncodeText(text.substr(0, format::kContentsSize)));
    return record;
  }

  const Cardfile& cardfile_;
  const std::vector<CardExtent>& cards_;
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

// Every card up to the first that cannot be read, as the structure import reads them; that
// card's problem, if any.
std::optional<CardProblem> ReadExtents(const CardStructureReader& reader,
                                       std::vector<CardExtent>& cards) {
  std::optional<CardProblem> problem =
      reader.file_problem() ? reader.file_problem() : reader.MissingEntries();
  if (problem) return problem;
  cards.reserve(static_cast<std::size_t>(reader.card_count()));
  CardStructure card;
  for (std::int64_t number = 1; number <= reader.card_count(); ++number) {
    if (auto unread = reader.Read(number, card)) return unread;
    cards.push_back({{card.text_offset, card.text_length}, card.attachment});
  }
  return std::nullopt;
}

CardStructure CardAt(const CardStructureReader& reader, std::size_t index) {
  CardStructure card;
  reader.Read(static_cast<std::int64_t>(index) + 1, card);
  return card;
}

// Each list takes its room once: grown by doubling, a list of every card would for a moment
// take half as much again.
template <typename Noted>
void NoteCards(const CardStructureReader& reader, const std::vector<CardExtent>& cards,
               std::vector<CardNote>& notes, Noted noted) {
  notes.reserve(static_cast<std::size_t>(std::count_if(cards.begin(), cards.end(), noted)));
  for (std::size_t index = 0; index < cards.size(); ++index) {
    if (noted(cards[index])) notes.push_back(NoteOf(CardAt(reader, index)));
  }
}

// The questions the byte scan asks, with every one left to the run's length.
std::int64_t ManualQuestions(const Cardfile& cardfile, CardfileFormat format) {
  DiscardedRecords records;
  QuietView view;
  ImportContext context(records, view);
  RunImport(cardfile, ImportChoice{format, ImportMode::Manual}, context);
  return view.questions;
}

// The first card the length scan gives another text than the structure import does.
std::optional<CardProblem> FirstDisagreement(const Cardfile& cardfile,
                                             const CardStructureReader& reader,
                                             const std::vector<CardExtent>& cards,
                                             const ContentsAgainstStructure& scanned) {
  std::int64_t expected_offset =
      static_cast<std::int64_t>(format::kIndexOffset) +
      static_cast<std::int64_t>(format::kIndexEntrySize) * reader.card_count();
  for (std::size_t index = 0; index < cards.size(); ++index) {
    if (!scanned.Agrees(static_cast<std::int64_t>(index) + 1)) {
      return LostWay(cardfile, CardAt(reader, index), expected_offset);
    }
    expected_offset = cards[index].text.offset + cards[index].text.size;
  }
  return std::nullopt;
}

// Where a length scan that failed though every card it stored agrees lost its way: the card
// the structure cannot read, the texts beyond the last card, or the first block it cannot read.
std::optional<CardProblem> FailureWithoutDisagreement(const Cardfile& cardfile,
                                                      const CardStructureReader& reader,
                                                      const std::vector<CardExtent>& cards,
                                                      const ContentsAgainstStructure& scanned,
                                                      const std::optional<CardProblem>& problem) {
  if (problem) return problem;
  if (scanned.RecordCount() > reader.card_count()) {
    return CardProblem{reader.card_count(),
                       cards.empty() ? std::string() : CardAt(reader, cards.size() - 1).title,
                       CardProblemReason::MoreTextsThanCards, reader.card_count()};
  }
  for (std::size_t index = 0; index < cards.size(); ++index) {
    if (cards[index].attachment != CardAttachment::None || cards[index].text.size >= 256) {
      const CardStructure card = CardAt(reader, index);
      return LostWay(cardfile, card, card.data_offset);
    }
  }
  return std::nullopt;
}

// The length scan's verdict on an MGC Cardfile, held against the structure card by card.
void JudgeLengthScan(const Cardfile& cardfile, const CardStructureReader& reader,
                     const std::vector<CardExtent>& cards, CardfileDiagnosis& diagnosis) {
  const std::optional<CardProblem>& problem = diagnosis.structure_problem;
  static const std::vector<CardExtent> kNoCards;
  ContentsAgainstStructure scanned(cardfile, problem ? kNoCards : cards);
  bool scan_succeeded = false;
  {
    QuietView view;
    ImportContext context(scanned, view);
    scan_succeeded =
        RunImport(cardfile, ImportChoice{diagnosis.format, ImportMode::Automatic}, context)
            .succeeded;
  }
  if (!problem) diagnosis.automatic_lost_at = FirstDisagreement(cardfile, reader, cards, scanned);
  if (!diagnosis.automatic_lost_at && !scan_succeeded) {
    diagnosis.automatic_lost_at =
        FailureWithoutDisagreement(cardfile, reader, cards, scanned, problem);
  }
  diagnosis.imports_automatically = scan_succeeded && !diagnosis.automatic_lost_at;
  if (diagnosis.imports_automatically) {
    diagnosis.road = ImportRoad::Import;
  } else {
    diagnosis.road = problem ? ImportRoad::ManualImport : ImportRoad::Structure;
  }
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
  const ImportChoice import = ChooseImport(cardfile, ImportMode::Automatic);
  const CardStructureReader reader(cardfile, import.format);
  diagnosis.format = import.format;
  diagnosis.import = import.mode;
  if (!IsReadableFormat(diagnosis.format)) {
    return diagnosis;
  }
  diagnosis.card_count = reader.card_count();
  std::vector<CardExtent> cards;
  diagnosis.structure_problem = ReadExtents(reader, cards);
  NoteCards(reader, cards, diagnosis.attachments,
            [](const CardExtent& card) { return card.attachment != CardAttachment::None; });
  NoteCards(reader, cards, diagnosis.cut_texts, [](const CardExtent& card) {
    return card.text.size > static_cast<std::int64_t>(format::kContentsSize);
  });
  NoteCards(reader, cards, diagnosis.blank_texts,
            [](const CardExtent& card) { return card.text.size == 0; });
  diagnosis.manual_questions = ManualQuestions(cardfile, diagnosis.format);

  if (import.mode == ImportMode::Structure) {
    diagnosis.imports_automatically = !diagnosis.structure_problem;
    diagnosis.road = diagnosis.structure_problem ? ImportRoad::ManualImport : ImportRoad::Import;
    return diagnosis;
  }
  JudgeLengthScan(cardfile, reader, cards, diagnosis);
  return diagnosis;
}

}  // namespace pandrel
