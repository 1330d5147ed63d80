#pragma once

#include <filesystem>
#include <stdexcept>
#include <string>

namespace pandrel {

// A failure of the file system, carrying the file it concerns and why, so that whoever reports
// it can name both.
class FileError : public std::runtime_error {
 public:
  FileError(std::filesystem::path path, std::string reason);

  const std::filesystem::path& path() const noexcept { return path_; }
  const std::string& reason() const noexcept { return reason_; }

 private:
  std::filesystem::path path_;
  std::string reason_;
};

// The reason text for an errno value, e.g. "No such file or directory".
std::string ReasonFromErrno(int error_number);

}  // namespace pandrel
