/*
 * Offers, after an import, to write a Cardfile's whole cards to a folder next to the saved file.
 * It reads the Cardfile again from disk, plans what would be kept, asks the user, and writes only
 * on Yes. Failures in writing end in a message here, so the caller is not told of them.
 */
#include "windows/kept_cards.h"

#include <optional>

#include "forms/message_box.h"
#include "pandrel/cardfile.h"
#include "pandrel/extraction.h"
#include "pandrel/file_error.h"
#include "windows/program.h"

namespace windows {
namespace {

constexpr int kYesNo = 4;

}  // namespace

void OfferToKeepWholeCards(const QString& cardfile, const QString& saved,
                           const pandrel::CodePage& code_page) {
  const std::filesystem::path cardfile_path = ToPath(cardfile);
  // Optional so that the Cardfile can be loaded inside the try and still be there for the plan and
  // the writing below.
  std::optional<pandrel::Cardfile> bytes;
  try {
    bytes = pandrel::Cardfile::Load(cardfile_path);
  } catch (const pandrel::FileError&) {
    return;  // gone since the import: there is nothing left to offer
  }
  const pandrel::KeptCardfile plan =
      pandrel::PlanKeptCards(*bytes, code_page, cardfile_path.filename().string());
  // No question is asked when the plan reports a problem or finds nothing unheld.
  if (!plan.problem.empty() || !plan.unheld.Any()) return;

  const std::filesystem::path saved_path = ToPath(saved);
  const std::string folder_name = pandrel::KeptFolderName(cardfile_path) + " cards";
  // The folder is placed by the saved file but named after the Cardfile: for a saved file
  // /out/list.txt and a kept name of ADDRESS it is "/out/ADDRESS cards".
  const std::filesystem::path folder = saved_path.parent_path() / folder_name;
  const QString question = FromPath(cardfile_path.filename()) + QStringLiteral(" holds ") +
                           QString::fromStdString(pandrel::DescribeUnheld(plan.unheld)) +
                           QStringLiteral(". Keep the whole cards in the folder '") +
                           FromPath(folder_name) + QStringLiteral("' beside ") +
                           FromPath(saved_path.filename()) + QStringLiteral("?");
  if (forms::MsgBox(question, forms::msgbox::kQuestion + kYesNo, QStringLiteral("Pandrel")) !=
      forms::msgbox::kYes) {
    return;
  }
  try {
    pandrel::WriteKeptCards(*bytes, plan, folder, false, code_page);
  } catch (const pandrel::FileError& error) {
    forms::MsgBox(QStringLiteral("The cards were not kept in the folder '") + FromPath(folder) +
                      QStringLiteral("': ") + QString::fromStdString(error.reason()),
                  forms::msgbox::kInformation, QStringLiteral("Pandrel"));
  } catch (const std::bad_alloc&) {
    forms::MsgBox(QStringLiteral("The cards were not kept in the folder '") + FromPath(folder) +
                      QStringLiteral("': not enough memory"),
                  forms::msgbox::kInformation, QStringLiteral("Pandrel"));
  }
}

}  // namespace windows
