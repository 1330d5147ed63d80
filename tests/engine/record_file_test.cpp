// The card record file, its two stores, EncodeText and the progress captions.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "cardfile_builder.h"
#include "fault_fixtures.h"
#include "import_harness.h"
#include "pandrel/card_record.h"
#include "pandrel/cardfile_import.h"
#include "pandrel/cardfile_structure.h"
#include "pandrel/file_error.h"
#include "pandrel/record_fields.h"
#include "pandrel/record_stores.h"
#include "recording_view.h"
#include "table_rows.h"

namespace pandrel {
namespace {

using pandrel::testing::PrintTo;
using pandrel::testing::RowName;

using testing::CardfileBuilder;
using testing::ReadFile;
using testing::RecordingView;
using testing::TempFolder;
using testing::ViewEvent;

// These two fillers stand for different things in a record: spaces pad titles and texts, zero
// bytes mark fields that were never filled.
std::string Spaces(std::size_t n) {
  return std::string(n, ' ');
}
std::string Zeros(std::size_t n) {
  return std::string(n, '\0');
}

enum class Store { ScratchFile, Memory, FileWriter };

// The record format on every store: the windows' scratch file, the memory store, and the
// command's writer into an open file, the latter gathering only two records at a time, so that
// the writes run past what it gathers.
class RecordFormat : public ::testing::TestWithParam<Store> {
 protected:
  // O_TMPFILE gives a file without a name in the folder, which vanishes once its descriptor is
  // closed. It is opened for reading too because Bytes() reads it back through the same
  // descriptor.
  RecordFormat() : writer_fd_(::open(folder_.path().c_str(), O_TMPFILE | O_RDWR, 0600)) {}
  ~RecordFormat() override { ::close(writer_fd_); }

  // Picks the store under test. There is no default label, so the compiler can warn when an
  // enumerator is added without a case here.
  RecordStore& store() {
    switch (GetParam()) {
      case Store::ScratchFile:
        return scratch_;
      case Store::Memory:
        return memory_;
      case Store::FileWriter:
        break;
    }
    return writer_;
  }
  // Returns what the store holds so far. The two file stores are flushed first, since records may
  // still be waiting in memory.
  std::string Bytes() {
    switch (GetParam()) {
      case Store::ScratchFile:
        scratch_.Flush();
        // A scratch file that was never written need not exist, and that counts as empty rather
        // than as a failure.
        return std::filesystem::exists(scratch_.path()) ? ReadFile(scratch_.path()) : std::string();
      case Store::Memory:
        return memory_.bytes();
      case Store::FileWriter:
        break;
    }
    writer_.Flush();
    // Seeking to the end yields the size. The pread then names its own offset, so it starts at 0
    // wherever the seek left the descriptor.
    std::string bytes(static_cast<std::size_t>(::lseek(writer_fd_, 0, SEEK_END)), '\0');
    EXPECT_EQ(::pread(writer_fd_, bytes.data(), bytes.size(), 0),
              static_cast<ssize_t>(bytes.size()));
    return bytes;
  }
  void Title(std::int64_t record, std::string_view title) {
    SaveTitleToFile(context_.records, record, title);
  }
  // Takes no record number: SaveCardText raises the context's count and writes to the record of
  // that number. Texts therefore fill records 1, 2, 3 in call order, whichever titles were written
  // before.
  void Text(std::string_view text) {
    SaveCardText(context_, text, static_cast<std::int64_t>(text.size()));
  }

 private:
  // The order of these members matters. The folder must exist before the paths and the descriptor
  // made from it, the descriptor before the writer, and all the stores and the view before the
  // context that refers to them.
  TempFolder folder_;
  ScratchRecordFile scratch_{folder_.path() / "pandrel.tmp"};
  MemoryRecordStore memory_;
  int writer_fd_;
  // A record is 332 bytes, 32 of title and 300 of contents, so this buffer has room for two.
  RecordFileWriter writer_{writer_fd_, folder_.path() / "out.pandrel", 2 * 332};
  RecordingView view_;
  ImportContext context_{store(), view_};
};

// The third title fills its field exactly and gets no padding. The fourth has 40 characters and
// loses " exactly", the last 8. The contents stay zero bytes, which tells a bare title from a
// record with an empty text.
TEST_P(RecordFormat, TitleRecordsArePaddedWithSpacesCutAt32AndHoldZeroContents) {
  Title(1, "Alpha");
  Title(2, "");
  Title(3, "A title of exactly 32 characters");
  Title(4, "This title has forty characters, exactly");
  EXPECT_EQ(Bytes(), "Alpha" + Spaces(27) + Zeros(300) +                    //
                         Spaces(32) + Zeros(300) +                          //
                         "A title of exactly 32 characters" + Zeros(300) +  //
                         "This title has forty characters," + Zeros(300));
}

TEST_P(RecordFormat, TextsKeepTheTitleBytesAndBeyondTheTitlesGetAZeroTitle) {
  // The length is given because the title holds a zero byte, at which a plain literal would end.
  // Saving the text must carry all four bytes over, not stop at the zero byte or trim at the
  // space.
  const std::string title("A\0 B", 4);  // a 0x00 and a space inside the title field
  Title(1, title);
  Text("one");
  Text("");
  Text(std::string(299, 'a') + "bc");  // 301 characters: the last one is cut
  // Scrambling moves each letter up by four, so "one" becomes "sri". The empty text becomes 300
  // spaces. In the last text 299 letters and the b fit, and the c is cut.
  EXPECT_EQ(Bytes(), title + Spaces(28) + "sri" + Spaces(297) +  //
                         Zeros(32) + Spaces(300) +               //
                         Zeros(32) + std::string(299, 'e') + "f");
}

// Writing a title replaces the whole record, so the text saved in record 1 is gone afterwards.
// Record 2 must keep both its title and its text.
TEST_P(RecordFormat, ATitleWrittenOverATextPutsZeroContentsBackAndKeepsLaterRecords) {
  Title(1, "Old");
  Title(2, "Two");
  Text("one");
  Text("two");
  Title(1, "New");
  EXPECT_EQ(Bytes(), "New" + Spaces(29) + Zeros(300) +  //
                         "Two" + Spaces(29) + "x{s" + Spaces(297));
}

// Jumps back and forth so that a store has to grow past a gap, return to earlier records and
// replace one already written. Record 4 is never written and must read as 332 zero bytes.
TEST_P(RecordFormat, RecordsWrittenOutOfOrderAndOverAgainKeepEveryOtherRecord) {
  Title(5, "Five");
  Title(2, "Two");
  Title(3, "Three");
  Title(1, "One");
  Text("one");
  Title(5, "Again");
  Text("two");
  EXPECT_EQ(Bytes(), "One" + Spaces(29) + "sri" + Spaces(297) +      //
                         "Two" + Spaces(29) + "x{s" + Spaces(297) +  //
                         "Three" + Spaces(27) + Zeros(300) +         //
                         Zeros(332) +                                //
                         "Again" + Spaces(27) + Zeros(300));
}

INSTANTIATE_TEST_SUITE_P(Stores, RecordFormat,
                         ::testing::Values(Store::ScratchFile, Store::Memory, Store::FileWriter),
                         [](const auto& row) {
                           switch (row.param) {
                             case Store::ScratchFile:
                               return std::string("ScratchFile");
                             case Store::Memory:
                               return std::string("Memory");
                             case Store::FileWriter:
                               break;
                           }
                           return std::string("FileWriter");
                         });

// The descriptor belongs to a file named x, while the writer is told out.pandrel. The error must
// carry the name it was told, as a descriptor alone does not yield one.
TEST(RecordStores, TheFileWriterFailsNamingItsFile) {
  const TempFolder folder;
  const int read_only = ::open((folder.path() / "x").c_str(), O_CREAT | O_RDONLY, 0600);
  RecordFileWriter writer(read_only, folder.path() / "out.pandrel", 332);
  CardRecord record;
  record.SetContents("text");  // a title record alone would wait for its text
  // The buffer holds one record, so this write is only gathered and succeeds. The failure appears
  // when the next record needs the room.
  writer.Write(1, record);
  try {
    writer.Write(2, record);  // the first record goes out to make room
    ADD_FAILURE() << "writing into a read-only descriptor succeeded";
  } catch (const FileError& error) {
    EXPECT_EQ(error.path(), folder.path() / "out.pandrel");
    EXPECT_EQ(error.reason(), "Bad file descriptor");
  }
  ::close(read_only);
}

// Runs one import into each kind of store and compares both the bytes and the events, so the
// choice of store cannot change what the user sees.
TEST(RecordStores, ScratchFileAndMemoryGiveTheSameBytesForTheSameImport) {
  // Two cards, the second of 300 letters: three texts, the third beyond the titles.
  const std::string cardfile =
      CardfileBuilder().Card("One", "one").Card("Long", std::string(300, 'x')).Build();
  testing::ImportHarness on_disk;
  on_disk.Automatic(cardfile);

  MemoryRecordStore memory;
  RecordingView view;
  ImportContext context(memory, view);
  ImportFile(on_disk.WriteCardfile(cardfile), ImportMode::Automatic, context);

  EXPECT_EQ(on_disk.Records().size(), 3 * 332u);
  EXPECT_EQ(memory.bytes(), on_disk.Records());
  EXPECT_EQ(view.events, on_disk.view.events);
}

// The writer puts each record into its file once, in file order, and reads nothing back: into a
// file open only for appending, where every write lands at the end whatever its offset and no
// read succeeds, a whole import still leaves exactly the records the memory store holds. A
// title written and then written over with its text, or a title read back, would not.
struct OnePassCase {
  const char* name;
  std::string cardfile;
  std::size_t buffer_records;
};

class WriterInOnePass : public ::testing::TestWithParam<OnePassCase> {};

TEST_P(WriterInOnePass, WritesEveryRecordOnceInOrderForEveryImport) {
  const OnePassCase& row = GetParam();
  const TempFolder folder;
  const auto cardfile = folder.Write("cards.crd", row.cardfile);
  using Run = std::function<std::int64_t(ImportContext&)>;
  // The imports are held as functions so that each can run twice, first into memory for the
  // expected result and then into the file.
  const std::vector<std::pair<const char*, Run>> imports = {
      {"automatic",
       [&](ImportContext& c) {
         return ImportFile(cardfile, ImportMode::Automatic, c).cards_saved;
       }},
      {"manual",
       [&](ImportContext& c) { return ImportFile(cardfile, ImportMode::Manual, c).cards_saved; }},
      {"structure",
       [&](ImportContext& c) {
         return ImportFile(cardfile, ImportMode::Structure, c).cards_saved;
       }},
  };
  for (const auto& [what, run] : imports) {
    SCOPED_TRACE(what);
    MemoryRecordStore memory;
    RecordingView memory_view;
    ImportContext in_memory(memory, memory_view);
    // The memory store accepts records in any order, which makes its bytes the reference for the
    // stricter writer.
    const std::int64_t saved = run(in_memory);

    const auto output = folder.path() / (std::string(what) + ".pandrel");
    // O_WRONLY makes reads fail, and O_APPEND turns a second write of the same record into extra
    // bytes at the end. Either way the comparison below would notice.
    const int fd = ::open(output.c_str(), O_CREAT | O_WRONLY | O_APPEND | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    RecordFileWriter writer(fd, output, row.buffer_records * 332);
    RecordingView view;
    ImportContext on_disk(writer, view);
    EXPECT_EQ(run(on_disk), saved);
    ::close(fd);

    // Nothing here flushes the writer, and it is still alive at this point, so the import itself
    // must have sent out the last gathered records before it returned.
    EXPECT_EQ(ReadFile(output), memory.bytes());
    EXPECT_EQ(view.events, memory_view.events);
  }
}

// Cards with texts, a blank one, one cut, and runs after the last card that only the byte scan
// takes, beyond the titles.
std::string MixedCards(int cards) {
  CardfileBuilder builder;
  for (int card = 1; card <= cards; ++card) {
    const std::string text = card % 5 == 0 ? std::string()
                             : card % 7 == 0
                                 ? std::string(static_cast<std::size_t>(300 + card), 'x')
                                 : "text of card " + std::to_string(card);
    builder.Card("Card " + std::to_string(card), text);
  }
  // The length 35 counts 21 letters and spaces, a zero byte, 12 more and the last zero byte. Both
  // zero bytes must be in the file, since they close the two runs for the byte scan.
  return builder.Trailer(std::string("a run after the cards\0and one more\0", 35)).Build();
}

// The buffer sizes go from a single record to more than the import needs. The 4000 cards outgrow a
// buffer of 1000 records, so the writer has to send records out several times during one import.
// The default size is rounded down to whole records by the division.
INSTANTIATE_TEST_SUITE_P(Table, WriterInOnePass,
                         ::testing::Values(OnePassCase{"OneRecordAtATime", MixedCards(20), 1},
                                           OnePassCase{"ThreeRecordsAtATime", MixedCards(20), 3},
                                           OnePassCase{"TheDefaultBuffer", MixedCards(20),
                                                       RecordFileWriter::kDefaultBufferBytes / 332},
                                           OnePassCase{"NoCards", CardfileBuilder().Build(), 2},
                                           OnePassCase{"MoreCardsThanTheBufferHolds",
                                                       MixedCards(4000), 1000}),
                         RowName());

// The command's kind of events: the texts taken have nobody to show them to.
class WithoutRecordDisplay final : public ImportEvents, public RunJudge, public ImportPulse {
 public:
  RecordingView recorded;

  void TitleListed(std::string_view title) override { recorded.TitleListed(title); }
  void RecordWritten(RecordPart part, std::int64_t record_number) override {
    recorded.RecordWritten(part, record_number);
  }
  void TextTaken(std::int64_t, std::string_view) override {}
  void ProgressMoved(std::int64_t total, std::int64_t current) override {
    recorded.ProgressMoved(total, current);
  }
  void Pulse() override { recorded.Pulse(); }
  Answer JudgeRun(const DoubtfulRun& run) override { return recorded.JudgeRun(run); }
};

class UnseenBlocks : public ::testing::TestWithParam<bool> {};

// Runs the same import for a view that shows texts and for one that does not. Everything apart
// from the blocks must match: the remaining events in their order, the record bytes and the count.
TEST_P(UnseenBlocks, AreNotBuiltAndTheRecordsStayTheSame) {
  const bool manual = GetParam();
  // A text past the titles, a doubtful run (abcd, cancelled) and a short one.
  const std::string cardfile = CardfileBuilder()
                                   .Card("One", "one two three")
                                   .Card("Long", std::string(300, 'x'))
                                   .Card("Two", "abcd")
                                   .Build();
  // The count of texts saved.
  const auto run = [&](ImportContext& context, const std::filesystem::path& path) {
    return manual ? ImportFile(path, ImportMode::Manual, context).cards_saved
                  : ImportFile(path, ImportMode::Automatic, context).cards_saved;
  };
  testing::ImportHarness shown;
  const std::int64_t shown_saved = run(shown.context, shown.WriteCardfile(cardfile));

  MemoryRecordStore memory;
  WithoutRecordDisplay view;
  ImportContext context(memory, view);
  const std::int64_t unseen_saved = run(context, shown.WriteCardfile(cardfile));

  // Without this guard the test could pass for nothing, because removing blocks from a list that
  // has none changes nothing.
  ASSERT_FALSE(shown.view.CollectedBlocks().empty());
  // Every text saved was taken once, so the events left out below are all the blocks there are.
  EXPECT_EQ(static_cast<std::int64_t>(shown.view.Count(ViewEvent::Kind::Block)), shown_saved);
  std::vector<ViewEvent> without_blocks;
  for (const ViewEvent& event : shown.view.events) {
    if (event.kind != ViewEvent::Kind::Block) without_blocks.push_back(event);
  }
  EXPECT_EQ(view.recorded.events, without_blocks);
  EXPECT_EQ(memory.bytes(), shown.Records());
  EXPECT_EQ(unseen_saved, shown_saved);
}

INSTANTIATE_TEST_SUITE_P(Imports, UnseenBlocks, ::testing::Values(false, true),
                         [](const auto& row) {
                           return std::string(row.param ? "Manual" : "Automatic");
                         });

// Reserving must only set memory aside. If it made records, the bytes would no longer be empty and
// an import with few cards would end in blank records.
TEST(RecordStores, RoomReservedInMemoryHoldsNoRecordYet) {
  MemoryRecordStore memory;
  memory.Reserve(1000);
  EXPECT_TRUE(memory.bytes().empty());
  // Reading the title of a record that does not exist gives an all-zero field and no error, which
  // is also why texts beyond the titles get a zero title.
  EXPECT_EQ(memory.ReadTitle(1), TitleField{});
  CardRecord record;
  record.SetTitle("Two");
  memory.Write(2, record);
  // Writing record 2 first creates record 1 as 332 zero bytes, so record numbers always match
  // their place in the bytes.
  EXPECT_EQ(memory.bytes(), std::string(332, '\0') + testing::TitleRecord("Two"));
}

// SaveTitleToFile is given only the store and can raise no event, so the title's event is sent by
// hand. SaveCardText has the whole context and raises its own. Its caption counts the texts, so it
// says 3 although the only title is number 7.
TEST(Captions, NameTheTitleRecordAndTheTextCountWithoutBlanks) {
  MemoryRecordStore memory;
  RecordingView view;
  ImportContext context(memory, view);
  SaveTitleToFile(memory, 7, "Seven");
  EXPECT_TRUE(view.events.empty()) << "the passes raise the events, not the record writer";
  context.events.RecordWritten(RecordPart::Title, 7);
  EXPECT_EQ(view.events, std::vector{ViewEvent::Caption("Getting Title 7")});
  for (int i = 0; i < 3; ++i) SaveCardText(context, "text", 4);
  EXPECT_EQ(view.events.back(), ViewEvent::Caption("Getting Record 3"));
  EXPECT_EQ(context.cards_saved, 3);
}

struct EncodeCase {
  const char* name;
  std::string plain;
  std::string scrambled;
};

class Encode : public ::testing::TestWithParam<EncodeCase> {};

// Both ends are left out of the range. The codes 48 to 122 move, so 0 becomes 4 and z becomes ~,
// while / at 47 and { at 123 stay as they are.
TEST_P(Encode, MovesCodesStrictlyBetweenSlashAndBraceUpByFour) {
  EXPECT_EQ(EncodeText(GetParam().plain), GetParam().scrambled);
}

// The zero byte row gives explicit lengths so that the f behind it is compared too. Bytes from
// 0x80 up lie outside the range whether char is signed or not: they are negative in one case and
// above 123 in the other.
INSTANTIATE_TEST_SUITE_P(
    Table, Encode,
    ::testing::Values(EncodeCase{"Empty", "", ""},
                      EncodeCase{"SpacesAndLineBreaks", "  \r\n \r\n", "  \r\n \r\n"},
                      EncodeCase{"Bounds", "/{", "/{"}, EncodeCase{"AfterTheLowerBound", "0", "4"},
                      EncodeCase{"BeforeTheUpperBound", "z", "~"},
                      EncodeCase{"Mixed", "Az9", "E~="},
                      EncodeCase{"BeyondTheUpperBound", "|}~", "|}~"},
                      EncodeCase{"ZeroByte", std::string("a\0b", 3), std::string("e\0f", 3)},
                      EncodeCase{"High", "\x80\xE9\xFF", "\x80\xE9\xFF"}),
    RowName());

enum class Entry { None, File, UpperCaseFile, Folder, Link };
// GoogleTest finds this function by the argument's type and uses it to print the parameter. The
// names are looked up by the enumerator's value, so they must stay in the order of the enum.
void PrintTo(Entry entry, std::ostream* out) {
  static constexpr const char* kNames[] = {"None", "File", "UpperCaseFile", "Folder", "Link"};
  *out << kNames[static_cast<int>(entry)];
}

class ScratchClear : public ::testing::TestWithParam<Entry> {};

// Puts one kind of entry in place, clears, and then checks what is left. The file with the
// upper-case name relies on a file system that tells case apart, where it is another file and must
// survive.
TEST_P(ScratchClear, DeletesOnlyAnOrdinaryFileOfThatExactName) {
  const TempFolder folder;
  const auto scratch = folder.path() / "pandrel.tmp";
  const auto other = folder.path() / "target";
  switch (GetParam()) {
    case Entry::None:
      break;
    case Entry::File:
      folder.Write("pandrel.tmp", "old");
      break;
    case Entry::UpperCaseFile:
      folder.Write("PANDREL.TMP", "old");
      break;
    case Entry::Folder:
      std::filesystem::create_directory(scratch);
      break;
    case Entry::Link:
      folder.Write("target", "kept");
      std::filesystem::create_symlink(other, scratch);
      break;
  }
  // Called outside any try block, so a missing file or an entry that is left alone must not raise
  // an error either.
  ScratchRecordFile(scratch).Clear();

  std::error_code error;
  // symlink_status looks at the link itself. A check that followed the link would report on its
  // target and could not tell whether the link was still there. The error code overload keeps a
  // missing entry from throwing.
  const bool scratch_left =
      std::filesystem::exists(std::filesystem::symlink_status(scratch, error));
  EXPECT_EQ(scratch_left, GetParam() == Entry::Folder || GetParam() == Entry::Link);
  if (GetParam() == Entry::UpperCaseFile) {
    EXPECT_TRUE(std::filesystem::exists(folder.path() / "PANDREL.TMP"));
  }
  // A link must neither be removed nor followed: the file it points to still has its old contents.
  if (GetParam() == Entry::Link) {
    EXPECT_EQ(ReadFile(other), "kept");
  }
}

INSTANTIATE_TEST_SUITE_P(Table, ScratchClear,
                         ::testing::Values(Entry::None, Entry::File, Entry::UpperCaseFile,
                                           Entry::Folder, Entry::Link));

class UnwritableScratch : public ::testing::TestWithParam<bool> {};

// Tests may run as root, so the place is made unwritable by its shape, not by permissions.
TEST_P(UnwritableScratch, ThrowsFileErrorNamingTheScratchFile) {
  const TempFolder folder;
  const bool folder_in_place = GetParam();
  const auto scratch =
      folder_in_place ? folder.path() / "pandrel.tmp" : folder.path() / "missing" / "pandrel.tmp";
  if (folder_in_place) std::filesystem::create_directory(scratch);
  ScratchRecordFile file(scratch);
  // Clearing must pass quietly in both places. The error belongs to the first write, where the
  // record would be lost.
  file.Clear();
  RecordingView view;
  ImportContext context(file, view);

  // The text is tried after the title has already failed, so the file object must report the error
  // again and not stay silent after the first one.
  for (const bool title : {true, false}) {
    try {
      if (title) {
        SaveTitleToFile(file, 1, "Alpha");
      } else {
        SaveCardText(context, "one", 3);
      }
      ADD_FAILURE() << "no FileError";
    } catch (const FileError& error) {
      EXPECT_EQ(error.path(), scratch);
      EXPECT_FALSE(error.reason().empty());
    }
  }
  // SaveCardText must write before it raises its event. In the other order the caption would
  // announce a text that never reached the file.
  EXPECT_TRUE(view.events.empty()) << "no caption for a record that was not written";
}

INSTANTIATE_TEST_SUITE_P(Places, UnwritableScratch, ::testing::Values(false, true),
                         [](const auto& row) {
                           return std::string(row.param ? "FolderInPlace" : "MissingFolder");
                         });

// The scratch file is only ever an ordinary file: anything else in its place is refused at once,
// never waited for (a named pipe without a reader blocked the open for good), never written to
// and never deleted, and the reason says what it is.
struct NotAFileCase {
  const char* name;
  testing::NotAFile kind;
  std::string reason;
};

class ScratchNotAFile : public ::testing::TestWithParam<NotAFileCase> {};

TEST_P(ScratchNotAFile, IsRefusedAtOnceNamingWhatItIs) {
  const NotAFileCase& row = GetParam();
  // Set up before anything touches the scratch path, since opening a named pipe for writing waits
  // until a reader appears.
  const testing::Watchdog watchdog(20);
  const TempFolder folder;
  // The null device is there already; any other device would be made the same way.
  const std::filesystem::path scratch = row.kind == testing::NotAFile::Device
                                            ? std::filesystem::path("/dev/null")
                                            : folder.path() / "pandrel.tmp";
  if (row.kind != testing::NotAFile::Device) {
    ASSERT_EQ(testing::MakeNotAFile(row.kind, scratch), "");
  }
  // Looks at the entry without following links. The type is taken once before the writes and again
  // after each, so a write that deleted or replaced the entry is noticed.
  const auto kind_of = [&scratch] { return std::filesystem::symlink_status(scratch).type(); };
  const std::filesystem::file_type before = kind_of();
  const std::string cardfile = CardfileBuilder().Card("One", "one").Build();

  ScratchRecordFile file(scratch);
  RecordingView view;
  ImportContext context(file, view);
  // Two single writes and a whole import, all on the same file object. The import gets the same
  // refusal, so it must not clear the entry away when it starts with an empty store.
  const std::vector<std::pair<const char*, std::function<void()>>> writes = {
      {"a title", [&] { SaveTitleToFile(file, 1, "Alpha"); }},
      {"a text", [&] { SaveCardText(context, "one", 3); }},
      {"a whole import",
       [&] { ImportFile(folder.Write("one.crd", cardfile), ImportMode::Automatic, context); }},
  };
  for (const auto& [what, write] : writes) {
    SCOPED_TRACE(what);
    try {
      write();
      // This matters most for the null device, which accepts every write: without the refusal the
      // records would vanish and nothing would report it.
      ADD_FAILURE() << "no FileError";
    } catch (const FileError& error) {
      EXPECT_EQ(error.path(), scratch);
      EXPECT_EQ(error.reason(), row.reason);
    }
    EXPECT_EQ(kind_of(), before) << "left as it was";
  }
  if (row.kind == testing::NotAFile::NamedPipe) {
    // Nothing was written into the pipe for a reader to find.
    const int fd = ::open(scratch.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(fd, 0);
    char byte = 0;
    EXPECT_LE(::read(fd, &byte, 1), 0);
    ::close(fd);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Table, ScratchNotAFile,
    ::testing::Values(
        NotAFileCase{"Folder", testing::NotAFile::Folder, "is a folder, not a file"},
        NotAFileCase{"NamedPipe", testing::NotAFile::NamedPipe, "is a named pipe, not a file"},
        NotAFileCase{"Socket", testing::NotAFile::Socket, "is a socket, not a file"},
        NotAFileCase{"Device", testing::NotAFile::Device, "is a character device, not a file"}),
    RowName());

// What the reader of the card record file makes of a file, and of the same bytes read elsewhere.
struct ReadCase {
  const char* name;
  std::optional<std::string> bytes;  // none: no file of that name; "folder": a folder
  std::vector<std::string> records;  // the whole records read, each 332 bytes
  std::string reason;                // empty: read without an error
  bool partial;
};

class ReadRecordFileCase : public ::testing::TestWithParam<ReadCase> {};

TEST_P(ReadRecordFileCase, GivesTheWholeRecordsOrNamesTheFileAndTheReason) {
  const ReadCase& row = GetParam();
  const TempFolder folder;
  const auto file = folder.path() / "cards.pandrel";
  // The word "folder" is a marker and not file contents. A row without bytes never equals it and
  // reaches neither branch, so the file stays missing.
  if (row.bytes == "folder") {
    std::filesystem::create_directory(file);
  } else if (row.bytes) {
    folder.Write("cards.pandrel", *row.bytes);
  }
  // Turns records into strings so that they can be compared with the rows and a failed check
  // prints readable text.
  const auto as_strings = [](const std::vector<CardRecord>& records) {
    std::vector<std::string> strings;
    for (const auto& record : records)
      strings.emplace_back(record.bytes.begin(), record.bytes.end());
    return strings;
  };
  // Runs one way of reading and accepts exactly one outcome: records without an error, a partial
  // file with its whole records, or a plain FileError. The name to expect is passed in because the
  // two readers get it from different places.
  const auto check = [&](const std::function<std::vector<CardRecord>()>& read,
                         const std::filesystem::path& named) {
    try {
      EXPECT_EQ(as_strings(read()), row.records);
      // Reached only if the read did not throw, so a row that expects a reason fails here.
      EXPECT_EQ(row.reason, "") << "no FileError";
    } catch (const PartialRecordFile& error) {
      EXPECT_TRUE(row.partial);
      EXPECT_EQ(error.path(), named);
      EXPECT_EQ(error.reason(), row.reason);
      EXPECT_EQ(as_strings(error.whole_records()), row.records);
    } catch (const FileError& error) {
      EXPECT_FALSE(row.partial);
      EXPECT_EQ(error.path(), named);
      EXPECT_EQ(error.reason(), row.reason);
    }
  };
  {
    SCOPED_TRACE("from the file");
    check([&] { return ReadRecordFile(file); }, file);
  }
  // A missing file and a folder have no bytes to hand over, so those rows are read by path only.
  if (row.bytes && row.bytes != "folder") {
    SCOPED_TRACE("from its bytes");
    const std::vector<std::uint8_t> bytes(row.bytes->begin(), row.bytes->end());
    // Bytes in memory have no path, so the caller supplies a name, and the error must repeat it
    // where a file's path would stand.
    check([&] { return ReadRecords(bytes, "standard input"); }, "standard input");
  }
}

// An empty file is a valid file of no records. With 335 bytes one record is whole and 3 bytes are
// left over. With 331 no record is whole, so the whole file counts as left out.
INSTANTIATE_TEST_SUITE_P(
    Table, ReadRecordFileCase,
    ::testing::Values(
        ReadCase{"WholeRecords",
                 testing::TitleRecord("Alpha") + testing::CompleteRecord("Beta", "efg"),
                 {testing::TitleRecord("Alpha"), testing::CompleteRecord("Beta", "efg")},
                 "",
                 false},
        ReadCase{"Empty", "", {}, "", false},
        ReadCase{"PartialRecord",
                 testing::TitleRecord("Alpha") + "abc",
                 {testing::TitleRecord("Alpha")},
                 "335 bytes are not a whole number of 332-byte records; the last 3 bytes were "
                 "left out",
                 true},
        ReadCase{"LessThanARecord",
                 std::string(331, 'x'),
                 {},
                 "331 bytes are not a whole number of 332-byte records; the last 331 bytes were "
                 "left out",
                 true},
        ReadCase{"Missing", std::nullopt, {}, "No such file or directory", false},
        ReadCase{"Folder", "folder", {}, "is a folder, not a file", false}),
    RowName());

}  // namespace
}  // namespace pandrel
