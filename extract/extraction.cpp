/*
 * Decides which files each card of a Cardfile becomes, with their names, the byte ranges they come
 * from and the rasters for PNGs; it writes none of them. PlanEachKeptCard takes the cards in
 * order, lets PlanCard work out the text, picture and object files, and passes each finished card
 * to `decided`; PlanKeptCards collects them in a vector instead. All cards share one FolderNames,
 * so the name a file gets can depend on the cards before it. Object data that cannot be turned
 * into a common format is kept as a plain copy, and a card that cannot be read is still passed on,
 * with its problem.
 */
#include "pandrel/extraction.h"

#include <algorithm>
#include <cctype>
#include <functional>

#include "bitmaps.h"
#include "pandrel/cardfile_format.h"
#include "pandrel/cardfile_layout.h"
#include "pandrel/messages.h"

namespace pandrel {
namespace {

std::string Lowered(std::string_view text) {
  // Works byte by byte: in the C locale only A to Z change, so names that differ in the case of an
  // accented letter count as different.
  std::string lowered(text);
  std::transform(lowered.begin(), lowered.end(), lowered.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return lowered;
}

bool SameName(std::string_view a, std::string_view b) {
  return Lowered(a) == Lowered(b);
}

std::string Counted(std::int64_t count, std::string_view one, std::string_view many) {
  return std::to_string(count) + " " + std::string(count == 1 ? one : many);
}

// The length of the UTF-8 character that starts with `lead`.
std::size_t CharacterLength(unsigned char lead) {
  // Goes by the first byte alone, so the result may reach past the end of a cut text; SafeFileName
  // limits it to what is left.
  if (lead < 0x80) return 1;
  if (lead >= 0xF0) return 4;
  if (lead >= 0xE0) return 3;
  if (lead >= 0xC0) return 2;
  return 1;  // a stray continuation byte stands alone
}

// Names, each kept once in one buffer and found again through a table of where each begins:
// every file of 65,535 cards costs little beyond its name's bytes.
class NameSet {
 public:
  // False when `name` is in the set already.
  bool Insert(std::string_view name) {
    // Grows before the table is more than three quarters full, so that Find always meets an empty
    // slot and ends. With 64 slots the 49th name makes it grow: 49 * 4 = 196 is more than 192. The
    // very first name gets its table here too.
    if ((count_ + 1) * 4 > slots_.size() * 3) Grow();
    std::uint32_t& slot = slots_[Find(name)];
    if (slot != kEmpty) return false;
    // The name begins where the buffer ends now, so this has to be taken before anything is
    // appended.
    slot = static_cast<std::uint32_t>(names_.size());
    names_ += static_cast<char>(name.size());  // a file name is at most 255 bytes
    names_ += name;
    ++count_;
    return true;
  }

 private:
  // Marks a free slot, so no name may begin at this position: names_ has to stay below 4 GiB.
  static constexpr std::uint32_t kEmpty = 0xFFFFFFFF;

  std::string_view At(std::uint32_t start) const {
    // A name is stored as a length byte and its text: "abc" at 0 takes bytes 0 to 3, and the next
    // name begins at 4. Read as a signed char, a length above 127 would come out negative.
    const auto size = static_cast<unsigned char>(names_[start]);
    return std::string_view(names_).substr(start + 1, size);
  }
  std::size_t Find(std::string_view name) const {
    // The size is 64 doubled some number of times, a power of two, so the mask does the work of a
    // remainder.
    const std::size_t mask = slots_.size() - 1;
    // Steps on from the hashed slot until it meets the name or a free slot. Names are never taken
    // out, so a free slot proves that the name is not there.
    std::size_t at = std::hash<std::string_view>{}(name)&mask;
    while (slots_[at] != kEmpty && At(slots_[at]) != name) at = (at + 1) & mask;
    return at;
  }
  void Grow() {
    // Only the table is built anew; names_ stays as it is, so the positions in the old table still
    // hold.
    std::vector<std::uint32_t> old(std::max<std::size_t>(64, slots_.size() * 2), kEmpty);
    old.swap(slots_);
    for (const std::uint32_t start : old) {
      if (start != kEmpty) slots_[Find(At(start))] = start;
    }
  }

  std::string names_;
  std::vector<std::uint32_t> slots_;
  std::size_t count_ = 0;
};

// The names in one folder, compared without letter case, as the file systems of removable
// disks do.
class FolderNames {
 public:
  FolderNames() {
    // Taken from the start, so that no card's file can be given the name of an index file.
    taken_.Insert("index.json");
    taken_.Insert("index.html");
  }
  // `stem` + `extension`, or with " (2)", " (3)" ... before the extension when that is taken.
  std::string Claim(const std::string& stem, const std::string& extension) {
    std::string name = SafeFileName(stem + extension);
    // Insert tests and claims in one step, so the loop ends with the name already taken: a second
    // "001 Anna.txt" becomes "001 Anna (2).txt".
    for (int copy = 2; !taken_.Insert(Lowered(name)); ++copy) {
      const std::string suffix = " (" + std::to_string(copy) + ")";
      // The stem is shortened so that the number in the suffix survives the length limit;
      // otherwise long names would be cut back to the same text on every round. The cap of 200
      // leaves the stem at least 55 bytes and keeps the subtraction from going below zero.
      name = SafeFileName(stem, 255 - std::min<std::size_t>(extension.size() + suffix.size(), 200));
      name += suffix;
      name += extension;
      name = SafeFileName(name);
    }
    return name;
  }

 private:
  NameSet taken_;
};

// The stem every file of a card starts with: its number with leading zeros, then its title.
std::string CardStem(std::int64_t number, std::int64_t card_count, std::string_view title,
                     const CodePage& page, std::size_t room) {
  std::string digits = std::to_string(number);
  const std::size_t width = std::max<std::size_t>(3, std::to_string(card_count).size());
  // Card 7 of 1200 gets "0007", so that names sort in card order.
  if (digits.size() < width) digits.insert(0, width - digits.size(), '0');
  const std::string title_utf8 = page.ToUtf8(title);
  // A title that is empty or all blanks leaves the number alone as the stem.
  if (title_utf8.find_first_not_of(' ') == std::string::npos) return digits;
  // The number and the space after it come off the room: of 215 bytes, three digits leave 211 for
  // the title.
  return digits + " " + SafeFileName(title_utf8, room - digits.size() - 1);
}

// The room a stem leaves for the longest extension a card's files take.
constexpr std::size_t kLongestExtension = 40;

struct PackagedFile {
  std::string name;  // in the code page, the last part of its path
  ByteRange data;
};

// The Packager's native data: a 2-byte header, the label and the source path, each
// zero-terminated, 2 bytes, the type (3: a file carried within), then the temporary path and the
// file's contents, each after a 4-byte size.
std::optional<PackagedFile> ReadPackage(std::span<const std::uint8_t> bytes, ByteRange native) {
  std::int64_t at = native.offset;
  const std::int64_t end = native.offset + native.size;
  // Reads the next field and moves `at` past it, so the calls below have to stay in the order of
  // the layout. Nullopt when the block ends first.
  const auto number = [&](int size) -> std::optional<std::int64_t> {
    if (end - at < size) return std::nullopt;
    const std::int64_t value = LittleEndianAt(bytes, at, size);
    at += size;
    return value;
  };
  const auto zero_terminated = [&]() -> std::optional<std::string> {
    std::string text;
    while (at < end && bytes[static_cast<std::size_t>(at)] != 0) {
      text += static_cast<char>(bytes[static_cast<std::size_t>(at)]);
      ++at;
    }
    // The text ran into the end of the block without its zero byte.
    if (at == end) return std::nullopt;
    ++at;
    return text;
  };
  const auto header = number(2);
  const auto label = zero_terminated();
  const auto source = label ? zero_terminated() : std::nullopt;
  // The call in this condition also steps over the 2 bytes before the type.
  if (!header || !source || !number(2)) return std::nullopt;
  const auto type = number(2);
  const auto path_size = number(4);
  // A type that could not be read is an empty optional, which differs from 3 as well and is
  // refused with the other types.
  if (type != 3 || !path_size || *path_size > end - at) return std::nullopt;
  std::string path(reinterpret_cast<const char*>(bytes.data() + at),
                   static_cast<std::size_t>(*path_size));
  // The counted path may include its closing zero byte, which would otherwise end up in the name.
  path = path.substr(0, path.find('\0'));
  at += *path_size;
  const auto data_size = number(4);
  if (!data_size || *data_size > end - at) return std::nullopt;
  const auto last_part = [](std::string_view name) {
    // Cuts at a colon too, so "C:A.TXT" gives "A.TXT" just as "C:\DOCS\A.TXT" does.
    const std::size_t cut = name.find_last_of("\\/:");
    return std::string(cut == std::string_view::npos ? name : name.substr(cut + 1));
  };
  std::string name = last_part(*label);
  // The label is preferred; one made of blanks and dots only gives way to the temporary path, and
  // that in turn to the source path.
  if (name.find_first_not_of(" .") == std::string::npos) name = last_part(path);
  if (name.find_first_not_of(" .") == std::string::npos) name = last_part(*source);
  return PackagedFile{std::move(name), {at, *data_size}};
}

// Files of one card, named after its stem.
class CardFiles {
 public:
  CardFiles(KeptCard& card, FolderNames& names, std::string stem)
      : card_(card), names_(names), stem_(std::move(stem)) {}

  KeptFile& Add(KeptFileKind kind, ByteRange source, const std::string& extension) {
    KeptFile& file = card_.files.emplace_back();
    file.kind = kind;
    file.source = source;
    file.name = names_.Claim(stem_, extension);
    return file;
  }
  // A file named by itself, not by the card; with the card's number in front when it is
  // taken.
  KeptFile& AddNamed(ByteRange source, const std::string& name, const CodePage& page) {
    std::string safe = SafeFileName(page.ToUtf8(name));
    KeptFile& file = card_.files.emplace_back();
    file.source = source;
    // CardStem puts a space after the number when a title follows, so the part before the first
    // space is the number.
    const std::string number = stem_.substr(0, stem_.find(' '));
    file.name = names_.Claim(safe, "");
    // A different name coming back means that the plain one was taken: "notes.txt" of card 12 then
    // becomes "012 notes.txt".
    if (file.name != safe) file.name = names_.Claim(number + " " + safe, "");
    return file;
  }
  void AddPng(const Raster& raster, ByteRange source, const std::string& extension, bool shown) {
    KeptFile& file = Add(KeptFileKind::Png, source, extension);
    file.raster = raster;
    // The first shown picture stays the card's picture, so the order in which PNGs are added
    // matters.
    if (shown && card_.picture_file.empty()) card_.picture_file = file.name;
  }
  void Note(std::string note) { card_.notes.push_back(std::move(note)); }

 private:
  KeptCard& card_;
  FolderNames& names_;
  std::string stem_;
};

void PlanPresentation(std::span<const std::uint8_t> bytes, const PresentationParts& presentation,
                      bool is_static, CardFiles& files) {
  constexpr std::uint32_t kClipboardBitmap = 2;
  constexpr std::uint32_t kClipboardDib = 8;
  // A static object has nothing but its presentation and gets the plain extension; beside an
  // object's own contents, ".presentation" tells the two apart.
  const std::string suffix = is_static ? "" : ".presentation";
  const std::string& name = presentation.class_name;
  // The class name goes before the clipboard format: "BITMAP" with format 8 is read as a device
  // bitmap. The number decides only when the name is none of the three known ones.
  const bool dib = name == "DIB" || (presentation.clipboard_format == kClipboardDib &&
                                     name != "BITMAP" && name != "METAFILEPICT");
  const bool bitmap = name == "BITMAP" || (presentation.clipboard_format == kClipboardBitmap &&
                                           name != "DIB" && name != "METAFILEPICT");
  std::string why;
  if (name == "METAFILEPICT") {
    KeptFile& file = files.Add(KeptFileKind::Metafile, presentation.data, suffix + ".wmf");
    // A bare metafile does not state its size, so the one given by the presentation is kept with
    // the file.
    file.metafile_width = presentation.width;
    file.metafile_height = presentation.height;
    return;
  }
  if (dib || bitmap) {
    // No file header says where the rows begin, so ReadDib looks for them right after the colour
    // table.
    const auto raster = dib ? bitmaps::ReadDib(bytes, presentation.data, std::nullopt, why)
                            : bitmaps::ReadDeviceBitmap(bytes, presentation.data, why);
    if (raster) {
      files.AddPng(*raster, presentation.data, suffix + ".png", true);
      return;
    }
    const std::string kept = suffix + (dib ? ".dib" : ".bitmap") + ".bin";
    files.Add(KeptFileKind::Copy, presentation.data, kept);
    files.Note("its picture is kept as it stands, not as PNG: " + why);
    return;
  }
  // An object with an unnamed format 3 gets a file ending in ".presentation.format 3.bin".
  const std::string format = presentation.registered_name.empty()
                                 ? "format " + std::to_string(presentation.clipboard_format)
                                 : presentation.registered_name;
  files.Add(KeptFileKind::Copy, presentation.data, suffix + "." + format + ".bin");
}

void PlanNative(std::span<const std::uint8_t> bytes, const CardStructure& card, CardFiles& files,
                const CodePage& page) {
  const ByteRange native = card.object.native;
  const std::string& class_name = card.object_class;
  std::string why;
  // Each branch that finds a fitting form returns; the rest fall through to the last line, which
  // copies the data under the name of its class.
  if (SameName(class_name, "PBrush")) {
    if (const auto raster = bitmaps::ReadBmpFile(bytes, native, why)) {
      files.Add(KeptFileKind::Copy, native, ".bmp");
      files.AddPng(*raster, native, ".png", true);
      return;
    }
    // Data that does begin as a BMP file keeps that extension even when no PNG can be made of it.
    // Only data without the "BM" mark goes on to be tried as a bare bitmap.
    if (why != "it is not a BMP file") {
      files.Add(KeptFileKind::Copy, native, ".bmp");
      files.Note("its Paintbrush picture is kept as BMP only: " + why);
      return;
    }
    // Some writers keep the bitmap without its file header, which the .bmp then gets.
    std::string dib_why;
    if (const auto raster = bitmaps::ReadDib(bytes, native, std::nullopt, dib_why)) {
      // The file header needs the lowest offset of the rows, which for rows stored bottom first is
      // the raster's last one: 116 - 8 * 2 = 100.
      const std::int64_t top = raster->row_step > 0
                                   ? raster->first_row
                                   : raster->first_row + raster->row_step * (raster->height - 1);
      // Counted from the start of the data, as BmpFileHeader expects its `pixels`.
      files.Add(KeptFileKind::Bmp, native, ".bmp").bmp_pixels = top - native.offset;
      files.AddPng(*raster, native, ".png", true);
      return;
    }
    // Gives the reason from ReadBmpFile; the one in dib_why is dropped.
    files.Note("its Paintbrush data is kept as it stands: " + why);
  } else if (SameName(class_name, "SoundRec")) {
    files.Add(KeptFileKind::Copy, native, ".wav");
    return;
  } else if (SameName(class_name, "Package")) {
    if (const auto packaged = ReadPackage(bytes, native)) {
      files.AddNamed(packaged->data, packaged->name, page);
      return;
    }
    files.Note("its package is kept as it stands: it does not hold a file");
  }
  // The class name is held to 64 bytes, so that it cannot use up the room of the card's own name.
  files.Add(KeptFileKind::Copy, native, "." + SafeFileName(page.ToUtf8(class_name), 64) + ".bin");
}

void PlanCard(const Cardfile& cardfile, const CardStructure& structure, KeptCard& card,
              FolderNames& names, std::int64_t card_count, const CodePage& page) {
  const auto bytes = cardfile.bytes();
  CardFiles files(card, names,
                  CardStem(card.number, card_count, card.title, page, 255 - kLongestExtension));
  // Every card that gets here has a text file, even when its text is empty.
  card.text_file =
      files.Add(KeptFileKind::Text, {structure.text_offset, structure.text_length}, ".txt").name;
  if (structure.picture) {
    std::string why;
    if (const auto raster = bitmaps::ReadCardPicture(*structure.picture, why)) {
      files.AddPng(*raster, structure.picture->bitmap, ".png", true);
    } else {
      // Unlike object data, a picture that fails the checks is not copied either; the note is all
      // that is left of it.
      files.Note("its picture is not extracted: " + why);
    }
  }
  // The contents first, so that a Paintbrush picture, not its presentation, is what the page
  // shows.
  if (structure.attachment == CardAttachment::EmbeddedObject) {
    PlanNative(bytes, structure, files, page);
  }
  // Does not depend on the kind of attachment: an embedded object gets its presentation beside its
  // contents, and any other object that brings one gets it too.
  if (structure.object.presentation) {
    PlanPresentation(bytes, *structure.object.presentation,
                     structure.attachment == CardAttachment::StaticObject, files);
  }
}

}  // namespace

// Makes one path component out of any text, going by whole UTF-8 characters so that the limit
// never splits one. Separators and control characters become "_", and leading dots and blanks go,
// so the result is never hidden, "." or "..": "../a/b" gives "_a_b". A name with nothing left
// becomes "_".
std::string SafeFileName(std::string_view name, std::size_t limit) {
  std::string safe;
  for (std::size_t at = 0; at < name.size();) {
    const auto lead = static_cast<unsigned char>(name[at]);
    std::size_t length = std::min(CharacterLength(lead), name.size() - at);
    std::string_view character = name.substr(at, length);
    at += length;
    // U+0080 to U+009F are written in UTF-8 as 0xC2 and a byte from 0x80 to 0x9F.
    const bool c1_control =
        character.size() == 2 && lead == 0xC2 && static_cast<unsigned char>(character[1]) < 0xA0;
    if (lead < 0x20 || lead == 0x7F || lead == '/' || lead == '\\' || c1_control) character = "_";
    if (safe.empty() && (character == "." || character == " ")) continue;
    // Ends the name here instead of skipping, so that no shorter character from further on slips
    // in behind the gap.
    if (safe.size() + character.size() > limit) break;
    safe += character;
  }
  while (!safe.empty() && safe.back() == ' ') safe.pop_back();
  return safe.empty() ? "_" : safe;
}

std::string KeptFolderName(const std::filesystem::path& cardfile) {
  std::string name = cardfile.filename().string();
  // "ADDRESS.CRD" gives "ADDRESS". A file called just ".crd" is not longer than four characters
  // and keeps its letters.
  if (name.size() > 4 && SameName(name.substr(name.size() - 4), ".crd"))
    name.resize(name.size() - 4);
  // Room for the hidden name it is built under.
  return SafeFileName(name, 200);
}

std::string DescribeUnheld(const UnheldCounts& counts) {
  std::vector<std::string> parts;
  if (counts.long_texts > 0) {
    parts.push_back(Counted(counts.long_texts, "text", "texts") + " longer than " +
                    std::to_string(format::kContentsSize) + " characters");
  }
  if (counts.pictures > 0) parts.push_back(Counted(counts.pictures, "picture", "pictures"));
  if (counts.objects > 0) parts.push_back(Counted(counts.objects, "object", "objects"));
  std::string text;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    // Three parts are joined as "a, b and c", two as "a and b"; with every count at 0 the text
    // stays empty.
    if (i > 0) text += i + 1 == parts.size() ? " and " : ", ";
    text += parts[i];
  }
  return text;
}

// The returned plan holds no cards: each one goes to `decided`, which may move it away. The counts
// in `unheld` are complete only on return.
KeptCardfile PlanEachKeptCard(const Cardfile& cardfile, const CodePage& code_page,
                              std::string cardfile_name,
                              const std::function<void(KeptCard&)>& decided) {
  KeptCardfile plan;
  plan.cardfile = std::move(cardfile_name);
  plan.code_page = code_page.number();
  const CardStructureReader reader(cardfile);
  plan.format = reader.format();
  // A problem with the file as a whole ends the plan before `decided` has been called for any
  // card.
  if (reader.file_problem()) {
    plan.problem = messages::CardProblemReasonText(*reader.file_problem());
    return plan;
  }
  const std::int64_t card_count = reader.card_count();
  FolderNames names;
  CardStructure structure;
  for (std::int64_t number = 1; number <= reader.readable_cards(); ++number) {
    KeptCard card;
    card.number = number;
    // An unreadable card claims no file names and does not stop the cards after it.
    if (const auto problem = reader.Read(number, structure)) {
      card.title = problem->title;
      card.problem = messages::CardProblemReasonText(*problem);
      decided(card);
      continue;
    }
    card.title = structure.title;
    PlanCard(cardfile, structure, card, names, card_count, code_page);
    // A text of exactly kContentsSize bytes still fits and is not counted.
    if (structure.text_length > static_cast<std::int64_t>(format::kContentsSize)) {
      ++plan.unheld.long_texts;
    }
    if (structure.attachment == CardAttachment::Picture) ++plan.unheld.pictures;
    // Every attachment other than a picture counts as an object, static ones included.
    if (structure.attachment != CardAttachment::None &&
        structure.attachment != CardAttachment::Picture) {
      ++plan.unheld.objects;
    }
    // Moved only now, because the planning and the counts above still read it.
    card.structure = std::move(structure);
    decided(card);
  }
  // One entry stands for the whole run of cards that have none: with 10 cards declared and card 8
  // the first missing, its problem ends in "(cards 8 to 10)".
  if (const auto missing = reader.MissingEntries()) {
    KeptCard card;
    card.number = missing->number;
    card.title = missing->title;
    card.problem = messages::CardProblemReasonText(*missing) + " (cards " +
                   std::to_string(missing->number) + " to " + std::to_string(card_count) + ")";
    decided(card);
  }
  return plan;
}

KeptCardfile PlanKeptCards(const Cardfile& cardfile, const CodePage& code_page,
                           std::string cardfile_name) {
  std::vector<KeptCard> cards;
  // Room taken once: grown by doubling, every card's plan would for a moment take half again.
  const CardStructureReader reader(cardfile);
  // One more than the readable cards, for the entry that stands for the missing ones.
  cards.reserve(static_cast<std::size_t>(reader.readable_cards()) + 1);
  KeptCardfile plan =
      PlanEachKeptCard(cardfile, code_page, std::move(cardfile_name),
                       [&cards](KeptCard& card) { cards.push_back(std::move(card)); });
  plan.cards = std::move(cards);
  return plan;
}

}  // namespace pandrel
