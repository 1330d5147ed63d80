#include "windows/artwork.h"

#include <QBitmap>
#include <QPainter>
#include <QPainterPath>

namespace windows {
namespace {

const QColor kNavy(0, 0, 128);
const QColor kCardWhite(255, 255, 240);
const QColor kYellow(255, 230, 60);
const QColor kLightYellow(255, 255, 192);

QPixmap Canvas(int width, int height, const QColor& fill = Qt::transparent) {
  QPixmap pixmap(width, height);
  pixmap.fill(fill);
  return pixmap;
}

void DrawIndexCard(QPainter& painter, const QRectF& card) {
  painter.setPen(QPen(kNavy, 1));
  painter.setBrush(kCardWhite);
  painter.drawRect(card);
  painter.setPen(QPen(QColor(200, 0, 0), 1));
  painter.drawLine(QPointF(card.left() + 1, card.top() + 4),
                   QPointF(card.right() - 1, card.top() + 4));
  painter.setPen(QPen(QColor(120, 120, 200), 1));
  for (qreal y = card.top() + 7; y < card.bottom() - 1; y += 3) {
    painter.drawLine(QPointF(card.left() + 2, y), QPointF(card.right() - 2, y));
  }
}

QPixmap CardsPicture(int size) {
  QPixmap pixmap = Canvas(size, size);
  QPainter painter(&pixmap);
  const qreal s = size / 32.0;
  painter.scale(s, s);
  DrawIndexCard(painter, QRectF(9.5, 3.5, 20, 14));
  DrawIndexCard(painter, QRectF(5.5, 8.5, 20, 14));
  DrawIndexCard(painter, QRectF(1.5, 13.5, 20, 14));
  return pixmap;
}

QPixmap FileOpenPicture(int size) {
  QPixmap pixmap = Canvas(size, size);
  QPainter painter(&pixmap);
  painter.scale(size / 32.0, size / 32.0);
  painter.setPen(QPen(kNavy, 1));
  painter.setBrush(QColor(230, 190, 80));
  QPainterPath folder;
  folder.moveTo(2.5, 9.5);
  folder.lineTo(11.5, 9.5);
  folder.lineTo(14.5, 12.5);
  folder.lineTo(29.5, 12.5);
  folder.lineTo(29.5, 28.5);
  folder.lineTo(2.5, 28.5);
  folder.closeSubpath();
  painter.drawPath(folder);
  DrawIndexCard(painter, QRectF(8.5, 3.5, 18, 13));
  painter.setBrush(QColor(250, 210, 100));
  painter.drawRect(QRectF(2.5, 16.5, 27, 12));
  return pixmap;
}

QPixmap BulbPicture(int size) {
  QPixmap pixmap = Canvas(size, size);
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.scale(size / 32.0, size / 32.0);
  painter.setPen(QPen(QColor(160, 120, 0), 1.2));
  painter.setBrush(kYellow);
  painter.drawEllipse(QRectF(7, 2, 18, 18));
  painter.drawRect(QRectF(12, 18, 8, 4));
  painter.setPen(QPen(kNavy, 1));
  painter.setBrush(QColor(150, 150, 160));
  painter.drawRect(QRectF(12, 22, 8, 6));
  painter.drawLine(QPointF(12, 24), QPointF(20, 24));
  painter.drawLine(QPointF(12, 26), QPointF(20, 26));
  painter.setPen(QPen(Qt::white, 1.5));
  painter.drawArc(QRectF(10, 5, 9, 9), 100 * 16, 80 * 16);
  return pixmap;
}

}  // namespace

QIcon FileOpenIcon() {
  QIcon icon;
  icon.addPixmap(FileOpenPicture(16));
  icon.addPixmap(FileOpenPicture(32));
  return icon;
}

QIcon ImportManagerIcon() {
  return QIcon(CardsPicture(32));
}

QIcon BulbIcon() {
  QIcon icon;
  icon.addPixmap(BulbPicture(16));
  icon.addPixmap(BulbPicture(32));
  return icon;
}

QPixmap BackPicture() {
  QPixmap pixmap = Canvas(32, 32);
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(QPen(kNavy, 1.5));
  painter.setBrush(kLightYellow);
  QPainterPath arrow;
  arrow.moveTo(3, 16);
  arrow.lineTo(15, 5);
  arrow.lineTo(15, 11);
  arrow.lineTo(29, 11);
  arrow.lineTo(29, 21);
  arrow.lineTo(15, 21);
  arrow.lineTo(15, 27);
  arrow.closeSubpath();
  painter.drawPath(arrow);
  return pixmap;
}

QCursor BackCursor() {
  QPixmap pixmap = Canvas(32, 32);
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(QPen(Qt::black, 1.2));
  painter.setBrush(Qt::white);
  QPainterPath hand;  // a hand pointing left, its fingertip the hot spot
  hand.moveTo(2, 10);
  hand.lineTo(14, 7);
  hand.lineTo(15, 10);
  hand.lineTo(24, 10);
  hand.lineTo(27, 13);
  hand.lineTo(27, 22);
  hand.lineTo(24, 25);
  hand.lineTo(14, 25);
  hand.lineTo(11, 20);
  hand.lineTo(11, 14);
  hand.lineTo(2, 13);
  hand.closeSubpath();
  painter.drawPath(hand);
  painter.drawLine(QPointF(16, 15), QPointF(24, 15));
  painter.drawLine(QPointF(16, 19), QPointF(24, 19));
  return QCursor(pixmap, 2, 11);
}

QPixmap Logo() {
  QPixmap pixmap = Canvas(75, 22, QColor(0, 0, 128));
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::TextAntialiasing);
  painter.setPen(QPen(kYellow, 1));
  painter.drawRect(QRect(1, 1, 72, 19));
  QFont font(QStringLiteral("Serif"));
  font.setPixelSize(14);
  font.setBold(true);
  font.setItalic(true);
  painter.setFont(font);
  painter.setPen(Qt::white);
  painter.drawText(QRect(0, 0, 75, 22), Qt::AlignCenter, QStringLiteral("Pandrel"));
  return pixmap;
}

}  // namespace windows
