#pragma once

#include <string_view>

// The program's fixed texts that both the windows and the command show, as they stand.
namespace pandrel::messages {

inline constexpr std::string_view kLongRecord =
    "A long record has caused an error in the import process\rClick cancel and use manual import";
inline constexpr std::string_view kLongRecordTitle = "Pandrel Import";
inline constexpr std::string_view kNotACardfile = "Not a Windows 3.1 cardfile";
inline constexpr std::string_view kNotACardfileTitle = "Pandrel Import";
// The last line of both programs' --version.
inline constexpr std::string_view kLicence =
    "MIT License, Copyright (c) 2026 The Pandrel Import Manager developers";

}  // namespace pandrel::messages
