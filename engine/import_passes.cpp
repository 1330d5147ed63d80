#include "pandrel/import_passes.h"

#include <algorithm>
#include <cstring>
#include <optional>

#include "pandrel/cardfile_format.h"
#include "pandrel/record_fields.h"

namespace pandrel {
namespace {

constexpr std::size_t kLongestListedTitle = 32767;
// A run is shown in full up to the longest a 16-bit position could reach: a damaged file can
// hold a single run of many megabytes, which no text box lays out in reasonable time.
constexpr std::size_t kLongestShownRun = 32767;

}  // namespace

std::int64_t SaveCardText(ImportContext& context, std::string_view contents,
                          std::int64_t text_length) {
  const std::int64_t record_number = ++context.cards_saved;
  SaveContentsToFile(context.records, record_number, contents);
  context.events.RecordWritten(RecordPart::Contents, record_number);
  // The contents may have been cut already: the length is the text's they were taken from.
  if (text_length > static_cast<std::int64_t>(format::kContentsSize)) {
    ++context.texts_cut;
    context.events.TextCut(record_number, text_length);
  }
  return record_number;
}

TitlePassResult ImportTitles(const Cardfile& cardfile, ImportContext& context,
                             const CardfileLayout& layout) {
  TitlePassResult result;
  result.CardCount = ReadCardCount(cardfile, layout.count_offset);
  const auto first_title_position =
      static_cast<std::int64_t>(layout.index_offset + format::kEntryTitleOffset + 1);
  result.FirstBytePastHeader = static_cast<std::int64_t>(layout.index_offset) + 1;
  const auto bytes = cardfile.bytes();
  const auto size = cardfile.size();
  const auto entry_size = static_cast<std::int64_t>(format::kIndexEntrySize);
  // The first zero byte at or after the latest title searched from; size + 1 when there is
  // none. Titles start 52 bytes apart, so a zero byte found for one title ends every later one
  // that starts before it: the file is searched once, not once per title.
  std::int64_t next_zero = 0;
  // In locals, not in `result` or behind `context`: the calls out of the loop could change what
  // a reference reaches, so fields would be read and written again for every card.
  const std::int64_t card_count = result.CardCount;
  std::int64_t scan_position = 0;
  ImportEvents& events = context.events;
  for (std::int64_t card = 1; card <= card_count; ++card) {
    const std::int64_t first = first_title_position + entry_size * (card - 1);
    // The title runs to its zero byte; without one, to the read past the end, which yields 0.
    std::int64_t zero_position = first;
    if (first <= size) {
      if (next_zero < first) {
        const auto* start = bytes.data() + (first - 1);
        const auto* zero = static_cast<const std::uint8_t*>(
            std::memchr(start, 0, static_cast<std::size_t>(size - (first - 1))));
        next_zero = zero != nullptr ? first + (zero - start) : size + 1;
      }
      zero_position = next_zero;
    }
    const std::string_view title =
        first <= size ? AsText(bytes.subspan(static_cast<std::size_t>(first - 1),
                                             static_cast<std::size_t>(zero_position - first)))
                      : std::string_view();
    // A damaged index can have every title run on through the rest of the file, and listing
    // each in full would take memory by the square of the file's size. So a listed title stops
    // where the next card's title begins, and at the longest a 16-bit position could reach.
    // Only such titles are cut: the title record takes the first 32 bytes either way.
    std::size_t listed = std::min(title.size(), kLongestListedTitle);
    if (card < card_count) listed = std::min(listed, static_cast<std::size_t>(entry_size));
    events.TitleListed(title.substr(0, listed));
    SaveTitleToFile(context.records, card, title);
    events.RecordWritten(RecordPart::Title, card);
    events.ProgressMoved(card_count, card);
    context.pulse.Pulse();
    scan_position = zero_position + 1;
  }
  result.ScanPosition = scan_position;
  return result;
}

AutomaticTextPassResult ImportCardTexts(const Cardfile& cardfile, const TitlePassResult& titles,
                                        ImportContext& context) {
  AutomaticTextPassResult result;
  CardfileReader reader(cardfile);
  const auto bytes = cardfile.bytes();
  const std::int64_t size = cardfile.size();
  std::int64_t p = titles.ScanPosition;
  // Until a read past the end: a text that is dropped has the scan go on at once after it.
  while (!reader.AtEnd()) {
    bool dropped;
    do {
      dropped = false;
      ++p;
      const std::uint8_t length = reader.Read(p);
      if (length == 0) break;
      p += 2;
      // The text's bytes are read one after the other up to its length. The first read that
      // yields 0, a zero byte in the file or the read past its end, drops the text, and the
      // scan goes on after it; found here in one search instead of byte by byte.
      const std::int64_t last = p + length - 1;
      std::int64_t zero_position = 0;  // none
      if (p < 1 || p > size) {
        zero_position = p;
      } else {
        const auto* start = bytes.data() + (p - 1);
        const auto* zero = static_cast<const std::uint8_t*>(
            std::memchr(start, 0, static_cast<std::size_t>(std::min(last, size) - p + 1)));
        if (zero != nullptr) {
          zero_position = p + (zero - start);
        } else if (last > size) {
          zero_position = size + 1;
        }
      }
      if (zero_position != 0) {
        reader.Read(zero_position);  // a read past the end turns the end-of-file test true
        p = zero_position + 1;
        dropped = true;
        continue;
      }
      const std::string_view text = AsText(bytes.subspan(static_cast<std::size_t>(p - 1), length));
      p = last + 1;
      SaveCardText(context, text, length);
      context.events.ProgressMoved(titles.CardCount, result.TextsFound);
      context.pulse.Pulse();
      ++result.TextsFound;
      context.events.TextTaken(result.TextsFound, text);
    } while (dropped);
    // A text beyond the last card: the counts cannot agree any more.
    if (result.TextsFound > titles.CardCount) break;
  }
  return result;
}

ManualScanResult ScanCardTexts(const Cardfile& cardfile, const TitlePassResult& titles,
                               ImportContext& context) {
  ManualScanResult result;
  const auto bytes = cardfile.bytes();
  const std::int64_t size = cardfile.size();
  // Without cards the title pass gives no start; the first byte after the header is the one.
  std::int64_t p = titles.CardCount > 0 ? titles.ScanPosition : titles.FirstBytePastHeader;

  // `run` is the run, or for a final run too long to show whole as much of it as is shown;
  // `contents` what the record takes of it, cut from a text of `text_length` bytes.
  const auto judge = [&](std::string_view run, std::int64_t length, std::string_view contents,
                         std::int64_t text_length, std::int64_t closing_position) {
    std::optional<Answer> answer;  // an answer binds its own run only
    if (length > 3 && length < 10) {
      answer = context.judge.JudgeRun({run, closing_position, length});
    }
    const bool take = answer == Answer::Yes || (answer != Answer::No && length > 5);
    if (!take) return;
    ++result.RunsAccepted;
    context.events.TextTaken(result.RunsAccepted, run.substr(0, kLongestShownRun));
    SaveCardText(context, contents, text_length);
    context.events.ProgressMoved(titles.CardCount, result.RunsAccepted);
    context.pulse.Pulse();
  };

  // Each run reaches up to and includes its zero byte; the bytes after the file's last zero
  // byte are closed by the read past the end, which yields 0.
  while (p <= size) {
    const auto* start = bytes.data() + (p - 1);
    const auto* zero = static_cast<const std::uint8_t*>(
        std::memchr(start, 0, static_cast<std::size_t>(size - (p - 1))));
    if (zero == nullptr) break;
    const auto length = static_cast<std::size_t>(zero - start) + 1;
    const std::string_view run = AsText({start, length});
    const std::string_view contents = TrimSpaces(run);
    judge(run, static_cast<std::int64_t>(length), contents,
          static_cast<std::int64_t>(contents.size()), p + static_cast<std::int64_t>(length) - 1);
    p += static_cast<std::int64_t>(length);
  }
  const std::string_view rest =
      p <= size ? AsText(bytes.subspan(static_cast<std::size_t>(p - 1))) : std::string_view();
  const std::int64_t final_position = std::max(p, size + 1);
  const auto final_length = static_cast<std::int64_t>(rest.size()) + 1;
  if (rest.size() < kLongestShownRun) {
    std::string final_run(rest);
    final_run += '\0';
    const std::string_view contents = TrimSpaces(final_run);
    judge(final_run, final_length, contents, static_cast<std::int64_t>(contents.size()),
          final_position);
  } else {
    // A damaged file can end in a run of many megabytes: only what the block shows and what the
    // record keeps are taken, not a copy of the whole. The closing zero byte comes after every
    // space, so only the leading ones are trimmed.
    const std::string_view unpadded =
        rest.substr(std::min(rest.find_first_not_of(' '), rest.size()));
    std::string contents(unpadded.substr(0, format::kContentsSize));
    if (contents.size() < format::kContentsSize) contents += '\0';
    judge(rest.substr(0, kLongestShownRun), final_length, contents,
          static_cast<std::int64_t>(unpadded.size()) + 1, final_position);
  }
  return result;
}

}  // namespace pandrel
