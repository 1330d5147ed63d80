/*
 * Tells what an import cut or skipped, in two forms: WriteImportNotes as lines for a reader,
 * AddImportNotes as fields of a JSON report line. Both draw on the same ConversionReport, whose
 * list of cut texts may be shorter than its count of them, so both also give the difference.
 * ModeName supplies the word for an import mode.
 */
#include "crd2pandrel/import_notes.h"

#include "crd2pandrel/display.h"
#include "pandrel/cardfile_format.h"

namespace pandrel::cli {

// Writes nothing at all if nothing was cut or skipped; otherwise each line starts with `prefix`
// and ends with a newline.
void WriteImportNotes(std::ostream& out, const ConversionReport& report, const CodePage& page,
                      std::string_view prefix) {
  for (const CardNote& skipped : report.skipped) {
    out << prefix << "card " << skipped.number << " \"" << TerminalLine(skipped.title, page)
        << "\": " << AttachmentName(skipped.attachment);
    if (!skipped.object_class.empty())
      out << " (" << TerminalLine(skipped.object_class, page) << ")";
    out << " of " << skipped.attachment_size << " bytes skipped\n";
  }
  for (const CardNote& cut : report.cut_texts) {
    out << prefix << "record " << cut.number << " \"" << TerminalLine(cut.title, page)
        << "\": text of " << cut.text_length << " characters cut to " << format::kContentsSize
        << '\n';
  }
  // With 25 texts cut and 20 of them listed, this line speaks of the other 5.
  if (const auto left_out = report.texts_cut - static_cast<std::int64_t>(report.cut_texts.size());
      left_out > 0) {
    out << prefix << "and " << left_out << " more texts cut to " << format::kContentsSize << '\n';
  }
}

void AddImportNotes(nlohmann::ordered_json& line, const ConversionReport& report,
                    const CodePage& page) {
  // Both arrays are set even when empty, so a reader of the report can count on the keys.
  nlohmann::ordered_json cut = nlohmann::ordered_json::array();
  for (const CardNote& text : report.cut_texts) {
    cut.push_back({{"record", text.number},
                   {"title", page.ToUtf8(text.title)},
                   {"length", text.text_length}});
  }
  nlohmann::ordered_json skipped = nlohmann::ordered_json::array();
  for (const CardNote& attachment : report.skipped) {
    skipped.push_back({{"card", attachment.number},
                       {"title", page.ToUtf8(attachment.title)},
                       {"kind", std::string(AttachmentName(attachment.attachment))},
                       {"class", page.ToUtf8(attachment.object_class)},
                       {"size", attachment.attachment_size}});
  }
  line["texts_cut"] = report.texts_cut;
  line["cut_left_out"] = report.texts_cut - static_cast<std::int64_t>(report.cut_texts.size());
  line["cut"] = std::move(cut);
  line["skipped"] = std::move(skipped);
}

// Automatic leaves the switch for the last return. A mode added without a case of its own would be
// reported as "automatic" too.
std::string_view ModeName(ImportMode mode) {
  switch (mode) {
    case ImportMode::Manual:
      return "manual";
    case ImportMode::Structure:
      return "structure";
    case ImportMode::Automatic:
      break;
  }
  return "automatic";
}

}  // namespace pandrel::cli
