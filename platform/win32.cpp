// windows.h first: the other system headers build on its macros.
// clang-format off
#include <windows.h>
#include <shellapi.h>
// clang-format on
#include <fcntl.h>
#include <io.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <iostream>
#include <stdexcept>
#include <streambuf>
#include <utility>

#include "pandrel/file_error.h"
#include "pandrel/platform.h"

namespace pandrel::platform {
namespace {

HANDLE Handle(NativeFile file) {
  // NOLINTNEXTLINE(performance-no-int-to-ptr)
  return reinterpret_cast<HANDLE>(file);
}

NativeFile Native(HANDLE handle) {
  return reinterpret_cast<NativeFile>(handle);
}

// The reasons people on either system read alike: the common failures say what glibc says,
// the others what Windows says.
std::string Reason(DWORD error) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_BAD_NETPATH:
    case ERROR_INVALID_DRIVE:
      return "No such file or directory";
    case ERROR_ACCESS_DENIED:
    case ERROR_WRITE_PROTECT:
      return "Permission denied";
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
      return "it is in use by another program";
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
      return "File exists";
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return "No space left on device";
    case ERROR_FILENAME_EXCED_RANGE:
      return "File name too long";
    case ERROR_DIRECTORY:
      return "Not a directory";
    case ERROR_NOT_SAME_DEVICE:
      return "Invalid cross-device link";
    default:
      break;
  }
  wchar_t* text = nullptr;
  const DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, error, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::string reason;
  if (length > 0 && text != nullptr) {
    reason = std::filesystem::path(std::wstring(text, length)).string();
    LocalFree(text);
  }
  while (!reason.empty() && (reason.back() == '\n' || reason.back() == '\r' ||
                             reason.back() == ' ' || reason.back() == '.')) {
    reason.pop_back();
  }
  if (reason.empty()) reason = "Windows error " + std::to_string(error);
  return reason;
}

[[noreturn]] void Fail(const std::filesystem::path& reported, DWORD error) {
  throw FileError(reported, Reason(error));
}

[[noreturn]] void FailLast(const std::filesystem::path& reported) {
  Fail(reported, GetLastError());
}

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

class OwnedHandle {
 public:
  explicit OwnedHandle(HANDLE handle) : handle_(handle) {}
  ~OwnedHandle() {
    if (handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
  }
  OwnedHandle(const OwnedHandle&) = delete;
  OwnedHandle& operator=(const OwnedHandle&) = delete;
  HANDLE get() const { return handle_; }
  HANDLE release() { return std::exchange(handle_, INVALID_HANDLE_VALUE); }

 private:
  HANDLE handle_;
};

// One read or write at an offset, as pread and pwrite do: a synchronous handle takes the
// offset from the OVERLAPPED and stays 64-bit all the way.
OVERLAPPED At(std::int64_t offset) {
  OVERLAPPED at{};
  at.Offset = static_cast<DWORD>(static_cast<std::uint64_t>(offset) & 0xFFFFFFFFu);
  at.OffsetHigh = static_cast<DWORD>(static_cast<std::uint64_t>(offset) >> 32);
  return at;
}

DWORD Chunk(std::size_t size) {
  constexpr std::size_t kLargest = 1u << 30;
  return static_cast<DWORD>(size < kLargest ? size : kLargest);
}

// Random characters for a new name: CREATE_NEW refuses a name taken, so they only need to
// differ from one try to the next, and between processes.
void FillRandom(std::string& path) {
  static constexpr std::string_view kLetters =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  static std::uint64_t state = 0;
  if (state == 0) {
    LARGE_INTEGER counter{};
    QueryPerformanceCounter(&counter);
    state = (static_cast<std::uint64_t>(counter.QuadPart) << 16) ^ GetCurrentProcessId() ^
            0x9E3779B97F4A7C15u;
  }
  for (std::size_t i = path.size() - 6; i < path.size(); ++i) {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    path[i] = kLetters[state % kLetters.size()];
  }
}

// A new file under `pattern` ("...XXXXXX"), with `flags`; the path taken replaces the pattern.
HANDLE CreateUnder(std::string& path, DWORD flags, const std::filesystem::path& reported) {
  const std::string pattern = path;
  for (int attempt = 0; attempt < 100; ++attempt) {
    path = pattern;
    FillRandom(path);
    const HANDLE handle = CreateFileW(PathOf(path).c_str(), GENERIC_READ | GENERIC_WRITE, kShareAll,
                                      nullptr, CREATE_NEW, flags, nullptr);
    if (handle != INVALID_HANDLE_VALUE) return handle;
    const DWORD error = GetLastError();
    if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) Fail(reported, error);
  }
  Fail(reported, ERROR_FILE_EXISTS);
}

}  // namespace

std::filesystem::path PathOf(std::string_view text) {
  // libstdc++ widens a char string byte by byte here, yet gives string() as UTF-8: only char8_t
  // is read as UTF-8.
  return std::filesystem::path(
      std::u8string(reinterpret_cast<const char8_t*>(text.data()), text.size()));
}

FileKind KindOf(const std::filesystem::path& path) {
  const DWORD attributes = GetFileAttributesW(path.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES) {
    if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) return FileKind::Link;
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return FileKind::Folder;
    return FileKind::Ordinary;
  }
  // Devices (NUL, CON, COM1) and pipes have no attributes but open.
  const OwnedHandle handle(CreateFileW(path.c_str(), 0, kShareAll, nullptr, OPEN_EXISTING,
                                       FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  if (handle.get() == INVALID_HANDLE_VALUE) return FileKind::Missing;
  switch (GetFileType(handle.get())) {
    case FILE_TYPE_CHAR:
      return FileKind::CharacterDevice;
    case FILE_TYPE_PIPE:
      return FileKind::NamedPipe;
    case FILE_TYPE_DISK:
      return FileKind::Ordinary;
    default:
      return FileKind::Other;
  }
}

std::vector<std::uint8_t> ReadOrdinaryFile(const std::filesystem::path& path, std::int64_t limit) {
  const DWORD attributes = GetFileAttributesW(path.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    throw FileError(path, "is a folder, not a file");
  }
  const OwnedHandle file(CreateFileW(path.c_str(), GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING,
                                     FILE_ATTRIBUTE_NORMAL, nullptr));
  if (file.get() == INVALID_HANDLE_VALUE) FailLast(path);
  if (GetFileType(file.get()) != FILE_TYPE_DISK) throw FileError(path, "is not an ordinary file");
  LARGE_INTEGER size{};
  if (!GetFileSizeEx(file.get(), &size)) FailLast(path);
  auto expected = static_cast<std::size_t>(size.QuadPart);
  if (limit >= 0 && expected > static_cast<std::size_t>(limit)) {
    expected = static_cast<std::size_t>(limit);
  }
  std::vector<std::uint8_t> bytes(expected);
  std::size_t done = 0;
  // Read on past the size seen at the start: a file may have grown since.
  for (;;) {
    if (limit >= 0 && done >= static_cast<std::size_t>(limit)) break;
    if (done == bytes.size()) bytes.resize(bytes.size() + (1 << 16));
    std::size_t want = bytes.size() - done;
    if (limit >= 0) want = std::min(want, static_cast<std::size_t>(limit) - done);
    DWORD got = 0;
    if (!ReadFile(file.get(), bytes.data() + done, Chunk(want), &got, nullptr)) FailLast(path);
    if (got == 0) break;
    done += got;
  }
  bytes.resize(done);
  return bytes;
}

NativeFile OpenScratchFile(const std::filesystem::path& path) {
  // Never through a link: the reparse point itself is opened, and refused below.
  OwnedHandle file(CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, kShareAll, nullptr,
                               OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT,
                               nullptr));
  if (file.get() == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    const FileKind kind = KindOf(path);
    if (kind != FileKind::Ordinary && kind != FileKind::Missing) {
      throw FileError(path, NotAFile(kind));
    }
    Fail(path, error);
  }
  BY_HANDLE_FILE_INFORMATION info{};
  if (GetFileType(file.get()) != FILE_TYPE_DISK || !GetFileInformationByHandle(file.get(), &info)) {
    throw FileError(path, NotAFile(KindOf(path)));
  }
  if ((info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
    throw FileError(path, NotAFile(FileKind::Link));
  }
  return Native(file.release());
}

std::int64_t SizeOf(NativeFile file) {
  LARGE_INTEGER size{};
  if (!GetFileSizeEx(Handle(file), &size)) return 0;
  return size.QuadPart;
}

void Truncate(NativeFile file, const std::filesystem::path& reported) {
  const LARGE_INTEGER start{};
  if (!SetFilePointerEx(Handle(file), start, nullptr, FILE_BEGIN) || !SetEndOfFile(Handle(file))) {
    FailLast(reported);
  }
}

std::size_t ReadSomeAt(NativeFile file, char* data, std::size_t size, std::int64_t offset,
                       const std::filesystem::path& reported) {
  OVERLAPPED at = At(offset);
  DWORD got = 0;
  if (!ReadFile(Handle(file), data, Chunk(size), &got, &at)) {
    const DWORD error = GetLastError();
    if (error == ERROR_HANDLE_EOF) return 0;
    Fail(reported, error);
  }
  return got;
}

void WriteAt(NativeFile file, const char* data, std::size_t size, std::int64_t offset,
             const std::filesystem::path& reported) {
  std::size_t done = 0;
  while (done < size) {
    OVERLAPPED at = At(offset + static_cast<std::int64_t>(done));
    DWORD put = 0;
    if (!WriteFile(Handle(file), data + done, Chunk(size - done), &put, &at)) FailLast(reported);
    if (put == 0) Fail(reported, ERROR_DISK_FULL);
    done += put;
  }
}

void FlushAndClose(NativeFile file, const std::filesystem::path& reported) {
  const bool flushed = FlushFileBuffers(Handle(file)) != 0;
  const DWORD flush_error = GetLastError();
  if (!CloseHandle(Handle(file)) && flushed) FailLast(reported);
  if (!flushed) Fail(reported, flush_error);
}

void CloseReporting(NativeFile file, const std::filesystem::path& reported) {
  if (!CloseHandle(Handle(file))) FailLast(reported);
}

void Close(NativeFile file) noexcept {
  if (file != kNoFile) CloseHandle(Handle(file));
}

std::size_t LongestName(const std::filesystem::path&) {
  return 255;
}

std::size_t LongestPath() {
  return MAX_PATH;
}

NativeFile CreateTemporaryFile(std::string& path, const std::filesystem::path& reported) {
  // Shared for deletion, so that an ending event can remove it while it is still open.
  return Native(CreateUnder(path, FILE_ATTRIBUTE_NORMAL, reported));
}

void PublishTemporary(const std::string& temporary, const std::filesystem::path& target,
                      bool replace) {
  const std::filesystem::path from = PathOf(temporary);
  if (replace) {
    // One rename that replaces, as rename(2) is. (ReplaceFileW, which would also keep the old
    // file's attributes, fails under Wine with "Not a directory".)
    if (!MoveFileExW(from.c_str(), target.c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
      FailLast(target);
    }
    return;
  }
  // Without MOVEFILE_REPLACE_EXISTING the move refuses any file under the name.
  if (MoveFileExW(from.c_str(), target.c_str(), MOVEFILE_WRITE_THROUGH)) return;
  const DWORD error = GetLastError();
  if (error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS) {
    throw FileError(target, "a file of that name already exists");
  }
  Fail(target, error);
}

void MoveNoReplace(const std::filesystem::path& from, const std::filesystem::path& to,
                   const std::string&) {
  // Across volumes the system copies and removes the source only once the copy is whole.
  if (MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_COPY_ALLOWED | MOVEFILE_WRITE_THROUGH)) {
    return;
  }
  const DWORD error = GetLastError();
  if (error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS) {
    throw FileError(to, "a file of that name already exists");
  }
  const bool source_missing = GetFileAttributesW(from.c_str()) == INVALID_FILE_ATTRIBUTES;
  Fail((error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) && source_missing ? from
                                                                                          : to,
       error);
}

void RemoveIfPresent(const std::filesystem::path& path) {
  if (DeleteFileW(path.c_str())) return;
  const DWORD error = GetLastError();
  if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) return;
  Fail(path, error);
}

void RemoveQuietly(const char* path) noexcept {
  try {
    DeleteFileW(PathOf(path).c_str());
  } catch (...) {  // a path that cannot be converted was never created
  }
}

NativeFile CreateUnnamedFile(const std::filesystem::path& folder) {
  // An open file cannot lose its name here: the system removes it when its last handle closes,
  // which the end of the process does too.
  std::string path = (folder / ".crd2pandrel.XXXXXX").string();
  return Native(CreateUnder(path, FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, folder));
}

std::filesystem::path TemporaryFolder() {
  wchar_t folder[MAX_PATH + 2];
  const DWORD length = GetTempPathW(MAX_PATH + 2, folder);
  if (length == 0 || length > MAX_PATH + 1) return ".";
  std::filesystem::path path(std::wstring(folder, length));
  return path.has_filename() ? path : path.parent_path();
}

namespace {

std::filesystem::path FolderFromEnvironment(const wchar_t* name) {
  const wchar_t* value = _wgetenv(name);
  if (value == nullptr || *value == L'\0') return {};
  std::filesystem::path folder(value);
  return folder.is_absolute() ? folder : std::filesystem::path();
}

}  // namespace

std::filesystem::path HomeFolder() {
  return FolderFromEnvironment(L"USERPROFILE");
}

std::filesystem::path DataFolder() {
  return FolderFromEnvironment(L"LOCALAPPDATA");
}

std::filesystem::path UserRuntimeFolder() {
  return {};
}

// Windows grants by access lists that only an attempt tells; a folder is taken as it stands.
bool TakesFiles(const std::filesystem::path& folder) {
  const DWORD attributes = GetFileAttributesW(folder.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

std::filesystem::path MakePrivateFolder() {
  // The user's temporary folder is the user's own; a folder in it inherits that.
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string path = (TemporaryFolder() / "pandrel-XXXXXX").string();
    FillRandom(path);
    if (CreateDirectoryW(PathOf(path).c_str(), nullptr)) return PathOf(path);
    if (GetLastError() != ERROR_ALREADY_EXISTS) break;
  }
  return {};
}

void RemoveEmptyFolder(const std::filesystem::path& folder) noexcept {
  RemoveDirectoryW(folder.c_str());
}

void OpenClosedStandardStreams() noexcept {
  for (int fd = 0; fd <= 2; ++fd) {
    if (_get_osfhandle(fd) >= 0) continue;
    const int opened = _open("NUL", _O_RDONLY | _O_BINARY);
    if (opened == fd) continue;
    if (opened < 0 || _dup2(opened, fd) != 0) _exit(127);
    _close(opened);
  }
}

namespace {

// Console output is characters: UTF-8 is given to the console as UTF-16, a sequence cut by
// the end of one write kept for the next.
class ConsoleWriter {
 public:
  explicit ConsoleWriter(HANDLE console) : console_(console) {}

  bool Write(const char* bytes, std::size_t size) {
    std::string text(pending_, pending_size_);
    text.append(bytes, size);
    std::size_t whole = text.size();
    // Back to the start of a sequence that may be cut.
    std::size_t back = 0;
    while (back < 3 && back < whole &&
           (static_cast<unsigned char>(text[whole - 1 - back]) & 0xC0) == 0x80) {
      ++back;
    }
    if (back < whole) {
      const auto lead = static_cast<unsigned char>(text[whole - 1 - back]);
      const std::size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
      if (length > back + 1) whole -= back + 1;
    }
    pending_size_ = text.size() - whole;
    std::memcpy(pending_, text.data() + whole, pending_size_);
    if (whole == 0) return true;
    const int units =
        MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(whole), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(units), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(whole), wide.data(), units);
    const wchar_t* next = wide.data();
    auto left = static_cast<DWORD>(wide.size());
    while (left > 0) {
      DWORD written = 0;
      if (!WriteConsoleW(console_, next, left, &written, nullptr) || written == 0) return false;
      next += written;
      left -= written;
    }
    return true;
  }

 private:
  HANDLE console_;
  char pending_[4] = {};
  std::size_t pending_size_ = 0;
};

HANDLE ConsoleOf(int stream) {
  const auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(stream));
  DWORD mode = 0;
  if (handle == INVALID_HANDLE_VALUE || GetFileType(handle) != FILE_TYPE_CHAR ||
      !GetConsoleMode(handle, &mode)) {
    return INVALID_HANDLE_VALUE;
  }
  return handle;
}

ConsoleWriter* ConsoleWriterOf(int stream) {
  static std::array<ConsoleWriter*, 3> writers = {};
  static std::array<bool, 3> looked = {};
  if (stream < 0 || stream > 2) return nullptr;
  const auto index = static_cast<std::size_t>(stream);
  if (!looked[index]) {
    looked[index] = true;
    if (const HANDLE console = ConsoleOf(stream); console != INVALID_HANDLE_VALUE) {
      writers[index] = new ConsoleWriter(console);  // for the life of the process
    }
  }
  return writers[index];
}

// Standard error on a console, unbuffered as std::cerr is.
class ConsoleErrorBuffer final : public std::streambuf {
 protected:
  int_type overflow(int_type c) override {
    if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
    const char byte = traits_type::to_char_type(c);
    return ConsoleWriterOf(2)->Write(&byte, 1) ? c : traits_type::eof();
  }
  std::streamsize xsputn(const char* s, std::streamsize n) override {
    return ConsoleWriterOf(2)->Write(s, static_cast<std::size_t>(n)) ? n : 0;
  }
};

}  // namespace

void PrepareStandardStreams() {
  // Standard error too: the same bytes on either system wherever it is redirected.
  for (int stream = 0; stream <= 2; ++stream) _setmode(stream, _O_BINARY);
  if (ConsoleWriterOf(2) != nullptr) {
    static ConsoleErrorBuffer error_buffer;
    std::cerr.rdbuf(&error_buffer);
  }
}

bool IsTerminal(int stream) {
  return ConsoleOf(stream) != INVALID_HANDLE_VALUE;
}

std::ptrdiff_t WriteStandard(int stream, const char* bytes, std::size_t size, int& error) {
  if (ConsoleWriter* console = ConsoleWriterOf(stream); console != nullptr) {
    if (console->Write(bytes, size)) return static_cast<std::ptrdiff_t>(size);
    error = EIO;
    return -1;
  }
  const int put = _write(stream, bytes, Chunk(size));
  if (put < 0) error = errno;
  return put;
}

std::vector<std::string> CommandLineArguments(int argc, char** argv) {
  // The narrow arguments are in the ANSI code page, which cannot hold every file name.
  int count = 0;
  wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
  if (wide == nullptr) return {argv, argv + argc};
  std::vector<std::string> arguments;
  for (int i = 0; i < count; ++i) arguments.push_back(std::filesystem::path(wide[i]).string());
  LocalFree(wide);
  return arguments;
}

namespace {

// The console handler runs on a thread of its own: the lock keeps it from removing the
// temporary file while the main thread creates, publishes or removes it.
struct EndingsLock {
  EndingsLock() { InitializeCriticalSection(&section); }
  CRITICAL_SECTION section{};
};
EndingsLock g_endings;
wchar_t g_temporary[32768];
bool g_temporary_armed = false;

// The status a shell on Linux would see for the signal nearest each event.
BOOL WINAPI OnConsoleEvent(DWORD event) {
  EnterCriticalSection(&g_endings.section);
  if (g_temporary_armed) DeleteFileW(g_temporary);
  const UINT status = event == CTRL_C_EVENT       ? 128 + 2
                      : event == CTRL_BREAK_EVENT ? 128 + 3
                                                  : 128 + 1;
  ExitProcess(status);
}

}  // namespace

void InstallEndingHandlers() {
  // A process started with Ctrl+C ignored keeps ignoring it: the handler never hears of it.
  SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
}

void HoldEndings() {
  EnterCriticalSection(&g_endings.section);
}

void ReleaseEndings() {
  LeaveCriticalSection(&g_endings.section);
}

void ArmTemporary(const char* path) {
  try {
    const std::wstring wide = PathOf(path).wstring();
    if (wide.size() >= std::size(g_temporary)) return;
    std::wmemcpy(g_temporary, wide.c_str(), wide.size() + 1);
    g_temporary_armed = true;
  } catch (...) {  // a path that cannot be converted was never created
  }
}

void DisarmTemporary() {
  g_temporary_armed = false;
}

CodePageDecoder::CodePageDecoder(int number) : number_(number), converter_(nullptr) {
  if (!IsValidCodePage(static_cast<UINT>(number))) {
    throw std::runtime_error("cannot decode code page " + std::to_string(number) +
                             ": the system has no code page " + std::to_string(number));
  }
}

CodePageDecoder::~CodePageDecoder() = default;

DecodedPiece CodePageDecoder::Decode(std::string_view piece) const {
  DecodedPiece answer;
  const auto page = static_cast<UINT>(number_);
  wchar_t out[4];
  const int made = MultiByteToWideChar(page, MB_ERR_INVALID_CHARS, piece.data(),
                                       static_cast<int>(piece.size()), out, 4);
  if (made == 0) {
    answer.incomplete =
        piece.size() == 1 && IsDBCSLeadByteEx(page, static_cast<BYTE>(piece.front())) != 0;
    return answer;
  }
  if (made == 1 && out[0] != 0) {
    answer.complete = true;
    answer.character = static_cast<char16_t>(out[0]);
  } else if (made == 1 && piece.size() == 1) {
    answer.complete = true;  // the zero byte
  }
  return answer;
}

std::optional<int> SystemAnsiCodePage() {
  return static_cast<int>(GetACP());
}

}  // namespace pandrel::platform
