// Writes the fuzz targets' seed inputs: Cardfiles built with the tests' builder, the tests'
// example Cardfiles, the Cardfiles of a folder when one is given, and card record files made
// from all of these by the engine. scripts/fuzz runs it into the build folder; nothing of it is
// kept.
//
//   make_seeds OUT [FOLDER]  ->  OUT/cardfiles/*.crd, OUT/records/*.pandrel

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <span>
#include <string>
#include <vector>

#include "cardfile_builder.h"
#include "example_cardfiles.h"
#include "pandrel/card_record.h"
#include "pandrel/cardfile.h"
#include "pandrel/cardfile_import.h"
#include "pandrel/cardfile_structure.h"
#include "pandrel/import_passes.h"
#include "pandrel/record_stores.h"

namespace {

namespace fs = std::filesystem;
using pandrel::testing::CardfileBuilder;
using pandrel::testing::CardSpec;

// RunImport reports to a view through its context, and here only the records matter, so each event
// is dropped. Answering Yes keeps every run the manual import asks about, so short texts reach the
// seed records as well.
class SilentView final : public pandrel::ImportEvents,
                         public pandrel::RunJudge,
                         public pandrel::ImportPulse {
 public:
  void TitleListed(std::string_view) override {}
  void RecordWritten(pandrel::RecordPart, std::int64_t) override {}
  void TextTaken(std::int64_t, std::string_view) override {}
  void ProgressMoved(std::int64_t, std::int64_t) override {}
  void Pulse() override {}
  pandrel::Answer JudgeRun(const pandrel::DoubtfulRun&) override { return pandrel::Answer::Yes; }
};

// Each key becomes a file name in main, so it must be unique and fit for one. The map's order also
// makes the order of writing the same on each run.
std::map<std::string, std::string> BuiltCardfiles() {
  std::map<std::string, std::string> built;
  // The text lengths differ on purpose for the manual scan, which asks about runs of 4 to 9
  // characters with the closing zero: "abcd" and its zero make 5, while "one two three" makes 14
  // and "x" only 2.
  built["three-cards"] = CardfileBuilder()
                             .Card("Alpha", "one two three")
                             .Card("Beta", "abcd")
                             .Card("Gamma", "x")
                             .Build();
  built["empty-text"] =
      CardfileBuilder().Card("One", "one").Card("Two", "").Card("Three", "three").Build();
  built["long-text"] =
      CardfileBuilder().Card("One", "one").Card("Long", std::string(300, 'x')).Build();
  // 256 is 0x0100, a length whose low byte is zero.
  built["text-256"] = CardfileBuilder().Card("Even", std::string(256, 'y')).Build();
  built["full-title"] = CardfileBuilder().Card(std::string(40, 'T'), "forty").Build();
  CardSpec picture;
  picture.title = "Picture";
  picture.picture_length = 6;
  // The length 7 is passed because the data holds a zero byte; without it the string would end
  // after two bytes.
  picture.picture = std::string("\x01\x02\0\x03pic", 7);
  picture.text = "below the picture";
  built["picture"] = CardfileBuilder().Card("Before", "text before").Card(picture).Build();
  CardSpec leftover;
  leftover.title = "Left";
  leftover.title_leftover = "overs";
  leftover.text = "leftover bytes in the title line";
  built["title-leftover"] = CardfileBuilder().Card(leftover).Build();
  // The announced count and the cards really present disagree in both directions: 3 announced for
  // one card here, 1 announced for two cards below.
  built["count-larger"] = CardfileBuilder().Card("Solo", "alone").AnnouncedCount(3).Build();
  built["count-smaller"] =
      CardfileBuilder().Card("A", "first").Card("B", "second").AnnouncedCount(1).Build();
  built["trailer"] =
      CardfileBuilder().Card("T", "text").Trailer(std::string("junk\0more", 9)).Build();
  built["no-cards"] = CardfileBuilder().Build();
  // Markup, control characters and bytes above 0x7F in one card. 0xE9 is a letter in code page
  // 1252, but in 932 it opens a double-byte character, and the "<" after it, 0x3C, cannot be the
  // second half.
  built["high-bytes"] =
      CardfileBuilder().Card("<b>caf\xE9</b>\x01\x7F", "\x80\x9F\xFF\r\n\t").Build();
  built["mgc-pictures"] =
      CardfileBuilder()
          .Card(pandrel::testing::WithPicture(pandrel::testing::PlainCard("Logo", "Company logo"),
                                              std::string(32, '\x55')))
          .Card(pandrel::testing::PlainCard("Long", std::string(400, 'l')))
          .Build();

  // The object format, with an object of every kind and every kind of presentation.
  using pandrel::testing::ObjectKind;
  using pandrel::testing::PresentationSpec;
  // Each entry is combined with the object kinds in the loops below. The METAFILEPICT bytes need
  // their explicit length of 4, as they contain zeros.
  const PresentationSpec presentations[] = {
      {"DIB", std::string(40, '\x11'), 0, ""},
      {"METAFILEPICT", std::string("\x01\x00\x09\x00", 4), 0, ""},
      {"BITMAP", std::string(24, '\0'), 0, ""},
      {"TEXT", "hello", 1, ""},
      {"Rich", "{\\rtf1}", 0, "Rich Text Format"},
  };
  CardfileBuilder objects;
  objects.ObjectFormat(9);
  int card = 0;
  for (const ObjectKind kind : {ObjectKind::Embedded, ObjectKind::Linked, ObjectKind::Static}) {
    for (const PresentationSpec& presentation : presentations) {
      // Static objects are paired only with the three picture classes. That gives 5 embedded, 5
      // linked and 3 static cards, 13 in all. The skip comes before card is raised, so titles and
      // ids run from 1 to 13 without a gap.
      if (kind == ObjectKind::Static && presentation.class_name != "DIB" &&
          presentation.class_name != "METAFILEPICT" && presentation.class_name != "BITMAP") {
        continue;
      }
      CardSpec with_object =
          pandrel::testing::PlainCard("Object " + std::to_string(++card), "text after the object");
      with_object.object = pandrel::testing::ObjectSpec{};
      with_object.object->kind = kind;
      with_object.object->id = static_cast<std::uint32_t>(card);
      with_object.object->topic = kind == ObjectKind::Linked ? "C:\\PHOTOS\\HOUSE.BMP" : "";
      with_object.object->native = kind == ObjectKind::Embedded ? "native\0data" : "";
      with_object.object->presentation = presentation;
      objects.Card(with_object);
    }
  }
  CardSpec bare = pandrel::testing::PlainCard("No presentation", "embedded without a picture");
  bare.object = pandrel::testing::ObjectSpec{};
  // Resetting the optional leaves an object with no presentation at all, a case the loops above
  // never produce.
  bare.object->presentation.reset();
  objects.Card(bare)
      .Card(pandrel::testing::PlainCard("Plain", "no object"))
      .Card(pandrel::testing::PlainCard("Blank", ""));
  built["rrg-objects"] = objects.Build();
  built["rrg-no-cards"] = CardfileBuilder().ObjectFormat(0).Build();
  return built;
}

// A failed open leaves the stream in a failed state and the write then does nothing, so the one
// test at the end covers both. Binary mode keeps the bytes as they are, and an older file of the
// same name is replaced.
bool Write(const fs::path& file, const std::string& bytes) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return out.good();
}

// The record file a manual import answering Yes makes of a Cardfile.
std::string Records(const std::string& cardfile_bytes) {
  const pandrel::Cardfile cardfile(
      std::vector<std::uint8_t>(cardfile_bytes.begin(), cardfile_bytes.end()));
  // The store and the view are declared before the context that is built on them, so they outlive
  // it. The import's result is read back from the store, not from RunImport's return value.
  pandrel::MemoryRecordStore records;
  SilentView view;
  pandrel::ImportContext context(records, view);
  pandrel::RunImport(cardfile, pandrel::ImportMode::Manual,
                     context);  // in the layout of the Cardfile's format
  return records.bytes();
}

}  // namespace

// Gathers the Cardfiles in one map first, then writes each with its record files. Exits with 2 for
// wrong arguments, 1 if any write failed and 0 otherwise.
int main(int argc, char** argv) {
  if (argc < 2 || argc > 3) {
    std::fprintf(stderr, "usage: make_seeds OUT [FOLDER]\n");
    return 2;
  }
  const fs::path out(argv[1]);
  fs::create_directories(out / "cardfiles");
  fs::create_directories(out / "records");

  std::map<std::string, std::string> cardfiles = BuiltCardfiles();
  for (const auto& example : pandrel::testing::ExampleCardfiles()) {
    // The prefixes "example-" and "given-" keep these names apart from the built ones. Within a
    // group, a later file with the same stem replaces the earlier one.
    cardfiles["example-" + fs::path(example.name).stem().string()] = example.bytes;
  }
  if (argc == 3) {
    std::error_code error;
    // With the error_code overload, a folder that cannot be opened yields an empty loop, so it
    // adds no seeds and the others are still written.
    for (const auto& entry : fs::directory_iterator(argv[2], error)) {
      // The comparison is exact, so a file ending in .CRD is passed over.
      if (entry.path().extension() != ".crd") continue;
      std::ifstream in(entry.path(), std::ios::binary);
      cardfiles["given-" + entry.path().stem().string()] = {std::istreambuf_iterator<char>(in), {}};
    }
  }
  bool written = true;
  for (const auto& [name, bytes] : cardfiles) {
    // Write stands before the && so that it still runs after an earlier failure; the other way
    // round, one failed file would stop all later ones.
    written = Write(out / "cardfiles" / (name + ".crd"), bytes) && written;
    // A file without the signature never gets imported; as it stands it is the dump's kind of
    // input (one example is a card record file renamed).
    const pandrel::CardfileFormat format = pandrel::IdentifyCardfile(
        std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
    const bool cardfile =
        format == pandrel::CardfileFormat::Mgc || format == pandrel::CardfileFormat::Rrg;
    const std::string records = cardfile ? Records(bytes) : bytes;
    written = Write(out / "records" / (name + ".pandrel"), records) && written;
    // Seven bytes less leave a partial last record: two records become one whole and a part. The
    // cut also turns an even size odd or an odd one even, and the dump target picks its code page
    // by that, so the pair reaches both pages. An empty record file has nothing to cut.
    if (!records.empty()) {
      written =
          Write(out / "records" / (name + "-cut.pandrel"), records.substr(0, records.size() - 7)) &&
          written;
    }
  }
  if (!written) {
    std::fprintf(stderr, "make_seeds: cannot write into %s\n", out.c_str());
    return 1;
  }
  std::printf("%zu Cardfiles and their record files in %s\n", cardfiles.size(), out.c_str());
  return 0;
}
