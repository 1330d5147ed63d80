#include "windows/artwork.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>
#include <QPolygon>
#include <array>
#include <string_view>

namespace windows {
namespace {

// The small pictures keep to colours of the 16-colour VGA palette and to whole pixels, as the
// icons of the program's era did, so they stay sharp at 16 and 32 pixels.
namespace vga {
const QColor kBlack(0, 0, 0);
const QColor kNavy(0, 0, 128);
const QColor kOlive(128, 128, 0);
const QColor kGrey(128, 128, 128);
const QColor kSilver(192, 192, 192);
const QColor kRed(255, 0, 0);
const QColor kYellow(255, 255, 0);
const QColor kCyan(0, 255, 255);
const QColor kWhite(255, 255, 255);
}  // namespace vga

// A transparent canvas with pixel-exact drawing: antialiasing off, and boxes whose outline lies
// inside their rectangle rather than half outside it as QPainter's pens would put it.
class PixelCanvas {
 public:
  explicit PixelCanvas(int width, int height) : image_(width, height, QImage::Format_ARGB32) {
    image_.fill(Qt::transparent);
    painter_.begin(&image_);
    painter_.setRenderHint(QPainter::Antialiasing, false);
  }

  void Fill(int x, int y, int width, int height, const QColor& color) {
    painter_.fillRect(QRect(x, y, width, height), color);
  }
  void Box(int x, int y, int width, int height, const QColor& outline, const QColor& fill) {
    Fill(x, y, width, height, outline);
    Fill(x + 1, y + 1, width - 2, height - 2, fill);
  }
  void Line(int x0, int y0, int x1, int y1, const QColor& color) {
    painter_.setPen(QPen(color, 0));
    painter_.drawLine(QPoint(x0, y0), QPoint(x1, y1));
  }
  void Dot(int x, int y, const QColor& color) { Fill(x, y, 1, 1, color); }
  void Polygon(const QPolygon& corners, const QColor& outline, const QColor& fill) {
    painter_.setPen(QPen(outline, 0));
    painter_.setBrush(fill);
    painter_.drawPolygon(corners);
  }
  void Ellipse(int x, int y, int width, int height, const QColor& outline, const QColor& fill) {
    painter_.setPen(QPen(outline, 0));
    painter_.setBrush(fill);
    painter_.drawEllipse(QRect(x, y, width - 1, height - 1));
  }

  QImage Take() {
    painter_.end();
    return image_;
  }

 private:
  QImage image_;
  QPainter painter_;
};

// An index card of Windows Cardfile: a red line under the title, light blue ruled lines below.
void IndexCard(PixelCanvas& canvas, int x, int y, int width, int height, bool front) {
  canvas.Fill(x + 1, y + 1, width, height, vga::kGrey);  // its shadow on the card below
  canvas.Box(x, y, width, height, vga::kBlack, vga::kWhite);
  canvas.Fill(x + 2, y + 2, width / 2, 1, vga::kNavy);  // the title
  canvas.Fill(x + 1, y + 4, width - 2, 1, vga::kRed);
  if (!front) return;
  // Ruled lines with a few words written on them.
  const int words[] = {width - 8, width - 5, width - 11};
  int line = 0;
  for (int line_y = y + 8; line_y < y + height - 1; line_y += 3, ++line) {
    canvas.Fill(x + 1, line_y, width - 2, 1, vga::kCyan);
    if (line < 3) canvas.Fill(x + 3, line_y - 1, words[line], 1, vga::kNavy);
  }
}

// A short arrow pointing left, for the import: a card going into the stack.
void ImportArrow(PixelCanvas& canvas, int tip_x, int mid_y) {
  canvas.Polygon(
      QPolygon({QPoint(tip_x, mid_y), QPoint(tip_x + 4, mid_y - 4), QPoint(tip_x + 4, mid_y - 2),
                QPoint(tip_x + 8, mid_y - 2), QPoint(tip_x + 8, mid_y + 2),
                QPoint(tip_x + 4, mid_y + 2), QPoint(tip_x + 4, mid_y + 4)}),
      vga::kBlack, vga::kYellow);
}

QImage CardStack32() {
  PixelCanvas canvas(32, 32);
  IndexCard(canvas, 10, 1, 21, 15, false);
  IndexCard(canvas, 5, 6, 21, 15, false);
  IndexCard(canvas, 0, 11, 21, 16, true);
  ImportArrow(canvas, 22, 25);
  return canvas.Take();
}

QImage CardStack16() {
  PixelCanvas canvas(16, 16);
  canvas.Fill(6, 1, 10, 8, vga::kBlack);
  canvas.Fill(7, 2, 8, 6, vga::kWhite);
  canvas.Fill(7, 3, 8, 1, vga::kRed);
  canvas.Fill(3, 4, 10, 8, vga::kBlack);
  canvas.Fill(4, 5, 8, 6, vga::kWhite);
  canvas.Fill(4, 6, 8, 1, vga::kRed);
  canvas.Box(0, 7, 12, 9, vga::kBlack, vga::kWhite);
  canvas.Fill(1, 9, 10, 1, vga::kRed);
  canvas.Fill(2, 11, 7, 1, vga::kNavy);
  canvas.Fill(2, 13, 5, 1, vga::kNavy);
  return canvas.Take();
}

// A manila folder, open, with an index card taken half out of it.
QImage FolderWithCard32() {
  PixelCanvas canvas(32, 32);
  // The folder's back with its tab.
  canvas.Polygon(QPolygon({QPoint(1, 8), QPoint(3, 6), QPoint(11, 6), QPoint(13, 8), QPoint(28, 8),
                           QPoint(28, 29), QPoint(1, 29)}),
                 vga::kBlack, vga::kOlive);
  // The card, slanted a little as if being lifted out.
  canvas.Polygon(QPolygon({QPoint(7, 4), QPoint(25, 1), QPoint(28, 17), QPoint(10, 20)}),
                 vga::kBlack, vga::kWhite);
  canvas.Line(8, 8, 25, 5, vga::kRed);
  canvas.Line(9, 11, 21, 9, vga::kNavy);
  canvas.Line(9, 14, 24, 12, vga::kNavy);
  canvas.Line(10, 17, 18, 16, vga::kNavy);
  // The front flap, open towards the viewer.
  canvas.Polygon(
      QPolygon({QPoint(0, 15), QPoint(25, 15), QPoint(31, 18), QPoint(28, 30), QPoint(1, 30)}),
      vga::kBlack, vga::kYellow);
  canvas.Line(2, 16, 25, 16, vga::kWhite);  // the light catches the flap's edge
  canvas.Line(2, 29, 27, 29, vga::kOlive);
  return canvas.Take();
}

QImage FolderWithCard16() {
  PixelCanvas canvas(16, 16);
  canvas.Polygon(QPolygon({QPoint(0, 4), QPoint(1, 3), QPoint(5, 3), QPoint(6, 4), QPoint(14, 4),
                           QPoint(14, 14), QPoint(0, 14)}),
                 vga::kBlack, vga::kOlive);
  canvas.Box(4, 1, 10, 9, vga::kBlack, vga::kWhite);
  canvas.Fill(5, 3, 8, 1, vga::kRed);
  canvas.Fill(6, 5, 5, 1, vga::kNavy);
  canvas.Fill(6, 7, 6, 1, vga::kNavy);
  canvas.Polygon(
      QPolygon({QPoint(0, 8), QPoint(12, 8), QPoint(15, 9), QPoint(14, 15), QPoint(0, 15)}),
      vga::kBlack, vga::kYellow);
  canvas.Line(1, 9, 12, 9, vga::kWhite);
  return canvas.Take();
}

// A lit light bulb: glass with a highlight, a threaded cap, short rays around the glass.
QImage Bulb32() {
  PixelCanvas canvas(32, 32);
  // The rays.
  canvas.Line(16, 0, 16, 1, vga::kOlive);
  canvas.Line(4, 5, 5, 6, vga::kOlive);
  canvas.Line(27, 5, 26, 6, vga::kOlive);
  canvas.Line(1, 13, 2, 13, vga::kOlive);
  canvas.Line(29, 13, 30, 13, vga::kOlive);
  canvas.Line(4, 21, 5, 20, vga::kOlive);
  canvas.Line(27, 21, 26, 20, vga::kOlive);
  // The glass: a ball narrowing into the neck.
  canvas.Ellipse(7, 3, 18, 18, vga::kBlack, vga::kYellow);
  canvas.Box(11, 17, 10, 5, vga::kBlack, vga::kYellow);
  canvas.Fill(12, 16, 8, 2, vga::kYellow);
  canvas.Fill(12, 17, 1, 4, vga::kOlive);  // shade on the neck's side away from the light
  canvas.Fill(19, 17, 1, 4, vga::kOlive);
  // Its highlight, and the filament's wires.
  canvas.Fill(11, 7, 2, 4, vga::kWhite);
  canvas.Fill(12, 6, 3, 1, vga::kWhite);
  canvas.Line(14, 19, 15, 14, vga::kOlive);
  canvas.Line(18, 19, 17, 14, vga::kOlive);
  canvas.Line(15, 13, 17, 13, vga::kRed);
  // The cap and its threads.
  canvas.Box(11, 21, 10, 7, vga::kBlack, vga::kSilver);
  canvas.Line(12, 23, 19, 22, vga::kGrey);
  canvas.Line(12, 25, 19, 24, vga::kGrey);
  canvas.Fill(12, 22, 2, 1, vga::kWhite);
  canvas.Box(13, 27, 6, 3, vga::kBlack, vga::kGrey);
  canvas.Fill(15, 30, 2, 1, vga::kBlack);
  return canvas.Take();
}

QImage Bulb16() {
  PixelCanvas canvas(16, 16);
  canvas.Ellipse(3, 0, 10, 10, vga::kBlack, vga::kYellow);
  canvas.Box(5, 8, 6, 3, vga::kBlack, vga::kYellow);
  canvas.Fill(6, 8, 4, 1, vga::kYellow);
  canvas.Fill(5, 3, 1, 2, vga::kWhite);
  canvas.Fill(6, 2, 1, 1, vga::kWhite);
  canvas.Box(5, 10, 6, 4, vga::kBlack, vga::kSilver);
  canvas.Fill(6, 12, 4, 1, vga::kGrey);
  canvas.Fill(7, 14, 2, 1, vga::kBlack);
  canvas.Dot(1, 2, vga::kOlive);
  canvas.Dot(14, 2, vga::kOlive);
  canvas.Dot(0, 6, vga::kOlive);
  canvas.Dot(15, 6, vga::kOlive);
  return canvas.Take();
}

// The Back arrow. Only the top 25 rows show in its picture box, so it keeps to them.
QImage BackArrow() {
  PixelCanvas canvas(32, 32);
  const QPolygon arrow({QPoint(1, 12), QPoint(12, 1), QPoint(12, 7), QPoint(28, 7), QPoint(28, 17),
                        QPoint(12, 17), QPoint(12, 23)});
  canvas.Polygon(arrow.translated(2, 1), vga::kGrey, vga::kGrey);  // the shadow
  canvas.Polygon(arrow, vga::kBlack, vga::kYellow);
  // Light from the top left: a white edge inside the upper slope and the shaft's top.
  canvas.Line(3, 12, 11, 4, vga::kWhite);
  canvas.Line(12, 8, 27, 8, vga::kWhite);
  canvas.Line(13, 16, 27, 16, vga::kOlive);
  canvas.Line(4, 13, 11, 20, vga::kOlive);
  return canvas.Take();
}

// A hand pointing up, the classic pointer: 'X' outline, '.' the hand, ' ' transparent. The
// cursor turns it to point left.
constexpr std::array<std::string_view, 21> kPointingHand = {
    "      XX          ",  //
    "     X..X         ",  //
    "     X..X         ",  //
    "     X..X         ",  //
    "     X..X         ",  //
    "     X..XXX       ",  //
    "     X..X..XXX    ",  //
    "     X..X..X..XX  ",  //
    "     X..X..X..X.X ",  //
    " XXX X..X..X..X..X",  //
    " X..XX........X..X",  //
    " X...X...........X",  //
    "  X..............X",  //
    "  X..............X",  //
    "   X.............X",  //
    "   X............X ",  //
    "    X...........X ",  //
    "    X..........X  ",  //
    "     X.........X  ",  //
    "     X.........X  ",  //
    "     XXXXXXXXXXX  ",  //
};

// The vector version of the card stack, for the desktop's larger icons: the same three cards
// and arrow, with soft corners and a gradient, in a 256-unit square.
QImage CardStackLarge(int size) {
  QImage image(size, size, QImage::Format_ARGB32);
  image.fill(Qt::transparent);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.scale(size / 256.0, size / 256.0);

  const auto card = [&painter](const QRectF& rect, bool front) {
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0, 0, 0, 60));
    painter.drawRoundedRect(rect.translated(5, 6), 8, 8);
    painter.setPen(QPen(QColor(20, 20, 40), 5));
    QLinearGradient paper(rect.topLeft(), rect.bottomRight());
    paper.setColorAt(0, QColor(255, 255, 255));
    paper.setColorAt(1, QColor(232, 236, 244));
    painter.setBrush(paper);
    painter.drawRoundedRect(rect, 8, 8);
    painter.setPen(QPen(QColor(200, 30, 30), 5, Qt::SolidLine, Qt::FlatCap));
    const qreal header = rect.top() + 30;
    painter.drawLine(QPointF(rect.left() + 3, header), QPointF(rect.right() - 3, header));
    painter.setPen(QPen(vga::kNavy, 7, Qt::SolidLine, Qt::RoundCap));
    painter.drawLine(QPointF(rect.left() + 16, rect.top() + 16),
                     QPointF(rect.left() + rect.width() * 0.5, rect.top() + 16));
    if (!front) return;
    painter.setPen(QPen(QColor(120, 180, 230), 3, Qt::SolidLine, Qt::FlatCap));
    for (qreal y = header + 22; y < rect.bottom() - 8; y += 18) {
      painter.drawLine(QPointF(rect.left() + 3, y), QPointF(rect.right() - 3, y));
    }
    painter.setPen(QPen(vga::kNavy, 6, Qt::SolidLine, Qt::RoundCap));
    const qreal words[] = {0.62, 0.78, 0.45};
    for (std::size_t i = 0; i < std::size(words); ++i) {
      const qreal y = header + 18 + 18 * static_cast<qreal>(i);
      painter.drawLine(QPointF(rect.left() + 20, y),
                       QPointF(rect.left() + 20 + (rect.width() - 40) * words[i], y));
    }
  };
  card(QRectF(84, 14, 160, 112), false);
  card(QRectF(48, 52, 160, 112), false);
  card(QRectF(10, 92, 164, 122), true);

  QPainterPath arrow;
  arrow.moveTo(158, 204);
  arrow.lineTo(196, 166);
  arrow.lineTo(196, 188);
  arrow.lineTo(246, 188);
  arrow.lineTo(246, 220);
  arrow.lineTo(196, 220);
  arrow.lineTo(196, 242);
  arrow.closeSubpath();
  painter.setPen(Qt::NoPen);
  painter.setBrush(QColor(0, 0, 0, 60));
  painter.drawPath(arrow.translated(5, 6));
  QLinearGradient gold(QPointF(0, 166), QPointF(0, 242));
  gold.setColorAt(0, QColor(255, 240, 90));
  gold.setColorAt(1, QColor(240, 180, 0));
  painter.setPen(QPen(QColor(20, 20, 40), 5, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
  painter.setBrush(gold);
  painter.drawPath(arrow);
  return image;
}

QIcon IconOf(std::initializer_list<QImage> sizes) {
  QIcon icon;
  for (const QImage& image : sizes) icon.addPixmap(QPixmap::fromImage(image));
  return icon;
}

}  // namespace

QIcon FileOpenIcon() {
  return IconOf({FolderWithCard16(), FolderWithCard32()});
}

QIcon ImportManagerIcon() {
  return IconOf({CardStack32()});
}

QIcon BulbIcon() {
  return IconOf({Bulb16(), Bulb32()});
}

QPixmap BackPicture() {
  return QPixmap::fromImage(BackArrow());
}

QCursor BackCursor() {
  // Laid on its side, thumb up, the hand points at the Back arrow with its fingertip, which is
  // the cursor's hot spot.
  QImage image(32, 32, QImage::Format_ARGB32);
  image.fill(Qt::transparent);
  const int top = (32 - static_cast<int>(kPointingHand[0].size())) / 2;
  QPoint hot_spot(31, 0);
  for (std::size_t row = 0; row < kPointingHand.size(); ++row) {
    for (std::size_t column = 0; column < kPointingHand[row].size(); ++column) {
      const char cell = kPointingHand[row][column];
      if (cell == ' ') continue;
      const QPoint at(static_cast<int>(row), top + static_cast<int>(column));
      image.setPixelColor(at, cell == 'X' ? vga::kBlack : vga::kWhite);
      if (cell == '.' && at.x() < hot_spot.x()) hot_spot = at;
    }
  }
  return QCursor(QPixmap::fromImage(image), hot_spot.x() - 1, hot_spot.y());
}

QPixmap Logo() {
  // A navy name plate: a small card stack and the name, framed in yellow.
  QImage image(75, 22, QImage::Format_ARGB32);
  image.fill(vga::kNavy);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing, false);
  painter.fillRect(QRect(1, 1, 73, 1), vga::kYellow);
  painter.fillRect(QRect(1, 20, 73, 1), vga::kYellow);
  painter.fillRect(QRect(1, 1, 1, 20), vga::kYellow);
  painter.fillRect(QRect(73, 1, 1, 20), vga::kYellow);
  // Two index cards, the front one edged in navy where it lies on the other.
  painter.fillRect(QRect(8, 4, 9, 7), vga::kWhite);
  painter.fillRect(QRect(9, 6, 7, 1), vga::kRed);
  painter.fillRect(QRect(4, 8, 11, 10), vga::kNavy);
  painter.fillRect(QRect(5, 9, 9, 8), vga::kWhite);
  painter.fillRect(QRect(5, 11, 9, 1), vga::kRed);
  painter.fillRect(QRect(6, 13, 6, 1), vga::kNavy);
  painter.fillRect(QRect(6, 15, 4, 1), vga::kNavy);

  QFont font;
  font.setStyleHint(QFont::SansSerif);
  font.setFamily(QStringLiteral("Sans Serif"));
  font.setBold(true);
  const QString name = QStringLiteral("Pandrel");
  const QRect room(19, 3, 52, 16);
  // Whatever font the machine has, the name fills the plate without running over its frame.
  for (int pixels = 14; pixels > 7; --pixels) {
    font.setPixelSize(pixels);
    if (QFontMetrics(font).horizontalAdvance(name) <= room.width()) break;
  }
  painter.setFont(font);
  painter.setRenderHint(QPainter::TextAntialiasing);
  painter.setPen(vga::kWhite);
  painter.drawText(room, Qt::AlignCenter, name);
  painter.end();
  return QPixmap::fromImage(image);
}

QImage ProgramIcon(int size) {
  if (size <= 16) return CardStack16().scaled(size, size);
  if (size < 48) return CardStack32().scaled(size, size);
  return CardStackLarge(size);
}

}  // namespace windows
