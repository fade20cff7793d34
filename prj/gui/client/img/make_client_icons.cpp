// Draws the pictures of Wardesk in the theme's flat style (PNG with alpha): the six
// main-menu images (30 x 30, in the title bar's blue, seen both on the dark menu column and
// on a selected button's white face), the door and turnstile icons and the icon resources of
// the tree views, the title bar and the personnel pages' buttons (res_<id>.png), the person
// editor's picture of a person without a photo, and the login dialog's banner. Run at build
// time:
//   make_client_icons <folder>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <functional>
#include <string>

namespace {

using Draw = std::function<void(QPainter&, double)>;

// Draws one picture on a fresh canvas and returns it. The callback gets the width as its scale s,
// so a shape given in fractions of s fits a square picture; the two pictures that are not square
// ignore s and give their places in pixels.
QImage Picture(int w, int h, const Draw& draw) {
  QImage img(w, h, QImage::Format_ARGB32_Premultiplied);
  // A new QImage's pixels are uninitialised, so without this the parts no shape covers would hold
  // leftover memory instead of being transparent.
  img.fill(Qt::transparent);
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing);
  draw(p, w);
  return img;
}

// The width is in pixels, so callers multiply it by s: 0.08 in a 16 pixel icon gives 1.28. Round
// caps reach half the width beyond each end of a line, which the shapes below count on to close
// small gaps between strokes.
QPen Stroke(QColor c, double w) {
  QPen pen(c, w);
  pen.setCapStyle(Qt::RoundCap);
  pen.setJoinStyle(Qt::RoundJoin);
  return pen;
}

// A person: head and shoulders.
void Person(QPainter& p, double s, QColor c) {
  // Sets both pen and brush, as the painter may still carry those of a shape drawn before in the
  // same picture. Without NoPen the head and shoulders would get an outline.
  p.setPen(Qt::NoPen);
  p.setBrush(c);
  p.drawEllipse(QRectF(s * 0.34, s * 0.12, s * 0.32, s * 0.32));
  p.drawRoundedRect(QRectF(s * 0.2, s * 0.5, s * 0.6, s * 0.38), s * 0.16, s * 0.16);
}

// A ring with eight teeth, 45 degrees apart. The ring's stroke covers radii 0.17 to 0.27; a tooth
// runs from 0.3 to 0.42, and its caps stretch that to 0.25 to 0.47, so it joins the ring and still
// stays inside the picture's half width of 0.5.
void Gear(QPainter& p, double s, QColor c) {
  p.setPen(Stroke(c, s * 0.1));
  p.setBrush(Qt::NoBrush);
  p.drawEllipse(QPointF(s / 2, s / 2), s * 0.22, s * 0.22);
  for (int i = 0; i < 8; ++i) {
    // Each tooth starts again from the unturned painter. Without the save and restore the moves to
    // the centre and the turns would add up, and the later teeth would land elsewhere.
    p.save();
    p.translate(s / 2, s / 2);
    p.rotate(45.0 * i);
    p.drawLine(QPointF(0, -s * 0.3), QPointF(0, -s * 0.42));
    p.restore();
  }
}

// The frame is not filled, so whatever lies below shows through the door, such as the coloured
// tile of res_128.png. The knob is a filled dot near the right post.
void Door(QPainter& p, double s, QColor c) {
  p.setPen(Stroke(c, s * 0.08));
  p.setBrush(Qt::NoBrush);
  p.drawRect(QRectF(s * 0.25, s * 0.1, s * 0.5, s * 0.8));
  p.setPen(Qt::NoPen);
  p.setBrush(c);
  p.drawEllipse(QPointF(s * 0.62, s * 0.52), s * 0.05, s * 0.05);
}

// A post with two arms leaving it at the same point, 0.45 of the height. Lines take no fill, so
// the brush is left as it was.
void Turnstile(QPainter& p, double s, QColor c) {
  p.setPen(Stroke(c, s * 0.08));
  p.drawLine(QPointF(s * 0.3, s * 0.1), QPointF(s * 0.3, s * 0.9));
  p.drawLine(QPointF(s * 0.3, s * 0.45), QPointF(s * 0.85, s * 0.3));
  p.drawLine(QPointF(s * 0.3, s * 0.45), QPointF(s * 0.8, s * 0.65));
}

void Monitor(QPainter& p, double s, QColor c) {
  p.setPen(Stroke(c, s * 0.08));
  p.setBrush(Qt::NoBrush);
  p.drawRoundedRect(QRectF(s * 0.1, s * 0.15, s * 0.8, s * 0.52), s * 0.06, s * 0.06);
  // The stand starts at the screen's lower edge (0.15 + 0.52 = 0.67). It stops at 0.82, short of
  // the foot at 0.85, but half the pen's width, 0.04, on either side closes the gap.
  p.drawLine(QPointF(s * 0.5, s * 0.67), QPointF(s * 0.5, s * 0.82));
  p.drawLine(QPointF(s * 0.3, s * 0.85), QPointF(s * 0.7, s * 0.85));
  p.drawPolyline(QPolygonF({QPointF(s * 0.2, s * 0.5), QPointF(s * 0.38, s * 0.32), QPointF(s * 0.55, s * 0.45),
                            QPointF(s * 0.78, s * 0.26)}));
}

void Report(QPainter& p, double s, QColor c) {
  p.setPen(Stroke(c, s * 0.08));
  p.setBrush(Qt::NoBrush);
  p.drawRect(QRectF(s * 0.2, s * 0.1, s * 0.6, s * 0.8));
  for (double y : {0.32, 0.5, 0.68}) p.drawLine(QPointF(s * 0.32, s * y), QPointF(s * 0.68, s * y));
}

// The second person is painted over the first, and its darker shade keeps the two apart. The shift
// of the origin is not undone, so this has to be the last shape of its picture; anything drawn
// after it would be displaced.
void Users(QPainter& p, double s, QColor c) {
  Person(p, s * 0.8, c);
  p.translate(s * 0.35, s * 0.2);
  // At this size and shift the front person's shoulders end at 0.35 + 0.65 * 0.8 = 0.87 of the
  // width, inside the picture.
  Person(p, s * 0.65, c.darker(115));
}

void Folder(QPainter& p, double s, QColor c) {
  p.setPen(Stroke(c.darker(130), s * 0.06));
  p.setBrush(c);
  QPainterPath f;
  // Goes clockwise from the tab's upper left corner: along the tab, down its slope to the lower
  // top edge at 0.35, then round the body. Closing the path draws the left side and gives that
  // corner a round join.
  f.moveTo(s * 0.08, s * 0.25);
  f.lineTo(s * 0.4, s * 0.25);
  f.lineTo(s * 0.48, s * 0.35);
  f.lineTo(s * 0.92, s * 0.35);
  f.lineTo(s * 0.92, s * 0.85);
  f.lineTo(s * 0.08, s * 0.85);
  f.closeSubpath();
  p.drawPath(f);
}

void Chip(QPainter& p, double s, QColor c) {
  p.setPen(Stroke(c.darker(140), s * 0.06));
  p.setBrush(c);
  p.drawRoundedRect(QRectF(s * 0.2, s * 0.2, s * 0.6, s * 0.6), s * 0.08, s * 0.08);
  // Three pins above and three below, each starting on the body's edge (0.2 and 0.2 + 0.6 = 0.8).
  for (double x : {0.35, 0.5, 0.65}) {
    p.drawLine(QPointF(s * x, s * 0.05), QPointF(s * x, s * 0.2));
    p.drawLine(QPointF(s * x, s * 0.8), QPointF(s * x, s * 0.95));
  }
}

// The buttons of the personnel and settings pages: a disk (save), a magnifier, a plus, a
// cross, an arrow into a tray, a person with a plus, a fingerprint's ridges, and a stack of
// sheets with an arrow.
void Disk(QPainter& p, double s, QColor c) {
  p.setPen(Qt::NoPen);
  p.setBrush(c);
  p.drawRoundedRect(QRectF(s * 0.12, s * 0.12, s * 0.76, s * 0.76), s * 0.08, s * 0.08);
  // The shutter and the label are painted white, not cut out, so they stay white on a coloured
  // background too.
  p.setBrush(Qt::white);
  p.drawRect(QRectF(s * 0.28, s * 0.12, s * 0.44, s * 0.26));
  p.drawRect(QRectF(s * 0.24, s * 0.56, s * 0.52, s * 0.26));
}

void Magnifier(QPainter& p, double s, QColor c) {
  p.setPen(Stroke(c, s * 0.12));
  p.setBrush(Qt::NoBrush);
  p.drawEllipse(QPointF(s * 0.42, s * 0.42), s * 0.24, s * 0.24);
  // The handle starts about 0.25 from the lens's centre (0.18 on both axes), which is within the
  // ring's stroke of 0.18 to 0.3, so the two join without the handle reaching into the glass.
  p.drawLine(QPointF(s * 0.6, s * 0.6), QPointF(s * 0.86, s * 0.86));
}

void Plus(QPainter& p, double s, QColor c) {
  p.setPen(Stroke(c, s * 0.14));
  p.drawLine(QPointF(s / 2, s * 0.18), QPointF(s / 2, s * 0.82));
  p.drawLine(QPointF(s * 0.18, s / 2), QPointF(s * 0.82, s / 2));
}

// Sets nothing but the pen and leaves the background alone, so it can also be laid over another
// shape, as res_251.png does with the clock.
void Cross(QPainter& p, double s, QColor c) {
  p.setPen(Stroke(c, s * 0.14));
  p.drawLine(QPointF(s * 0.24, s * 0.24), QPointF(s * 0.76, s * 0.76));
  p.drawLine(QPointF(s * 0.76, s * 0.24), QPointF(s * 0.24, s * 0.76));
}

// A pencil slanted to the lower left (edit).
void Pencil(QPainter& p, double s, QColor c) {
  p.setPen(Stroke(c, s * 0.16));
  p.drawLine(QPointF(s * 0.78, s * 0.22), QPointF(s * 0.32, s * 0.68));
  p.setPen(Qt::NoPen);
  p.setBrush(c);
  // The tip's base runs from (0.22, 0.62) to (0.38, 0.78); its middle, (0.3, 0.7), lies just past
  // the shaft's end at (0.32, 0.68), so the shaft's round cap runs into the tip.
  p.drawPolygon(QPolygonF({QPointF(s * 0.22, s * 0.62), QPointF(s * 0.38, s * 0.78), QPointF(s * 0.14, s * 0.86)}));
}

// A circular arrow (refresh).
void Refresh(QPainter& p, double s, QColor c) {
  p.setPen(Stroke(c, s * 0.12));
  p.setBrush(Qt::NoBrush);
  // Qt counts arcs in sixteenths of a degree, counterclockwise from three o'clock. This one runs
  // from 60 to 340 degrees and leaves a gap of 80 degrees at the right.
  p.drawArc(QRectF(s * 0.2, s * 0.2, s * 0.6, s * 0.6), 60 * 16, 280 * 16);
  p.setPen(Qt::NoPen);
  p.setBrush(c);
  // The arrowhead sits on the arc's start: at 60 degrees that is about (0.65, 0.24), inside this
  // triangle. Changing the start angle means moving the triangle as well.
  p.drawPolygon(QPolygonF({QPointF(s * 0.56, s * 0.06), QPointF(s * 0.86, s * 0.24), QPointF(s * 0.56, s * 0.4)}));
}

void LoadIn(QPainter& p, double s, QColor c) {
  p.setPen(Stroke(c, s * 0.1));
  p.setBrush(Qt::NoBrush);
  p.drawPolyline(QPolygonF({QPointF(s * 0.14, s * 0.6), QPointF(s * 0.14, s * 0.86), QPointF(s * 0.86, s * 0.86),
                            QPointF(s * 0.86, s * 0.6)}));
  p.drawLine(QPointF(s / 2, s * 0.12), QPointF(s / 2, s * 0.66));
  // The arrowhead's tip is the shaft's end, 0.66, which stays above the tray's floor at 0.86.
  p.drawPolyline(QPolygonF({QPointF(s * 0.3, s * 0.46), QPointF(s / 2, s * 0.66), QPointF(s * 0.7, s * 0.46)}));
}

// A building with a plus at its corner: a new location.
void BuildingPlus(QPainter& p, double s, QColor c, QColor plus) {
  p.setPen(Stroke(c, s * 0.08));
  p.setBrush(Qt::NoBrush);
  p.drawRect(QRectF(s * 0.12, s * 0.3, s * 0.44, s * 0.58));
  for (double y : {0.42, 0.58})
    for (double x : {0.22, 0.38}) p.drawRect(QRectF(s * x, s * y, s * 0.07, s * 0.07));
  // The roof's two slopes start at the walls' upper corners, 0.12 and 0.12 + 0.44 = 0.56, and meet
  // above the middle, 0.34.
  p.drawLine(QPointF(s * 0.12, s * 0.3), QPointF(s * 0.34, s * 0.12));
  p.drawLine(QPointF(s * 0.34, s * 0.12), QPointF(s * 0.56, s * 0.3));
  p.setPen(Stroke(plus, s * 0.12));
  p.drawLine(QPointF(s * 0.76, s * 0.5), QPointF(s * 0.76, s * 0.86));
  p.drawLine(QPointF(s * 0.58, s * 0.68), QPointF(s * 0.94, s * 0.68));
}

// A small tree of two branches with a plus beside it: an element into the selected location.
void BranchPlus(QPainter& p, double s, QColor c, QColor plus) {
  p.setPen(Stroke(c, s * 0.08));
  p.setBrush(c);
  p.drawRect(QRectF(s * 0.1, s * 0.12, s * 0.22, s * 0.18));
  p.drawRect(QRectF(s * 0.36, s * 0.66, s * 0.2, s * 0.16));
  p.setBrush(Qt::NoBrush);
  // The connector leaves the upper box at the middle of its lower edge (0.1 + 0.11 = 0.21) and
  // enters the lower box at the middle of its left side (0.66 + 0.08 = 0.74).
  p.drawPolyline(QPolygonF({QPointF(s * 0.21, s * 0.3), QPointF(s * 0.21, s * 0.74), QPointF(s * 0.36, s * 0.74)}));
  p.setPen(Stroke(plus, s * 0.12));
  p.drawLine(QPointF(s * 0.76, s * 0.18), QPointF(s * 0.76, s * 0.54));
  p.drawLine(QPointF(s * 0.58, s * 0.36), QPointF(s * 0.94, s * 0.36));
}

void PersonPlus(QPainter& p, double s, QColor c, QColor plus) {
  // The smaller scale holds for the person only and shrinks it towards the upper left corner;
  // after the restore the plus is again placed in fractions of the whole picture.
  p.save();
  p.scale(0.8, 0.8);
  Person(p, s, c);
  p.restore();
  p.setPen(Stroke(plus, s * 0.1));
  p.drawLine(QPointF(s * 0.78, s * 0.5), QPointF(s * 0.78, s * 0.9));
  p.drawLine(QPointF(s * 0.58, s * 0.7), QPointF(s * 0.98, s * 0.7));
}

void Fingerprint(QPainter& p, double s, QColor c) {
  p.setPen(Stroke(c, s * 0.07));
  p.setBrush(Qt::NoBrush);
  for (int i = 0; i < 4; ++i) {
    // The radii are 0.1, 0.2, 0.3 and 0.4 of s. In a 16 pixel icon the ridges are 1.6 pixels apart
    // and 1.12 wide, so about half a pixel stays clear between them; a wider pen would run them
    // together.
    const double r = s * (0.1 + 0.1 * i);
    // Each ridge runs from 20 to 240 degrees, so all of them are open at the lower right.
    p.drawArc(QRectF(s / 2 - r, s * 0.55 - r, 2 * r, 2 * r), 20 * 16, 220 * 16);
  }
}

void SaveStack(QPainter& p, double s, QColor c) {
  p.setPen(Stroke(c, s * 0.08));
  p.setBrush(Qt::NoBrush);
  p.drawRect(QRectF(s * 0.3, s * 0.12, s * 0.5, s * 0.56));
  // Neither sheet is filled, so the lines of the first show through this one. The arrow stands on
  // this sheet's middle, 0.16 + 0.25 = 0.41.
  p.drawRect(QRectF(s * 0.16, s * 0.26, s * 0.5, s * 0.56));
  p.drawLine(QPointF(s * 0.41, s * 0.4), QPointF(s * 0.41, s * 0.72));
  p.drawPolyline(QPolygonF({QPointF(s * 0.29, s * 0.6), QPointF(s * 0.41, s * 0.72), QPointF(s * 0.53, s * 0.6)}));
}

// The permission editor's pictures: an arrow from the objects to the departments, a clock
// of working time (crossed out: not counted), the information mark.
void ArrowRight(QPainter& p, double s, QColor c) {
  p.setPen(Stroke(c, s * 0.12));
  p.drawLine(QPointF(s * 0.15, s / 2), QPointF(s * 0.8, s / 2));
  p.drawPolyline(QPolygonF({QPointF(s * 0.55, s * 0.25), QPointF(s * 0.82, s / 2), QPointF(s * 0.55, s * 0.75)}));
}

void Clock(QPainter& p, double s, QColor c) {
  p.setPen(Stroke(c, s * 0.09));
  p.setBrush(Qt::NoBrush);
  p.drawEllipse(QRectF(s * 0.12, s * 0.12, s * 0.76, s * 0.76));
  p.drawLine(QPointF(s / 2, s / 2), QPointF(s / 2, s * 0.26));
  // The short hand points to about four o'clock, the long one to twelve.
  p.drawLine(QPointF(s / 2, s / 2), QPointF(s * 0.68, s * 0.6));
}

void InfoMark(QPainter& p, double s, QColor c) {
  p.setPen(Qt::NoPen);
  p.setBrush(c);
  p.drawEllipse(QRectF(s * 0.08, s * 0.08, s * 0.84, s * 0.84));
  p.setPen(Stroke(Qt::white, s * 0.13));
  // A point drawn with a round cap becomes a disc as wide as the pen, which makes the dot of the
  // i. It ends at 0.365 and the stem's cap starts at 0.395, so the two stay apart.
  p.drawPoint(QPointF(s / 2, s * 0.3));
  p.drawLine(QPointF(s / 2, s * 0.46), QPointF(s / 2, s * 0.74));
}

// QImage takes the file format from the name's ending, so the name has to carry it. False when the
// file could not be written.
bool Save(const QString& dir, const char* name, int w, int h, const Draw& d) {
  return Picture(w, h, d).save(dir + name);
}

}  // namespace

// Exit codes for the build: 0 when every picture was written, 1 when at least one was not, 2 when
// no folder was given.
int main(int argc, char** argv) {
  if (argc < 2) return 2;
  // Qt needs the application object before the banner's text can be drawn. It also takes its own
  // options, such as -platform, out of argv, which is why the folder is read after it.
  QGuiApplication app(argc, argv);
  const QString dir = QString::fromLocal8Bit(argv[1]) + "/";
  const QColor white(0xFF, 0xFF, 0xFF), blue(0x64, 0x96, 0xC8), amber(0xE8, 0xB0, 0x40), green(0x4C, 0xA0, 0x5A);
  // In the lines below the call stands before "&& ok", so the remaining pictures are still drawn
  // after one has failed; the other way round the first failure would skip them.
  bool ok = true;
  // Main-menu buttons.
  ok = Save(dir, "admin.png", 30, 30, [&](QPainter& p, double s) { Gear(p, s, blue); }) && ok;
  ok = Save(dir, "users.png", 30, 30, [&](QPainter& p, double s) { Users(p, s, blue); }) && ok;
  ok = Save(dir, "user-setting.png", 30, 30, [&](QPainter& p, double s) { Person(p, s, blue); }) && ok;
  ok = Save(dir, "monitor.png", 30, 30, [&](QPainter& p, double s) { Monitor(p, s, blue); }) && ok;
  ok = Save(dir, "control.png", 30, 30, [&](QPainter& p, double s) { Door(p, s, blue); }) && ok;
  ok = Save(dir, "reports.png", 30, 30, [&](QPainter& p, double s) { Report(p, s, blue); }) && ok;
  // The door and turnstile of the trees and the door panel.
  ok = Save(dir, "Icon _ door.png", 16, 16, [&](QPainter& p, double s) { Door(p, s, blue.darker(130)); }) && ok;
  ok = Save(dir, "Icon _ turnstile.png", 16, 16, [&](QPainter& p, double s) { Turnstile(p, s, blue.darker(130)); }) &&
       ok;
  // Icon resources: the application (128), the trees' folders, devices and persons.
  ok = Save(dir, "res_128.png", 32, 32, [&](QPainter& p, double s) {
         p.setPen(Qt::NoPen);
         p.setBrush(blue.darker(120));
         // The tile's inset and corner radius are in pixels, chosen for this 32 pixel picture;
         // they do not scale with s as the door on it does.
         p.drawRoundedRect(QRectF(1, 1, s - 2, s - 2), 6, 6);
         Door(p, s, white);
       }) && ok;
  // The drawings capture the colours by reference, so the table must not outlive this function.
  // Two entries with one name would write the same file, and the later would win.
  const struct {
    const char* name;
    Draw draw;
  } res[] = {
      {"res_133.png", [&](QPainter& p, double s) { Folder(p, s, amber); }},
      {"res_135.png", [&](QPainter& p, double s) { Chip(p, s, blue); }},
      {"res_136.png", [&](QPainter& p, double s) { Chip(p, s, green); }},
      {"res_137.png", [&](QPainter& p, double s) { Folder(p, s, amber.lighter(120)); }},
      {"res_142.png", [&](QPainter& p, double s) { Gear(p, s, blue); }},
      {"res_143.png", [&](QPainter& p, double s) { Person(p, s, blue); }},
      {"res_145.png", [&](QPainter& p, double s) { Users(p, s, blue); }},
      {"res_147.png", [&](QPainter& p, double s) { Monitor(p, s, blue); }},
      {"res_148.png", [&](QPainter& p, double s) { Report(p, s, blue); }},
      {"res_236.png", [&](QPainter& p, double s) { Person(p, s, green); }},
      {"res_237.png", [&](QPainter& p, double s) { Users(p, s, green); }},
      {"res_258.png", [&](QPainter& p, double s) { Monitor(p, s, green); }},
      {"res_261.png", [&](QPainter& p, double s) { Users(p, s, blue.darker(115)); }},  // a department
      {"res_276.png", [&](QPainter& p, double s) { Report(p, s, green); }},
      {"res_231.png", [&](QPainter& p, double s) { Disk(p, s, blue); }},
      {"res_184.png", [&](QPainter& p, double s) { Magnifier(p, s, blue.darker(130)); }},
      {"res_233.png", [&](QPainter& p, double s) { Fingerprint(p, s, green); }},
      {"res_239.png", [&](QPainter& p, double s) { Plus(p, s, green); }},
      {"res_242.png", [&](QPainter& p, double s) { LoadIn(p, s, blue); }},
      {"res_245.png", [&](QPainter& p, double s) { Cross(p, s, QColor(0xD0, 0x50, 0x40)); }},
      {"res_234.png", [&](QPainter& p, double s) { BuildingPlus(p, s, blue, green); }},
      {"res_304.png", [&](QPainter& p, double s) { BranchPlus(p, s, blue, green); }},
      {"res_248.png", [&](QPainter& p, double s) { PersonPlus(p, s, blue, green); }},
      {"res_307.png", [&](QPainter& p, double s) { SaveStack(p, s, green); }},
      {"res_238.png", [&](QPainter& p, double s) { PersonPlus(p, s, amber.darker(120), green); }},
      {"res_244.png", [&](QPainter& p, double s) { ArrowRight(p, s, green); }},
      {"res_250.png", [&](QPainter& p, double s) { Clock(p, s, blue); }},
      {"res_251.png", [&](QPainter& p, double s) {
         // The grey clock has to come first, so that the red cross lies on top of it.
         Clock(p, s, QColor(0x90, 0x90, 0x90));
         Cross(p, s, QColor(0xD0, 0x50, 0x40));
       }},
      {"res_252.png", [&](QPainter& p, double s) { Clock(p, s, green); }},
      {"res_263.png", [&](QPainter& p, double s) { InfoMark(p, s, blue); }},
      {"res_265.png", [&](QPainter& p, double s) { Person(p, s, amber.darker(120)); }},
      {"res_267.png", [&](QPainter& p, double s) { Users(p, s, amber.darker(120)); }},
      {"res_269.png", [&](QPainter& p, double s) { Cross(p, s, amber.darker(140)); }},
      {"res_249.png", [&](QPainter& p, double s) { Pencil(p, s, blue); }},
      {"res_326.png", [&](QPainter& p, double s) { Refresh(p, s, green); }},
  };
  for (const auto& r : res) ok = Save(dir, r.name, 16, 16, r.draw) && ok;
  // The person editor's picture of a person without a photo.
  ok = Save(dir, "res_186.png", 120, 150, [&](QPainter& p, double) {
         p.setPen(Qt::NoPen);
         p.setBrush(QColor(0xC8, 0xC8, 0xC8));
         // Head and shoulders share the middle of the 120 pixel width: 36 + 48 / 2 = 60 and 14 +
         // 92 / 2 = 60.
         p.drawEllipse(QRectF(36, 16, 48, 56));
         p.drawRoundedRect(QRectF(14, 80, 92, 66), 30, 30);
       }) && ok;
  // The login dialog's banner, the size of its control (156 x 28 dialog units in the
  // dialog's font, 10 x 20 pixels a unit pair).
  ok = Picture(390, 70, [&](QPainter& p, double) {
         // The size follows from the dialog units, a quarter of the font's width and an eighth of
         // its height: 156 * 10 / 4 = 390 and 28 * 20 / 8 = 70. The gradient and both rectangles
         // below repeat it and have to change with it. The gradient runs straight down, with its
         // bluest tone at half height.
         QLinearGradient g(0, 0, 0, 70);
         g.setColorAt(0, QColor(100, 150, 180));
         g.setColorAt(0.5, QColor(100, 150, 200));
         g.setColorAt(1, QColor(100, 150, 180));
         p.fillRect(QRect(0, 0, 390, 70), g);
         p.setPen(white);
         QFont f = p.font();
         // A size in pixels keeps the text's height independent of the resolution of the computer
         // that builds; the face is still that computer's default font.
         f.setPixelSize(30);
         f.setBold(true);
         p.setFont(f);
         p.drawText(QRect(0, 0, 390, 70), Qt::AlignCenter, "VESTRAL");
       }).save(dir + "res_206.png") && ok;
  return ok ? 0 : 1;
}
