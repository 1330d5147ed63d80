// What both systems share above their own calls.

#include "pandrel/platform.h"

namespace pandrel::platform {

std::string_view KindName(FileKind kind) {
  switch (kind) {
    case FileKind::Folder:
      return "a folder";
    case FileKind::Link:
      return "a symbolic link";
    case FileKind::NamedPipe:
      return "a named pipe";
    case FileKind::Socket:
      return "a socket";
    case FileKind::CharacterDevice:
      return "a character device";
    case FileKind::BlockDevice:
      return "a block device";
    case FileKind::Missing:
    case FileKind::Ordinary:
    case FileKind::Other:
      break;
  }
  return {};
}

// Does not check that a refusal is due: an ordinary or a missing file also gives "is not an
// ordinary file", so callers test the kind first.
std::string NotAFile(FileKind kind) {
  const std::string_view name = KindName(kind);
  if (name.empty()) return "is not an ordinary file";
  return "is " + std::string(name) + ", not a file";
}

// ReadSomeAt may return less than asked, so the offset moves on with what is in: if 100 bytes at
// 10 yield 60, the next call asks for 40 at 70.
void ReadAt(NativeFile file, char* data, std::size_t size, std::int64_t offset,
            const std::filesystem::path& reported) {
  std::size_t done = 0;
  while (done < size) {
    const std::size_t got = ReadSomeAt(file, data + done, size - done,
                                       offset + static_cast<std::int64_t>(done), reported);
    // The end of the file is no error, and the caller is not told how much was read.
    if (got == 0) break;
    done += got;
  }
}

}  // namespace pandrel::platform
