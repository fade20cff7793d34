// Draws the message box's kind icons (48 x 48 PNG with alpha) in the theme's flat style:
// error (red disc, white cross), attention (amber triangle, dark mark), success (green
// disc, white tick), question (blue disc, white question mark), and the combo box's arrow.
// Run at build time:
//   make_icons <folder>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <string>

namespace {

QImage Canvas() {
  QImage img(48, 48, QImage::Format_ARGB32_Premultiplied);
  img.fill(Qt::transparent);
  return img;
}

void Disc(QPainter& p, QColor c) {
  p.setPen(Qt::NoPen);
  p.setBrush(c);
  p.drawEllipse(QRectF(2, 2, 44, 44));
}

QPen Stroke(QColor c, double w) {
  QPen pen(c, w);
  pen.setCapStyle(Qt::RoundCap);
  pen.setJoinStyle(Qt::RoundJoin);
  return pen;
}

QImage Error() {
  QImage img = Canvas();
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing);
  Disc(p, QColor(0xD9, 0x3F, 0x3F));
  p.setPen(Stroke(Qt::white, 5));
  p.drawLine(QPointF(16, 16), QPointF(32, 32));
  p.drawLine(QPointF(32, 16), QPointF(16, 32));
  return img;
}

QImage Attention() {
  QImage img = Canvas();
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing);
  QPainterPath tri;
  tri.moveTo(24, 4);
  tri.lineTo(45, 42);
  tri.lineTo(3, 42);
  tri.closeSubpath();
  p.setPen(Stroke(QColor(0xE8, 0xA3, 0x17), 4));
  p.setBrush(QColor(0xF5, 0xB8, 0x2E));
  p.drawPath(tri);
  p.setPen(Stroke(QColor(0x43, 0x43, 0x43), 5));
  p.drawLine(QPointF(24, 17), QPointF(24, 28));
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(0x43, 0x43, 0x43));
  p.drawEllipse(QPointF(24, 35.5), 3, 3);
  return img;
}

QImage Success() {
  QImage img = Canvas();
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing);
  Disc(p, QColor(0x3E, 0xA8, 0x5A));
  p.setPen(Stroke(Qt::white, 5));
  QPainterPath tick;
  tick.moveTo(14, 25);
  tick.lineTo(21, 32);
  tick.lineTo(34, 17);
  p.drawPath(tick);
  return img;
}

QImage Question() {
  QImage img = Canvas();
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing);
  Disc(p, QColor(0x3B, 0x7D, 0xC4));
  p.setPen(Stroke(Qt::white, 5));
  QPainterPath q;
  q.moveTo(17, 19);
  q.cubicTo(17, 11, 31, 10, 31, 18);
  q.cubicTo(31, 23, 24, 23, 24, 29);
  p.drawPath(q);
  p.setPen(Qt::NoPen);
  p.setBrush(Qt::white);
  p.drawEllipse(QPointF(24, 36.5), 3, 3);
  return img;
}

// The combo box's arrow (resource 284): a thin vertical separator and a downward chevron
// on a transparent ground, 24 x 20.
QImage ComboArrow() {
  QImage img(24, 20, QImage::Format_ARGB32_Premultiplied);
  img.fill(Qt::transparent);
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(QColor(0xB4, 0xB4, 0xB4), 1));
  p.drawLine(QPointF(3.5, 3), QPointF(3.5, 17));
  p.setPen(Stroke(QColor(0x50, 0x50, 0x50), 2));
  QPainterPath v;
  v.moveTo(9, 8);
  v.lineTo(13.5, 12.5);
  v.lineTo(18, 8);
  p.drawPath(v);
  return img;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  const QString dir = QString::fromLocal8Bit(argv[1]) + "/";
  bool ok = Error().save(dir + "icon-err.png");
  ok = Attention().save(dir + "Icon _ attention.png") && ok;
  ok = Success().save(dir + "icon-success.png") && ok;
  ok = Question().save(dir + "icon-question.png") && ok;
  ok = ComboArrow().save(dir + "combo-arrow.png") && ok;
  return ok ? 0 : 1;
}
