// What the user can read: every caption and label text whole inside its control, and every text
// clear against its background, in each window and message box the program shows, under a light
// and a dark desktop palette. CTest runs these at 96 dpi and again at QT_SCALE_FACTOR=2.

#include <QAbstractButton>
#include <QComboBox>
#include <QFontDatabase>
#include <QFontInfo>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QStyleOptionButton>
#include <QStyleOptionComboBox>
#include <QTextDocument>
#include <QTimer>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <map>

#include "pandrel/code_page.h"
#include "pandrel/import_passes.h"
#include "pandrel/messages.h"
#include "windows_fixture.h"

namespace windows::testing {
namespace {

// ---------------------------------------------------------------------------------------------
// Where a control's text lies, and how much of the control the screen shows.

// The part of `widget` that its containers leave visible, in its own coordinates: each container
// cuts it at its edges, and a picture box at its border's inner edge (its children's masks).
QRect VisibleRect(const QWidget& widget) {
  QRect visible = widget.rect();
  for (const QWidget* w = &widget; w != nullptr && !w->isWindow(); w = w->parentWidget()) {
    QRect own = w->rect();
    if (!w->mask().isEmpty()) own &= w->mask().boundingRect();
    visible &= own.translated(widget.mapFrom(w, QPoint(0, 0)));
    const QWidget* parent = w->parentWidget();
    if (parent != nullptr) visible &= parent->rect().translated(widget.mapFrom(parent, QPoint()));
  }
  return visible;
}

struct TextPlace {
  QString text;
  QRect room;    // where the control draws it
  QRect needed;  // what the text takes when drawn there
};

QFontMetrics MetricsOf(const QWidget& widget) {
  return QFontMetrics(widget.font(), &widget);
}

std::optional<TextPlace> PlaceOf(const QWidget& widget) {
  if (const auto* label = qobject_cast<const QLabel*>(&widget)) {
    if (label->text().isEmpty()) return std::nullopt;
    const int flags = static_cast<int>(label->alignment()) |
                      (label->wordWrap() ? static_cast<int>(Qt::TextWordWrap) : 0);
    const QRect room = label->contentsRect();
    return TextPlace{label->text(), room,
                     MetricsOf(*label).boundingRect(room, flags, label->text())};
  }
  if (const auto* button = qobject_cast<const QPushButton*>(&widget)) {
    if (button->text().isEmpty()) return std::nullopt;
    QStyleOptionButton option;
    option.initFrom(button);
    option.text = button->text();
    if (button->autoDefault()) option.features |= QStyleOptionButton::AutoDefaultButton;
    const QRect room =
        button->style()->subElementRect(QStyle::SE_PushButtonContents, &option, button);
    return TextPlace{button->text(), room,
                     MetricsOf(*button).boundingRect(room, Qt::AlignCenter | Qt::TextShowMnemonic,
                                                     button->text())};
  }
  return std::nullopt;
}

// Every label and button of a window whose text the user sees.
std::vector<const QWidget*> CaptionedControls(const QWidget& window) {
  std::vector<const QWidget*> controls;
  for (const QWidget* child : window.findChildren<QWidget*>()) {
    if (!child->isVisibleTo(&window) || child->window() != &window) continue;
    if (qobject_cast<const QLabel*>(child) == nullptr &&
        qobject_cast<const QPushButton*>(child) == nullptr) {
      continue;
    }
    if (const auto place = PlaceOf(*child); place && !VisibleRect(*child).isEmpty()) {
      controls.push_back(child);
    }
  }
  return controls;
}

void ExpectCaptionsFit(const QWidget& window, const std::string& situation) {
  const std::vector<const QWidget*> controls = CaptionedControls(window);
  EXPECT_FALSE(controls.empty()) << situation;
  for (const QWidget* control : controls) {
    const TextPlace place = *PlaceOf(*control);
    const QRect visible = VisibleRect(*control);
    EXPECT_TRUE(place.room.contains(place.needed) && visible.contains(place.needed))
        << situation << ": \"" << place.text.toStdString() << "\" in "
        << control->objectName().toStdString() << " needs " << place.needed.width() << " x "
        << place.needed.height() << " at " << place.needed.x() << ", " << place.needed.y()
        << "; the control gives " << place.room.width() << " x " << place.room.height()
        << ", of which " << visible.width() << " x " << visible.height() << " is seen";
  }
}

// ---------------------------------------------------------------------------------------------
// Contrast, as WCAG 2 defines it, between the text's colour and its background on the screen.

double Luminance(const QColor& colour) {
  const auto channel = [](double value) {
    return value <= 0.04045 ? value / 12.92 : std::pow((value + 0.055) / 1.055, 2.4);
  };
  return 0.2126 * channel(colour.redF()) + 0.7152 * channel(colour.greenF()) +
         0.0722 * channel(colour.blueF());
}

double Contrast(const QColor& a, const QColor& b) {
  const double la = Luminance(a);
  const double lb = Luminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// In the window's picture, the region a text is drawn in: its background is the colour most of
// the region has, its ink the colour that differs most from that, the core of the letters' strokes.
double TextContrast(const QImage& picture, const QRect& region) {
  std::map<QRgb, int> counts;
  for (int y = region.top(); y <= region.bottom(); ++y) {
    for (int x = region.left(); x <= region.right(); ++x)
      ++counts[picture.pixel(x, y) | 0xff000000u];
  }
  if (counts.empty()) return 0;
  const QRgb background =
      std::max_element(counts.begin(), counts.end(), [](const auto& a, const auto& b) {
        return a.second < b.second;
      })->first;
  double most = 1;
  for (const auto& [colour, count] : counts) {
    most = std::max(most, Contrast(QColor::fromRgb(colour), QColor::fromRgb(background)));
  }
  return most;
}

struct InkRegion {
  std::string what;
  QRect region;  // in the window's logical pixels
};

// Where each text of an enabled control lies in its window.
std::vector<InkRegion> TextRegions(const QWidget& window) {
  std::vector<InkRegion> regions;
  const auto add = [&](const QWidget& control, const QString& text, QRect rect) {
    rect &= VisibleRect(control);
    if (rect.isEmpty() || text.trimmed().isEmpty()) return;
    regions.push_back({control.objectName().toStdString() + " \"" + text.toStdString() + "\"",
                       rect.translated(control.mapTo(&window, QPoint()))});
  };
  for (const QWidget* child : window.findChildren<QWidget*>()) {
    // A switched-off control is exempt, as greyed text is meant to recede.
    if (!child->isVisibleTo(&window) || !child->isEnabled() || child->window() != &window) {
      continue;
    }
    if (const auto place = PlaceOf(*child)) {
      add(*child, place->text, place->needed & place->room);
    } else if (const auto* list = qobject_cast<const QListWidget*>(child)) {
      for (int row = 0; row < list->count(); ++row) {
        const QRect line = list->visualItemRect(list->item(row))
                               .translated(list->viewport()->mapTo(list, QPoint()))
                               .intersected(list->viewport()->geometry());
        add(*list, list->item(row)->text(), line);
      }
    } else if (const auto* edit = qobject_cast<const QLineEdit*>(child)) {
      add(*edit, edit->text(), edit->rect().adjusted(3, 3, -3, -3));
    } else if (const auto* display = qobject_cast<const QPlainTextEdit*>(child)) {
      add(*display, display->toPlainText().left(40),
          display->viewport()->geometry().adjusted(2, 2, -2, -2));
    } else if (const auto* combo = qobject_cast<const QComboBox*>(child)) {
      QStyleOptionComboBox option;
      option.initFrom(combo);
      add(*combo, combo->currentText(),
          combo->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField,
                                         combo));
    }
  }
  return regions;
}

// The contrast of the text in a region given in the picture's logical pixels.
double TextContrastIn(const QImage& picture, const QRect& region) {
  const qreal ratio = picture.devicePixelRatio();
  const QRect in_pixels(QPoint(static_cast<int>(std::ceil(region.left() * ratio)),
                               static_cast<int>(std::ceil(region.top() * ratio))),
                        QPoint(static_cast<int>((region.right() + 1) * ratio) - 1,
                               static_cast<int>((region.bottom() + 1) * ratio) - 1));
  return TextContrast(picture, in_pixels & picture.rect());
}

void ExpectLegible(QWidget& window, const std::string& situation) {
  const QImage picture = window.grab().toImage();
  const std::vector<InkRegion> regions = TextRegions(window);
  EXPECT_FALSE(regions.empty()) << situation;
  for (const InkRegion& text : regions) {
    EXPECT_GE(TextContrastIn(picture, text.region), 4.5) << situation << ": " << text.what;
  }
}

// A part-filled bar must not read as full or empty: its fill stands 3:1 at least against the
// bar's empty part (WCAG's contrast for the parts of a graphic). Measured on the window's picture
// away from the caption, which is taken out.
void ExpectProgressFillVisible(PandrelImport& manager) {
  manager.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&manager, kWindowShownTimeout));
  Control<forms::Label>(manager, "lblGettingRecord")->SetCaption(QString());
  Control<forms::Label>(manager, "lblYellow")->SetCaption(QString());
  manager.UpdateProgress(2, 1);
  const QImage picture = manager.grab().toImage();
  const qreal ratio = picture.devicePixelRatio();
  const auto colour_at = [&](const QWidget& part, QPoint point) {
    const QPoint in_window = part.mapTo(&manager, point);
    return picture.pixelColor(static_cast<int>(in_window.x() * ratio),
                              static_cast<int>(in_window.y() * ratio));
  };
  // The fill's box is taller than the bar, which shows its top row only.
  const auto* fill = Control<QWidget>(manager, "PicProgress");
  const auto* bar = Control<QWidget>(manager, "Picture5");
  ASSERT_GT(fill->width(), 4);
  ASSERT_LT(fill->width(), bar->width() - 4);
  const QColor filled = colour_at(*fill, QPoint(fill->width() / 2, bar->height() / 2));
  const QColor empty =
      colour_at(*bar, QPoint((fill->width() + bar->width()) / 2, bar->height() / 2));
  EXPECT_GE(Contrast(filled, empty), 3.0)
      << "fill " << filled.name().toStdString() << " on " << empty.name().toStdString();
}

// ---------------------------------------------------------------------------------------------
// The program's windows in the states whose texts differ.

std::string ThreeCards() {
  return CardfileBuilder()
      .Card("Baker, Ann", "Ann Baker\r\n12 Mill Lane")
      .Card("Carter, Jim", "Jim Carter")
      .Card("Dunn, Rose", "Rose Dunn")
      .Build();
}

class Appearance : public WindowsTest {
 protected:
  // Drives the program through its windows and calls `check` in each state.
  void ForEachWindowState(const std::function<void(QWidget&, const std::string&)>& check) {
    folder().Write(
        "recipes.crd",
        CardfileBuilder().Card("Alpha", "one").Card("Beta", std::string(300, 'x')).Build());
    folder().Write("addresses.crd", ThreeCards());
    PandrelImportFileOpen& file_open = FileOpen();
    Shown(file_open);
    Control<forms::DirectoryList>(file_open, "Dir1")->SetPath(FromPath(folder().path()));
    auto* files = Control<forms::FileList>(file_open, "File1");
    files->setCurrentItem(
        files->findItems(QStringLiteral("addresses.crd"), Qt::MatchExactly).value(0));
    check(file_open, "the file selection with a file selected");
    Click(file_open, "cmdOpen");
    ASSERT_NE(Manager(), nullptr);
    PandrelImport& manager = *Manager();
    Shown(manager);
    check(manager, "the import manager as loaded");

    Click(manager, "cmdImport");
    Control<QTimer>(manager, "Timer1")->stop();
    Control<QPushButton>(manager, "cmdSave")->setVisible(true);
    check(manager, "the import manager after an import");

    // The widest texts the progress bar takes, over the grey and over a full yellow bar.
    Control<forms::Label>(manager, "lblGettingRecord")
        ->SetCaption(QStringLiteral("Getting Record 32767"));
    Control<forms::Label>(manager, "lblYellow")->SetCaption(QStringLiteral("Getting Record 32767"));
    manager.UpdateProgress(1, 1);
    check(manager, "the import manager with a full bar");
    manager.UpdateProgress(1, 0);
    Control<forms::Label>(manager, "lblGettingRecord")->SetCaption(QStringLiteral("32767 Cards"));
    check(manager, "the import manager after the biggest import");

    Click(manager, "cmdSave");
    PandrelImportFileSave& save = *program().Loaded<PandrelImportFileSave>();
    Shown(save);
    check(save, "Save As");
    save.Unload();

    Click(manager, "cmdCancel");
    program().SetImportPath(FromPath(folder().path() / "recipes.crd"));
    Click(manager, "cmdImport");  // fails: the Manual Import button shows, the tips open
    check(manager, "the import manager after a failed import");
    PandrelImportHelpMan& tips = *program().Loaded<PandrelImportHelpMan>();
    Shown(tips);
    check(tips, "the manual import tips");
  }

  static void Shown(QWidget& window) {
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window, kWindowShownTimeout));
  }
};

TEST(WindowFont, IsTheDesignedFontOrOneOfItsWidths) {
  // fonts-liberation is a dependency of the package and of the build.
  ASSERT_TRUE(QFontDatabase::hasFamily(QStringLiteral("Liberation Sans")));
  const QFont font = forms::BoldSansSerif();
  const QFontInfo shown(font);
  if (!QFontDatabase::hasFamily(QStringLiteral("MS Sans Serif"))) {
    EXPECT_EQ(shown.family(), "Liberation Sans");
  }
  EXPECT_TRUE(shown.bold());
  EXPECT_DOUBLE_EQ(font.pointSizeF(), 8.25);
}

TEST_F(Appearance, EveryCaptionFitsItsControl) {
  ForEachWindowState(
      [](QWidget& window, const std::string& situation) { ExpectCaptionsFit(window, situation); });
}

TEST_F(Appearance, AFileNameTooLongForTheStatusLineKeepsItsEnds) {
  const std::string name = "the addresses of everyone we met on holiday in <b>1994.crd";
  folder().Write("addresses.crd", ThreeCards());
  PandrelImport& manager = OpenManager(name, ThreeCards());
  const QString caption = QStringLiteral("File to Import: ") + QString::fromStdString(name);
  EXPECT_EQ(Control<forms::Label>(manager, "lblImportFile")->Caption(), caption);
  const QString shown = Control<forms::Label>(manager, "lblImportFile")->text();
  EXPECT_TRUE(shown.startsWith(QStringLiteral("File to Im"))) << shown.toStdString();
  EXPECT_TRUE(shown.endsWith(QStringLiteral("<b>1994.crd"))) << shown.toStdString();
  EXPECT_TRUE(shown.contains(QChar(0x2026))) << shown.toStdString();
  // The tooltip shows the whole caption, its tags as typed.
  QTextDocument tooltip;
  tooltip.setHtml(Control<forms::Label>(manager, "lblImportFile")->toolTip());
  EXPECT_EQ(tooltip.toPlainText(), caption);
  ExpectCaptionsFit(manager, "a long file name");

  // A name that fits shows whole, with no tooltip.
  Click(manager, "Picture2");
  Select("addresses.crd");
  ASSERT_NE(Manager(), nullptr);
  PandrelImport& again = *Manager();
  EXPECT_EQ(Control<forms::Label>(again, "lblImportFile")->text(), "File to Import: addresses.crd");
  EXPECT_EQ(Control<forms::Label>(again, "lblImportFile")->toolTip(), QString());
}

// The two desktop palettes the windows must read well under: the style's own light one, and a
// dark one as dark themes set it.
QPalette DarkPalette() {
  QPalette dark(QColor(53, 53, 53));
  dark.setColor(QPalette::Window, QColor(53, 53, 53));
  dark.setColor(QPalette::WindowText, Qt::white);
  dark.setColor(QPalette::Base, QColor(35, 35, 35));
  dark.setColor(QPalette::AlternateBase, QColor(53, 53, 53));
  dark.setColor(QPalette::Text, Qt::white);
  dark.setColor(QPalette::Button, QColor(53, 53, 53));
  dark.setColor(QPalette::ButtonText, Qt::white);
  dark.setColor(QPalette::Highlight, QColor(42, 130, 218));
  dark.setColor(QPalette::HighlightedText, QColor(35, 35, 35));
  for (const QPalette::ColorRole role :
       {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) {
    dark.setColor(QPalette::Disabled, role, QColor(127, 127, 127));
  }
  return dark;
}

// The desktop's palette for one test, dark or the style's light one; the old one comes back.
class ScopedDesktopPalette {
 public:
  explicit ScopedDesktopPalette(bool dark) {
    QApplication::setPalette(dark ? DarkPalette() : QApplication::style()->standardPalette());
  }
  ~ScopedDesktopPalette() { QApplication::setPalette(before_); }
  ScopedDesktopPalette(const ScopedDesktopPalette&) = delete;
  ScopedDesktopPalette& operator=(const ScopedDesktopPalette&) = delete;

 private:
  const QPalette before_ = QApplication::palette();
};

class DesktopPalette : public Appearance, public ::testing::WithParamInterface<bool> {
 private:
  const ScopedDesktopPalette palette_{GetParam()};
};

TEST_P(DesktopPalette, EveryTextStandsOutFromItsBackground) {
  ForEachWindowState(
      [](QWidget& window, const std::string& situation) { ExpectLegible(window, situation); });
}

// The drive list's open list is a window of its own.
void ExpectOpenDriveListLegible(PandrelImportFileOpen& window) {
  forms::DriveList* drives = Control<forms::DriveList>(window, "Drive1");
  drives->showPopup();
  QWidget* popup = drives->view()->window();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(popup, kWindowShownTimeout));
  const QImage picture = popup->grab().toImage();
  const QAbstractItemView* lines = drives->view();
  ASSERT_GT(drives->count(), 0);
  for (int row = 0; row < drives->count(); ++row) {
    const QRect line = lines->visualRect(lines->model()->index(row, 0))
                           .translated(lines->viewport()->mapTo(popup, QPoint()));
    EXPECT_GE(TextContrastIn(picture, line), 4.5) << drives->itemText(row).toStdString();
  }
  drives->hidePopup();
}

TEST_P(DesktopPalette, TheOpenDriveListStandsOutToo) {
  PandrelImportFileOpen& window = FileOpen();
  Shown(window);
  ExpectOpenDriveListLegible(window);
}

TEST_P(DesktopPalette, TheProgressFillStandsOutFromTheEmptyBar) {
  ExpectProgressFillVisible(OpenManager("addresses.crd", ThreeCards()));
}

INSTANTIATE_TEST_SUITE_P(Themes, DesktopPalette, ::testing::Bool(),
                         [](const auto& row) { return row.param ? "dark" : "light"; });

// ---------------------------------------------------------------------------------------------
// The real message boxes: their texts and buttons, their width against their title.

struct BoxCase {
  const char* name;
  QString text;
  int style;
  QString title;
};

std::vector<BoxCase> TheProgramsMessageBoxes() {
  const std::string run("Grill\0", 6);
  const pandrel::messages::RunQuestion question = pandrel::messages::MakeRunQuestion({run, 187, 6});
  const pandrel::CodePage western = *pandrel::CodePage::Named("1252");
  return {
      {"not_a_cardfile", FromProgramText(pandrel::messages::kNotACardfile), 64,
       FromProgramText(pandrel::messages::kNotACardfileTitle)},
      {"long_record", FromProgramText(pandrel::messages::kLongRecord), 64,
       FromProgramText(pandrel::messages::kLongRecordTitle)},
      {"question", FromCardfileText(question.text, western), 35,
       FromCardfileText(question.title, western)},
      {"drive_not_ready", QStringLiteral("Drive not ready"), 69, QStringLiteral("Pandrel")},
      {"file_exists", QStringLiteral("File already exists"), 64, QStringLiteral("Pandrel")},
  };
}

// Shows the box as the program does, runs `look` on it while it is open, then closes it.
void WhileShown(const BoxCase& row, const std::function<void(QMessageBox&)>& look) {
  bool seen = false;
  auto* poll = new QTimer(QCoreApplication::instance());
  QObject::connect(poll, &QTimer::timeout, [poll, &seen, &look] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (box == nullptr || !box->isVisible()) return;
    poll->stop();
    poll->deleteLater();
    seen = true;
    look(*box);
    QTest::keyClick(box, Qt::Key_Escape);
  });
  poll->start(5);
  forms::MsgBox(row.text, row.style, row.title);
  EXPECT_TRUE(seen) << row.name;
}

TEST(MessageBoxAppearance, TextsAndButtonsFitAndTheBoxIsAsWideAsItsTitle) {
  for (const BoxCase& row : TheProgramsMessageBoxes()) {
    SCOPED_TRACE(row.name);
    WhileShown(row, [&row](QMessageBox& box) {
      ExpectCaptionsFit(box, row.name);
      // A window manager's title bar: the title in a bold font of the box's size, and room for
      // an icon and three buttons at least as high as the title's letters.
      QFont bold = box.font();
      bold.setBold(true);
      const QFontMetrics title(bold, &box);
      EXPECT_GE(box.width(), title.horizontalAdvance(row.title) + 4 * title.height())
          << "\"" << row.title.toStdString() << "\" in a box " << box.width() << " wide";
    });
  }
}

TEST(MessageBoxAppearance, AShortTitleLeavesTheBoxItsOwnWidthAndALongOneStaysOnTheScreen) {
  const BoxCase plain{"plain", QStringLiteral("Drive not ready"), 64, QStringLiteral("P")};
  int natural = 0;
  WhileShown(plain, [&natural](QMessageBox& box) {
    natural = box.width();
    // Qt's own choice for the same box, which the short title leaves as it is.
    QMessageBox same(QMessageBox::Information, QStringLiteral("P"),
                     QStringLiteral("Drive not ready"), QMessageBox::Ok);
    same.show();
    EXPECT_EQ(natural, same.width());
  });
  const BoxCase endless{"endless", QStringLiteral("Drive not ready"), 64,
                        QString(2000, QLatin1Char('W'))};
  WhileShown(endless, [](QMessageBox& box) {
    EXPECT_LE(box.width(), box.screen()->availableGeometry().width());
  });
}

class MessageBoxPalette : public ::testing::TestWithParam<bool> {
 private:
  const ScopedDesktopPalette palette_{GetParam()};
};

void ExpectMessageBoxesLegible() {
  for (const BoxCase& row : TheProgramsMessageBoxes()) {
    SCOPED_TRACE(row.name);
    WhileShown(row, [&row](QMessageBox& box) { ExpectLegible(box, row.name); });
  }
}

TEST_P(MessageBoxPalette, EveryTextStandsOutFromItsBackground) {
  ExpectMessageBoxesLegible();
}

INSTANTIATE_TEST_SUITE_P(Themes, MessageBoxPalette, ::testing::Bool(),
                         [](const auto& row) { return row.param ? "dark" : "light"; });

// ---------------------------------------------------------------------------------------------
// A zero byte's mark, drawn by each font the windows may use without falling back to another:
// it must leave ink, and not the font's own box for a character it lacks.

QImage Drawn(const QFont& font, QChar character) {
  QImage picture(48, 48, QImage::Format_RGB32);
  picture.fill(Qt::white);
  QPainter painter(&picture);
  painter.setFont(font);
  painter.setPen(Qt::black);
  painter.drawText(picture.rect(), Qt::AlignCenter, QString(character));
  return picture;
}

bool HasInk(const QImage& picture) {
  for (int y = 0; y < picture.height(); ++y) {
    for (int x = 0; x < picture.width(); ++x) {
      if (picture.pixel(x, y) != QColor(Qt::white).rgb()) return true;
    }
  }
  return false;
}

TEST(ZeroByteMark, IsDrawnByEveryFontTheWindowsUse) {
  const QString shown = forms::DisplayText(QString(QChar(u'\0')));
  ASSERT_EQ(shown.size(), 1);
  const QChar mark = shown.front();
  // The windows' font, the message boxes' (the application's), and the fonts the windows' font
  // falls back to where one is missing.
  std::vector<QFont> fonts{forms::BoldSansSerif(), QApplication::font()};
  for (const char* family : {"Liberation Sans", "Nimbus Sans", "DejaVu Sans"}) {
    if (QFontDatabase::hasFamily(QString::fromLatin1(family))) {
      fonts.emplace_back(QString::fromLatin1(family));
    }
  }
  constexpr QChar kInNoFont(0xE000);  // a private use character: the font's missing glyph
  for (QFont font : fonts) {
    font.setStyleStrategy(QFont::NoFontMerging);
    const std::string family = QFontInfo(font).family().toStdString();
    EXPECT_TRUE(QFontMetrics(font).inFont(mark)) << family;
    const QImage drawn = Drawn(font, mark);
    EXPECT_TRUE(HasInk(drawn)) << family;
    EXPECT_NE(drawn, Drawn(font, kInNoFont)) << family << " draws the mark as a missing glyph";
  }
}

// ---------------------------------------------------------------------------------------------
// Under a desktop's own dark theme, which desktop_theme_main.cpp sets up before the application
// exists (GTK's Adwaita dark, a qt6ct dark palette, KDE's dark colour scheme): its palette is the
// application's, and every window and message box must still read well.

// Fails or skips the test unless the theme that desktop_theme_tests named has taken.
void RequireDesktopTheme() {
  const char* problem = std::getenv("PANDREL_DESKTOP_THEME_PROBLEM");
  if (problem != nullptr && *problem != '\0') {
    // A machine without a display server may skip; CI, which has scripts/setup's, may not.
    if (std::getenv("CI") != nullptr) FAIL() << problem;
    GTEST_SKIP() << problem;
  }
  const char* theme = std::getenv("PANDREL_DESKTOP_THEME");
  ASSERT_TRUE(theme != nullptr) << "runs in desktop_theme_tests, which sets a theme up";
  // Unless the theme took, the row would measure the light palette again.
  const QColor window = QApplication::palette().color(QPalette::Window);
  ASSERT_LT(window.lightness(), 128) << "the " << theme << " theme did not take: its window "
                                     << "colour is " << window.name().toStdString();
}

class DesktopTheme : public Appearance {
 protected:
  void SetUp() override { RequireDesktopTheme(); }
};

// The real message boxes, outside the windows' fixture, which answers them by script.
class DesktopThemeMessageBoxes : public ::testing::Test {
 protected:
  void SetUp() override { RequireDesktopTheme(); }
};

TEST_F(DesktopTheme, EveryTextStandsOutFromItsBackground) {
  ForEachWindowState(
      [](QWidget& window, const std::string& situation) { ExpectLegible(window, situation); });
}

TEST_F(DesktopThemeMessageBoxes, EveryTextStandsOutFromItsBackground) {
  ExpectMessageBoxesLegible();
}

TEST_F(DesktopTheme, TheOpenDriveListStandsOut) {
  PandrelImportFileOpen& window = FileOpen();
  Shown(window);
  ExpectOpenDriveListLegible(window);
}

TEST_F(DesktopTheme, TheProgressFillStandsOutFromTheEmptyBar) {
  ExpectProgressFillVisible(OpenManager("addresses.crd", ThreeCards()));
}

}  // namespace
}  // namespace windows::testing
