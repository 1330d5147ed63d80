#pragma once

// The few services of the operating system that the engine and the command use, one
// implementation for each system (posix.cpp, win32.cpp), chosen when the build is configured.
// Every failure that concerns a file throws FileError naming the path given as `reported`, or
// the file itself, with the system's reason.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pandrel/native_file.h"

namespace pandrel::platform {

// A path from text as the command line gives it and the program holds it: the bytes as they
// are on POSIX, UTF-8 on Windows (where a path's string() is UTF-8 too).
std::filesystem::path PathOf(std::string_view text);

// What a name stands for, looked at without following a link.
enum class FileKind {
  Missing,
  Ordinary,
  Folder,
  Link,
  NamedPipe,
  Socket,
  CharacterDevice,
  BlockDevice,
  Other,
};

FileKind KindOf(const std::filesystem::path& path);
// "a folder", "a named pipe", ...; empty for an ordinary file, a missing one and any other kind.
std::string_view KindName(FileKind kind);
// Why a name that is no ordinary file is refused: "is a folder, not a file", or "is not an
// ordinary file" for a kind without a name.
std::string NotAFile(FileKind kind);

// Up to `limit` bytes (all of them when limit is negative) of an ordinary file, opened without
// ever waiting (a pipe put in its place would stall the open) and read to its end, past the
// size it had when opened.
std::vector<std::uint8_t> ReadOrdinaryFile(const std::filesystem::path& path, std::int64_t limit);

// Opens or creates an ordinary file for reading and writing, never through a link and never
// waiting.
NativeFile OpenScratchFile(const std::filesystem::path& path);

// The size of an open file; 0 where it cannot be told.
std::int64_t SizeOf(NativeFile file);
void Truncate(NativeFile file, const std::filesystem::path& reported);
// Reads until `size` bytes are in or the file ends; whatever lies past the end stays as it was.
void ReadAt(NativeFile file, char* data, std::size_t size, std::int64_t offset,
            const std::filesystem::path& reported);
// Reads what there is at `offset`, up to `size` bytes: 0 at the end.
std::size_t ReadSomeAt(NativeFile file, char* data, std::size_t size, std::int64_t offset,
                       const std::filesystem::path& reported);
// Writes every byte; a write that takes nothing counts as a full disk.
void WriteAt(NativeFile file, const char* data, std::size_t size, std::int64_t offset,
             const std::filesystem::path& reported);
// Flushes the file to disk and closes it, in every case.
void FlushAndClose(NativeFile file, const std::filesystem::path& reported);
// Closes the file; a failure is reported.
void CloseReporting(NativeFile file, const std::filesystem::path& reported);
void Close(NativeFile file) noexcept;

// The longest name a folder takes, and the longest path.
std::size_t LongestName(const std::filesystem::path& folder);
std::size_t LongestPath();

// A new, empty file under `pattern` whose last six characters "XXXXXX" become random ones,
// readable and writable by whoever may have a new file here (the user's umask). Its path
// replaces the pattern in `path`.
NativeFile CreateTemporaryFile(std::string& path, const std::filesystem::path& reported);
// Gives a finished and closed temporary file the target's name, never replacing a file already
// there unless `replace` is set.
void PublishTemporary(const std::string& temporary, const std::filesystem::path& target,
                      bool replace);
// Moves a file to a new name without ever replacing one, across file systems too (copied beside
// the target under `temporary_name`, flushed, published and only then removed at the source).
void MoveNoReplace(const std::filesystem::path& from, const std::filesystem::path& to,
                   const std::string& temporary_name);
// Removes a file; one already gone, or a name under no folder, is no failure.
void RemoveIfPresent(const std::filesystem::path& path);
// Removes a file, quietly: for undoing, where a failure has nobody to tell.
void RemoveQuietly(const char* path) noexcept;

// An open file without a name in `folder`, gone when it is closed or the process ends, however
// it ends.
NativeFile CreateUnnamedFile(const std::filesystem::path& folder);
// Where unnamed files go: $TMPDIR or /tmp, %TEMP% on Windows.
std::filesystem::path TemporaryFolder();

// The user's folders; empty where there is none.
std::filesystem::path HomeFolder();
// Where programs keep the user's data: $XDG_DATA_HOME or ~/.local/share, %LOCALAPPDATA%.
std::filesystem::path DataFolder();
// A folder of the user's own that nobody else may enter and that the session empties
// ($XDG_RUNTIME_DIR).
std::filesystem::path UserRuntimeFolder();
// Whether this user may create files in the folder.
bool TakesFiles(const std::filesystem::path& folder);
// A new folder in the temporary folder that only this user may enter, under a name nobody could
// foresee; empty when it cannot be made.
std::filesystem::path MakePrivateFolder();
// Removes a folder only if it is empty.
void RemoveEmptyFolder(const std::filesystem::path& folder) noexcept;

// Opens each standard stream the parent left closed on the null device, so that no file opened
// later takes its place; ends the process with status 127 when that cannot be done.
void OpenClosedStandardStreams() noexcept;
// Standard input and output carry bytes as they are, never translated line ends; a console
// shows standard error's UTF-8 as characters.
void PrepareStandardStreams();
// Whether standard stream 0, 1 or 2 is a terminal (a console).
bool IsTerminal(int stream);
// Writes what the standard stream takes of the bytes, as write(2) does: the count, or -1 with
// the reason in `error` (an errno value). A console is given the UTF-8 as characters.
std::ptrdiff_t WriteStandard(int stream, const char* bytes, std::size_t size, int& error);
// The command line's arguments in UTF-8.
std::vector<std::string> CommandLineArguments(int argc, char** argv);

// Every event that would end the process from outside it (the catchable signals; on Windows
// Ctrl+C, Ctrl+Break and the console's closing) removes the temporary file armed, if any, and
// then ends the process as the event would have. An event the parent left ignored stays
// ignored; a file size limit fails the write instead of ending the process.
void InstallEndingHandlers();
// Holds those events off until ReleaseEndings: what happens meanwhile is finished or undone
// first.
void HoldEndings();
void ReleaseEndings();
// The temporary file an ending event removes, until disarmed. Call with the events held.
void ArmTemporary(const char* path);
void DisarmTemporary();

// What a code page makes of a byte or two on their own.
struct DecodedPiece {
  bool complete = false;    // one character of the Basic Multilingual Plane, or the zero byte
  bool incomplete = false;  // the start of a character
  char16_t character = 0;
};

// One code page's decoder of pieces. Throws std::runtime_error when the system has no such
// page.
class CodePageDecoder {
 public:
  explicit CodePageDecoder(int number);
  ~CodePageDecoder();
  CodePageDecoder(const CodePageDecoder&) = delete;
  CodePageDecoder& operator=(const CodePageDecoder&) = delete;

  DecodedPiece Decode(std::string_view piece) const;
  int number() const { return number_; }

 private:
  int number_;
  void* converter_;
};

// The system's own ANSI code page where it has one (Windows); nullopt where the locale's name
// tells.
std::optional<int> SystemAnsiCodePage();

}  // namespace pandrel::platform
