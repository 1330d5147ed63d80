/*
 * Joins path and reason into the exception's what() text, and keeps both for separate use.
 */
#include "pandrel/file_error.h"

#include <cstring>

namespace pandrel {

// The base is initialised first, so its text is composed before the moves empty the parameters.
FileError::FileError(std::filesystem::path path, std::string reason)
    : std::runtime_error(path.string() + ": " + reason),
      path_(std::move(path)),
      reason_(std::move(reason)) {}

std::string ReasonFromErrno(int error_number) {
  return std::strerror(error_number);
}

}  // namespace pandrel
