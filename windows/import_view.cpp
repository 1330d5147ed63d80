/*
 * Runs an import and carries its events to the window. The importer calls back into this object,
 * where the callbacks for titles, records and progress only store what is new; Pulse hands the
 * window a function that shows the stored news and clears it. Run wraps both kinds of import: it
 * turns exceptions into a message, and after a normal end replaces the block by block view with
 * the whole record display.
 */
#include "windows/import_view.h"

#include <new>

#include "forms/controls.h"
#include "forms/message_box.h"
#include "pandrel/cardfile_import.h"
#include "pandrel/file_error.h"
#include "pandrel/messages.h"
#include "pandrel/record_stores.h"
#include "windows/cardfile_text.h"
#include "windows/pandrel_import.h"
#include "windows/program.h"

namespace windows {

ImportView::ImportView(PandrelImport& window, Program& program)
    : window_(window), program_(program) {}

QString ImportView::FromCardfile(std::string_view text) const {
  return FromCardfileText(text, program_.TextCodePage());
}

std::optional<ImportEnd> ImportView::RunAutomaticImport() {
  pandrel::ImportResult result;
  // Set before Run, because TextTaken reads it for every record to choose the form of its block.
  manual_blocks_ = false;
  const bool ran = Run([&](pandrel::ImportContext& context) {
    result =
        pandrel::ImportFile(program_.ImportFilePath(), pandrel::ImportMode::Automatic, context);
  });
  // No value means that Run has already shown why the import stopped. An import that failed
  // without throwing still gives an ImportEnd, with succeeded false and the reason in failure.
  if (!ran) return std::nullopt;
  // The card a structure import could not read is named by its title, from the Cardfile.
  return ImportEnd{.succeeded = result.succeeded,
                   .cards_saved = result.cards_saved,
                   .failure = FromCardfile(pandrel::messages::ImportFailure(result.problem))};
}

std::optional<ImportEnd> ImportView::RunManualImport() {
  std::int64_t cards_saved = 0;
  manual_blocks_ = true;
  const bool ran = Run([&](pandrel::ImportContext& context) {
    cards_saved =
        pandrel::ImportFile(program_.ImportFilePath(), pandrel::ImportMode::Manual, context)
            .cards_saved;
  });
  if (!ran) return std::nullopt;
  return ImportEnd{.succeeded = true, .cards_saved = cards_saved, .failure = {}};
}

bool ImportView::Run(const std::function<void(pandrel::ImportContext&)>& import) {
  pandrel::ScratchRecordFile scratch = program_.CurrentImportSession()->Scratch();
  pandrel::ImportContext context(scratch, *this);
  // Swapping with an empty string gives the memory back, which clear() need not do.
  std::string().swap(collected_blocks_);
  std::optional<QString> stopped;  // why the import stopped
  try {
    import(context);
    // Even an import that did not succeed leaves what it read, titles and all.
    scratch.Flush();
  } catch (const pandrel::FileError& error) {
    stopped = FileErrorText(error);
  } catch (const std::bad_alloc&) {
    stopped = QStringLiteral("There is not enough memory for this Cardfile.");
  } catch (const std::exception& error) {
    stopped = QString::fromStdString(error.what());
  }
  // Must come before collected_blocks_ is emptied: new_block_start_ is an offset into it, and
  // substr throws when the offset lies past the end. It also leaves no news over for the next run.
  ShowNews();
  window_.PaintAsAlways();
  if (stopped) {
    std::string().swap(collected_blocks_);
    window_.ShowImportError(*stopped);
    return false;
  }
  const QString blocks = RecordDisplayText(collected_blocks_, program_.TextCodePage());
  std::string().swap(collected_blocks_);  // megabytes that are not needed twice
  window_.ShowRecordDisplay(blocks);
  return true;
}

void ImportView::TitleListed(std::string_view title) {
  new_titles_.emplace_back(title);
}

void ImportView::RecordWritten(pandrel::RecordPart part, std::int64_t record_number) {
  record_written_ = RecordWrittenNews{.part = part, .record_number = record_number};
}

void ImportView::TextTaken(std::int64_t record_number, std::string_view text) {
  // Taken before the append, so it marks where this block begins: with 100 bytes collected and a
  // block of 40 added, ShowNews shows bytes 100 to 139. A second block before the next showing
  // moves the mark on; the first then appears only in the final display.
  new_block_start_ = collected_blocks_.size();
  collected_blocks_ += manual_blocks_
                           ? pandrel::messages::ManualRecordBlock(record_number, text)
                           : pandrel::messages::AutomaticRecordBlock(record_number, text);
}

void ImportView::ProgressMoved(std::int64_t total, std::int64_t current) {
  progress_ = ProgressNews{.total = total, .current = current};
}

void ImportView::Pulse() {
  window_.Pulse([this] { ShowNews(); });
}

// Titles queue up and are all shown, in order; of captions, blocks and progress only the latest
// since the last call appears. With nothing new it does nothing, so extra calls do no harm.
void ImportView::ShowNews() {
  for (const std::string& title : new_titles_) {
    window_.ShowTitle(forms::DisplayText(FromCardfile(title)));
  }
  new_titles_.clear();
  if (record_written_) {
    window_.ShowRecordWritten(FromCardfile(
        pandrel::messages::ProgressCaption(record_written_->part, record_written_->record_number)
            .view()));
    record_written_.reset();
  }
  if (new_block_start_) {
    const std::string_view block = std::string_view(collected_blocks_).substr(*new_block_start_);
    window_.ShowRecordBlock(forms::DisplayText(FromCardfile(block)));
    new_block_start_.reset();
  }
  if (progress_) {
    window_.UpdateProgress(progress_->total, progress_->current);
    progress_.reset();
  }
}

pandrel::Answer ImportView::JudgeRun(const pandrel::DoubtfulRun& run) {
  ShowNews();
  window_.PaintAsAlways();  // the run asked about is on screen behind the question
  const pandrel::messages::RunQuestion question = pandrel::messages::MakeRunQuestion(run);
  const int answer = forms::MsgBox(FromCardfile(question.text),
                                   forms::msgbox::kYesNoCancel + forms::msgbox::kQuestion,
                                   FromCardfile(question.title));
  if (answer == forms::msgbox::kYes) return pandrel::Answer::Yes;
  if (answer == forms::msgbox::kNo) return pandrel::Answer::No;
  // Whatever is neither Yes nor No counts as Cancel.
  return pandrel::Answer::Cancel;
}

}  // namespace windows
