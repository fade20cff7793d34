// GDI+ over QPainter. Fills and inset strokes sit on pixel edges (crisp rounded faces);
// centred strokes are moved by half a pixel so a one-pixel line at an integer coordinate
// covers one pixel row, as GDI+ draws it. Inset alignment keeps the stroke inside the
// outline when the figure ends where it began, and is centred otherwise, as in GDI+.
#include "platform/ui/gdiplus.h"

#include <QFontMetricsF>
#include <QImageReader>
#include <QPainterPathStroker>
#include <cmath>
#include <optional>

#include "platform/base/codepage.h"
#include "platform/ui/ui_app.h"
#include "platform/ui/ui_internal.h"

namespace Gdiplus {
namespace {

// Color and QColor both hold straight (unmultiplied) channels. Just the argument order differs,
// since QColor takes alpha last.
QColor QC(const Color& c) { return QColor(c.GetR(), c.GetG(), c.GetB(), c.GetA()); }

// A null name becomes an empty path, so the caller's open fails in the ordinary way. Backslashes
// become the forward slashes that Qt expects: u"skin\\a.png" gives skin/a.png.
QString PathOf(const WCHAR* file) {
  QString p = QString::fromUtf16(file ? file : u"");
  p.replace(u'\\', u'/');
  return p;
}

}  // namespace

// The token is a constant that GdiplusShutdown ignores, so repeated starts need no matching count
// of shutdowns.
Status GdiplusStartup(ULONG_PTR* token, const GdiplusStartupInput*, void*) {
  // Nothing to start: drawing objects are plain data until they paint. Static
  // initialisation (the theme) may call this before the application exists.
  if (!token) return InvalidParameter;
  *token = 1;
  return Ok;
}
void GdiplusShutdown(ULONG_PTR) {}

// ---- Paths ---------------------------------------------------------------------------------
GraphicsPath::GraphicsPath() : d_(new PathData) {}
GraphicsPath::~GraphicsPath() { delete d_; }

// figureOpen must be cleared along with the path, or the next line or arc would be joined to a
// figure that no longer exists.
Status GraphicsPath::Reset() {
  d_->segs.clear();
  d_->path = QPainterPath();
  d_->figureOpen = false;
  return Ok;
}

// While a figure is open, a new line is linked to it by a straight piece from the current point to
// (x1, y1). Otherwise (x1, y1) begins a new figure.
Status GraphicsPath::AddLine(REAL x1, REAL y1, REAL x2, REAL y2) {
  // The segment is kept as given beside the Qt path, so Segments() returns the caller's numbers
  // and not Qt's curve elements.
  d_->segs.push_back(PathSegment{PathSegment::Line, x1, y1, x2, y2, 0, 0});
  if (!d_->figureOpen) {
    d_->path.moveTo(x1, y1);
    d_->start = QPointF(x1, y1);
    d_->figureOpen = true;
  } else {
    d_->path.lineTo(x1, y1);
  }
  d_->path.lineTo(x2, y2);
  return Ok;
}

Status GraphicsPath::AddArc(REAL x, REAL y, REAL w, REAL h, REAL start, REAL sweep) {
  d_->segs.push_back(PathSegment{PathSegment::Arc, x, y, w, h, start, sweep});
  // GDI+ angles run clockwise on the screen; Qt's run counter-clockwise.
  const QRectF box(x, y, w, h);
  if (!d_->figureOpen) {
    // Moves to the arc's first point without drawing. Without it the arc would be tied to the
    // path's last position by a stray line.
    d_->path.arcMoveTo(box, -start);
    d_->start = d_->path.currentPosition();
    d_->figureOpen = true;
  }
  // Both angles are negated to turn the direction round. Start 180 and sweep 90, a top-left
  // corner, becomes -180 and -90: from the left edge clockwise to the top. In an open figure arcTo
  // first draws a line to the arc's start, which is how the sides of a rounded rectangle appear
  // between its corners.
  d_->path.arcTo(box, -start, -sweep);
  return Ok;
}

Status GraphicsPath::AddRectangle(const RectF& r) {
  d_->path.addRect(QRectF(r.X, r.Y, r.Width, r.Height));
  // A rectangle is a complete figure by itself, so the next line or arc has to start another.
  d_->figureOpen = false;
  return Ok;
}

Status GraphicsPath::CloseFigure() {
  d_->path.closeSubpath();
  d_->figureOpen = false;
  return Ok;
}

// Just ends the joining: the previous figure gets no closing line, and the next AddLine or AddArc
// moves to its own start.
Status GraphicsPath::StartFigure() {
  d_->figureOpen = false;
  return Ok;
}

// Counts Qt's elements, the move that opens a figure included: one line in an empty path gives 2.
// Arcs are stored as cubic curves, each of which takes three elements.
INT GraphicsPath::GetPointCount() const { return static_cast<INT>(d_->path.elementCount()); }
const std::vector<PathSegment>& GraphicsPath::Segments() const { return d_->segs; }

// ---- Images ---------------------------------------------------------------------------------
Image::Image() : d_(new ImageData) {}
// A failed load leaves an empty image and the reason in status_, so the object still exists and
// its width and height read 0.
Image::Image(const WCHAR* file, BOOL) : d_(new ImageData) {
  // The pixels as stored: no orientation tag applied, no colour profile converted; a picture
  // too large to decode safely is refused before it is read.
  QImageReader reader(PathOf(file));
  reader.setAutoTransform(false);
  const QSize size = reader.size();
  // The product is taken in 64 bits, because 70000 x 70000 would overflow an int and could slip
  // under the limit. A format that cannot tell its size beforehand skips this test and goes on to
  // the read.
  if (size.isValid() && static_cast<qint64>(size.width()) * size.height() > kMaxImagePixels) {
    status_ = OutOfMemory;
    return;
  }
  if (!reader.read(&d_->image)) {
    d_->image = QImage();
    status_ = reader.error() == QImageReader::FileNotFoundError ? FileNotFound : UnknownImageFormat;
    return;
  }
  // One format for every loaded picture: GetPixel and SetPixel depend on the channels being
  // premultiplied by alpha.
  d_->image = d_->image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}
Image::~Image() { delete d_; }
// The caller owns the result. It is returned even when loading failed, so the status has to be
// checked rather than the pointer.
Image* Image::FromFile(const WCHAR* file, BOOL icm) { return new Image(file, icm); }
UINT Image::GetWidth() const { return static_cast<UINT>(std::max(d_->image.width(), 0)); }
UINT Image::GetHeight() const { return static_cast<UINT>(std::max(d_->image.height(), 0)); }

Bitmap::Bitmap(const WCHAR* file, BOOL icm) : Image(file, icm) {}
Bitmap::Bitmap(INT width, INT height, INT) {
  // Negative sizes are clamped to 0. QImage is null for a zero side as well as for a failed
  // allocation, so a 5 x 0 bitmap also ends up with OutOfMemory below.
  d_->image = QImage(std::max(width, 0), std::max(height, 0), QImage::Format_ARGB32_Premultiplied);
  d_->image.fill(Qt::transparent);
  if (d_->image.isNull()) status_ = OutOfMemory;
}
Bitmap::Bitmap(HBITMAP hbm, HPALETTE) {
  if (hbm && hbm->data) d_->image = hbm->data->image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
  else status_ = InvalidParameter;
}
Bitmap* Bitmap::FromFile(const WCHAR* file, BOOL icm) { return new Bitmap(file, icm); }
Bitmap* Bitmap::FromResource(HINSTANCE, const WCHAR* name) {
  std::string path;
  // A name may be a small integer id carried in the pointer itself. It must be tested before
  // anything reads it as a string.
  if (IS_INTRESOURCE(name)) path = ui::ImageResourcePath(static_cast<UINT>(reinterpret_cast<std::uintptr_t>(name)));
  else if (name) path = Utf8FromUtf16(name);
  const std::u16string w = Utf16FromUtf8(path);
  return new Bitmap(w.c_str());
}

Bitmap* Bitmap::FromHICON(HICON icon) {
  // The 0 x 0 constructor leaves status_ at OutOfMemory, so both branches below have to set the
  // status again.
  auto* b = new Bitmap(0, 0);
  if (icon && icon->data) {
    b->d_->image = icon->data->image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    b->status_ = Ok;
  } else {
    b->status_ = InvalidParameter;
  }
  return b;
}

// Flattens the picture onto the background colour, since the RGB32 result carries no transparency.
// On success the new bitmap belongs to the caller; on WrongState *out is null.
Status Bitmap::GetHBITMAP(const Color& background, HBITMAP* out) {
  if (!out) return InvalidParameter;
  *out = nullptr;
  if (d_->image.isNull()) return WrongState;
  auto* b = new GdiBitmap;
  b->data = new BitmapData{QImage(d_->image.size(), QImage::Format_RGB32)};
  b->data->image.fill(QC(background));
  QPainter p(&b->data->image);
  p.drawImage(0, 0, d_->image);
  // Painting has to end before the bitmap is handed out, as an active painter still holds its
  // image.
  p.end();
  *out = b;
  return Ok;
}

Status Bitmap::GetPixel(INT x, INT y, Color* c) const {
  if (!c || !d_->image.rect().contains(x, y)) return InvalidParameter;
  // pixel() returns the stored premultiplied value, so the alpha is divided out to give back the
  // colour the caller knows.
  const QColor q = QColor::fromRgba(qUnpremultiply(d_->image.pixel(x, y)));
  *c = Color(static_cast<BYTE>(q.alpha()), static_cast<BYTE>(q.red()), static_cast<BYTE>(q.green()), static_cast<BYTE>(q.blue()));
  return Ok;
}

Status Bitmap::SetPixel(INT x, INT y, const Color& c) {
  if (!d_->image.rect().contains(x, y)) return InvalidParameter;
  // The reverse of GetPixel: red 255 at alpha 128 is stored as red 128. Storing the straight value
  // would make translucent pixels paint too bright.
  d_->image.setPixel(x, y, qPremultiply(qRgba(c.GetR(), c.GetG(), c.GetB(), c.GetA())));
  return Ok;
}

// ---- Fonts ------------------------------------------------------------------------------------
FontFamily::FontFamily(const WCHAR* name) : name_(name ? name : u"") {}

Status FontFamily::GetFamilyName(WCHAR name[32]) const {
  wcsncpy16(name, 32, name_);
  return Ok;
}

Status PrivateFontCollection::AddFontFile(const WCHAR* file) {
  const QString path = PathOf(file);
  const std::u16string fam = ui::AddFontFile(path.toStdString());
  if (fam.empty()) return FileNotFound;
  // Adding a file whose family is already listed still succeeds, but the name is kept once.
  if (std::find(families_.begin(), families_.end(), fam) == families_.end()) families_.push_back(fam);
  return Ok;
}

Status PrivateFontCollection::GetFamilies(INT count, FontFamily* out, INT* found) const {
  if (!out || !found) return InvalidParameter;
  INT n = 0;
  // Stops at the smaller of the caller's array and the list, and reports the number copied: with
  // three families and a count of 2, found is 2.
  for (; n < count && n < static_cast<INT>(families_.size()); ++n) out[n].SetName(families_[static_cast<size_t>(n)]);
  *found = n;
  return Ok;
}

Font::Font(const FontFamily* family, REAL emSize, INT style, Unit unit) : size_(emSize) {
  if (!family || !family->IsAvailable()) {
    status_ = FontFamilyNotFound;
    return;
  }
  // Points are converted at the fixed 96 DPI, so 9 points are 12 pixels. Other units are taken as
  // pixels, while size_ keeps the caller's own number.
  const double px = unit == UnitPoint ? emSize * 96.0 / 72.0 : emSize;
  LOGFONTW lf{};
  // A negative lfHeight asks for the character (em) height; a positive one would mean the whole
  // cell and give smaller letters. 10 points are 13.33 pixels, rounded to -13.
  lf.lfHeight = -static_cast<LONG>(std::lround(px));
  lf.lfWeight = (style & FontStyleBold) ? FW_BOLD : FW_NORMAL;
  lf.lfItalic = (style & FontStyleItalic) ? 1 : 0;
  wcsncpy16(lf.lfFaceName, 32, family->Name());
  font_ = CreateFontIndirectW(&lf);
}

Font::Font(HDC, HFONT hfont) {
  if (!hfont) {
    status_ = InvalidParameter;
    return;
  }
  // Makes a separate font from the same description, because the destructor deletes font_ and the
  // caller's handle must stay valid.
  font_ = CreateFontIndirectW(&hfont->lf);
  size_ = static_cast<REAL>(std::abs(hfont->lf.lfHeight));
}

Font::~Font() { DeleteObject(font_); }

Status Font::GetLogFontW(const Graphics*, LOGFONTW* lf) const {
  if (!lf || !font_) return InvalidParameter;
  *lf = font_->lf;
  return Ok;
}

// ---- Graphics ----------------------------------------------------------------------------------
struct GraphicsData {
  // A constructor sets either dc or image, and neither is owned: the target must outlive the
  // Graphics.
  HDC dc = nullptr;
  Image* image = nullptr;
  bool smooth = false;
  bool nearest = false;  // interpolation mode nearest neighbour
  QTransform transform;
};

namespace {
// A painter for one drawing call, with the DC's origin and the graphics' own transform.
class GPainter {
 public:
  // p() stays null when there is no target or the DC cannot be painted on, so callers test it
  // before drawing. Painting ends when this object leaves scope, which leaves the target free for
  // the next call.
  GPainter(GraphicsData* g, bool halfPixel) : g_(g) {
    if (g->dc) {
      dc_.emplace(g->dc);
      if (!dc_->ok()) return;
      p_ = &dc_->p();
    } else if (g->image) {
      own_.begin(&g->image->Data()->image);
      p_ = &own_;
    } else {
      return;
    }
    p_->setRenderHint(QPainter::Antialiasing, g->smooth);
    p_->setRenderHint(QPainter::SmoothPixmapTransform, !g->nearest);
    // Combined with the painter's existing matrix instead of replacing it; otherwise the DC's
    // origin would be lost.
    p_->setWorldTransform(g->transform, true);
    // Comes after the transform, so the shift acts in the caller's coordinates. A one-pixel line
    // at y = 3 is then centred on 3.5 and covers 3 to 4, exactly one row.
    if (halfPixel) p_->translate(0.5, 0.5);
  }
  QPainter* p() { return p_; }

 private:
  GraphicsData* g_;
  std::optional<DcPainter> dc_;
  QPainter own_;
  QPainter* p_ = nullptr;
};

// Flat caps end the stroke at the end points, and mitred joins keep the corners of rectangles
// square.
QPen CentredPen(const Pen* pen) {
  QPen q(QC(pen->GetColorValue()), pen->GetWidth());
  q.setCapStyle(Qt::FlatCap);
  q.setJoinStyle(Qt::MiterJoin);
  return q;
}

// Compares the path's very first point with its last one, so a path of several figures is judged
// as a whole. The tolerance absorbs rounding in arc end points.
bool EndsWhereItBegan(const QPainterPath& p) {
  if (p.elementCount() < 2) return false;
  const QPointF a = p.elementAt(0), b = p.currentPosition();
  return std::abs(a.x() - b.x()) < 0.01 && std::abs(a.y() - b.y()) < 0.01;
}

void StrokePath(GraphicsData* g, const Pen* pen, const QPainterPath& path) {
  // Decided before the painter is made, because the half-pixel shift belongs to centred strokes
  // alone. Pens up to one pixel wide take the centred way even when inset is asked for.
  const bool inset = pen->GetAlignment() == PenAlignmentInset && pen->GetWidth() > 1.0f && EndsWhereItBegan(path);
  GPainter gp(g, !inset);
  QPainter* p = gp.p();
  if (!p) return;
  if (inset) {
    // The stroke lies inside the outline: the inner half of a stroke twice as wide.
    QPainterPathStroker st;
    st.setWidth(pen->GetWidth() * 2.0);
    st.setJoinStyle(Qt::MiterJoin);
    st.setCapStyle(Qt::FlatCap);
    QPainterPath closed = path;
    // Closing removes any gap within the tolerance and turns the meeting ends into a proper join
    // instead of two flat caps.
    closed.closeSubpath();
    // For a pen of 2 the stroke is 4 wide, 2 on each side of the outline. The intersection drops
    // the outer 2, so a square from 0 to 20 is painted at 0 to 2 and 18 to 20.
    const QPainterPath band = st.createStroke(closed).intersected(closed);
    p->fillPath(band, QC(pen->GetColorValue()));
  } else {
    p->strokePath(path, CentredPen(pen));
  }
}
}  // namespace

Graphics::Graphics(HDC hdc) : d_(new GraphicsData) { d_->dc = hdc; }
Graphics::Graphics(Image* image) : d_(new GraphicsData) { d_->image = image; }
Graphics::~Graphics() { delete d_; }

Status Graphics::SetSmoothingMode(SmoothingMode m) {
  // Just these two modes turn antialiasing on; any other mode draws hard edges.
  d_->smooth = (m == SmoothingModeHighQuality || m == SmoothingModeAntiAlias);
  return Ok;
}
Status Graphics::SetTextRenderingHint(TextRenderingHint) { return Ok; }
Status Graphics::SetInterpolationMode(InterpolationMode m) {
  d_->nearest = m == InterpolationModeNearestNeighbor;
  return Ok;
}

Status Graphics::TranslateTransform(REAL dx, REAL dy, MatrixOrder order) {
  // Prepend moves within the current coordinates, before the existing transform. Append puts the
  // move on the right of the product, which Qt applies last.
  if (order == MatrixOrderPrepend) d_->transform.translate(dx, dy);
  else d_->transform = d_->transform * QTransform::fromTranslate(dx, dy);
  return Ok;
}

Status Graphics::ResetTransform() {
  d_->transform.reset();
  return Ok;
}

Status Graphics::DrawPath(const Pen* pen, const GraphicsPath* path) {
  if (!pen || !path) return InvalidParameter;
  StrokePath(d_, pen, path->Data()->path);
  return Ok;
}

Status Graphics::FillPath(const Brush* brush, const GraphicsPath* path) {
  if (!brush || !path) return InvalidParameter;
  GPainter gp(d_, false);
  if (!gp.p()) return WrongState;
  // Qt paths fill by the odd-even rule by default, so a figure inside another leaves a hole.
  gp.p()->fillPath(path->Data()->path, QC(brush->GetColorValue()));
  return Ok;
}

Status Graphics::FillRectangle(const Brush* brush, REAL x, REAL y, REAL w, REAL h) {
  if (!brush) return InvalidParameter;
  GPainter gp(d_, false);
  if (!gp.p()) return WrongState;
  gp.p()->fillRect(QRectF(x, y, w, h), QC(brush->GetColorValue()));
  return Ok;
}

Status Graphics::DrawRectangle(const Pen* pen, REAL x, REAL y, REAL w, REAL h) {
  if (!pen) return InvalidParameter;
  QPainterPath p;
  p.addRect(QRectF(x, y, w, h));
  StrokePath(d_, pen, p);
  return Ok;
}

Status Graphics::DrawLine(const Pen* pen, REAL x1, REAL y1, REAL x2, REAL y2) {
  if (!pen) return InvalidParameter;
  // A single line has no inside, so the pen's alignment is not consulted and the stroke is always
  // centred.
  GPainter gp(d_, true);
  if (!gp.p()) return WrongState;
  gp.p()->setPen(CentredPen(pen));
  gp.p()->drawLine(QPointF(x1, y1), QPointF(x2, y2));
  return Ok;
}

Status Graphics::DrawImage(Image* image, INT x, INT y) {
  if (!image) return InvalidParameter;
  GPainter gp(d_, false);
  if (!gp.p()) return WrongState;
  gp.p()->drawImage(QPoint(x, y), image->Data()->image);
  return Ok;
}

Status Graphics::DrawImage(Image* image, INT x, INT y, INT w, INT h) {
  if (!image) return InvalidParameter;
  GPainter gp(d_, false);
  if (!gp.p()) return WrongState;
  // Stretches the whole picture to the rectangle; the interpolation mode decides whether pixels
  // are blended or repeated.
  gp.p()->drawImage(QRect(x, y, w, h), image->Data()->image);
  return Ok;
}

Status Graphics::DrawImage(Image* image, const Rect& dst, INT sx, INT sy, INT sw, INT sh, Unit,
                           const ImageAttributes* attr) {
  if (!image) return InvalidParameter;
  // Works on a copy, so the source image is unchanged. The straight-alpha format lets the matrix
  // and the colour key see true colours instead of ones darkened by alpha.
  QImage part = image->Data()->image.copy(QRect(sx, sy, sw, sh)).convertToFormat(QImage::Format_ARGB32);
  if (attr && attr->HasMatrix()) {
    // Each pixel as the row (r, g, b, a, 1) times the 5 x 5 matrix.
    const ColorMatrix& m = attr->Matrix();
    for (int yy = 0; yy < part.height(); ++yy) {
      auto* line = reinterpret_cast<QRgb*>(part.scanLine(yy));
      for (int xx = 0; xx < part.width(); ++xx) {
        const float in[5] = {qRed(line[xx]) / 255.f, qGreen(line[xx]) / 255.f, qBlue(line[xx]) / 255.f,
                             qAlpha(line[xx]) / 255.f, 1.f};
        float out[4];
        for (int c = 0; c < 4; ++c) {
          float v = 0;
          // The fifth input is always 1, so row 4 of the matrix is a plain offset: 0.2 in m[4][0]
          // adds 51 levels of red. With 0.5 in m[0][0] alone, red 200 becomes 100.
          for (int r = 0; r < 5; ++r) v += in[r] * m.m[r][c];
          // Clamped because offsets and gains can leave 0 to 1, and qRgba would wrap such a value
          // instead of limiting it.
          out[c] = std::clamp(v, 0.f, 1.f);
        }
        line[xx] = qRgba(static_cast<int>(out[0] * 255 + 0.5f), static_cast<int>(out[1] * 255 + 0.5f),
                         static_cast<int>(out[2] * 255 + 0.5f), static_cast<int>(out[3] * 255 + 0.5f));
      }
    }
  }
  // Runs after the matrix, so the range is compared with the adjusted colours. Both bounds are
  // included and alpha is ignored: with low and high both pure magenta, just that colour turns
  // fully transparent.
  if (attr && attr->HasColorKey()) {
    const ARGB lo = attr->KeyLow(), hi = attr->KeyHigh();
    auto in = [](int v, int a, int b) { return v >= a && v <= b; };
    for (int yy = 0; yy < part.height(); ++yy) {
      auto* line = reinterpret_cast<QRgb*>(part.scanLine(yy));
      for (int xx = 0; xx < part.width(); ++xx) {
        const QRgb px = line[xx];
        if (in(qRed(px), qRed(lo), qRed(hi)) && in(qGreen(px), qGreen(lo), qGreen(hi)) &&
            in(qBlue(px), qBlue(lo), qBlue(hi)))
          line[xx] = 0;
      }
    }
  }
  GPainter gp(d_, false);
  if (!gp.p()) return WrongState;
  gp.p()->drawImage(QRect(dst.X, dst.Y, dst.Width, dst.Height), part);
  return Ok;
}

namespace {
// A null format means near and near, that is left and top. Drawing and measuring both take their
// flags from here, so they wrap and align alike.
int QtFlags(const StringFormat* fmt) {
  int f = Qt::TextWordWrap;
  const StringAlignment a = fmt ? fmt->GetAlignment() : StringAlignmentNear;
  const StringAlignment l = fmt ? fmt->GetLineAlignment() : StringAlignmentNear;
  f |= a == StringAlignmentCenter ? Qt::AlignHCenter : a == StringAlignmentFar ? Qt::AlignRight : Qt::AlignLeft;
  f |= l == StringAlignmentCenter ? Qt::AlignVCenter : l == StringAlignmentFar ? Qt::AlignBottom : Qt::AlignTop;
  return f;
}
// A side of zero or less means no limit: (10, 5, 0, 0) becomes a box of 100000 x 100000 at (10,
// 5), since a real zero width would wrap the text at once.
QRectF Layout(const RectF& r) {
  return QRectF(r.X, r.Y, r.Width > 0 ? r.Width : 100000.0, r.Height > 0 ? r.Height : 100000.0);
}
}  // namespace

Status Graphics::MeasureString(const WCHAR* text, INT len, const Font* font, const RectF& layout,
                               const StringFormat* fmt, RectF* box) const {
  if (!text || !font || !box) return InvalidParameter;
  // A negative length means up to the terminator; otherwise exactly len units are read.
  const QString s = QString::fromUtf16(text, len < 0 ? static_cast<qsizetype>(wcslen16(text)) : len);
  const QFontMetricsF fm(ui::QFontOf(font->Handle()));
  // The box includes the offset from alignment: text 40 wide, centred in a layout 100 wide at x =
  // 0, gives x = 30. The font, flags and layout must stay the same as in DrawString, or measured
  // and drawn text would differ.
  const QRectF r = fm.boundingRect(Layout(layout), QtFlags(fmt), s);
  *box = RectF(static_cast<REAL>(r.x()), static_cast<REAL>(r.y()), static_cast<REAL>(r.width()),
               static_cast<REAL>(r.height()));
  return Ok;
}

Status Graphics::DrawString(const WCHAR* text, INT len, const Font* font, const RectF& layout,
                            const StringFormat* fmt, const Brush* brush) {
  if (!text || !font || !brush) return InvalidParameter;
  const QString s = QString::fromUtf16(text, len < 0 ? static_cast<qsizetype>(wcslen16(text)) : len);
  GPainter gp(d_, false);
  if (!gp.p()) return WrongState;
  gp.p()->setFont(ui::QFontOf(font->Handle()));
  // Qt draws text with the pen, so the brush's colour goes there.
  gp.p()->setPen(QC(brush->GetColorValue()));
  gp.p()->drawText(Layout(layout), QtFlags(fmt), s);
  return Ok;
}

}  // namespace Gdiplus
