#pragma once

#include <string_view>

// The program's fixed texts that both the windows and the command show, as they stand.
namespace pandrel::messages {

inline constexpr std::string_view kLongRecord =
    "A long record has caused an error in the import process\rClick cancel and use manual import";
inline constexpr std::string_view kLongRecordTitle = "Pandrel Import";
// The advice that ends the long-record message, after a card that the structure import cannot
// read too.
inline constexpr std::string_view kUseManualImport = "Click cancel and use manual import";
static_assert(kLongRecord.ends_with(kUseManualImport));
inline constexpr std::string_view kNotACardfile = "Not a Windows 3.1 cardfile";
inline constexpr std::string_view kNotACardfileTitle = "Pandrel Import";
// The last line of both programs' --version.
inline constexpr std::string_view kLicence =
    "MIT License, Copyright (c) 2026 The Pandrel Import Manager developers";
// The command's refusal of the later Unicode Cardfile, after the file's name.
inline constexpr std::string_view kUnicodeCardfile =
    "is a DKO Cardfile, the Unicode form of later Cardfile versions, which crd2pandrel does not "
    "read: only the Windows 3.x formats MGC and RRG are converted";

}  // namespace pandrel::messages
