// The folder of kept cards on disk: every file written into a hidden folder beside the target,
// which takes the target's name only when whole.

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <system_error>
#include <vector>

#include "bitmaps.h"
#include "pandrel/extraction.h"
#include "pandrel/file_error.h"
#include "pandrel/file_moves.h"

namespace pandrel {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;

// How every index.json this program writes begins, which tells its folders from others.
constexpr std::string_view kIndexStart = "{\"cardfile\":";
// WriteIndexJson writes this and kIndexStart as raw bytes, and IsKeptCardsFolder looks for the
// same bytes. A change to either, even one added space, makes folders written earlier fail that
// check, so they can no longer be replaced.
constexpr std::string_view kIndexMark = "\"kept_by\":\"Pandrel Import Manager\"";

// What the user's umask lets through of `mode`.
mode_t Masked(mode_t mode) {
  // The umask can only be read by setting it, so it is set to 0 and put back at once. It belongs
  // to the whole process. With a umask of 022, a mode of 0777 comes out as 0755.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return mode & ~mask;
}

// One new file in the folder being built, written through a buffer and flushed to disk.
class NewFile {
 public:
  // O_EXCL makes a second file of the same name in one folder an error instead of overwriting the
  // first.
  NewFile(const fs::path& folder, const std::string& name) : path_(folder / name) {
    fd_ = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, Masked(0666));
    if (fd_ < 0) throw FileError(path_, ReasonFromErrno(errno));
  }
  // Closes whatever an exception left open. Bytes still in buffer_ are dropped here, so a file is
  // complete only after Finish has returned.
  ~NewFile() {
    if (stream_ != nullptr) {
      std::fclose(stream_);
    } else if (fd_ >= 0) {
      ::close(fd_);
    }
  }
  NewFile(const NewFile&) = delete;
  NewFile& operator=(const NewFile&) = delete;

  void Write(std::string_view bytes) {
    buffer_ += bytes;
    if (buffer_.size() >= kBufferSize) Drain();
  }
  // The file as a stdio stream, for libpng; nothing else is written through Write afterwards.
  std::FILE* Stream() {
    // Bytes already buffered must reach the descriptor before the stream writes its own, or they
    // would land after them.
    Drain();
    // From here the stream owns the descriptor, and fclose closes both. If fdopen fails, stream_
    // stays null and the destructor closes the bare descriptor.
    stream_ = ::fdopen(fd_, "wb");
    if (stream_ == nullptr) throw FileError(path_, ReasonFromErrno(errno));
    return stream_;
  }
  // Must be the last call on each file. The order matters: buffer_ goes to the descriptor, stdio's
  // buffer follows, then fsync forces both to disk, and only then is the file closed. Each failure
  // is thrown, which the destructor could not do.
  void Finish() {
    Drain();
    if (stream_ != nullptr) {
      const bool flushed = std::fflush(stream_) == 0;
      const int error = errno;
      if (!flushed) throw FileError(path_, ReasonFromErrno(error));
    }
    if (::fsync(fd_) != 0) throw FileError(path_, ReasonFromErrno(errno));
    const int closed = stream_ != nullptr ? std::fclose(stream_) : ::close(fd_);
    // Both members are cleared before the result is tested, so that the destructor does not close
    // the descriptor a second time when the throw below happens.
    stream_ = nullptr;
    fd_ = -1;
    if (closed != 0) throw FileError(path_, ReasonFromErrno(errno));
  }
  const fs::path& path() const { return path_; }

 private:
  static constexpr std::size_t kBufferSize = 1 << 16;

  // Loops because write may take only part: of 65536 bytes it might accept 4096, and the remaining
  // 61440 go in the next round. An interrupted call is simply repeated. With an empty buffer it
  // does nothing, so Finish can call it after Stream.
  void Drain() {
    std::string_view rest = buffer_;
    while (!rest.empty()) {
      const ssize_t put = ::write(fd_, rest.data(), rest.size());
      if (put < 0 && errno == EINTR) continue;
      // A write that takes nothing sets no errno, so it is reported as a full disk instead of
      // looping forever.
      if (put <= 0) throw FileError(path_, ReasonFromErrno(put < 0 ? errno : ENOSPC));
      rest.remove_prefix(static_cast<std::size_t>(put));
    }
    buffer_.clear();
  }

  fs::path path_;
  int fd_ = -1;
  std::FILE* stream_ = nullptr;
  std::string buffer_;
};

// The result points into the Cardfile's bytes and owns nothing, so the Cardfile must outlive it.
// The range is taken as given and must lie within those bytes.
std::string_view Slice(const Cardfile& cardfile, ByteRange range) {
  return {reinterpret_cast<const char*>(cardfile.bytes().data()) + range.offset,
          static_cast<std::size_t>(range.size)};
}

// The text in the code page as UTF-8, its CR LF and lone CR line breaks made LF.
std::string CardText(const Cardfile& cardfile, const CardStructure& card, const CodePage& page) {
  const std::string decoded = page.ToUtf8(Slice(cardfile, {card.text_offset, card.text_length}));
  std::string text;
  text.reserve(decoded.size());
  for (std::size_t i = 0; i < decoded.size(); ++i) {
    // A CR before an LF is dropped and the LF is copied on the next round; any other CR, including
    // one at the very end, becomes an LF. So "a\r\nb\rc" turns into "a\nb\nc", and "\r\r\n" into
    // two line breaks.
    if (decoded[i] != '\r') {
      text += decoded[i];
    } else if (i + 1 >= decoded.size() || decoded[i + 1] != '\n') {
      text += '\n';
    }
  }
  return text;
}

// Writes one planned file and syncs it. A Text file reads card.structure, so a card with such a
// file must have one. For metafiles and bitmaps a header built here goes in front of the stored
// bytes, which are copied unchanged.
void WriteFile(const Cardfile& cardfile, const KeptCard& card, const KeptFile& file,
               const fs::path& folder, const CodePage& page) {
  NewFile out(folder, file.name);
  switch (file.kind) {
    case KeptFileKind::Text:
      out.Write(CardText(cardfile, *card.structure, page));
      break;
    case KeptFileKind::Png: {
      std::string why;
      if (!bitmaps::WritePng(out.Stream(), cardfile.bytes(), file.raster, why)) {
        throw FileError(out.path(), why);
      }
      break;
    }
    case KeptFileKind::Metafile:
      out.Write(bitmaps::PlaceableMetafileHeader(file.metafile_width, file.metafile_height));
      out.Write(Slice(cardfile, file.source));
      break;
    case KeptFileKind::Copy:
      out.Write(Slice(cardfile, file.source));
      break;
    case KeptFileKind::Bmp:
      out.Write(bitmaps::BmpFileHeader(file.source.size, file.bmp_pixels));
      out.Write(Slice(cardfile, file.source));
      break;
  }
  out.Finish();
}

// None would also come out as "static", so CardJson asks only after ruling None out.
std::string_view ObjectKind(CardAttachment attachment) {
  switch (attachment) {
    case CardAttachment::EmbeddedObject:
      return "embedded";
    case CardAttachment::LinkedObject:
      return "linked";
    default:
      break;
  }
  return "static";
}

Json CardJson(const Cardfile& cardfile, const KeptCard& card, const CodePage& page) {
  Json json = {{"number", card.number}, {"title", page.ToUtf8(card.title)}};
  // An unreadable card keeps the same keys with null values, so a reader of the index finds them
  // on every card and can tell the two cases apart by "problem".
  if (!card.structure) {
    json["text"] = nullptr;
    json["text_file"] = nullptr;
    json["picture"] = nullptr;
    json["object"] = nullptr;
    json["problem"] = card.problem;
    return json;
  }
  const CardStructure& structure = *card.structure;
  json["text"] = CardText(cardfile, structure, page);
  json["text_file"] = card.text_file;
  json["picture"] = nullptr;
  json["object"] = nullptr;
  Json files = Json::array();
  for (const KeptFile& file : card.files) {
    if (file.name != card.text_file) files.push_back(file.name);
  }
  if (structure.picture) {
    const PictureParts& picture = *structure.picture;
    // A list of pairs that each start with a string becomes a JSON object, not an array. The size
    // and position are given even when no picture file was kept, in which case "file" is null.
    json["picture"] = {
        {"file", card.picture_file.empty() ? Json(nullptr) : Json(card.picture_file)},
        {"width", picture.width},
        {"height", picture.height},
        {"x", picture.x},
        {"y", picture.y}};
  } else if (structure.attachment != CardAttachment::None) {
    // Stays null for embedded and static objects; only a linked one has a file and item to name.
    Json link = nullptr;
    if (structure.attachment == CardAttachment::LinkedObject) {
      link = {{"file", page.ToUtf8(structure.object.topic)},
              {"item", page.ToUtf8(structure.object.item)}};
    }
    json["object"] = {{"kind", std::string(ObjectKind(structure.attachment))},
                      {"class", page.ToUtf8(structure.object_class)},
                      {"files", std::move(files)},
                      {"link", std::move(link)}};
  }
  json["problem"] = nullptr;
  // Unlike the other keys, "notes" is left out altogether when there are none.
  if (!card.notes.empty()) json["notes"] = card.notes;
  return json;
}

std::string Dumped(const Json& json) {
  // Names from the file system need not be UTF-8; a stray byte must not cost the index.
  return json.dump(-1, ' ', false, Json::error_handler_t::replace);
}

void WriteIndexJson(const Cardfile& cardfile, const KeptCardfile& plan, const fs::path& folder,
                    const CodePage& page) {
  NewFile out(folder, "index.json");
  // The object is put together by hand so that its opening bytes are exactly kIndexStart, with the
  // Cardfile's name as the value that follows.
  out.Write(kIndexStart);
  out.Write(Dumped(plan.cardfile));
  out.Write(",\"format\":" + Dumped(std::string(FormatName(plan.format))));
  out.Write(",\"code_page\":" + std::to_string(plan.code_page));
  out.Write(",");
  // Has to come before the cards: IsKeptCardsFolder reads only the first 8192 bytes, and card
  // texts could push the mark beyond them.
  out.Write(kIndexMark);
  out.Write(",\"cards\":[");
  bool first = true;
  for (const KeptCard& card : plan.cards) {
    if (!first) out.Write(",");
    first = false;
    // Cards are turned into JSON one at a time, so the whole index is never held as one document.
    out.Write(Dumped(CardJson(cardfile, card, page)));
  }
  out.Write("]}\n");
  out.Finish();
}

// Text for the page: markup characters escaped, and control characters, which a page may not
// hold, shown as their pictures (U+2400 and on).
std::string Escaped(std::string_view text) {
  std::string escaped;
  escaped.reserve(text.size());
  for (const char c : text) {
    switch (c) {
      case '&':
        escaped += "&amp;";
        break;
      case '<':
        escaped += "&lt;";
        break;
      case '>':
        escaped += "&gt;";
        break;
      case '"':
        escaped += "&quot;";
        break;
      case '\'':
        escaped += "&#39;";
        break;
      default: {
        // char may be signed, so the comparison is made on the unsigned value; otherwise the bytes
        // of multi-byte UTF-8 characters would count as below 0x20 and be broken up.
        const auto byte = static_cast<unsigned char>(c);
        if ((byte < 0x20 && c != '\n' && c != '\t') || byte == 0x7F) {
          // Byte 0x01 becomes U+2401, written as the three UTF-8 bytes E2 90 81. 0x7F lies outside
          // that run and has its own picture, U+2421, or E2 90 A1.
          const unsigned picture = byte == 0x7F ? 0x2421 : 0x2400 + byte;
          escaped += static_cast<char>(0xE0 | (picture >> 12));
          escaped += static_cast<char>(0x80 | ((picture >> 6) & 0x3F));
          escaped += static_cast<char>(0x80 | (picture & 0x3F));
        } else {
          escaped += c;
        }
      }
    }
  }
  return escaped;
}

// A file of the folder as a relative address: every byte outside the unreserved ones
// percent-encoded, so that no name reads as a path, a query or a fragment.
std::string Address(std::string_view name) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string address;
  for (const char c : name) {
    // isalnum is undefined for negative values, hence the unsigned byte. "a b.png" becomes
    // "a%20b.png", and a two-byte UTF-8 letter becomes two percent groups.
    const auto byte = static_cast<unsigned char>(c);
    if (std::isalnum(byte) != 0 || c == '-' || c == '_' || c == '.' || c == '~') {
      address += c;
    } else {
      address += '%';
      address += kHex[byte >> 4];
      address += kHex[byte & 0xF];
    }
  }
  return address;
}

constexpr std::string_view kPageStart = R"(<!DOCTYPE html>
<html xmlns="http://www.w3.org/1999/xhtml" lang="en">
<head>
<meta charset="utf-8" />
<meta name="viewport" content="width=device-width" />
<title>)";

// Closes the title that kPageStart leaves open; the escaped Cardfile name is written between the
// two.
constexpr std::string_view kPageStyle = R"(</title>
<style>
body { font-family: sans-serif; background: #f0f0f0; color: #000; margin: 1em; }
.card { background: #fff; border: 1px solid #808080; margin: 0 0 1em 0; padding: 0.5em 1em;
  max-width: 40em; }
.card h2 { font-size: 1.1em; border-bottom: 2px solid #c00000; margin: 0 0 0.5em 0; }
.card img { display: block; image-rendering: pixelated; margin: 0.5em 0; max-width: 100%;
  height: auto; }
.text { white-space: pre-wrap; font-family: inherit; margin: 0.5em 0; }
.problem { color: #a00000; }
</style>
</head>
<body>
)";

constexpr std::int64_t kWidestShown = 640;

void WriteIndexHtml(const Cardfile& cardfile, const KeptCardfile& plan, const fs::path& folder,
                    const CodePage& page) {
  NewFile out(folder, "index.html");
  out.Write(kPageStart);
  out.Write(Escaped(plan.cardfile));
  out.Write(kPageStyle);
  out.Write("<h1>" + Escaped(plan.cardfile) + "</h1>\n");
  for (const KeptCard& card : plan.cards) {
    const std::string number = std::to_string(card.number);
    std::string heading = "<section class=\"card\" id=\"card-";
    heading += number;
    heading += "\">\n<h2>";
    heading += number;
    heading += ". ";
    heading += Escaped(page.ToUtf8(card.title));
    heading += "</h2>\n";
    out.Write(heading);
    // The section is closed here and the rest skipped, because everything below reads
    // card.structure.
    if (!card.structure) {
      out.Write("<p class=\"problem\">This card cannot be read: " + Escaped(card.problem) +
                "</p>\n</section>\n");
      continue;
    }
    if (!card.picture_file.empty()) {
      // Pictures of 640 x 480 screens look small on today's: shown twice as large where that
      // still fits a card.
      std::string size;
      for (const KeptFile& file : card.files) {
        if (file.name != card.picture_file) continue;
        // A picture 320 wide is shown at 640, while one 321 wide would need 642 and keeps its own
        // size. Height uses the same factor, so the proportions hold.
        const std::int64_t scale = file.raster.width * 2 <= kWidestShown ? 2 : 1;
        size = " width=\"" + std::to_string(file.raster.width * scale) + "\" height=\"" +
               std::to_string(file.raster.height * scale) + "\"";
      }
      std::string image = "<img src=\"" + Address(card.picture_file) + "\"";
      image += size;
      image += " alt=\"The picture on card ";
      image += number;
      image += "\" />\n";
      out.Write(image);
    }
    for (const std::string& note : card.notes) {
      out.Write("<p class=\"problem\">" + Escaped(note) + "</p>\n");
    }
    out.Write("<pre class=\"text\">" + Escaped(CardText(cardfile, *card.structure, page)) +
              "</pre>\n");
    // A single file gets no list. With more, the text file is left out of it, as it has its own
    // link at the end of the section.
    if (card.files.size() > 1) {
      out.Write("<p class=\"files\">Files:");
      for (const KeptFile& file : card.files) {
        if (file.name == card.text_file) continue;
        out.Write(" <a href=\"" + Address(file.name) + "\">" + Escaped(file.name) + "</a>");
      }
      out.Write("</p>\n");
    }
    if (card.structure->attachment == CardAttachment::LinkedObject) {
      out.Write("<p class=\"link\">Linked to " +
                Escaped(page.ToUtf8(card.structure->object.topic)));
      if (!card.structure->object.item.empty()) {
        out.Write(", " + Escaped(page.ToUtf8(card.structure->object.item)));
      }
      out.Write("</p>\n");
    }
    out.Write("<p class=\"text-file\"><a href=\"" + Address(card.text_file) + "\">" +
              Escaped(card.text_file) + "</a></p>\n</section>\n");
  }
  out.Write("</body>\n</html>\n");
  out.Finish();
}

// Syncing a file does not record its name; the folder holding it must be synced too. EINVAL is let
// pass, since some file systems cannot sync a folder.
void SyncFolder(const fs::path& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) throw FileError(folder, ReasonFromErrno(errno));
  const bool synced = ::fsync(fd) == 0;
  // Saved before close, which may change errno.
  const int error = errno;
  ::close(fd);
  if (!synced && error != EINVAL) throw FileError(folder, ReasonFromErrno(error));
}

// A bare name such as "cards" has an empty parent, which open would refuse, so it becomes ".".
fs::path ParentOf(const fs::path& folder) {
  const fs::path parent = folder.parent_path();
  return parent.empty() ? fs::path(".") : parent;
}

// Removes what was built; a failure here leaves a hidden folder, which the error already
// explains.
void RemoveQuietly(const fs::path& path) {
  // The error_code form does not throw on a file system error, so the exception being handled in
  // WriteKeptCards stays the one reported.
  std::error_code ignored;
  fs::remove_all(path, ignored);
}

// Gives the finished folder its name. Where the file system cannot rename without replacing,
// a check just before stands in.
void Publish(const fs::path& built, const fs::path& folder, bool exchange) {
  // An exchange swaps the two names in one step, so the target's name is never missing. Without a
  // replacement, RENAME_NOREPLACE refuses if something took the name since WriteKeptCards looked.
  const unsigned flags = exchange ? RENAME_EXCHANGE : RENAME_NOREPLACE;
  if (::renameat2(AT_FDCWD, built.c_str(), AT_FDCWD, folder.c_str(), flags) == 0) return;
  int error = errno;
  // EINVAL means the file system does not know the flag, ENOSYS that the kernel lacks the call.
  // Any other error is final.
  if (error == EINVAL || error == ENOSYS) {
    if (exchange) {
      // The old folder moves aside under the built one's name, which is then free again.
      const fs::path aside = built.string() + "-old";
      if (::rename(folder.c_str(), aside.c_str()) == 0) {
        if (::rename(built.c_str(), folder.c_str()) == 0) {
          ::rename(aside.c_str(), built.c_str());
          return;
        }
        // Kept before the old folder is moved back, since that rename may overwrite errno.
        error = errno;
        ::rename(aside.c_str(), folder.c_str());
      } else {
        error = errno;
      }
    } else {
      struct stat existing {};
      // A plain rename would silently replace an empty folder, so anything found under the name
      // counts as taken.
      if (::lstat(folder.c_str(), &existing) == 0) {
        error = EEXIST;
      } else if (::rename(built.c_str(), folder.c_str()) == 0) {
        return;
      } else {
        error = errno;
      }
    }
  }
  throw FileError(
      folder, error == EEXIST || error == ENOTEMPTY ? "it exists already" : ReasonFromErrno(error));
}

}  // namespace

// Guards what may be replaced, and so deleted: any doubt, from a missing index to a symbolic link
// or a read error, leads towards false.
bool IsKeptCardsFolder(const fs::path& folder) {
  // Not blocking, so that a named pipe of that name cannot hold the command up.
  const int fd =
      ::open((folder / "index.json").c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (fd < 0) return false;
  struct stat status {};
  // Tested on the open descriptor, so it is the very file read below that is known to be a regular
  // one.
  if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
    ::close(fd);
    return false;
  }
  std::string head(8192, '\0');
  std::size_t got = 0;
  // read may return fewer bytes than asked for, so it repeats until the buffer is full or the file
  // ends. A shorter index is judged by what it has.
  while (got < head.size()) {
    const ssize_t read = ::read(fd, head.data() + got, head.size() - got);
    if (read < 0 && errno == EINTR) continue;
    if (read <= 0) break;
    got += static_cast<std::size_t>(read);
  }
  ::close(fd);
  head.resize(got);
  return head.starts_with(kIndexStart) && head.find(kIndexMark) != std::string::npos;
}

// Nothing under the target's name changes until Publish. The order is checks, building in a
// temporary folder, syncing it, publishing, then removing the old folder.
void WriteKeptCards(const Cardfile& cardfile, const KeptCardfile& plan, const fs::path& folder,
                    bool replace, const CodePage& code_page) {
  if (!plan.problem.empty())
    throw FileError(folder, "the Cardfile cannot be read: " + plan.problem);
  struct stat existing {};
  // lstat looks at a symbolic link itself, so a link to a folder is not taken for a folder and is
  // refused below.
  const bool exists = ::lstat(folder.c_str(), &existing) == 0;
  if (exists && !replace) throw FileError(folder, "it exists already");
  if (exists && (!S_ISDIR(existing.st_mode) || !IsKeptCardsFolder(folder))) {
    throw FileError(folder,
                    "it exists and is not a folder of kept cards (no index.json of this "
                    "program's in it), so it is not replaced");
  }
  std::error_code missing_parent;  // a parent that cannot be made fails in mkdtemp, named
  fs::create_directories(ParentOf(folder), missing_parent);
  // Placed in the target's own parent because a rename cannot cross file systems.
  std::string pattern = (ParentOf(folder) / TemporaryNamePattern(folder)).string();
  if (::mkdtemp(pattern.data()) == nullptr) throw FileError(folder, ReasonFromErrno(errno));
  // Taken only now, since mkdtemp writes the name it chose into pattern.
  const fs::path built = pattern;
  try {
    // mkdtemp's own mode is the owner's alone; the folder gets what a new folder gets.
    if (::chmod(built.c_str(), Masked(0777)) != 0) {
      throw FileError(folder, ReasonFromErrno(errno));
    }
    for (const KeptCard& card : plan.cards) {
      for (const KeptFile& file : card.files) WriteFile(cardfile, card, file, built, code_page);
    }
    WriteIndexJson(cardfile, plan, built, code_page);
    WriteIndexHtml(cardfile, plan, built, code_page);
    // Comes before Publish, so that the target's name does not reach a folder whose entries are
    // not yet on disk.
    SyncFolder(built);
    Publish(built, folder, exists);
  } catch (...) {
    RemoveQuietly(built);
    throw;
  }
  // After an exchange the built folder's name holds the old folder.
  if (exists) RemoveQuietly(built);
  // Records the new name in the parent. It stands outside the try because the folder is already
  // published: a failure here is reported, but the new folder stays.
  SyncFolder(ParentOf(folder));
}

}  // namespace pandrel
