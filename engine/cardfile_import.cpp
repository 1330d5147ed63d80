/*
 * Imports a Cardfile into the context's record store in one of three modes. The store and the
 * context's counters are cleared first, then room is reserved and the mode's routine stores the
 * titles, followed by the texts. Automatic and manual import look for the texts by scanning, while
 * the structure import follows the index to each one. All three fill the same result, which takes
 * over the context's counters at the end.
 */
#include "pandrel/cardfile_import.h"

#include <algorithm>

namespace pandrel {
namespace {

// The counters are copied into the result later, so a context used twice would otherwise carry the
// first import's counts into the second.
void ClearImport(ImportContext& context) {
  context.cards_saved = 0;
  context.texts_cut = 0;
  context.records.Clear();
}

void RunAutomatic(const Cardfile& cardfile, ImportContext& context, ImportResult& result) {
  result.titles = ImportTitles(cardfile, context);
  result.texts_found = ImportCardTexts(cardfile, result.titles, context).TextsFound;
  // A matching count is not enough: 5 texts found for 5 cards still fail when one card's block
  // announces a picture or a text of 300 bytes.
  result.succeeded = result.texts_found == result.titles.CardCount &&
                     !HasUnreadableCardBlock(cardfile, result.titles.CardCount);
}

void RunManual(const Cardfile& cardfile, const CardfileLayout& layout, ImportContext& context,
               ImportResult& result) {
  result.titles = ImportTitles(cardfile, context, layout);
  result.texts_found = ScanCardTexts(cardfile, result.titles, context).RunsAccepted;
  // Set whatever the number of runs accepted; compare texts_found with the card count to see
  // whether texts are missing.
  result.succeeded = true;
}

// Every card is read before the title pass, so that a card that cannot be read stops the import
// before any text is stored. Of each card only where its text lies is kept for the text pass.
void RunStructure(const Cardfile& cardfile, CardfileFormat format, ImportContext& context,
                  ImportResult& result) {
  const CardStructureReader reader(cardfile, format);
  result.card_count = reader.card_count();
  result.problem = reader.file_problem() ? reader.file_problem() : reader.MissingEntries();
  std::vector<ByteRange> texts;
  if (!result.problem) {
    texts.reserve(static_cast<std::size_t>(reader.card_count()));
    // Starts at the data area, so that with no cards everything after the index counts as
    // unclaimed. The maximum is needed because blocks need not lie in index order.
    std::int64_t claimed_end = reader.data_area();
    CardStructure card;
    for (std::int64_t number = 1; number <= reader.card_count(); ++number) {
      if (auto problem = reader.Read(number, card)) {
        result.problem = std::move(problem);
        break;
      }
      texts.push_back({card.text_offset, card.text_length});
      claimed_end = std::max(claimed_end, card.text_offset + card.text_length);
      // Moving the card away comes last, after its offsets are used; Read gives it a fresh value
      // on the next turn.
      if (card.attachment != CardAttachment::None) result.attachments.push_back(std::move(card));
    }
    if (!result.problem) result.unclaimed_tail = cardfile.size() - claimed_end;
  }
  // The titles are stored even when a problem was found; only the texts are held back.
  result.titles = ImportTitles(cardfile, context, LayoutOf(format));
  if (result.problem) return;
  // Every card's text in index order, a blank card's empty text too, with the automatic
  // import's events.
  const auto bytes = cardfile.bytes();
  for (const ByteRange& range : texts) {
    const std::string_view text = AsText(bytes.subspan(static_cast<std::size_t>(range.offset),
                                                       static_cast<std::size_t>(range.size)));
    SaveCardText(context, text, static_cast<std::int64_t>(text.size()));
    // Sent before the count is raised, so the first card reports 0 texts done, while TextTaken
    // below numbers it 1.
    context.events.ProgressMoved(result.titles.CardCount, result.texts_found);
    context.pulse.Pulse();
    ++result.texts_found;
    context.events.TextTaken(result.texts_found, text);
  }
  result.succeeded = true;
}

// Into a store made empty already: room for every card the Cardfile announces, and the import.
ImportResult RunIntoClearedStore(const Cardfile& cardfile, const ImportChoice& choice,
                                 ImportContext& context) {
  ImportResult result;
  result.format = choice.format;
  result.mode = choice.mode;
  const CardfileLayout layout = LayoutOf(choice.format);
  context.records.Reserve(ReadCardCount(cardfile, layout.count_offset));
  switch (choice.mode) {
    case ImportMode::Automatic:
      RunAutomatic(cardfile, context, result);
      break;
    case ImportMode::Manual:
      RunManual(cardfile, layout, context, result);
      break;
    case ImportMode::Structure:
      RunStructure(cardfile, choice.format, context, result);
      break;
  }
  // The structure import has set its count from the reader already; the other modes take the one
  // the title pass found.
  if (choice.mode != ImportMode::Structure) result.card_count = result.titles.CardCount;
  result.cards_saved = context.cards_saved;
  result.texts_cut = context.texts_cut;
  return result;
}

}  // namespace

ImportChoice ChooseImport(const Cardfile& cardfile, ImportMode asked) {
  ImportChoice choice{IdentifyCardfile(cardfile.bytes()), asked};
  // Only an automatic request is redirected. A manual import of an RRG file stays manual.
  if (choice.format == CardfileFormat::Rrg && asked == ImportMode::Automatic) {
    choice.mode = ImportMode::Structure;
  }
  return choice;
}

ImportResult RunImport(const Cardfile& cardfile, const ImportChoice& choice,
                       ImportContext& context) {
  ClearImport(context);
  return RunIntoClearedStore(cardfile, choice, context);
}

ImportResult RunImport(const Cardfile& cardfile, ImportMode asked, ImportContext& context) {
  return RunImport(cardfile, ChooseImport(cardfile, asked), context);
}

ImportResult ImportFile(const std::filesystem::path& cardfile_path, ImportMode asked,
                        ImportContext& context) {
  // Cleared before loading, so a file that cannot be loaded leaves an empty store and not the
  // previous import's records. This is why the call below skips RunImport, which would clear a
  // second time.
  ClearImport(context);
  const Cardfile cardfile = Cardfile::Load(cardfile_path);
  ImportResult result = RunIntoClearedStore(cardfile, ChooseImport(cardfile, asked), context);
  context.records.Flush();
  return result;
}

}  // namespace pandrel
