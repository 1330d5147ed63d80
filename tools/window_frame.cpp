/*
 * Paints a picture of a widget inside a drawn window frame: raised edge, gradient title bar,
 * caption and client area. Framed grabs the client first, since its size sets every other measure,
 * then works inwards with one painter that the helpers share. The window's flags decide whether an
 * icon and a close button take room from the caption.
 */
#include "window_frame.h"

#include <QFontMetrics>
#include <QIcon>
#include <QLinearGradient>
#include <QPainter>
#include <QPixmap>

namespace tools {
namespace {

constexpr int kBorder = 4;  // the raised edge and the frame's face
constexpr int kTitleHeight = 18;

const QColor kFace(192, 192, 192);
const QColor kLight(255, 255, 255);
const QColor kShadow(128, 128, 128);
const QColor kDarkShadow(0, 0, 0);

// A raised edge of two pixels: light above and left, shadow below and right.
void RaisedEdge(QPainter& painter, const QRect& rect) {
  const auto line = [&painter](int x0, int y0, int x1, int y1, const QColor& color) {
    painter.setPen(color);
    painter.drawLine(x0, y0, x1, y1);
  };
  // The light lines stop one pixel short of the far corners, which leaves the top right and bottom
  // left to the shadow lines.
  line(rect.left(), rect.top(), rect.right() - 1, rect.top(), kFace);
  line(rect.left(), rect.top(), rect.left(), rect.bottom() - 1, kFace);
  line(rect.left() + 1, rect.top() + 1, rect.right() - 2, rect.top() + 1, kLight);
  line(rect.left() + 1, rect.top() + 1, rect.left() + 1, rect.bottom() - 2, kLight);
  line(rect.left(), rect.bottom(), rect.right(), rect.bottom(), kDarkShadow);
  line(rect.right(), rect.top(), rect.right(), rect.bottom(), kDarkShadow);
  line(rect.left() + 1, rect.bottom() - 1, rect.right() - 1, rect.bottom() - 1, kShadow);
  line(rect.right() - 1, rect.top() + 1, rect.right() - 1, rect.bottom() - 1, kShadow);
}

void CloseButton(QPainter& painter, const QRect& rect) {
  painter.fillRect(rect, kFace);
  RaisedEdge(painter, rect);
  // The cross, two pixels thick, drawn on whole pixels.
  const int left = rect.left() + 4;
  const int top = rect.top() + 3;
  // The strokes run in opposite directions and coincide at i = 3, making a cross 8 wide and 7
  // high, centred across a 16-pixel button.
  for (int i = 0; i < 7; ++i) {
    painter.fillRect(QRect(left + i, top + i, 2, 1), kDarkShadow);
    painter.fillRect(QRect(left + 6 - i, top + i, 2, 1), kDarkShadow);
  }
}

}  // namespace

QImage Framed(QWidget& window) {
  const QPixmap client = window.grab();
  // The extra 1 is a row of face colour between title and client: a 200 by 100 client gives an
  // image of 208 by 127.
  const QSize size(client.width() + 2 * kBorder, client.height() + 2 * kBorder + kTitleHeight + 1);
  QImage image(size, QImage::Format_ARGB32);
  image.fill(kFace);
  QPainter painter(&image);
  RaisedEdge(painter, image.rect());

  const QRect title(kBorder, kBorder, client.width(), kTitleHeight);
  QLinearGradient active(title.topLeft(), title.topRight());
  active.setColorAt(0, QColor(0, 0, 128));
  active.setColorAt(1, QColor(16, 132, 208));
  painter.fillRect(title, active);

  const Qt::WindowFlags flags = window.windowFlags();
  // These limits hold when there is neither icon nor button; each one drawn below moves its own
  // side inwards.
  int caption_left = title.left() + 3;
  int caption_right = title.right() - 2;
  if (flags.testFlag(Qt::WindowSystemMenuHint)) {
    const QIcon icon = window.windowIcon();
    if (!icon.isNull()) {
      painter.drawPixmap(title.left() + 1, title.top() + 1, icon.pixmap(16, 16));
      caption_left = title.left() + 20;
    }
  }
  if (flags.testFlag(Qt::WindowCloseButtonHint)) {
    // QRect's right() is the last column inside, so a 16-wide button from right() - 17 leaves two
    // columns free.
    const QRect button(title.right() - 17, title.top() + 2, 16, 14);
    CloseButton(painter, button);
    caption_right = button.left() - 3;
  }

  QFont font = window.font();
  font.setBold(true);
  painter.setFont(font);
  painter.setPen(Qt::white);
  const QRect caption(caption_left, title.top(), caption_right - caption_left, title.height());
  // The text is measured in the same bold font it is drawn in, so a long title ends in an ellipsis
  // before the button.
  painter.drawText(
      caption, Qt::AlignLeft | Qt::AlignVCenter,
      QFontMetrics(font).elidedText(window.windowTitle(), Qt::ElideRight, caption.width()));

  painter.drawPixmap(kBorder, kBorder + kTitleHeight + 1, client);
  // The painter lets go of the image before it is handed to the caller.
  painter.end();
  return image;
}

}  // namespace tools
