/*
 * Checks the form controls by their outward effects: pixels grabbed into an image, the widget that
 * holds the focus after a Tab, the click signal, and the font left on a button. Each test builds
 * its own widgets or strings; the tests share only three colours, and PixelAt grabs a widget anew
 * for a single point. Where a control reacts to a change, the order is the same: set geometry,
 * range or cover, let the control or the event loop act, then read the result. The scroll bar
 * tests tie the two views together, comparing paints received or a predicted answer with whether
 * the image really changed.
 */
#include "forms/controls.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFontDatabase>
#include <QImage>
#include <QPushButton>
#include <QSignalSpy>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTest>

#include "forms/twips.h"
#include "printers.h"

namespace forms {
namespace {

// Compared exactly with grabbed pixels, so each test gives neighbouring or stacked widgets
// different colours; the colour found then tells which widget painted there.
const QColor kYellow(255, 255, 192);
const QColor kRed(255, 0, 0);
const QColor kGrey(192, 192, 192);

// Draws the widget and its children afresh on every call, so a pixel read after a resize shows the
// new state, unlike one taken from an image kept from before. The point indexes the image
// directly, which matches widget coordinates at a device pixel ratio of 1.
QColor PixelAt(QWidget& widget, QPoint point) {
  return widget.grab().toImage().pixelColor(point);
}

// A carriage return with its line feed is one break, a lone one is a break of its own:
// "a\r\r\nb\r" gives a break, a second break, then b and a third. Strings with a null are built
// with an explicit length, since the conversion would otherwise stop at the null.
TEST(DisplayTextTest, BreaksLinesAtCarriageReturnsAndShowsNulls) {
  struct Row {
    QString text;
    QString shown;
  };
  const Row rows[] = {
      {QStringLiteral("Record 1\rAlpha"), QStringLiteral("Record 1\nAlpha")},
      {QStringLiteral("Record 1\r\nAlpha"), QStringLiteral("Record 1\nAlpha")},
      {QStringLiteral("a\r\r\nb\r"), QStringLiteral("a\n\nb\n")},
      {QStringLiteral("a\nb"), QStringLiteral("a\nb")},
      {QString::fromUtf16(u"run\0after", 9), QString::fromUtf16(u"run\u25CAafter")},
      {QString::fromUtf16(u"\0\0", 2), QString::fromUtf16(u"\u25CA\u25CA")},
      {QStringLiteral("<b>caf\u00e9</b>"), QStringLiteral("<b>caf\u00e9</b>")},
      {QString(), QString()},
  };
  for (const Row& row : rows) EXPECT_EQ(DisplayText(row.text), row.shown) << row.text.toStdString();
}

TEST(LabelTest, ACaptionIsNeverReadAsRichText) {
  QWidget window;
  Label tagged(&window, QStringLiteral("<b>x</b>"));
  Label plain(&window, QStringLiteral("x"));
  EXPECT_EQ(tagged.textFormat(), Qt::PlainText);
  // As rich text the tags would vanish and leave one bold letter.
  EXPECT_GT(tagged.sizeHint().width(), 3 * plain.sizeHint().width());

  // The label keeps two forms: text() holds the converted one that is drawn, while Caption() must
  // give back the carriage return and the null as they were set. The length 21 counts both of
  // them.
  tagged.SetCaption(QString::fromUtf16(u"Getting Record 3\r\0end", 21));
  EXPECT_EQ(tagged.text(), QString::fromUtf16(u"Getting Record 3\n\u25CAend"));
  EXPECT_EQ(tagged.Caption(), QString::fromUtf16(u"Getting Record 3\r\0end", 21));
}

// Three labels of 30 pixels stand side by side on a yellow panel and are sampled at their centres,
// x = 15, 45 and 75. None has a caption, so no letter can lie under a sampled point.
TEST(LabelTest, TransparentLabelsShowTheirContainerOpaqueOnesTheirOwnColour) {
  PictureBox panel(nullptr, PictureBorder::None);
  panel.SetBackground(kYellow);
  panel.resize(90, 30);
  Label transparent(&panel);
  transparent.SetTransparent(true);
  transparent.setGeometry(0, 0, 30, 30);
  Label coloured(&panel);
  coloured.SetBackground(kRed);
  coloured.setGeometry(30, 0, 30, 30);
  Label plain(&panel);  // opaque in the default colour
  plain.setGeometry(60, 0, 30, 30);
  panel.show();
  const QImage image = panel.grab().toImage();
  EXPECT_EQ(image.pixelColor(15, 15), kYellow);
  EXPECT_EQ(image.pixelColor(45, 15), kRed);
  EXPECT_EQ(image.pixelColor(75, 15), plain.palette().color(QPalette::Window));
  EXPECT_NE(image.pixelColor(75, 15), kYellow);
}

// A button that a picture box covers whole takes no focus: Tab passes it by, a focus it held
// moves on, and uncovered it takes the focus as it did. A cover that leaves part of it in sight
// is no cover.
TEST(CommandButtonTest, TakesNoFocusWhileCoveredWhole) {
  QWidget window;
  auto* before = new QPushButton(QStringLiteral("Before"), &window);
  auto* covered = new CommandButton(QStringLiteral("Covered"), &window);
  auto* after = new QPushButton(QStringLiteral("After"), &window);
  before->setGeometry(0, 0, 60, 20);
  covered->setGeometry(70, 0, 60, 20);
  after->setGeometry(140, 0, 60, 20);
  // Created last, so it is stacked above the three buttons; a sibling underneath would hide
  // nothing.
  auto* cover = new PictureBox(&window);
  window.show();
  // Focus is read from the window's own record of its focus child, which does not depend on the
  // window being the active one.
  const auto tab_from_before = [&] {
    before->setFocus();
    QTest::keyClick(before, Qt::Key_Tab);
    return window.focusWidget();
  };

  // The button spans x 70 to 129. The first cover matches it exactly, the second reaches past it
  // on the left, right and bottom; both count as covering it whole.
  for (const QRect& place : {QRect(70, 0, 60, 20), QRect(60, 0, 80, 30)}) {
    cover->setGeometry(place);
    // The focus is given before CoverChanged, so that the button holds it at the moment it learns
    // of the cover and has to hand it on.
    covered->setFocus();
    covered->CoverChanged();
    EXPECT_TRUE(covered->IsCovered());
    EXPECT_EQ(covered->focusPolicy(), Qt::NoFocus);
    EXPECT_EQ(window.focusWidget(), after) << "the focus it held moved on";
    EXPECT_EQ(tab_from_before(), after);
    cover->hide();
    covered->CoverChanged();
    EXPECT_EQ(covered->focusPolicy(), Qt::StrongFocus);
    EXPECT_EQ(tab_from_before(), covered);
    cover->show();
  }

  // This cover is as large as the button but starts 10 pixels further right, so x 70 to 79 stay
  // visible and Tab must still stop there.
  cover->setGeometry(80, 0, 60, 20);  // the button's left edge in sight
  covered->CoverChanged();
  EXPECT_FALSE(covered->IsCovered());
  EXPECT_EQ(tab_from_before(), covered);
}

TEST(PictureBoxTest, ClipsPictureAndChildrenAtTheInsideOfItsBorder) {
  PictureBox frame(nullptr, PictureBorder::FixedSingle);
  frame.SetBackground(kGrey);
  frame.resize(60, 20);
  // Larger than the inside, as the progress bar's filled part is.
  PictureBox filled(&frame, PictureBorder::None);
  filled.SetBackground(kYellow);
  const QPoint inner = frame.contentsRect().topLeft();
  // Far larger than the 60 by 20 frame: without clipping, the yellow would run over the right and
  // bottom borders sampled below.
  filled.setGeometry(QRect(inner, QSize(200, 100)));
  frame.show();

  const QImage image = frame.grab().toImage();
  const QRect inside = frame.contentsRect();
  EXPECT_EQ(image.pixelColor(inside.center()), kYellow);
  EXPECT_EQ(image.pixelColor(inside.bottomRight()), kYellow);
  EXPECT_NE(image.pixelColor(frame.width() - 1, inside.center().y()), kYellow) << "right border";
  EXPECT_NE(image.pixelColor(inside.center().x(), frame.height() - 1), kYellow) << "bottom border";

  // A narrow child is left as it is, and growing it clips it again.
  filled.resize(10, inside.height());
  // With the child 10 pixels wide, offset 12 lies just past its right edge, so grey here shows
  // that the clipping does not stretch a child that already fits.
  EXPECT_EQ(PixelAt(frame, inside.topLeft() + QPoint(12, 2)), kGrey);
  filled.resize(500, 500);
  EXPECT_NE(PixelAt(frame, QPoint(frame.width() - 1, inside.center().y())), kYellow);

  QPixmap picture(300, 300);
  picture.fill(kRed);
  PictureBox logo(nullptr, PictureBorder::FixedSingle);
  logo.SetBackground(kGrey);
  logo.SetPicture(picture);
  logo.resize(40, 20);
  logo.show();
  const QImage drawn = logo.grab().toImage();
  EXPECT_EQ(drawn.pixelColor(logo.contentsRect().topLeft()), kRed);
  EXPECT_EQ(drawn.pixelColor(logo.contentsRect().bottomRight()), kRed);
  EXPECT_NE(drawn.pixelColor(logo.width() - 1, 10), kRed);
  EXPECT_NE(drawn.pixelColor(0, 0), kRed);
}

TEST(PictureBoxTest, ALeftClickIsAClick) {
  PictureBox back(nullptr, PictureBorder::None);
  back.resize(50, 25);
  back.show();
  QSignalSpy clicks(&back, &PictureBox::Click);
  // The right click comes first and the spy's count is cumulative, so the final count of exactly 1
  // belongs to the left click alone.
  QTest::mouseClick(&back, Qt::RightButton);
  EXPECT_EQ(clicks.count(), 0);
  QTest::mouseClick(&back, Qt::LeftButton);
  EXPECT_EQ(clicks.count(), 1);
}

TEST(PictureBoxTest, WidthInTwipsKeepsWhatCodeSetWhileThePixelsAgree) {
  PictureBox progress(nullptr, PictureBorder::None);
  progress.resize(10, 17);
  // At 15 twips a pixel, 925 is 61.67 pixels and rounds to 62. Working back from the pixels would
  // give 930, so reading 925 proves that the set value was kept.
  progress.SetWidthTwips(925);
  EXPECT_EQ(progress.width(), 62);
  EXPECT_EQ(progress.height(), 17);
  EXPECT_EQ(progress.WidthTwips(), 925);
  progress.SetWidthTwips(0);
  EXPECT_EQ(progress.width(), 0);
  EXPECT_EQ(progress.WidthTwips(), 0);
  // A plain resize makes the pixels disagree with the kept 0, so the width is now worked out from
  // them: 100 times 15 is 1500.
  progress.resize(100, 17);
  EXPECT_EQ(progress.WidthTwips(), 1500);
}

// In any font: the designed one's widths (Liberation Sans) need the letters a little closer, a
// wider one (DejaVu Sans) a smaller size too; a caption no font size would fit is left alone.
// The widths are those fonts' own: where one is missing, fontconfig would give another.
TEST(FitCaptionsTest, EveryButtonsCaptionEndsUpInsideItsButton) {
  struct Font {
    const char* family;
    const char* package;
  };
  for (const Font& font :
       {Font{"Liberation Sans", "fonts-liberation"}, Font{"DejaVu Sans", "fonts-dejavu-core"}}) {
    if (!QFontDatabase::hasFamily(QString::fromLatin1(font.family))) {
      GTEST_SKIP() << "needs the font " << font.family << " (Debian package " << font.package
                   << ")";
    }
  }
  enum class Fitted { AsDesigned, Closer, Smaller, Never };
  struct Row {
    const char* family;
    const char* caption;
    int width_pixels;
    Fitted fitted;
  };
  const Row rows[] = {
      {"Liberation Sans", "Select", 73, Fitted::AsDesigned},
      {"Liberation Sans", "Manual Import", 77, Fitted::Closer},
      {"DejaVu Sans", "Manual Import", 77, Fitted::Smaller},
      {"DejaVu Sans", "Manual Import", 30, Fitted::Never},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.family) + " " + row.caption + " " +
                 std::to_string(row.width_pixels));
    QWidget window;
    QFont designed(QString::fromLatin1(row.family));
    designed.setPointSizeF(8.25);
    designed.setBold(true);
    // Set on the window before the button exists; the button inherits it, and this is the font
    // FitCaptions starts from.
    window.setFont(designed);
    auto* button = new QPushButton(QString::fromLatin1(row.caption), &window);
    button->setGeometry(0, 0, row.width_pixels, 25);

    FitCaptions(window);

    const QFont font = button->font();
    QStyleOptionButton option;
    option.initFrom(button);
    // The style's own contents area, without frame and margins, is the space a caption really has;
    // the button's full width would let a caption overlap the frame. The needed rectangle is
    // centred in it, so a caption that is too wide sticks out on both sides.
    const QRect room =
        button->style()->subElementRect(QStyle::SE_PushButtonContents, &option, button);
    const QRect needed =
        QFontMetrics(font, button).boundingRect(room, Qt::AlignCenter, button->text());
    EXPECT_EQ(room.contains(needed), row.fitted != Fitted::Never)
        << needed.width() << " in " << room.width();
    EXPECT_TRUE(font.bold());
    EXPECT_EQ(font.family(), designed.family());
    const bool same_size = font.pointSizeF() == 8.25;
    // Qt reports 0 for a font whose spacing was never set and 100 for one set to normal percentage
    // spacing, so both mean unchanged.
    const bool same_spacing = font.letterSpacing() == 100 || font.letterSpacing() == 0;
    switch (row.fitted) {
      case Fitted::AsDesigned:
      case Fitted::Never:
        EXPECT_TRUE(same_size && same_spacing) << font.pointSizeF() << " " << font.letterSpacing();
        break;
      case Fitted::Closer:
        EXPECT_TRUE(same_size) << font.pointSizeF();
        EXPECT_GE(font.letterSpacing(), 90);
        EXPECT_LT(font.letterSpacing(), 100);
        break;
      case Fitted::Smaller:
        EXPECT_LT(font.pointSizeF(), 8.25);
        EXPECT_GE(font.pointSizeF(), 6);
        break;
    }
  }
}

// Counts the paints a widget is sent.
class PaintCount final : public QObject {
 public:
  // Must be created after the first grab and read before the next one, because grabbing also sends
  // the widget a paint event.
  explicit PaintCount(QWidget* widget) { widget->installEventFilter(this); }
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Paint) ++paints;
    // The base filter returns false, so the event still reaches the widget and the bar paints as
    // usual while being counted.
    return QObject::eventFilter(watched, event);
  }
  int paints = 0;
};

TEST(ScrollBarTest, IsRepaintedWhenARangeOrValueChangesItsPixelsAndOnlyThen) {
  // The slider's share of its track is the page divided by range plus page. From 10 in 10,010 to
  // 20 in 10,020 it stays below half a pixel of 200, so the minimum length applies and nothing
  // moves; with a maximum of 20 it is 10 in 30, a third of the track.
  struct Row {
    const char* change;
    int maximum;
    int page;
    int value;
    bool repainted;
  };
  // Each from 10,000 lines with 10 in view: the slider at its shortest, at the top.
  const Row rows[] = {
      {"a line more", 10001, 10, 0, false},
      {"twice as many in view", 10000, 20, 0, false},
      {"few lines: a longer slider", 20, 10, 0, true},
      {"scrolled halfway", 10000, 10, 5000, true},
      {"scrolled to the end", 10000, 10, 10000, true},
      {"nothing left to scroll", 0, 10, 0, true},
  };
  for (const Row& row : rows) {
    ScrollBar bar(Qt::Vertical);
    bar.resize(16, 200);
    bar.setRange(0, 10000);
    bar.setPageStep(10);
    bar.show();
    // The first showing brings paints of its own; they have to be over before counting starts, or
    // rows that expect no repaint would fail.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&bar, 60'000));  // however busy the machine
    QCoreApplication::processEvents();
    const QImage before = bar.grab().toImage();

    const PaintCount count(&bar);
    bar.setMaximum(row.maximum);
    bar.setPageStep(row.page);
    bar.setValue(row.value);
    // Updates are queued rather than painted at once, so the events must run before the count
    // means anything.
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_EQ(count.paints > 0, row.repainted) << row.change;
    // What is on screen is right either way: a bar not repainted looks as it did.
    EXPECT_EQ(bar.grab().toImage() != before, row.repainted) << row.change;
  }
}

TEST(ScrollBarTest, ALongerRangeLeavesTheShortestSliderAtTheStartAsItLooks) {
  struct Row {
    const char* bar;
    int maximum;
    int value;
    bool shortest_at_start;
  };
  const Row rows[] = {
      {"10,000 lines at the top", 10000, 0, true},
      {"10,000 lines, scrolled halfway", 10000, 5000, false},
      {"20 lines: a longer slider", 20, 0, false},
      {"nothing to scroll", 0, 0, false},
  };
  for (const Row& row : rows) {
    ScrollBar bar(Qt::Vertical);
    bar.resize(16, 200);
    bar.setRange(0, row.maximum);
    bar.setPageStep(10);
    bar.setValue(row.value);
    // Asked before the range grows, the answer is a prediction: true exactly when the growth below
    // leaves the picture unchanged.
    EXPECT_EQ(bar.ShortestAtStart(), row.shortest_at_start) << row.bar;
    const QImage before = bar.grab().toImage();
    // A maximum of 10,000 becomes 20,100. At the top the shortest slider stays put, but at value
    // 5,000 it moves from halfway to about a quarter. A maximum of 20 becomes 140, and the
    // slider's share shrinks from 10 in 30 to 10 in 150.
    bar.setMaximum(row.maximum * 2 + 100);
    bar.setValue(row.value);
    EXPECT_EQ(bar.grab().toImage() == before, row.shortest_at_start) << row.bar;
  }
}

}  // namespace
}  // namespace forms
