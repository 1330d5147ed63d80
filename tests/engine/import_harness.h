#pragma once

// One import's surroundings for a test: a folder of its own with the Cardfile and the scratch
// file, and a recording view.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "cardfile_builder.h"
#include "pandrel/card_record.h"
#include "pandrel/cardfile_import.h"
#include "pandrel/cardfile_structure.h"
#include "pandrel/import_passes.h"
#include "pandrel/record_stores.h"
#include "recording_view.h"

namespace pandrel::testing {

struct ImportHarness {
  TempFolder folder;
  ScratchRecordFile records{folder.path() / "pandrel.tmp"};
  RecordingView view;
  ImportContext context{records, view};

  std::filesystem::path WriteCardfile(std::string_view bytes) const {
    return folder.Write("cards.crd", bytes);
  }
  ImportResult Automatic(std::string_view cardfile) {
    view.blocks = RecordingView::Blocks::Automatic;
    return ImportFile(WriteCardfile(cardfile), ImportMode::Automatic, context);
  }
  ImportResult Manual(std::string_view cardfile) {
    view.blocks = RecordingView::Blocks::Manual;
    return ImportFile(WriteCardfile(cardfile), ImportMode::Manual, context);
  }
  ImportResult Structure(std::string_view cardfile) {
    view.blocks = RecordingView::Blocks::Automatic;
    return ImportFile(WriteCardfile(cardfile), ImportMode::Structure, context);
  }
  // The scratch file's bytes, every record written so far; empty when there is none.
  std::string Records() {
    records.Flush();
    return std::filesystem::exists(records.path()) ? ReadFile(records.path()) : std::string();
  }
};

// A Cardfile of exactly these bytes, without a file on disk.
inline Cardfile FromText(std::string_view text) {
  return Cardfile({text.begin(), text.end()});
}

inline std::string AutomaticBlock(std::int64_t n, std::string_view text) {
  return "Record  " + std::to_string(n) + "\r\n------------------\r\n" + std::string(text) +
         "\r\n\r\n";
}
inline std::string ManualBlock(std::int64_t n, std::string_view run) {
  return "\r\nRecord  " + std::to_string(n) + "\r\n--------------\r\n" + std::string(run) +
         "\r\n\r\n\r\n";
}

}  // namespace pandrel::testing
