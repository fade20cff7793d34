// Draws the pictures of Install and UnInstall: the banner (bitmap 104, 299 x 40, no alpha)
// and the application icon (icon 128, 256 x 256 with alpha), in the theme's flat style. Run
// at build time:
//   make_install_images <folder>
// writes <folder>/banner_104.png and <folder>/icon_128.png.
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <cstdio>
#include <string>

namespace {

const QColor kNavy(0x1F, 0x2A, 0x44);
const QColor kBlue(0x2F, 0x6F, 0xD6);
const QColor kLight(0xE8, 0xEE, 0xF8);

// A shield with a key hole: the mark of the access-control system, in a square of side s at (x, y).
void Mark(QPainter& p, double x, double y, double s, QColor face, QColor hole) {
  QPainterPath shield;
  shield.moveTo(x + s * 0.5, y + s * 0.04);
  shield.lineTo(x + s * 0.9, y + s * 0.18);
  shield.cubicTo(x + s * 0.9, y + s * 0.6, x + s * 0.72, y + s * 0.84, x + s * 0.5, y + s * 0.96);
  shield.cubicTo(x + s * 0.28, y + s * 0.84, x + s * 0.1, y + s * 0.6, x + s * 0.1, y + s * 0.18);
  shield.closeSubpath();
  p.setPen(Qt::NoPen);
  p.setBrush(face);
  p.drawPath(shield);
  p.setBrush(hole);
  p.drawEllipse(QPointF(x + s * 0.5, y + s * 0.42), s * 0.11, s * 0.11);
  QPainterPath stem;
  stem.moveTo(x + s * 0.46, y + s * 0.46);
  stem.lineTo(x + s * 0.54, y + s * 0.46);
  stem.lineTo(x + s * 0.58, y + s * 0.72);
  stem.lineTo(x + s * 0.42, y + s * 0.72);
  stem.closeSubpath();
  p.drawPath(stem);
}

QImage Banner() {
  QImage img(299, 40, QImage::Format_RGB32);
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing);
  QLinearGradient g(0, 0, 299, 0);
  g.setColorAt(0, kNavy);
  g.setColorAt(1, kBlue);
  p.fillRect(img.rect(), g);
  Mark(p, 8, 4, 32, kLight, kNavy);
  QFont f("Inter");
  f.setPixelSize(17);
  f.setWeight(QFont::DemiBold);
  p.setFont(f);
  p.setPen(Qt::white);
  p.drawText(QRectF(48, 2, 245, 22), Qt::AlignLeft | Qt::AlignVCenter, QString::fromUtf8("VESTRAL ЛИРНАС"));
  f.setPixelSize(11);
  f.setWeight(QFont::Normal);
  p.setFont(f);
  p.setPen(kLight);
  p.drawText(QRectF(48, 22, 245, 16), Qt::AlignLeft | Qt::AlignVCenter,
             QString::fromUtf8("Установка системы контроля доступа"));
  return img;
}

QImage Icon() {
  const int s = 256;
  QImage img(s, s, QImage::Format_ARGB32_Premultiplied);
  img.fill(Qt::transparent);
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing);
  QLinearGradient g(0, 0, s, s);
  g.setColorAt(0, kBlue);
  g.setColorAt(1, kNavy);
  p.setPen(Qt::NoPen);
  p.setBrush(g);
  p.drawRoundedRect(QRectF(8, 8, s - 16, s - 16), 44, 44);
  Mark(p, s * 0.16, s * 0.14, s * 0.68, kLight, kNavy);
  // The installer's arrow: down into the tray.
  p.setBrush(QColor(0x4C, 0xC3, 0x8A));
  QPainterPath arrow;
  arrow.moveTo(s * 0.70, s * 0.62);
  arrow.lineTo(s * 0.86, s * 0.62);
  arrow.lineTo(s * 0.86, s * 0.74);
  arrow.lineTo(s * 0.94, s * 0.74);
  arrow.lineTo(s * 0.78, s * 0.92);
  arrow.lineTo(s * 0.62, s * 0.74);
  arrow.lineTo(s * 0.70, s * 0.74);
  arrow.closeSubpath();
  p.drawPath(arrow);
  return img;
}

}  // namespace

int main(int argc, char** argv) {
  QGuiApplication app(argc, argv);
  if (argc < 2) {
    std::fprintf(stderr, "usage: make_install_images <folder>\n");
    return 2;
  }
  const std::string dir = argv[1];
  if (!Banner().save(QString::fromStdString(dir + "/banner_104.png"))) return 1;
  if (!Icon().save(QString::fromStdString(dir + "/icon_128.png"))) return 1;
  return 0;
}
