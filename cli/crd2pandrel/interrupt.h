#pragma once

#include <filesystem>
#include <string_view>

namespace pandrel::cli {

// SIGINT, SIGTERM and SIGHUP remove a temporary output file being written, then end the
// process as that signal would have.
void InstallInterruptHandlers();

// WriteFileAtomically, with its temporary file known to the interrupt handlers for as long as
// it exists. Throws FileError.
void WriteOutputFile(const std::filesystem::path& target, std::string_view bytes, bool replace);

}  // namespace pandrel::cli
