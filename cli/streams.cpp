/*
 * Reads input streams and writes standard output with closer control over limits and failures than
 * the plain stream operators give. ReadToEnd takes a whole input and ReadLine a single line of
 * bounded length. DescriptorOutputBuffer gathers output in buffer_ and sends it on through
 * WriteOut, which records the first error in failure_; after that nothing more is written, and
 * OutputFailure can still give the reason.
 */
#include "crd2pandrel/streams.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <list>
#include <memory>

#include "pandrel/file_error.h"
#include "pandrel/platform.h"

namespace pandrel::cli {

std::vector<std::uint8_t> ReadToEnd(std::istream& in, const std::filesystem::path& shown) {
  // Pieces that grow to a size that is its own mapping, given back to the system once copied;
  // small ones first, since most inputs are small.
  constexpr std::size_t kLargestPiece = 1 << 20;
  std::size_t piece_size = 1 << 14;
  struct Piece {
    std::unique_ptr<std::uint8_t[]> bytes;
    std::size_t size = 0;
  };
  std::list<Piece> pieces;
  std::size_t total = 0;
  // The last read usually comes up short, which ends the loop, yet gcount still tells how many
  // bytes arrived and they are kept.
  while (in) {
    Piece piece{std::make_unique_for_overwrite<std::uint8_t[]>(piece_size), 0};
    in.read(reinterpret_cast<char*>(piece.bytes.get()), static_cast<std::streamsize>(piece_size));
    // From 16 KiB the size doubles with each read and stays at 1 MiB from the seventh piece on.
    piece_size = std::min(2 * piece_size, kLargestPiece);
    piece.size = static_cast<std::size_t>(in.gcount());
    total += piece.size;
    if (piece.size > 0) pieces.push_back(std::move(piece));
  }
  // Only badbit means a read error; reaching the end sets failbit as well, which is normal here.
  if (in.bad()) throw FileError(shown, "cannot be read to its end");
  std::vector<std::uint8_t> bytes;
  bytes.reserve(total);
  while (!pieces.empty()) {
    // Each piece is freed as soon as it is copied, so the input is not held twice until the end.
    const Piece& piece = pieces.front();
    bytes.insert(bytes.end(), piece.bytes.get(), piece.bytes.get() + piece.size);
    pieces.pop_front();
  }
  return bytes;
}

// An overlong line is read to its newline but not kept, so the next call starts on a new line. A
// last line without a newline still counts as a line; Ended means that no byte came at all.
LineRead ReadLine(std::istream& in, std::string& line, std::size_t longest) {
  line.clear();
  if (!in) return LineRead::Ended;
  std::streambuf& buffer = *in.rdbuf();
  bool any = false;
  bool too_long = false;
  for (;;) {
    const std::streambuf::int_type next = buffer.sbumpc();
    if (std::streambuf::traits_type::eq_int_type(next, std::streambuf::traits_type::eof())) {
      // Reading from the buffer directly leaves the stream's state alone, so the end is recorded
      // by hand.
      in.setstate(std::ios::eofbit);
      if (!any) return LineRead::Ended;
      break;
    }
    any = true;
    const char c = std::streambuf::traits_type::to_char_type(next);
    if (c == '\n') break;
    if (line.size() < longest) {
      line += c;
    } else {
      too_long = true;
    }
  }
  if (too_long) line.clear();
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return too_long ? LineRead::TooLong : LineRead::Line;
}

// One write may take only part of the bytes, hence the loop. An interrupted write is tried again.
bool DescriptorOutputBuffer::WriteOut(const char* bytes, std::size_t size) {
  while (size > 0) {
    if (failure_ != 0) return false;
    int error = 0;
    const std::ptrdiff_t put = platform::WriteStandard(fd_, bytes, size, error);
    if (put < 0 && error == EINTR) continue;
    if (put <= 0) {
      // A write that takes nothing and gives no error is treated as a full device; retrying it
      // could loop forever.
      failure_ = put < 0 ? error : ENOSPC;
      return false;
    }
    bytes += put;
    size -= static_cast<std::size_t>(put);
  }
  return failure_ == 0;
}

int DescriptorOutputBuffer::sync() {
  const auto pending = static_cast<std::size_t>(pptr() - pbase());
  const bool written = WriteOut(pbase(), pending);
  // The buffer is emptied even after a failure, so that later output has room; the pending bytes
  // are then lost and failure_ tells why.
  setp(buffer_, buffer_ + sizeof buffer_);
  return written ? 0 : -1;
}

// Called when the buffer is full: sends it off, then stores `c` as the first byte of the empty
// one. An eof for `c` only flushes.
DescriptorOutputBuffer::int_type DescriptorOutputBuffer::overflow(int_type c) {
  if (sync() != 0) return traits_type::eof();
  if (!traits_type::eq_int_type(c, traits_type::eof())) {
    *pptr() = traits_type::to_char_type(c);
    pbump(1);
  }
  return traits_type::not_eof(c);
}

std::streamsize DescriptorOutputBuffer::xsputn(const char* s, std::streamsize n) {
  const auto size = static_cast<std::size_t>(n);
  if (size <= static_cast<std::size_t>(epptr() - pptr())) {
    std::memcpy(pptr(), s, size);
    pbump(static_cast<int>(n));
    return n;
  }
  // What does not fit goes out directly, but only after the buffered bytes, which keeps the order.
  if (sync() != 0 || !WriteOut(s, size)) return 0;
  return n;
}

// A stream with another kind of buffer, or with no error recorded, gets the general wording.
std::string OutputFailure(const std::ostream& out) {
  if (const auto* buffer = dynamic_cast<const DescriptorOutputBuffer*>(out.rdbuf());
      buffer != nullptr && buffer->failure() != 0) {
    return ReasonFromErrno(buffer->failure());
  }
  return "write error";
}

}  // namespace pandrel::cli
