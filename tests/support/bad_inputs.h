#pragma once

// The bad inputs that the engine, the command and the windows each meet, with what must come of
// them. Each front end checks the outcome its own way: the engine by its results, the command by
// its exit code and message, the windows by the message box they show.

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <ostream>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "cardfile_builder.h"

namespace pandrel::testing {

enum class BadInputOutcome {
  Unreadable,    // a file error naming the path and `reason`
  NotACardfile,  // "Not a Windows 3.1 cardfile"
  Imports,       // the signature passes and both imports run to their end
};

struct BadInput {
  const char* name;
  // Puts the input at `path`, in place of whatever is there.
  std::function<void(const std::filesystem::path& path)> put;
  BadInputOutcome outcome;
  // For Unreadable. The system's reasons are as strerror gives them when the table is made: in
  // the user's language in a process that took the locale (as a Qt program does), else in English.
  std::string reason;
  std::optional<bool> automatic_succeeds;          // for Imports, where the bytes decide it
  std::optional<std::vector<std::string>> titles;  // for Imports: as listed, byte for byte
};

inline void PrintTo(const BadInput& input, std::ostream* out) {
  *out << input.name;
}

inline void PutBytes(const std::filesystem::path& path, const std::string& bytes) {
  std::filesystem::remove_all(path);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

inline std::string SeededBytes(std::size_t count, unsigned seed) {
  std::mt19937 generator(seed);
  std::string bytes(count, '\0');
  for (char& c : bytes) c = static_cast<char>(generator() & 0xFF);
  return bytes;
}

inline std::string WithHead(const std::string& head) {
  std::string bytes = CardfileBuilder().Card("Alpha", "a valid text").Build();
  return bytes.replace(0, head.size(), head);
}

// Titles a screen must show as they stand: markup, control characters, the upper half.
inline std::string MarkupTitle() {
  return "<html><b>Bold</b>";
}
inline std::string ControlTitle() {
  return std::string("Tab\tBell\aEsc\x1b[2JCR\rLF\n", 22);
}
inline std::string HighTitle() {
  std::string title;
  for (int code = 0x80; code <= 0xA7; ++code) title += static_cast<char>(code);
  return title;  // 40 bytes: a full title line
}

inline std::vector<BadInput> BadInputs() {
  using Outcome = BadInputOutcome;
  const auto bytes = [](const std::string& b) {
    return [b](const std::filesystem::path& path) { PutBytes(path, b); };
  };
  // A link in the file's place, so that no rights are needed to make what it leads to.
  const auto link_to = [](const char* target) {
    return [target](const std::filesystem::path& path) {
      std::filesystem::remove_all(path);
      std::filesystem::create_symlink(target, path);
    };
  };
  // Noise that does not begin with the signature's first letter.
  std::string noise = SeededBytes(4096, 7);
  noise[0] = 'Q';
  // Two cards, the file ending four bytes before the second text does.
  std::string cut = CardfileBuilder().Card("A", "first text").Card("B", "second text, cut").Build();
  cut.resize(cut.size() - 4);
  // A card record file with a text, renamed: its first bytes are a title, not the signature.
  const std::string records = CompleteRecord("Groceries", "Plohw, fuien");
  // The one title has no zero byte and runs on to the end of the file.
  std::string run_on = CardfileBuilder().Card("Run", "").Build();
  run_on.resize(5 + 11);
  run_on += std::string(100, 'r');

  return {
      {"missing",
       [](const std::filesystem::path& path) { std::filesystem::remove_all(path); },
       Outcome::Unreadable,
       std::strerror(ENOENT),
       {},
       {}},
      {"folder",
       [](const std::filesystem::path& path) {
         std::filesystem::remove_all(path);
         std::filesystem::create_directory(path);
       },
       Outcome::Unreadable,
       "is a folder, not a file",
       {},
       {}},
      {"pipe",
       [](const std::filesystem::path& path) {
         std::filesystem::remove_all(path);
         if (::mkfifo(path.c_str(), 0600) != 0) throw std::runtime_error("mkfifo failed");
       },
       Outcome::Unreadable,
       "is not an ordinary file",
       {},
       {}},
      {"device", link_to("/dev/null"), Outcome::Unreadable, "is not an ordinary file", {}, {}},
      // An ordinary file, by what fstat says, whose every read fails: the process's memory at
      // address 0.
      {"unreadable", link_to("/proc/self/mem"), Outcome::Unreadable, std::strerror(EIO), {}, {}},
      {"empty", bytes(""), Outcome::NotACardfile, {}, {}, {}},
      {"one_byte", bytes("M"), Outcome::NotACardfile, {}, {}, {}},
      {"two_bytes", bytes("MG"), Outcome::NotACardfile, {}, {}, {}},
      {"lower_case", bytes(WithHead("mgc")), Outcome::NotACardfile, {}, {}, {}},
      {"space_before", bytes(" " + WithHead("MGC")), Outcome::NotACardfile, {}, {}, {}},
      {"mgx", bytes(WithHead("MGX")), Outcome::NotACardfile, {}, {}, {}},
      {"other_signature", bytes(WithHead("XYZ")), Outcome::NotACardfile, {}, {}, {}},
      {"random_bytes", bytes(noise), Outcome::NotACardfile, {}, {}, {}},
      {"record_file_renamed", bytes(records), Outcome::NotACardfile, {}, {}, {}},
      // The signature alone: no count, no cards, no text; nothing to disagree about.
      {"signature_alone", bytes("MGC"), Outcome::Imports, {}, true, std::vector<std::string>{}},
      {"random_after_header",
       bytes(std::string("MGC\x03\x00", 5) + SeededBytes(3000, 5)),
       Outcome::Imports,
       {},
       {},
       {}},
      {"title_without_zero_byte",
       bytes(run_on),
       Outcome::Imports,
       {},
       false,
       std::vector<std::string>{std::string(100, 'r')}},
      {"cut_inside_the_last_text",
       bytes(cut),
       Outcome::Imports,
       {},
       false,
       std::vector<std::string>{"A", "B"}},
      {"titles_to_show_as_they_stand",
       bytes(CardfileBuilder()
                 .Card(MarkupTitle(), "<i>not italic</i>")
                 .Card(ControlTitle(), "controls\x01\x02")
                 .Card(HighTitle(), "caf\xE9 \x80\xFF")
                 .Build()),
       Outcome::Imports,
       {},
       true,
       std::vector<std::string>{MarkupTitle(), ControlTitle(), HighTitle()}},
  };
}

}  // namespace pandrel::testing
