#pragma once

#include <QString>
#include <filesystem>
#include <string>
#include <string_view>

namespace forms {

// File names as the windows hold them. The file system's names are bytes, and not every name is
// UTF-8 (names copied from old media are often Latin-1): a byte that is not part of valid UTF-8
// is kept as the lone surrogate U+DC80 + byte, so that every name turns back into its own bytes.
// Only these functions may turn a name into bytes or back; QFile::encodeName and QDir lose them.
QString NameFromBytes(std::string_view bytes);
std::string NameToBytes(const QString& name);
std::filesystem::path NativePath(const QString& name);
QString NameOfPath(const std::filesystem::path& path);

// A name on one line, as `ls -b` shows it: a byte that is not UTF-8 as \ooo, a line break as \n,
// other control characters as \t, \r or \ooo, and a backslash doubled so that the escapes are
// told apart from the name.
QString ShownName(const QString& name);

// The process's current directory, its bytes kept.
QString CurrentFolder();

}  // namespace forms
