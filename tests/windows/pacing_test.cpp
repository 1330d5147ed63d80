// What keeps the windows' imports fast without changing what they show: the pulse window needs
// no native window, repaints wait for a frame only while the pulses run, the title list lays out
// its lines alike yet as wide as its widest title, and the final record display groups its lines.

#include <QFontDatabase>
#include <QImage>
#include <QPlainTextEdit>
#include <QScrollBar>

#include "pandrel/import_passes.h"
#include "pandrel/messages.h"
#include "windows_fixture.h"

namespace windows::testing {
namespace {

using namespace std::string_literals;

TEST_F(WindowsTest, APulseIsMinimisedWithoutANativeWindowOfItsOwn) {
  PandrelImport& manager = OpenManager("two.crd", CardfileBuilder().Card("A", "one").Build());
  std::vector<bool> minimised, native;
  const auto watching = QObject::connect(&program(), &Program::FormLoaded, [&](forms::Form* form) {
    if (qobject_cast<PandrelBlink*>(form) == nullptr) return;
    minimised.push_back(form->windowState().testFlag(Qt::WindowMinimized));
    native.push_back(form->windowHandle() != nullptr);
  });
  Click(manager, "cmdImport");
  QObject::disconnect(watching);
  EXPECT_EQ(minimised, std::vector<bool>(2, true));
  EXPECT_EQ(native, std::vector<bool>(2, false));
}

// Answers every box, noting whether the import manager would paint while it is shown.
class PaintingWhileAsked final : public forms::MessageBoxService {
 public:
  explicit PaintingWhileAsked(const Program& program) : program_(program) {}
  int Show(const QString&, int, const QString&) override {
    const PandrelImport* manager = program_.Loaded<PandrelImport>();
    painting.push_back(manager != nullptr && !manager->PacesPaints());
    return forms::msgbox::kYes;
  }
  std::vector<bool> painting;

 private:
  const Program& program_;
};

TEST_F(WindowsTest, RepaintsArePacedOnlyWhileThePulsesRun) {
  // Two doubtful runs for the manual import, and a text past the titles for the automatic one.
  PandrelImport& manager = OpenManager("cards.crd", CardfileBuilder()
                                                        .Card("A", "abcd")
                                                        .Card("B", "efgh")
                                                        .Card("C", std::string(300, 'x'))
                                                        .Build());
  PaintingWhileAsked boxes(program());
  const forms::ScopedMessageBoxService answering(boxes);

  Click(manager, "cmdImport");  // fails: the long-record message
  EXPECT_FALSE(manager.PacesPaints()) << "after the automatic import";
  ASSERT_FALSE(boxes.painting.empty());
  EXPECT_TRUE(boxes.painting.back()) << "behind the long-record message";

  Click(manager, "cmdCancel");
  boxes.painting.clear();
  Click(manager, "cmdManImport");
  EXPECT_EQ(boxes.painting, std::vector<bool>(2, true)) << "behind each question";
  EXPECT_FALSE(manager.PacesPaints()) << "after the manual import";

  // The scratch file turns into a folder after the second pulse, so a record write fails
  // while the pulses pace the repaints: the error ends the pacing too.
  Click(manager, "cmdCancel");
  int pulses = 0;
  on_pulse_ = [&] {
    if (++pulses != 2) return;
    std::filesystem::remove(Scratch());
    std::filesystem::create_directory(Scratch());
  };
  boxes.painting.clear();
  Click(manager, "cmdImport");
  on_pulse_ = nullptr;
  ASSERT_EQ(boxes.painting.size(), 1u);
  EXPECT_TRUE(boxes.painting.front()) << "behind the error";
  EXPECT_FALSE(manager.PacesPaints()) << "after the failed import";
}

TEST_F(WindowsTest, EveryTitleLineIsAsWideAsTheWidestTitle) {
  // The widest title in the middle: a list that sized its lines by the last one would cut it.
  const std::string wide = "A title of forty characters, WWWWWWWWWWW";
  PandrelImport& manager = OpenManager(
      "titles.crd", CardfileBuilder().Card("One", "x").Card(wide, "y").Card("Two", "z").Build());
  QListWidget* titles = Control<QListWidget>(manager, "List1");
  Click(manager, "cmdImport");
  ASSERT_EQ(titles->count(), 3);
  const int needed = titles->fontMetrics().horizontalAdvance(QString::fromStdString(wide));
  for (int row = 0; row < 3; ++row) {
    EXPECT_GE(titles->visualItemRect(titles->item(row)).width(), needed) << row;
  }
  EXPECT_GT(titles->horizontalScrollBar()->maximum(), 0) << "the wide title scrolls";

  Click(manager, "cmdCancel");
  folder().Write("short.crd", CardfileBuilder().Card("One", "x").Card("Two", "y").Build());
  program().SetImportPath(FromPath(folder().path() / "short.crd"));
  Click(manager, "cmdImport");
  EXPECT_LT(titles->visualItemRect(titles->item(0)).width(), needed)
      << "the width of a cleared list's titles is forgotten";
}

// Cards "Title 1" to "Title `count`", each with a short text.
std::string NumberedTitles(int count) {
  CardfileBuilder cards;
  for (int n = 1; n <= count; ++n) cards.Card("Title " + std::to_string(n), "text");
  return cards.Build();
}

TEST_F(WindowsTest, EveryTitleIsInTheListsLayoutOnceTheImportEnds) {
  // Enough titles for the slider to reach its shortest while the pulses run.
  constexpr int kTitles = 400;
  PandrelImport& manager = OpenManager("many.crd", NumberedTitles(kTitles));
  QListWidget* list = Control<QListWidget>(manager, "List1");
  Click(manager, "cmdImport");
  ASSERT_EQ(list->count(), kTitles);
  QScrollBar* bar = list->verticalScrollBar();
  const int range = bar->maximum();
  list->doItemsLayout();
  EXPECT_EQ(bar->maximum(), range) << "the list's range was not that of all its titles";
  bar->setValue(bar->maximum());
  const QRect last = list->visualItemRect(list->item(kTitles - 1));
  EXPECT_TRUE(list->viewport()->rect().contains(last)) << "the last title in view";
}

TEST_F(WindowsTest, TheTitleListShowsItsLinesWhenPaintedWhileItsLayoutWaits) {
  constexpr int kTitles = 300;
  PandrelImport& manager = OpenManager("many.crd", NumberedTitles(kTitles));
  QListWidget* list = Control<QListWidget>(manager, "List1");
  // Painted at every pulse between the frames, as when the window is exposed: right after a
  // title came and long after the lines filled the list.
  std::vector<QImage> painted;
  on_pulse_ = [&] {
    if (pulses_ > 1 && pulses_ <= kTitles) {
      painted.push_back(list->viewport()->grab().toImage());
    }
  };
  Click(manager, "cmdImport");
  on_pulse_ = nullptr;
  ASSERT_EQ(painted.size(), static_cast<std::size_t>(kTitles - 1));
  // The first line holds its title's dark letters on the list's background.
  const QRect first = list->visualItemRect(list->item(0));
  const QColor background = list->palette().color(QPalette::Base);
  for (std::size_t pulse = 0; pulse < painted.size(); ++pulse) {
    int letters = 0;
    for (int x = first.left(); x < first.right(); ++x) {
      for (int y = first.top(); y <= first.bottom(); ++y) {
        if (painted[pulse].pixelColor(x, y) != background) ++letters;
      }
    }
    EXPECT_GT(letters, 20) << "the first line painted empty at pulse " << pulse + 2;
  }
}

QImage Drawn(QPlainTextEdit& box) {
  box.resize(240, 400);
  return box.viewport()->grab().toImage();
}

TEST(RecordDisplayText, ShowsAndReadsBackAsOneParagraphPerLine) {
  // Empty lines, CR LF, a lone CR and LF, a zero byte and Windows-1252, in 6,000 lines ending
  // in a line break as every record block does.
  const auto blocks = [](int records) {
    std::string text;
    for (int n = 1; n <= records; ++n) {
      text += pandrel::messages::AutomaticRecordBlock(n, "line\r\n\r\nlone\rcr\nlf \x80\0end"s);
    }
    return text;
  };
  const QString per_line = forms::DisplayText(FromCardfileText(blocks(750), Windows1252()));
  const QString grouped = RecordDisplayText(blocks(750), Windows1252());
  ASSERT_NE(grouped, per_line) << "a big display has its lines grouped";

  // Both drawn in the record display's font, the windows' (Liberation Sans where there is no MS
  // Sans Serif), not in whatever fontconfig puts in for the application's default.
  if (!QFontDatabase::hasFamily(QStringLiteral("Liberation Sans"))) {
    GTEST_SKIP() << "needs the font Liberation Sans (Debian package fonts-liberation)";
  }
  QPlainTextEdit expected, shown;
  for (QPlainTextEdit* box : {&expected, &shown}) {
    box->setFont(forms::BoldSansSerif());
    box->resize(240, 400);
    box->show();
  }
  expected.setPlainText(per_line);
  shown.setPlainText(grouped);
  EXPECT_EQ(shown.toPlainText(), per_line);
  EXPECT_LT(shown.blockCount(), expected.blockCount() / 8);
  EXPECT_TRUE(Drawn(shown) == Drawn(expected)) << "at the top";
  for (QPlainTextEdit* box : {&expected, &shown}) {
    box->moveCursor(QTextCursor::End);
    box->ensureCursorVisible();
  }
  // Scrolled to the end, the same lines are in view, give or take a pixel of their offset.
  const auto in_view = [](QPlainTextEdit& box, int y) {
    return box.cursorForPosition(QPoint(2, y)).position();
  };
  for (const int y : {8, 200, 390}) EXPECT_EQ(in_view(shown, y), in_view(expected, y)) << y;

  const std::string few = blocks(3);
  EXPECT_EQ(RecordDisplayText(few, Windows1252()),
            forms::DisplayText(FromCardfileText(few, Windows1252())))
      << "a small display keeps a paragraph per line";
}

}  // namespace
}  // namespace windows::testing
