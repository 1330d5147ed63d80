// The engine's passes under Google Benchmark, on the same deterministic Cardfiles the whole-
// process figures use. Throughput is in Cardfile bytes.

#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <vector>

#include "bench_support.h"
#include "cardfile_builder.h"
#include "pandrel/card_record.h"
#include "pandrel/cardfile.h"
#include "pandrel/cardfile_import.h"
#include "pandrel/import_passes.h"
#include "pandrel/messages.h"
#include "pandrel/record_fields.h"
#include "pandrel/record_stores.h"

namespace pandrel::bench {
namespace {

// Nobody watches: what the command's view costs at least. With `shows_blocks` the view builds
// and collects the record blocks as the windows do.
class QuietView final : public ImportEvents, public RunJudge, public ImportPulse {
 public:
  explicit QuietView(bool shows_blocks = false) : shows_blocks_(shows_blocks) {}
  void TitleListed(std::string_view) override {}
  void RecordWritten(RecordPart, std::int64_t) override {}
  void TextTaken(std::int64_t record_number, std::string_view text) override {
    if (shows_blocks_) collected_ += messages::AutomaticRecordBlock(record_number, text);
  }
  void ProgressMoved(std::int64_t, std::int64_t) override {}
  void Pulse() override {}
  Answer JudgeRun(const DoubtfulRun&) override { return Answer::Cancel; }
  void Forget() { std::string().swap(collected_); }

 private:
  bool shows_blocks_;
  std::string collected_;
};

Cardfile InMemory(const std::string& bytes) {
  return Cardfile(std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
}

const Cardfile& Generated(int cards) {
  static std::map<int, Cardfile>* built = new std::map<int, Cardfile>;
  auto found = built->find(cards);
  if (found == built->end())
    found = built->emplace(cards, InMemory(GeneratedCardfile(cards))).first;
  return found->second;
}

void BM_TitlePass(benchmark::State& state) {
  const Cardfile& cardfile = Generated(static_cast<int>(state.range(0)));
  QuietView view;
  for (auto _ : state) {
    MemoryRecordStore records;
    records.Reserve(state.range(0));  // as the imports do, once the card count is known
    ImportContext context(records, view);
    benchmark::DoNotOptimize(ImportTitles(cardfile, context));
  }
  state.SetBytesProcessed(state.iterations() * cardfile.size());
}
BENCHMARK(BM_TitlePass)->Arg(2000)->Arg(20000)->Unit(benchmark::kMillisecond);

// One pass over the texts, again and again over one Cardfile whose titles were passed once.
template <class Pass>
void TextPassRepeatedly(benchmark::State& state, const Cardfile& cardfile, QuietView& view,
                        Pass pass) {
  MemoryRecordStore records;
  ImportContext context(records, view);
  const TitlePassResult titles = ImportTitles(cardfile, context);
  for (auto _ : state) {
    context.cards_saved = 0;
    view.Forget();
    benchmark::DoNotOptimize(pass(cardfile, titles, context));
  }
  state.SetBytesProcessed(state.iterations() * cardfile.size());
}

void BM_AutomaticTextPass(benchmark::State& state) {
  QuietView view(state.range(1) != 0);
  TextPassRepeatedly(state, Generated(static_cast<int>(state.range(0))), view,
                     [](auto&... pass) { return ImportCardTexts(pass...); });
}
// The second argument: 1 when the record blocks are built and collected, as for the windows.
BENCHMARK(BM_AutomaticTextPass)
    ->Args({2000, 0})
    ->Args({20000, 0})
    ->Args({20000, 1})
    ->Unit(benchmark::kMillisecond);

// The byte scan alone.
void ScanRepeatedly(benchmark::State& state, const Cardfile& cardfile) {
  QuietView view;
  TextPassRepeatedly(state, cardfile, view, [](auto&... pass) { return ScanCardTexts(pass...); });
}

void BM_ManualScan(benchmark::State& state) {
  ScanRepeatedly(state, Generated(static_cast<int>(state.range(0))));
}
BENCHMARK(BM_ManualScan)->Arg(2000)->Arg(20000)->Unit(benchmark::kMillisecond);

void BM_ManualScanLongTexts(benchmark::State& state) {
  static const Cardfile cardfile = InMemory(LongTextCardfile(state.range(0) * 1'000'000));
  ScanRepeatedly(state, cardfile);
}
BENCHMARK(BM_ManualScanLongTexts)->Arg(10)->Unit(benchmark::kMillisecond);

// The whole automatic import from the file, into memory as the command does and into the
// scratch file as the windows do (two opens per text, one per title).
template <class Store>
void AutomaticImport(benchmark::State& state, Store& records) {
  const testing::TempFolder folder;
  const auto path = folder.Write("cards.crd", GeneratedCardfile(static_cast<int>(state.range(0))));
  QuietView view;
  ImportContext context(records, view);
  for (auto _ : state) {
    benchmark::DoNotOptimize(ImportFile(path, ImportMode::Automatic, context));
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_AutomaticImportIntoMemory(benchmark::State& state) {
  MemoryRecordStore records;
  AutomaticImport(state, records);
}
BENCHMARK(BM_AutomaticImportIntoMemory)
    ->Arg(2000)
    ->Arg(20000)
    ->Arg(65535)
    ->Unit(benchmark::kMillisecond);

void BM_AutomaticImportIntoScratchFile(benchmark::State& state) {
  const testing::TempFolder folder;
  ScratchRecordFile records(folder.path() / "records.tmp");
  AutomaticImport(state, records);
}
BENCHMARK(BM_AutomaticImportIntoScratchFile)
    ->Arg(2000)
    ->Arg(20000)
    ->Arg(65535)
    ->Unit(benchmark::kMillisecond);

void BM_EncodeText(benchmark::State& state) {
  const std::string text(static_cast<std::size_t>(state.range(0)), 'm');
  for (auto _ : state) benchmark::DoNotOptimize(EncodeText(text));
  state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_EncodeText)->Arg(255);

}  // namespace
}  // namespace pandrel::bench

BENCHMARK_MAIN();
