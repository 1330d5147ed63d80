#pragma once

#include <cstdint>
#include <filesystem>
#include <istream>
#include <ostream>
#include <streambuf>
#include <string>
#include <string_view>
#include <vector>

namespace pandrel::cli {

// The file name that stands for standard input or output, and how people are shown the input.
inline constexpr std::string_view kStandardStream = "-";
inline constexpr std::string_view kStandardInputName = "standard input";

// Everything a stream holds up to its end, read in pieces and only then put in one block, so
// that reading a pipe of unknown length takes little more memory than what it held. Throws
// FileError naming `shown` when the stream fails.
std::vector<std::uint8_t> ReadToEnd(std::istream& in, const std::filesystem::path& shown);

enum class LineRead { Line, TooLong, Ended };

// One line of `in` into `line`, without its newline (LF, or CR LF as a file written on Windows
// has it), where it has at most `longest` bytes; the rest of a longer one is read past and
// dropped, so that a line costs no more than `longest` however long it is. Ended when the input
// ended before any byte of the line.
LineRead ReadLine(std::istream& in, std::string& line, std::size_t longest);

// An output stream buffer over a file descriptor that keeps the reason of a failed write, so
// that an error can name it ("No space left on device") rather than just that one happened.
class DescriptorOutputBuffer final : public std::streambuf {
 public:
  explicit DescriptorOutputBuffer(int fd) : fd_(fd) { setp(buffer_, buffer_ + sizeof buffer_); }
  ~DescriptorOutputBuffer() override { sync(); }
  DescriptorOutputBuffer(const DescriptorOutputBuffer&) = delete;
  DescriptorOutputBuffer& operator=(const DescriptorOutputBuffer&) = delete;

  // The errno of the first failed write; 0 while none failed.
  int failure() const noexcept { return failure_; }

 protected:
  int_type overflow(int_type c) override;
  std::streamsize xsputn(const char* s, std::streamsize n) override;
  int sync() override;

 private:
  bool WriteOut(const char* bytes, std::size_t size);

  int fd_;
  int failure_ = 0;
  char buffer_[1 << 16];
};

// Why writing to `out` failed: the system's reason where its buffer keeps one.
std::string OutputFailure(const std::ostream& out);

}  // namespace pandrel::cli
