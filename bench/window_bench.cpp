// The windows' figures: the automatic import in the real import manager window against a Qt
// floor of as many nested event loops, with 700 and with 20,000 cards, and how often the window
// reached the screen meanwhile;
// the final display and the title list of the 20,000-card import, the program's peak memory on
// it, and the start until the file selection window is on screen.
//
// `window_bench [ROUNDS]` measures headless, on Qt's offscreen platform; `window_bench --screen
// [ROUNDS]` on the X display in DISPLAY, which paints and flushes to a real screen (scripts/bench
// gives it Xvfb with a window manager). Each figure runs in a child process of this program, so
// that its start and its peak memory are its own: `window_bench startup`, `window_bench import
// FOLDER NAME [--scroll]`, `window_bench floor LOOPS`; `window_bench fixtures FOLDER` writes the
// Cardfiles, to run a child by hand under a profiler.

#ifdef __linux__
#include <sys/prctl.h>
#endif

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QListWidget>
#include <QPushButton>
#include <QScrollBar>
#include <QTimer>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "bench_support.h"
#include "cardfile_builder.h"
#include "forms/controls.h"
#include "forms/file_lists.h"
#include "forms/form.h"
#include "forms/message_box.h"
#include "windows/pandrel_blink.h"
#include "windows/pandrel_import.h"
#include "windows/pandrel_import_file_open.h"
#include "windows/program.h"

namespace pandrel::bench {
namespace {

namespace fs = std::filesystem;

// The imports against the least Qt takes for as many pulses: nested event loops, each ended by a
// precise 1 ms timer, run in turns with the imports so that both meet the same load.
constexpr double kQtFloorFactor = 1.08;
constexpr double kFinalDisplayBudgetMs = 200;
constexpr double kFrameBudgetMs = 16;  // one frame at 60 Hz: a scroll slower than that stalls
constexpr double kStartBudgetMs = 150;
constexpr double kFramesPerSecond = 30;   // the least a moving picture needs
constexpr double kFlatPulseFactor = 1.1;  // a pulse at 20,000 cards against one at 700
constexpr double kProgramMemoryBudgetKb = 80 * 1024;
constexpr int kListedFiles = 10000;
constexpr double kListingFactor = 1.2;  // the file selection against a plain listing

// A control of a window by its name, as the tests find them.
template <class T>
T* Control(const QWidget* window, const char* name) {
  T* control = window->findChild<T*>(QString::fromLatin1(name));
  if (control == nullptr) throw std::runtime_error(std::string("no control named ") + name);
  return control;
}
template <class T>
T* Control(const QWidget& window, const char* name) {
  return Control<T>(&window, name);
}

double MsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
      .count();
}

// --- The children ---------------------------------------------------------------------------

// As the program starts (app/main.cpp), until the file selection window has been painted.
class FirstPaint final : public QObject {
 public:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Paint && !reported_) {
      reported_ = true;
      // After this paint has been delivered, the window is on screen.
      QMetaObject::invokeMethod(
          this,
          [] {
            std::puts("shown");
            std::fflush(stdout);
            std::_Exit(0);
          },
          Qt::QueuedConnection);
    }
    return QObject::eventFilter(watched, event);
  }

 private:
  bool reported_ = false;
};

int StartupChild(int argc, char** argv) {
  QApplication application(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Pandrel Import Manager"));
  QApplication::setQuitOnLastWindowClosed(false);
  windows::Program program;
  FirstPaint first_paint;
  // Shown now, painted first once the event loop runs.
  program.ShowFileSelection();
  program.Loaded<windows::PandrelImportFileOpen>()->installEventFilter(&first_paint);
  return QApplication::exec();
}

// Counts the paints of the status label, which changes at every pulse: each is one frame of the
// window that reached the screen.
class PaintCounter final : public QObject {
 public:
  explicit PaintCounter(QWidget* watched) { watched->installEventFilter(this); }
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Paint) ++paints;
    return QObject::eventFilter(watched, event);
  }
  int paints = 0;
};

// Every message box is answered OK at once: nothing may wait for a person.
class AnswerEverything final : public forms::MessageBoxService {
 public:
  int Show(const QString&, int, const QString&) override { return forms::msgbox::kOk; }
};

int ImportChild(int argc, char** argv, const fs::path& folder, const std::string& name,
                bool scroll) {
  QApplication application(argc, argv);
  QApplication::setQuitOnLastWindowClosed(false);
  AnswerEverything answers;
  const forms::ScopedMessageBoxService scripted(answers);
  windows::Program program(WorkingDirectoryTable{{folder}, folder});

  int pulses = 0;
  double inside_ms = 0;  // from each pulse window's load to its unload
  auto last_pulse_end = std::chrono::steady_clock::now();
  QObject::connect(&program, &windows::Program::FormLoaded, [&](forms::Form* form) {
    if (qobject_cast<windows::PandrelBlink*>(form) == nullptr) return;
    ++pulses;
    const auto loaded = std::chrono::steady_clock::now();
    QObject::connect(form, &forms::Form::Unloaded, [&last_pulse_end, &inside_ms, loaded] {
      last_pulse_end = std::chrono::steady_clock::now();
      inside_ms += std::chrono::duration<double, std::milli>(last_pulse_end - loaded).count();
    });
  });

  // Through the file selection window, as a person would.
  program.ShowFileSelection();
  const windows::PandrelImportFileOpen& open = *program.Loaded<windows::PandrelImportFileOpen>();
  Control<forms::DirectoryList>(open, "Dir1")->SetPath(windows::FromPath(folder));
  auto* files = Control<forms::FileList>(open, "File1");
  const auto items = files->findItems(QString::fromStdString(name), Qt::MatchExactly);
  if (items.size() != 1) throw std::runtime_error(name + " is not listed");
  files->setCurrentItem(items.front());
  Control<QPushButton>(open, "cmdOpen")->click();
  windows::PandrelImport* manager = program.Loaded<windows::PandrelImport>();
  if (manager == nullptr) throw std::runtime_error("the import manager did not open");
  QApplication::processEvents();

  auto* status = Control<forms::Label>(manager, "lblGettingRecord");
  auto* titles = Control<QListWidget>(manager, "List1");
  PaintCounter frames(status);
  const auto start = std::chrono::steady_clock::now();
  Control<QPushButton>(manager, "cmdImport")->click();
  const int frames_during_pulses = frames.paints;
  const double pulses_ms =
      std::chrono::duration<double, std::milli>(last_pulse_end - start).count();
  manager->repaint();  // the final display, on screen
  const double import_ms = MsSince(start);
  const double final_display_ms =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - last_pulse_end)
          .count();

  std::printf(
      "import_ms %f\npulses %d\nfinal_display_ms %f\ncards %s\npulse_windows_ms %f\n"
      "frames_per_second %f\n",
      import_ms, pulses, final_display_ms, status->Caption().toStdString().c_str(), inside_ms,
      frames_during_pulses / (pulses_ms / 1000));

  if (scroll) {
    // Page by page through the whole list, then the long jumps; each step painted at once.
    QScrollBar* bar = titles->verticalScrollBar();
    std::vector<int> positions;
    for (int value = 0; value <= bar->maximum(); value += std::max(1, bar->pageStep())) {
      positions.push_back(value);
    }
    positions.insert(positions.end(), {bar->maximum(), 0, bar->maximum() / 2, bar->maximum()});
    double worst = 0;
    for (const int value : positions) {
      const auto step = std::chrono::steady_clock::now();
      bar->setValue(value);
      titles->viewport()->repaint();
      worst = std::max(worst, MsSince(step));
    }
    std::printf("scroll_steps %zu\nscroll_worst_ms %f\nlist_rows %d\n", positions.size(), worst,
                titles->count());
  }
  std::fflush(stdout);
  std::_Exit(0);  // the figures are taken; tearing the windows down is not one of them
}

// Paints seen on a widget or its children, so that a figure can end when it is on screen.
class PaintSeen final : public QObject {
 public:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Paint) seen = true;
    return QObject::eventFilter(watched, event);
  }
  bool seen = false;
};

double MsUntilPainted(QWidget& window, std::chrono::steady_clock::time_point start) {
  PaintSeen paint;
  for (QWidget* widget : window.findChildren<QWidget*>()) widget->installEventFilter(&paint);
  window.installEventFilter(&paint);
  while (!paint.seen) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
  return MsSince(start);
}

// A folder of many Cardfiles: the floor is a plain listing of it into a list widget, shown; the
// figure is the file selection window shown on it, its lists filled.
int ListingChild(int argc, char** argv, const fs::path& folder) {
  QApplication application(argc, argv);
  QApplication::setQuitOnLastWindowClosed(false);
  fs::current_path(folder);
  (void)QDir(QString::fromStdString(folder.string())).entryList();  // both start from a warm cache

  auto start = std::chrono::steady_clock::now();
  QListWidget plain;
  for (const QString& name :
       QDir(QString::fromStdString(folder.string()))
           .entryList({QStringLiteral("*.crd")}, QDir::Files, QDir::Name | QDir::IgnoreCase)) {
    plain.addItem(name);
  }
  plain.show();
  const double floor_ms = MsUntilPainted(plain, start);
  plain.hide();

  start = std::chrono::steady_clock::now();
  windows::Program program;
  program.ShowFileSelection();
  auto* selection = program.Loaded<windows::PandrelImportFileOpen>();
  const double window_ms = MsUntilPainted(*selection, start);
  std::printf("floor_ms %f\nwindow_ms %f\nlisted %d\n", floor_ms, window_ms,
              Control<forms::FileList>(selection, "File1")->count());
  std::fflush(stdout);
  std::_Exit(0);
}

// The Qt floor: `loops` nested event loops one after the other, each ended by a precise 1 ms
// timer, on a thread made to wake on time as the pulse's is.
int QtFloorChild(int argc, char** argv, int loops) {
  QApplication application(argc, argv);
#ifdef __linux__
  ::prctl(PR_SET_TIMERSLACK, 1UL);
#endif
  QApplication::processEvents();
  const auto start = std::chrono::steady_clock::now();
  for (int loop = 0; loop < loops; ++loop) {
    QEventLoop nested;
    QTimer timer;
    timer.setTimerType(Qt::PreciseTimer);
    timer.setSingleShot(true);
    timer.setInterval(1);
    QObject::connect(&timer, &QTimer::timeout, &nested, &QEventLoop::quit);
    timer.start();
    nested.exec();
  }
  std::printf("floor_ms %f\n", MsSince(start));
  std::fflush(stdout);
  std::_Exit(0);
}

// --- The parent -----------------------------------------------------------------------------

std::map<std::string, std::string> Figures(const std::string& out) {
  std::map<std::string, std::string> figures;
  std::istringstream lines(out);
  std::string key, value;
  while (lines >> key && std::getline(lines >> std::ws, value)) figures[key] = value;
  return figures;
}

double Number(const std::map<std::string, std::string>& figures, const std::string& key) {
  const auto found = figures.find(key);
  if (found == figures.end()) throw std::runtime_error("the import child gave no " + key);
  return std::stod(found->second);
}

void WriteFile(const fs::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

void WriteFixtures(const fs::path& folder) {
  // Like the shared sample many-cards.crd: 700 cards of short texts.
  WriteFile(folder / "cards700.crd", GeneratedCardfile(700, 20, 90));
  WriteFile(folder / "cards20000.crd", GeneratedCardfile(20000));
}

int Run(const std::string& self, int rounds, const std::string& where) {
  const testing::TempFolder folder;
  WriteFixtures(folder.path());
  bool met = true;
  const std::string windows = "windows " + where + ": ";

  // The Qt floor for `pulses` pulses, in a child of its own on the same platform.
  const auto qt_floor = [&self](double pulses) {
    const ProcessResult run =
        RunProcess({self, "floor", std::to_string(static_cast<int>(pulses))}, true);
    if (run.exit_code != 0) throw std::runtime_error("the Qt floor did not run");
    return Number(Figures(run.out), "floor_ms");
  };

  std::vector<double> imports, floors, rates;
  double pulses = 0;
  for (int round = 0; round < rounds; ++round) {
    const ProcessResult run =
        RunProcess({self, "import", folder.path().string(), "cards700.crd"}, true);
    const auto figures = Figures(run.out);
    if (run.exit_code != 0 || figures.at("cards") != "700 Cards") {
      throw std::runtime_error("the 700-card import did not end with 700 Cards");
    }
    imports.push_back(Number(figures, "import_ms"));
    rates.push_back(Number(figures, "frames_per_second"));
    pulses = Number(figures, "pulses");
    floors.push_back(qt_floor(pulses));
  }
  const double import_ms = Median(imports);
  const double floor_ms = Median(floors);
  met &= PrintRow({windows + "automatic import, 700 cards", "<= 1.08 x Qt floor",
                   Milliseconds(import_ms) + " (" + std::to_string(static_cast<int>(pulses)) +
                       " pulses, Qt floor " + Milliseconds(floor_ms) + ")",
                   import_ms / floor_ms, kQtFloorFactor});
  const double rate = Median(rates);
  char frames[64];
  std::snprintf(frames, sizeof frames, "%.0f a second", rate);
  met &= PrintRow({windows + "700-card import, frames of the window painted", ">= 30 a second",
                   frames, kFramesPerSecond / rate, 1});

  // Once: it takes a minute.
  const ProcessResult big =
      RunProcess({self, "import", folder.path().string(), "cards20000.crd", "--scroll"}, true);
  const std::map<std::string, std::string> figures = Figures(big.out);
  if (big.exit_code != 0 || figures.at("cards") != "20000 Cards") {
    throw std::runtime_error("the 20,000-card import did not end with 20000 Cards");
  }
  const double big_import_ms = Number(figures, "import_ms");
  const double big_pulses = Number(figures, "pulses");
  const double big_floor_ms = qt_floor(big_pulses);
  met &=
      PrintRow({windows + "automatic import, 20,000 cards", "<= 1.08 x Qt floor",
                Milliseconds(big_import_ms) + " (" + std::to_string(static_cast<int>(big_pulses)) +
                    " pulses, Qt floor " + Milliseconds(big_floor_ms) + ")",
                big_import_ms / big_floor_ms, kQtFloorFactor});
  const double small_per_pulse = import_ms / pulses, big_per_pulse = big_import_ms / big_pulses;
  met &= PrintRow({windows + "time per pulse, 700 -> 20,000 cards", "<= 1.1 x",
                   Milliseconds(small_per_pulse) + " -> " + Milliseconds(big_per_pulse),
                   big_per_pulse / small_per_pulse, kFlatPulseFactor});
  const double final_ms = Number(figures, "final_display_ms");
  met &= PrintRow({windows + "final display of 20,000 record blocks", "<= 200 ms",
                   Milliseconds(final_ms), final_ms / kFinalDisplayBudgetMs, 1});
  const double worst = Number(figures, "scroll_worst_ms");
  met &= PrintRow(
      {windows + "20,000 titles, slowest scroll step (" + figures.at("scroll_steps") + " steps)",
       "<= 16 ms", Milliseconds(worst), worst / kFrameBudgetMs, 1});
  met &= PrintRow({windows + "program's peak memory, 20,000-card import", "< 80 MB",
                   Megabytes(static_cast<double>(big.peak_kb)),
                   static_cast<double>(big.peak_kb) / kProgramMemoryBudgetKb, 1});

  std::vector<double> starts;
  for (int round = 0; round <= rounds; ++round) {
    const ProcessResult run = RunProcess({self, "startup"}, true);
    if (run.exit_code != 0 || run.out != "shown\n") {
      throw std::runtime_error("the file selection window was not shown");
    }
    if (round > 0) starts.push_back(run.first_out_ms);
  }
  const double start_ms = Median(starts);

  const testing::TempFolder many;
  for (int i = 0; i < kListedFiles; ++i) {
    WriteFile(many.path() / ("card" + std::to_string(i) + ".crd"), "MGC");
  }
  std::vector<double> listing_floors, windows_shown;
  for (int round = 0; round <= rounds; ++round) {
    const ProcessResult run = RunProcess({self, "listing", many.path().string()}, true);
    const auto listing = Figures(run.out);
    if (run.exit_code != 0 || Number(listing, "listed") != kListedFiles) {
      throw std::runtime_error("the file selection did not list every file");
    }
    if (round == 0) continue;  // the first fills the file system's caches
    listing_floors.push_back(Number(listing, "floor_ms"));
    windows_shown.push_back(Number(listing, "window_ms"));
  }
  const double listing_floor_ms = Median(listing_floors), listing_ms = Median(windows_shown);
  met &= PrintRow(
      {windows + "file selection on 10,000 files", "<= 1.2 x plain listing",
       Milliseconds(listing_ms) + " (listing floor " + Milliseconds(listing_floor_ms) + ")",
       listing_ms / listing_floor_ms, kListingFactor});
  met &= PrintRow({windows + "start until the file selection window is shown", "<= 150 ms",
                   Milliseconds(start_ms), start_ms / kStartBudgetMs, 1});
  return met ? 0 : 1;
}

}  // namespace
}  // namespace pandrel::bench

int main(int argc, char** argv) {
  try {
    const std::string_view role = argc > 1 ? argv[1] : "";
    // The children take the platform the parent chose.
    if (role == "startup") return pandrel::bench::StartupChild(argc, argv);
    if (role == "listing" && argc == 3) return pandrel::bench::ListingChild(argc, argv, argv[2]);
    if (role == "floor" && argc == 3) {
      return pandrel::bench::QtFloorChild(argc, argv, std::max(1, std::atoi(argv[2])));
    }
    if (role == "fixtures" && argc == 3) {  // for profiling a child by hand
      pandrel::bench::WriteFixtures(argv[2]);
      return 0;
    }
    if (role == "import" && argc >= 4) {
      const bool scroll = argc > 4 && std::string_view(argv[4]) == "--scroll";
      return pandrel::bench::ImportChild(argc, argv, argv[2], argv[3], scroll);
    }
    const bool on_screen = role == "--screen";
    if (on_screen && std::getenv("DISPLAY") == nullptr) {
      throw std::runtime_error("--screen needs an X display in DISPLAY");
    }
    ::setenv("QT_QPA_PLATFORM", on_screen ? "xcb" : "offscreen", 1);
    const char* count = argc > (on_screen ? 2 : 1) ? argv[on_screen ? 2 : 1] : "5";
    const int rounds = std::max(1, std::atoi(count));
    return pandrel::bench::Run(std::filesystem::read_symlink("/proc/self/exe").string(), rounds,
                               on_screen ? "on Xvfb" : "offscreen");
  } catch (const std::exception& error) {
    std::fprintf(stderr, "window_bench: %s\n", error.what());
    return 2;
  }
}
