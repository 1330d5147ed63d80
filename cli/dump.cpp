#include "crd2pandrel/dump.h"

#include <algorithm>
#include <functional>
#include <new>
#include <nlohmann/json.hpp>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "crd2pandrel/display.h"
#include "crd2pandrel/streams.h"
#include "pandrel/card_record.h"
#include "pandrel/cardfile_format.h"
#include "pandrel/file_error.h"

namespace pandrel::cli {
namespace {

bool AllZero(std::string_view field) {
  return std::all_of(field.begin(), field.end(), [](char c) { return c == '\0'; });
}

// A field never assigned holds only 0x00 and shows as empty; any other field loses the spaces
// that pad it out to its width.
std::string_view Shown(std::string_view field) {
  if (AllZero(field)) return {};
  while (!field.empty() && field.back() == format::kFieldPadding) field.remove_suffix(1);
  return field;
}

// The three states a record can be in, by which of its fields were ever written.
std::string_view Kind(std::string_view title, std::string_view contents) {
  if (AllZero(contents)) return "title only";
  if (AllZero(title)) return "no title";
  return "complete";
}

void PrintRecord(std::ostream& out, std::size_t number, std::string_view title,
                 std::string_view contents, const CodePage& code_page) {
  out << "Record " << number;
  if (const auto kind = Kind(title, contents); kind != "complete") out << " (" << kind << ')';
  // A title stays on its line, so that no title can pass for a record of its own.
  out << "\n  Title: " << TerminalLine(Shown(title), code_page) << "\n  Text:  ";
  // Continuation lines line up under the first one.
  for (const char c : TerminalText(Shown(contents), code_page)) {
    out << c;
    if (c == '\n') out << "         ";
  }
  out << '\n';
}

}  // namespace

static int ListRecords(const std::filesystem::path& file,
                       const std::function<std::vector<CardRecord>()>& read, bool json,
                       const CodePage& code_page, std::ostream& out, std::ostream& err) {
  std::vector<CardRecord> read_records;
  std::optional<PartialRecordFile> partial;
  try {
    read_records = read();
  } catch (const PartialRecordFile& error) {
    // The whole records are listed all the same, before what was left out is reported.
    partial = error;
  } catch (const FileError& error) {
    err << "crd2pandrel: " << TerminalName(file.string()) << ": " << TerminalName(error.reason())
        << '\n';
    return 1;
  }
  // The error's own records, not a copy: they may be most of a big file.
  const std::vector<CardRecord>& records = partial ? partial->whole_records() : read_records;
  for (std::size_t index = 0; index < records.size(); ++index) {
    const std::string_view title = records[index].Title();
    const std::string_view contents = records[index].Contents();
    if (json) {
      const nlohmann::ordered_json line = {{"record", index + 1},
                                           {"title", code_page.ToUtf8(Shown(title))},
                                           {"text", code_page.ToUtf8(Shown(contents))},
                                           {"kind", std::string(Kind(title, contents))}};
      out << line.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace) << '\n';
    } else {
      PrintRecord(out, index + 1, title, contents, code_page);
    }
  }
  if (partial) {
    err << "crd2pandrel: " << TerminalName(file.string()) << ": " << partial->reason() << '\n';
    return 1;
  }
  return 0;
}

static int DumpRecords(const std::filesystem::path& file,
                       const std::function<std::vector<CardRecord>()>& read, bool json,
                       const CodePage& code_page, std::ostream& out, std::ostream& err) {
  try {
    return ListRecords(file, read, json, code_page, out, err);
  } catch (const std::bad_alloc&) {
    err << "crd2pandrel: " << TerminalName(file.string()) << ": not enough memory to list it\n";
    return 1;
  }
}

int DumpRecordFile(const std::filesystem::path& file, bool json, const CodePage& code_page,
                   std::ostream& out, std::ostream& err) {
  return DumpRecords(
      file, [&file] { return ReadRecordFile(file); }, json, code_page, out, err);
}

int DumpRecordStream(std::istream& in, const std::filesystem::path& shown, bool json,
                     const CodePage& code_page, std::ostream& out, std::ostream& err) {
  return DumpRecords(
      shown, [&] { return ReadRecords(ReadToEnd(in, shown), shown); }, json, code_page, out, err);
}

}  // namespace pandrel::cli
