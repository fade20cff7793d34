// GDI over QPainter: device contexts on windows (while painting, or on the window's
// retained surface outside painting), on bitmaps and on the screen; stock and created
// objects; the drawing calls with GDI's pixel rules (right and bottom edges exclusive).
#include "platform/ui/gdi.h"

#include <QFontDatabase>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QPolygon>
#include <QScreen>
#include <cmath>
#include <cstring>

#include "platform/base/codepage.h"
#include "platform/ui/ui_app.h"
#include "platform/ui/ui_internal.h"

using namespace ui;

// The font owns its FontData and frees it here, so a QFont that must outlive the handle has to be
// copied out, as QFontOf does by returning it by value.
GdiFont::~GdiFont() { delete data; }
GdiBitmap::~GdiBitmap() { delete data; }

namespace ui {

QColor QColorOf(COLORREF c) { return QColor(GetRValue(c), GetGValue(c), GetBValue(c)); }
COLORREF ColorRefOf(const QColor& c) {
  return RGB(static_cast<BYTE>(c.red()), static_cast<BYTE>(c.green()), static_cast<BYTE>(c.blue()));
}

namespace {

// One table for every Windows face the programs name.
struct FaceMap {
  const char* face;
  const char* family;
  // A floor for the requested weight, for faces whose name already carries a weight; 0 leaves the
  // request as it is.
  int minWeight;
};
// FindFace compares with exact equality after lower-casing the request, so a face added here must
// be written in lower case or it will not match.
const FaceMap kFaces[] = {
    {"inter-regular", "Inter", 0},
    {"inter", "Inter", 0},
    {"inter-semibold", "Inter", 600},
    {"arial", "Liberation Sans", 0},
    {"tahoma", "Liberation Sans", 0},
    {"ms sans serif", "Liberation Sans", 0},
    {"microsoft sans serif", "Liberation Sans", 0},
    {"ms shell dlg", "Liberation Sans", 0},
    {"ms shell dlg 2", "Liberation Sans", 0},
    {"segoe ui", "Liberation Sans", 0},
    {"system", "Liberation Sans", 0},
    {"lucida console", "DejaVu Sans Mono", 0},
    {"courier new", "DejaVu Sans Mono", 0},
    {"courier", "DejaVu Sans Mono", 0},
};

// Lower-cases the UTF-8 bytes one by one; the cast to unsigned char keeps bytes above 127 from
// reaching tolower as negative values. The result points into the static table, so callers may
// keep it and must not free it.
const FaceMap* FindFace(std::u16string_view face) {
  std::string l = Utf8FromUtf16(face);
  for (char& c : l) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  for (const FaceMap& f : kFaces)
    if (l == f.face) return &f;
  return nullptr;
}

}  // namespace

// A known face gives its table family, an empty name gives the default family, and other names
// pass through unchanged for Qt to resolve. The table's minimum weight is not reported here;
// MakeQFont applies it.
QString QtFamilyOf(std::u16string_view face) {
  const FaceMap* fm = FindFace(face);
  if (fm) return QString::fromLatin1(fm->family);
  return face.empty() ? QStringLiteral("Liberation Sans")
                      : QString::fromUtf16(face.data(), static_cast<qsizetype>(face.size()));
}

namespace {

QFont MakeQFont(const LOGFONTW& lf) {
  std::u16string face(lf.lfFaceName, wcslen16(lf.lfFaceName));
  const FaceMap* fm = FindFace(face);
  QFont f(QString::fromStdString(fm ? fm->family : (face.empty() ? "Liberation Sans" : Utf8FromUtf16(face))));
  // Weight 0 means "don't care" in a LOGFONT and becomes normal, 400. The face's floor comes next:
  // "Inter-SemiBold" asked for at 400 gives 600, while 700 stays 700.
  int weight = lf.lfWeight == 0 ? 400 : static_cast<int>(lf.lfWeight);
  if (fm && weight < fm->minWeight) weight = fm->minWeight;
  // Qt accepts weights from 1 to 1000; the clamp keeps odd requests within the 100 to 900 that GDI
  // programs use.
  f.setWeight(static_cast<QFont::Weight>(std::clamp(weight, 100, 900)));
  f.setItalic(lf.lfItalic != 0);
  f.setUnderline(lf.lfUnderline != 0);
  f.setStrikeOut(lf.lfStrikeOut != 0);
  f.setStyleStrategy(QFont::PreferAntialias);
  f.setHintingPreference(QFont::PreferNoHinting);
  if (lf.lfHeight < 0) {
    // A negative height is the character height without internal leading, which is what Qt calls
    // the pixel size: -13 gives 13 pixels.
    f.setPixelSize(static_cast<int>(-lf.lfHeight));
  } else if (lf.lfHeight > 0) {
    // A positive height is the cell height (ascent + descent).
    f.setPixelSize(static_cast<int>(lf.lfHeight));
    // The first size is a trial that shows how tall the cell comes out, and the size is then
    // scaled by wanted over measured. With a height of 20 and a measured cell of 24, 20 * 20 / 24
    // rounds to 17. The lower bound of 1 is needed because Qt refuses a pixel size of zero.
    const int cell = QFontMetrics(f).height();
    if (cell > 0) f.setPixelSize(std::max(1, static_cast<int>(std::lround(double(lf.lfHeight) * lf.lfHeight / cell))));
  } else {
    f.setPixelSize(13);
  }
  return f;
}

// Keeps the LOGFONTW beside the built QFont, so that GetObjectW can return exactly what was asked
// for, whatever family the table chose. The caller owns the result until DeleteObject, unless it
// is marked as stock afterwards, as Stock::Font does.
HFONT MakeFont(const LOGFONTW& lf) {
  auto* f = new GdiFont;
  f->lf = lf;
  f->data = new FontData{MakeQFont(lf)};
  return f;
}

LOGFONTW Lf(LONG height, LONG weight, const char16_t* face, BYTE charset = DEFAULT_CHARSET) {
  LOGFONTW lf{};
  lf.lfHeight = height;
  lf.lfWeight = weight;
  lf.lfCharSet = charset;
  wcsncpy16(lf.lfFaceName, 32, face);
  return lf;
}

// The shared objects behind GetStockObject. Brushes and pens are built at once, in the order of
// their stock indexes; fonts are made at the first request for each index and then kept, so
// repeated calls return the same handle.
struct Stock {
  GdiBrush brushes[6];
  GdiPen pens[3];
  HFONT fonts[18] = {};
  Stock() {
    const COLORREF bc[6] = {RGB(255, 255, 255), RGB(192, 192, 192), RGB(128, 128, 128), RGB(64, 64, 64), RGB(0, 0, 0), 0};
    for (int i = 0; i < 6; ++i) {
      brushes[i].stock = true;
      brushes[i].color = bc[i];
    }
    // The null brush and null pen are recognised by style, not by colour: QBrushOf and QPenOf test
    // the style first, so their colour entry of 0 is not drawn as black.
    brushes[NULL_BRUSH].style = BS_NULL;
    const COLORREF pc[3] = {RGB(255, 255, 255), RGB(0, 0, 0), 0};
    for (int i = 0; i < 3; ++i) {
      pens[i].stock = true;
      pens[i].color = pc[i];
    }
    pens[2].style = PS_NULL;
  }
  HFONT Font(int index) {
    // The array is indexed by the stock number itself, so slots 0 to 9 stay empty. An index in
    // range without a case of its own gets the "MS Shell Dlg" font.
    if (index < 10 || index > 17) return nullptr;
    if (!fonts[index]) {
      LOGFONTW lf;
      switch (index) {
        case OEM_FIXED_FONT:
        case ANSI_FIXED_FONT: lf = Lf(-13, 400, u"Courier New"); break;
        case ANSI_VAR_FONT: lf = Lf(-11, 400, u"MS Sans Serif"); break;
        case SYSTEM_FONT: lf = Lf(-13, 700, u"System"); break;
        default: lf = Lf(-11, 400, u"MS Shell Dlg"); break;
      }
      fonts[index] = MakeFont(lf);
      // The mark makes DeleteObject leave the font alone; without it a program that deletes what
      // it got from GetStockObject would leave a dangling pointer in this table.
      fonts[index]->stock = true;
    }
    return fonts[index];
  }
};
Stock& Stocks() {
  static Stock* s = new Stock;  // lives to the end of the process, as the system's do
  return *s;
}

// Screen contexts draw into this one shared pixel, so a painter can be opened on them and the
// calls succeed, but nothing reaches the display. Font measuring does not depend on it.
QImage& ScratchImage() {
  static QImage img(1, 1, QImage::Format_ARGB32_Premultiplied);
  return img;
}

// A memory context starts with this shared 1 x 1 bitmap, so SelectObject has a previous bitmap to
// return and the usual "select the old one back" sequence works. It is marked as stock, so
// deleting it has no effect.
HBITMAP DefaultBitmap() {
  static GdiBitmap* bm = [] {
    auto* b = new GdiBitmap;
    b->stock = true;
    b->data = new BitmapData{QImage(1, 1, QImage::Format_RGB32)};
    b->data->image.fill(Qt::black);
    return b;
  }();
  return bm;
}

// Builds a context with GDI's defaults: black pen, white brush, system font. For a window it also
// records the area it covers, in window coordinates: the client rectangle, or the whole window
// from (0, 0). A paint context remembers which paint it belongs to, which DcPainter and GetClipBox
// check later.
HDC NewDc(DcData::Kind kind, HWND hwnd, bool client) {
  auto* d = new DcData;
  d->kind = kind;
  d->hwnd = hwnd;
  d->client = client;
  d->pen = &Stocks().pens[1];
  d->brush = &Stocks().brushes[WHITE_BRUSH];
  d->font = Stocks().Font(SYSTEM_FONT);
  if (kind == DcData::Memory) d->bitmap = DefaultBitmap();
  if (WndState* s = State(hwnd)) {
    if (kind == DcData::Paint) d->target = CurrentPaint(s);
    if (kind == DcData::Window) d->surface = EnsureSurface(s);
    d->area = client ? QRect(s->rcClient.left, s->rcClient.top, s->rcClient.right - s->rcClient.left,
                             s->rcClient.bottom - s->rcClient.top)
                     : QRect(0, 0, s->Width(), s->Height());
  }
  return new CDC(d);
}

// True while RenderForSurface has a widget draw itself. It is kept per thread, so a render on one
// thread does not change what Rendering() answers on another.
thread_local bool t_rendering = false;

}  // namespace

HFONT DefaultGuiFont() { return Stocks().Font(DEFAULT_GUI_FONT); }
// A null handle falls back to the default GUI font, so the measuring functions can use the result
// without a test.
QFont QFontOf(HFONT f) { return (f && f->data) ? f->data->font : DefaultGuiFont()->data->font; }
bool Rendering() { return t_rendering; }

std::string MapFaceName(std::u16string_view face) {
  const FaceMap* fm = FindFace(face);
  return fm ? fm->family : Utf8FromUtf16(face);
}

SIZE DialogBaseUnits(HFONT font) {
  const QFontMetrics fm(QFontOf(font));
  const int w = fm.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
  // The average width of the 52 letters, rounded to the nearest pixel. A total of 338 gives 338 /
  // 26 = 13, then (13 + 1) / 2 = 7, for a true average of 6.5.
  return SIZE{(w / 26 + 1) / 2, fm.height()};
}

std::u16string AddFontFile(const std::string& path) {
  // Qt's font database needs the application object, so that must exist before a font is added.
  EnsureApp();
  const int id = QFontDatabase::addApplicationFont(QString::fromStdString(path));
  if (id < 0) return {};
  const QStringList fams = QFontDatabase::applicationFontFamilies(id);
  // A file can hold several families; the first one is returned. An empty string means that the
  // file could not be loaded or holds none.
  return fams.isEmpty() ? std::u16string() : fams.front().toStdU16String();
}

}  // namespace ui

// ---- DcPainter ------------------------------------------------------------------------------
DcPainter::DcPainter(HDC dc) : dc_(dc) {
  // Each early return below leaves the painter inactive, which is why callers test ok() before
  // drawing. A null context takes this way too, so drawing functions may pass their handle on
  // unchecked.
  if (!dc) return;
  DcData* d = dc->Data();
  QPaintDevice* dev = nullptr;
  QRegion clip;
  bool haveClip = false;
  switch (d->kind) {
    case DcData::Paint: {
      WndState* s = State(d->hwnd);
      // The context stores the target it was made for. Comparing it with the window's current one
      // stops a context kept beyond its paint, or into a later one, from drawing on a device that
      // may be gone.
      if (!s || !d->target || CurrentPaint(s) != d->target) return;  // the paint has ended
      dev = d->target->device;
      QRect area = d->client ? QRect(s->rcClient.left, s->rcClient.top, s->rcClient.right - s->rcClient.left,
                                     s->rcClient.bottom - s->rcClient.top)
                             : QRect(0, 0, s->Width(), s->Height());
      // Logical (0, 0) lands at the window's place on the device plus the client offset. With a
      // window origin of (10, 10) and a client corner of (4, 24), it is device pixel (14, 34).
      origin_ = d->target->windowOrigin + (d->client ? QPoint(s->rcClient.left, s->rcClient.top) : QPoint());
      // The painted region and the area are both in window coordinates, so they are intersected
      // first and moved to device coordinates afterwards.
      clip = (d->target->region & area).translated(d->target->windowOrigin);
      haveClip = true;
      break;
    }
    case DcData::Window: {
      if (!d->surface) return;
      surface_ = d->surface.get();
      // The surface stays locked until this DcPainter is destroyed. The mutex is not recursive, so
      // while one is alive the same thread must not open another on the same window's surface, nor
      // read it through DcSourceImage.
      surface_->lock.lock();
      image_ = &surface_->Image();
      dev = image_;
      hwnd_ = d->hwnd;
      origin_ = d->area.topLeft();
      clip = QRegion(d->area);
      haveClip = true;
      break;
    }
    case DcData::Memory:
      if (!d->bitmap || !d->bitmap->data) return;
      image_ = &d->bitmap->data->image;
      dev = image_;
      break;
    case DcData::Screen:
      image_ = &ScratchImage();
      dev = image_;
      break;
  }
  if (!dev || !painter_.begin(dev)) {
    // The destructor unlocks whenever surface_ is set, so after a failed begin the lock is
    // released here and the pointer cleared; otherwise the mutex would be unlocked twice and a
    // frame scheduled for nothing.
    if (surface_) surface_->lock.unlock();
    surface_ = nullptr;
    return;
  }
  active_ = true;
  // Set before the translation, because this clip is in device coordinates. The context's own clip
  // follows after the translation, since it is held in the context's logical coordinates.
  if (haveClip) painter_.setClipRegion(clip);
  origin_ += QPoint(d->viewportOrg.x, d->viewportOrg.y);
  painter_.translate(origin_);
  // Intersecting keeps the program's clip from widening the drawing beyond the window or the
  // painted region. A memory or screen context has no such limit, so its clip simply replaces.
  if (d->hasClip) painter_.setClipRegion(d->clip, haveClip ? Qt::IntersectClip : Qt::ReplaceClip);
}

DcPainter::~DcPainter() {
  // The painter must end before the lock goes, since it may still write to the image. The pending
  // flag is set under the lock, marking pixels that are drawn but not yet shown; CopyClientPixels
  // reads it. The frame is scheduled after the unlock.
  if (active_) painter_.end();
  if (surface_) {
    surface_->pending = true;
    surface_->lock.unlock();
    ScheduleFrame(hwnd_);
  }
}

// Gives the image behind a context for reading, and in *origin the image position of its logical
// (0, 0). For a window context *lock receives the surface's mutex, and the caller must hold it for
// as long as it uses the pointer. Paint and screen contexts cannot be read and give null, which
// makes BitBlt return FALSE and GetPixel return -1.
const QImage* DcSourceImage(HDC dc, QPoint* origin, std::unique_lock<std::mutex>* lock) {
  if (!dc) return nullptr;
  DcData* d = dc->Data();
  *origin = QPoint(d->viewportOrg.x, d->viewportOrg.y);
  if (d->kind == DcData::Memory) return (d->bitmap && d->bitmap->data) ? &d->bitmap->data->image : nullptr;
  if (d->kind == DcData::Window) {
    if (!d->surface) return nullptr;
    *lock = std::unique_lock<std::mutex>(d->surface->lock);
    *origin += d->area.topLeft();
    return &d->surface->Image();
  }
  return nullptr;
}

namespace ui {
// For reading through a window DC.
void RenderForSurface(WndState* s, QImage* img, QPoint at, QRect part) {
  if (!s->widget) return;
  // An empty part stands for the whole window, so a caller with nothing to draw must test for that
  // itself, as CopyClientPixels does.
  if (part.isEmpty()) part = QRect(QPoint(), QSize(s->Width(), s->Height()));
  t_rendering = true;
  QPainter p(img);
  // The part is in window coordinates and moves by winOrigin into the widget's own. DrawChildren
  // is not among the flags, so child widgets are left out of the picture.
  s->widget->render(&p, at, QRegion(part.translated(s->winOrigin)), QWidget::RenderFlags(QWidget::DrawWindowBackground));
  t_rendering = false;
}

// Copies a client area by having the widget draw itself again into an image, instead of reading
// the screen. False means that nothing was drawn on dst. It refuses during the window's own paint,
// where rendering would enter the paint a second time, and off the GUI thread, where widgets may
// not be touched.
bool CopyClientPixels(HWND hwnd, int x, int y, int w, int h, HDC dst, int dx, int dy) {
  WndState* s = State(hwnd);
  if (!dst || w <= 0 || h <= 0 || !s || !s->widget || s->host || !IsGuiThread() || !s->widget->isVisible() ||
      CurrentPaint(s))
    return false;
  // Drawing on a window DC not yet shown is in the window's surface only.
  if (s->surface) {
    // The lock ends with this block, before the rendering and before the DcPainter below, which
    // may need the same surface's mutex when dst is a context on this window.
    std::lock_guard<std::mutex> lk(s->surface->lock);
    if (s->surface->pending) return false;
  }
  const QRect win(QPoint(), QSize(std::max(s->Width(), 1), std::max(s->Height(), 1)));
  const QRect src(QPoint(x + s->rcClient.left, y + s->rcClient.top), QSize(w, h));
  // Starts transparent, so parts of the request outside the window come out empty. With the client
  // corner at (4, 24) and x = -10, the source begins at -6, the part inside begins at 0, and it is
  // rendered 6 pixels into the image.
  QImage part(src.size(), QImage::Format_ARGB32_Premultiplied);
  part.fill(Qt::transparent);
  if (const QRect inside = src & win; !inside.isEmpty()) RenderForSurface(s, &part, inside.topLeft() - src.topLeft(), inside);
  DcPainter dp(dst);
  if (!dp.ok()) return false;
  // Replaces the destination pixels, alpha included; the default mode would blend and leave the
  // old picture showing through transparent parts.
  dp.p().setCompositionMode(QPainter::CompositionMode_Source);
  dp.p().drawImage(QPoint(dx, dy), part);
  return true;
}
}  // namespace ui

// ---- CDC ------------------------------------------------------------------------------------
CDC::CDC(DcData* d) : d_(d) {}
// The context owns its DcData, so the saved states go with it. The pens, brushes, fonts and
// bitmaps it points to are not freed here.
CDC::~CDC() { delete d_; }
COLORREF CDC::SetTextColor(COLORREF c) { return ::SetTextColor(this, c); }
COLORREF CDC::SetBkColor(COLORREF c) { return ::SetBkColor(this, c); }
int CDC::SetBkMode(int mode) { return ::SetBkMode(this, mode); }
COLORREF CDC::GetTextColor() const { return d_->textColor; }
COLORREF CDC::GetBkColor() const { return d_->bkColor; }
int CDC::GetBkMode() const { return d_->bkMode; }
HGDIOBJ CDC::SelectObject(HGDIOBJ obj) { return ::SelectObject(this, obj); }
HFONT CDC::SelectObject(HFONT f) { return static_cast<HFONT>(::SelectObject(this, f)); }
HBRUSH CDC::SelectObject(HBRUSH b) { return static_cast<HBRUSH>(::SelectObject(this, b)); }
HPEN CDC::SelectObject(HPEN p) { return static_cast<HPEN>(::SelectObject(this, p)); }
HBITMAP CDC::SelectObject(HBITMAP b) { return static_cast<HBITMAP>(::SelectObject(this, b)); }
HGDIOBJ CDC::SelectStockObject(int index) { return ::SelectObject(this, GetStockObject(index)); }
void CDC::FillRect(const RECT* rc, HBRUSH br) { ::FillRect(this, rc, br); }
void CDC::FillSolidRect(const RECT* rc, COLORREF c) {
  // A brush on the stack is enough, because it is passed straight to FillRect and not selected
  // into the context, where a pointer to it would remain.
  GdiBrush b;
  b.color = c;
  ::FillRect(this, rc, &b);
}
BOOL CDC::Rectangle(int l, int t, int r, int b) { return ::Rectangle(this, l, t, r, b); }
BOOL CDC::RoundRect(int l, int t, int r, int b, int w, int h) { return ::RoundRect(this, l, t, r, b, w, h); }
POINT CDC::MoveTo(int x, int y) {
  POINT old;
  ::MoveToEx(this, x, y, &old);
  return old;
}
BOOL CDC::LineTo(int x, int y) { return ::LineTo(this, x, y); }
int CDC::DrawText(const WCHAR* text, int len, RECT* rc, UINT format) { return ::DrawTextW(this, text, len, rc, format); }
int CDC::DrawText(const std::u16string& text, RECT* rc, UINT format) {
  return ::DrawTextW(this, text.c_str(), static_cast<int>(text.size()), rc, format);
}
SIZE CDC::GetTextExtent(const WCHAR* text, int len) {
  SIZE s{0, 0};
  ::GetTextExtentPoint32W(this, text, len, &s);
  return s;
}
BOOL CDC::GetTextMetrics(TEXTMETRICW* tm) { return ::GetTextMetricsW(this, tm); }
int CDC::SaveDC() { return ::SaveDC(this); }
BOOL CDC::RestoreDC(int saved) { return ::RestoreDC(this, saved); }
BOOL CDC::BitBlt(int x, int y, int w, int h, CDC* src, int sx, int sy, DWORD rop) {
  return ::BitBlt(this, x, y, w, h, src, sx, sy, rop);
}

// ---- DCs ------------------------------------------------------------------------------------
HDC GetDC(HWND hwnd) {
  if (!hwnd) return NewDc(DcData::Screen, 0, true);
  WndState* s = State(hwnd);
  if (!s) return nullptr;
  // Inside the window's paint the context joins that paint; at other times it draws on the
  // retained surface, which is shown with the next frame.
  return NewDc(CurrentPaint(s) ? DcData::Paint : DcData::Window, hwnd, true);
}

HDC GetWindowDC(HWND hwnd) {
  if (!hwnd) return NewDc(DcData::Screen, 0, false);
  WndState* s = State(hwnd);
  if (!s) return nullptr;
  return NewDc(CurrentPaint(s) ? DcData::Paint : DcData::Window, hwnd, false);
}

int ReleaseDC(HWND, HDC hdc) {
  if (!hdc) return 0;
  // Contexts are not cached: releasing one destroys it with its saved states, so a handle must be
  // released once and not used again. The window argument plays no part.
  delete hdc;
  return 1;
}

// Also works outside a paint: GetDC then gives a context on the retained surface, and the update
// rectangle becomes the whole client area. Each call needs its EndPaint, which frees the context
// stored in the PAINTSTRUCT.
HDC BeginPaint(HWND hwnd, PAINTSTRUCT* ps) {
  WndState* s = State(hwnd);
  if (!s) return nullptr;
  HDC dc = GetDC(hwnd);
  if (ps) {
    std::memset(ps, 0, sizeof(*ps));
    ps->hdc = dc;
    PaintTarget* t = CurrentPaint(s);
    ps->fErase = t ? !t->erased : FALSE;
    // The painted region is in window coordinates and is moved to client ones. With the client
    // corner at (4, 24), a region of 50 x 50 at (0, 0) becomes (-4, -24), and the cut to the
    // client area below leaves 46 x 26 at (0, 0).
    QRect br = t ? t->region.boundingRect().translated(-s->rcClient.left, -s->rcClient.top) : QRect();
    RECT cr;
    GetClientRect(hwnd, &cr);
    if (!t) br = QRect(0, 0, cr.right, cr.bottom);
    br &= QRect(0, 0, cr.right, cr.bottom);
    // Built from left plus width because QRect::right() names the last pixel inside, while a
    // RECT's right edge lies one beyond it.
    ps->rcPaint = RECT{br.left(), br.top(), br.left() + br.width(), br.top() + br.height()};
  }
  return dc;
}

BOOL EndPaint(HWND hwnd, const PAINTSTRUCT* ps) {
  if (ps && ps->hdc) ReleaseDC(hwnd, ps->hdc);
  return TRUE;
}

HDC CreateCompatibleDC(HDC) { return NewDc(DcData::Memory, 0, true); }
BOOL DeleteDC(HDC hdc) {
  delete hdc;
  return TRUE;
}

int SaveDC(HDC hdc) {
  if (!hdc) return 0;
  DcData* d = hdc->Data();
  // Saves pointers to the selected objects, not copies, so a program must not delete an object
  // that a saved state still names. The returned level counts from 1.
  d->saved.push_back(DcSaved{d->pen, d->brush, d->font, d->bitmap, d->textColor, d->bkColor, d->bkMode, d->pos,
                             d->viewportOrg, d->clip, d->hasClip});
  return static_cast<int>(d->saved.size());
}

BOOL RestoreDC(HDC hdc, int saved) {
  if (!hdc) return FALSE;
  DcData* d = hdc->Data();
  const int n = static_cast<int>(d->saved.size());
  // A positive number is a level as returned by SaveDC, a negative one counts back from the
  // newest. With three states saved, -1 gives index 2 and level 1 gives index 0.
  const int idx = saved < 0 ? n + saved : saved - 1;
  if (idx < 0 || idx >= n) return FALSE;
  const DcSaved& v = d->saved[static_cast<size_t>(idx)];
  d->pen = v.pen;
  d->brush = v.brush;
  d->font = v.font;
  d->bitmap = v.bitmap;
  d->textColor = v.textColor;
  d->bkColor = v.bkColor;
  d->bkMode = v.bkMode;
  d->pos = v.pos;
  d->viewportOrg = v.viewportOrg;
  d->clip = v.clip;
  d->hasClip = v.hasClip;
  // Drops the restored state and those saved after it: restoring level 2 of 3 leaves one. This
  // must come last, because v refers to an element that the resize removes.
  d->saved.resize(static_cast<size_t>(idx));
  return TRUE;
}

int GetDeviceCaps(HDC, int index) {
  switch (index) {
    case LOGPIXELSX:
    // Fixed at 96, so a program that converts points with MulDiv(points, dpi, 72) gets the same
    // pixel sizes on every screen.
    case LOGPIXELSY: return 96;
    case HORZRES: return GetSystemMetrics(SM_CXSCREEN);
    case VERTRES: return GetSystemMetrics(SM_CYSCREEN);
    case BITSPIXEL: return 32;
    default: return 0;
  }
}

BOOL GdiFlush() { return TRUE; }

// ---- Objects --------------------------------------------------------------------------------
HGDIOBJ GetStockObject(int index) {
  Stock& s = Stocks();
  if (index >= WHITE_BRUSH && index <= NULL_BRUSH) return &s.brushes[index];
  if (index >= WHITE_PEN && index <= NULL_PEN) return &s.pens[index - WHITE_PEN];
  return s.Font(index);
}

HBRUSH CreateSolidBrush(COLORREF c) {
  auto* b = new GdiBrush;
  // Keeps the three colour bytes and drops the top one, which in a COLORREF can carry flags
  // instead of colour.
  b->color = c & 0xFFFFFF;
  return b;
}

HBRUSH CreateHatchBrush(int hatch, COLORREF c) {
  auto* b = new GdiBrush;
  b->style = BS_HATCHED;
  b->hatch = hatch;
  b->color = c & 0xFFFFFF;
  return b;
}

HPEN CreatePen(int style, int width, COLORREF c) {
  auto* p = new GdiPen;
  p->style = static_cast<UINT>(style);
  // GDI treats width 0 as a one-pixel pen. Storing 1 lets Rectangle use the width directly for its
  // border strips.
  p->width = std::max(width, 1);
  p->color = c & 0xFFFFFF;
  return p;
}

HFONT CreateFontIndirectW(const LOGFONTW* lf) { return lf ? MakeFont(*lf) : nullptr; }

HFONT CreateFontW(int height, int width, int esc, int orient, int weight, DWORD italic, DWORD underline, DWORD strike,
                  DWORD charset, DWORD outPrec, DWORD clipPrec, DWORD quality, DWORD pitch, const WCHAR* face) {
  // The full request is kept for GetObjectW, but MakeQFont reads the height, weight, italic,
  // underline, strikeout and face. The width, angles, character set, precision, quality and pitch
  // do not change the drawing.
  LOGFONTW lf{};
  lf.lfHeight = height;
  lf.lfWidth = width;
  lf.lfEscapement = esc;
  lf.lfOrientation = orient;
  lf.lfWeight = weight;
  lf.lfItalic = static_cast<BYTE>(italic);
  lf.lfUnderline = static_cast<BYTE>(underline);
  lf.lfStrikeOut = static_cast<BYTE>(strike);
  lf.lfCharSet = static_cast<BYTE>(charset);
  lf.lfOutPrecision = static_cast<BYTE>(outPrec);
  lf.lfClipPrecision = static_cast<BYTE>(clipPrec);
  lf.lfQuality = static_cast<BYTE>(quality);
  lf.lfPitchAndFamily = static_cast<BYTE>(pitch);
  if (face) wcsncpy16(lf.lfFaceName, 32, face);
  return MakeFont(lf);
}

HBITMAP CreateCompatibleBitmap(HDC, int w, int h) {
  if (w <= 0 || h <= 0) return nullptr;
  auto* b = new GdiBitmap;
  // The format also tells the kinds of bitmap apart later: GetObjectW reports a pixel pointer for
  // the two formats made by CreateDIBSection and null for this one.
  b->data = new BitmapData{QImage(w, h, QImage::Format_RGB32)};
  // QImage reports a failed allocation as a null image. Deleting the bitmap frees its data as
  // well.
  if (b->data->image.isNull()) {
    delete b;
    return nullptr;
  }
  b->data->image.fill(Qt::black);
  return b;
}

HBITMAP CreateDIBSection(HDC, const BITMAPINFO* bmi, UINT, void** bits, void*, DWORD) {
  if (bits) *bits = nullptr;
  if (!bmi || bmi->bmiHeader.biWidth <= 0 || bmi->bmiHeader.biHeight == 0) return nullptr;
  const WORD bpp = bmi->bmiHeader.biBitCount;
  if (bpp != 32 && bpp != 24) return nullptr;
  // 32-bit sections hold premultiplied B G R A bytes, 24-bit ones B G R bytes (rows padded to
  // 4 bytes, as QImage pads them); bottom-up sections are kept top-down.
  const int w = bmi->bmiHeader.biWidth;
  const int h = std::abs(bmi->bmiHeader.biHeight);
  auto* b = new GdiBitmap;
  b->data = new BitmapData{QImage(w, h, bpp == 32 ? QImage::Format_ARGB32_Premultiplied : QImage::Format_BGR888)};
  if (b->data->image.isNull()) {
    delete b;
    return nullptr;
  }
  b->data->image.fill(0);
  // The program writes straight into the image's own buffer through this pointer. It holds while
  // the bitmap lives and its QImage is not replaced or detached, so do not keep implicitly shared
  // copies of the image across drawing; QImage::copy, used for the blits, makes a deep one.
  if (bits) *bits = b->data->image.bits();
  return b;
}

BOOL DeleteObject(HGDIOBJ obj) {
  // Deleting a stock object counts as success but frees nothing; null fails. There is no check for
  // objects still selected into a context, so select the previous one back first.
  if (!obj || obj->stock) return obj != nullptr;
  delete obj;
  return TRUE;
}

HGDIOBJ SelectObject(HDC hdc, HGDIOBJ obj) {
  if (!hdc || !obj) return nullptr;
  DcData* d = hdc->Data();
  HGDIOBJ old = nullptr;
  // The type tag picks the slot, and the object returned is the one held in that slot. This is
  // what makes the casts in the typed CDC::SelectObject overloads valid.
  switch (obj->type) {
    case OBJ_PEN: old = d->pen; d->pen = static_cast<HPEN>(obj); break;
    case OBJ_BRUSH: old = d->brush; d->brush = static_cast<HBRUSH>(obj); break;
    case OBJ_FONT: old = d->font; d->font = static_cast<HFONT>(obj); break;
    case OBJ_BITMAP:
      // Bitmaps go into memory contexts only; other kinds already have their surface, and the
      // failed call changes nothing.
      if (d->kind != DcData::Memory) return nullptr;
      old = d->bitmap;
      d->bitmap = static_cast<HBITMAP>(obj);
      break;
    default: return nullptr;
  }
  return old;
}

HGDIOBJ GetCurrentObject(HDC hdc, UINT type) {
  if (!hdc) return nullptr;
  const DcData* d = hdc->Data();
  switch (type) {
    case OBJ_PEN: return d->pen;
    case OBJ_BRUSH: return d->brush;
    case OBJ_FONT: return d->font;
    case OBJ_BITMAP: return d->bitmap;
    default: return nullptr;
  }
}

int GetObjectW(HGDIOBJ obj, int size, void* out) {
  if (!obj) return 0;
  switch (obj->type) {
    case OBJ_FONT:
      // The needed size is returned even when the buffer is missing or too small, so a caller can
      // ask for it first with a null pointer.
      if (out && size >= static_cast<int>(sizeof(LOGFONTW))) *static_cast<LOGFONTW*>(out) = static_cast<HFONT>(obj)->lf;
      return sizeof(LOGFONTW);
    case OBJ_BRUSH:
      if (out && size >= static_cast<int>(sizeof(LOGBRUSH))) {
        auto* b = static_cast<HBRUSH>(obj);
        *static_cast<LOGBRUSH*>(out) = LOGBRUSH{b->style, b->color, static_cast<std::uintptr_t>(b->hatch)};
      }
      return sizeof(LOGBRUSH);
    case OBJ_BITMAP:
      if (out && size >= static_cast<int>(sizeof(BITMAP))) {
        auto* b = static_cast<HBITMAP>(obj);
        const QImage& img = b->data->image;
        const bool dib = img.format() == QImage::Format_ARGB32_Premultiplied || img.format() == QImage::Format_BGR888;
        const WORD bpp = img.format() == QImage::Format_BGR888 ? 24 : 32;
        *static_cast<BITMAP*>(out) = BITMAP{0, img.width(), img.height(), static_cast<LONG>(img.bytesPerLine()), 1, bpp,
                                            dib ? b->data->image.bits() : nullptr};
      }
      return sizeof(BITMAP);
    default: return 0;
  }
}

COLORREF SetTextColor(HDC hdc, COLORREF c) {
  if (!hdc) return 0;
  COLORREF old = hdc->Data()->textColor;
  hdc->Data()->textColor = c & 0xFFFFFF;
  return old;
}
COLORREF SetBkColor(HDC hdc, COLORREF c) {
  if (!hdc) return 0;
  COLORREF old = hdc->Data()->bkColor;
  hdc->Data()->bkColor = c & 0xFFFFFF;
  return old;
}
int SetBkMode(HDC hdc, int mode) {
  if (!hdc) return 0;
  int old = hdc->Data()->bkMode;
  hdc->Data()->bkMode = mode;
  return old;
}
BOOL SetViewportOrgEx(HDC hdc, int x, int y, POINT* old) {
  if (!hdc) return FALSE;
  if (old) *old = hdc->Data()->viewportOrg;
  hdc->Data()->viewportOrg = POINT{x, y};
  return TRUE;
}

// ---- Drawing --------------------------------------------------------------------------------
namespace {
QBrush QBrushOf(HBRUSH b) {
  if (!b || b->style == BS_NULL) return Qt::NoBrush;
  if (b->style == BS_HATCHED) {
    // Ordered as the HS_ constants from 0 to 5, so the hatch number is the index. Numbers outside
    // are clamped: 9 draws as 5, the diagonal cross.
    static const Qt::BrushStyle kHatch[] = {Qt::HorPattern, Qt::VerPattern, Qt::FDiagPattern, Qt::BDiagPattern,
                                            Qt::CrossPattern, Qt::DiagCrossPattern};
    return QBrush(QColorOf(b->color), kHatch[std::clamp(b->hatch, 0, 5)]);
  }
  return QBrush(QColorOf(b->color));
}
QPen QPenOf(HPEN p) {
  if (!p || p->style == PS_NULL) return Qt::NoPen;
  QPen pen(QColorOf(p->color), p->width);
  // Wide GDI pens have round ends and joins by default, while Qt's default is square ends and
  // bevelled joins.
  if (p->width > 1) pen.setCapStyle(Qt::RoundCap), pen.setJoinStyle(Qt::RoundJoin);
  if (p->style == PS_DASH) pen.setStyle(Qt::DashLine);
  if (p->style == PS_DOT) pen.setStyle(Qt::DotLine);
  return pen;
}
}  // namespace

int FillRect(HDC hdc, const RECT* rc, HBRUSH br) {
  if (!rc || !br || br->style == BS_NULL) return 0;
  DcPainter dp(hdc);
  if (!dp.ok()) return 0;
  // QRect takes a width, which leaves out the right and bottom edges: left 10 and right 20 fill
  // columns 10 to 19.
  dp.p().fillRect(QRect(rc->left, rc->top, rc->right - rc->left, rc->bottom - rc->top), QBrushOf(br));
  return 1;
}

int FrameRect(HDC hdc, const RECT* rc, HBRUSH br) {
  if (!rc || rc->right <= rc->left || rc->bottom <= rc->top) return 0;
  // Four strips one pixel thick, lying inside the rectangle. Corners are filled twice, which
  // changes nothing with an opaque brush.
  const RECT sides[4] = {{rc->left, rc->top, rc->right, rc->top + 1},
                         {rc->left, rc->bottom - 1, rc->right, rc->bottom},
                         {rc->left, rc->top, rc->left + 1, rc->bottom},
                         {rc->right - 1, rc->top, rc->right, rc->bottom}};
  int ok = 1;
  for (const RECT& r : sides) ok &= FillRect(hdc, &r, br);
  return ok;
}

BOOL DrawEdge(HDC hdc, RECT* rc, UINT edge, UINT flags) {
  if (!rc) return FALSE;
  struct Border {
    UINT raised, sunken;
    int raisedTopLeft, raisedBottomRight, sunkenTopLeft, sunkenBottomRight;
  };
  static const Border kBorders[] = {
      {BDR_RAISEDOUTER, BDR_SUNKENOUTER, COLOR_3DLIGHT, COLOR_3DDKSHADOW, COLOR_3DSHADOW, COLOR_3DHIGHLIGHT},
      {BDR_RAISEDINNER, BDR_SUNKENINNER, COLOR_3DHIGHLIGHT, COLOR_3DSHADOW, COLOR_3DDKSHADOW, COLOR_3DLIGHT}};
  RECT r = *rc;
  // Outer ring first, then the inner one in the space that remains. For a 10 x 10 rectangle at (0,
  // 0) with both rings and all four sides, the outer lies on 0 and 9, the inner on 1 and 8, and
  // (2, 2, 8, 8) is left.
  for (const Border& b : kBorders) {
    if (r.right <= r.left || r.bottom <= r.top) break;
    // A ring that was not asked for takes no space, so an inner ring alone lies on the outermost
    // pixels.
    if (!(edge & (b.raised | b.sunken))) continue;
    const bool raised = (edge & b.raised) != 0;
    HBRUSH topLeft = GetSysColorBrush(raised ? b.raisedTopLeft : b.sunkenTopLeft);
    HBRUSH bottomRight = GetSysColorBrush(raised ? b.raisedBottomRight : b.sunkenBottomRight);
    const RECT left{r.left, r.top, r.left + 1, r.bottom}, top{r.left, r.top, r.right, r.top + 1};
    const RECT right{r.right - 1, r.top, r.right, r.bottom}, bottom{r.left, r.bottom - 1, r.right, r.bottom};
    // The order decides the shared corners: right and bottom are filled last, so the top-right and
    // bottom-left corners take the shadow side's colour.
    if (flags & BF_LEFT) FillRect(hdc, &left, topLeft);
    if (flags & BF_TOP) FillRect(hdc, &top, topLeft);
    if (flags & BF_RIGHT) FillRect(hdc, &right, bottomRight);
    if (flags & BF_BOTTOM) FillRect(hdc, &bottom, bottomRight);
    // Only drawn sides move inwards, so the next ring, and the rectangle handed back for
    // BF_ADJUST, still reach the full edge where no side was drawn.
    if (flags & BF_LEFT) ++r.left;
    if (flags & BF_TOP) ++r.top;
    if (flags & BF_RIGHT) --r.right;
    if (flags & BF_BOTTOM) --r.bottom;
  }
  if (flags & BF_ADJUST) *rc = r;
  return TRUE;
}

BOOL Rectangle(HDC hdc, int l, int t, int r, int b) {
  DcPainter dp(hdc);
  if (!dp.ok()) return FALSE;
  DcData* d = hdc->Data();
  QPainter& p = dp.p();
  const bool nullPen = !d->pen || d->pen->style == PS_NULL;
  if (nullPen) {
    // Without a pen GDI leaves the last row and column.
    p.fillRect(QRect(l, t, r - l - 1, b - t - 1), QBrushOf(d->brush));
    return TRUE;
  }
  const int pw = d->pen->width;
  // The border lies wholly inside the rectangle. From 0 to 10 with a pen of 2, the fill covers 2
  // to 7 and the strips cover 0 to 1 and 8 to 9. Drawing filled strips avoids depending on how
  // QPainter places an outline.
  p.fillRect(QRect(l + pw, t + pw, r - l - 2 * pw, b - t - 2 * pw), QBrushOf(d->brush));
  const QColor c = QColorOf(d->pen->color);
  p.fillRect(QRect(l, t, r - l, pw), c);
  p.fillRect(QRect(l, b - pw, r - l, pw), c);
  p.fillRect(QRect(l, t, pw, b - t), c);
  p.fillRect(QRect(r - pw, t, pw, b - t), c);
  return TRUE;
}

BOOL RoundRect(HDC hdc, int l, int t, int r, int b, int w, int h) {
  DcPainter dp(hdc);
  if (!dp.ok()) return FALSE;
  DcData* d = hdc->Data();
  QPainter& p = dp.p();
  p.setPen(QPenOf(d->pen));
  p.setBrush(QBrushOf(d->brush));
  // The size is one less because the one-pixel outline adds its own pixel: from 0 to 10 it runs
  // along 0 and 9. GDI gives the corner ellipse's full width and height, Qt wants radii, hence the
  // halves.
  p.drawRoundedRect(QRectF(l, t, r - l - 1, b - t - 1), w / 2.0, h / 2.0);
  return TRUE;
}

BOOL Polygon(HDC hdc, const POINT* pts, int n) {
  if (!pts || n < 2) return FALSE;
  DcPainter dp(hdc);
  if (!dp.ok()) return FALSE;
  DcData* d = hdc->Data();
  QPolygon poly;
  for (int i = 0; i < n; ++i) poly << QPoint(pts[i].x, pts[i].y);
  QPainter& p = dp.p();
  p.setPen(QPenOf(d->pen));
  p.setBrush(QBrushOf(d->brush));
  // Odd-even matches GDI's default ALTERNATE fill mode. QPainter closes the figure itself, so the
  // first point need not be repeated.
  p.drawPolygon(poly, Qt::OddEvenFill);
  return TRUE;
}

BOOL MoveToEx(HDC hdc, int x, int y, POINT* old) {
  if (!hdc) return FALSE;
  if (old) *old = hdc->Data()->pos;
  hdc->Data()->pos = POINT{x, y};
  return TRUE;
}

BOOL LineTo(HDC hdc, int x, int y) {
  if (!hdc) return FALSE;
  DcData* d = hdc->Data();
  const POINT from = d->pos;
  // The position moves before the painter is opened, so it advances even with a null pen or when
  // nothing can be drawn, and a chain of LineTo calls stays connected.
  d->pos = POINT{x, y};
  DcPainter dp(hdc);
  if (!dp.ok()) return FALSE;
  if (!d->pen || d->pen->style == PS_NULL) return TRUE;
  QPainter& p = dp.p();
  p.setPen(QPenOf(d->pen));
  if (d->pen->width <= 1) {
    // A one-pixel line leaves out its end point.
    const int dx = (x > from.x) - (x < from.x), dy = (y > from.y) - (y < from.y);
    // QPainter would paint one pixel for a line of no length, GDI none. Other lines stop one step
    // short on each axis that moves: from (0, 0) to (10, 0) the last pixel is (9, 0).
    if (x == from.x && y == from.y) return TRUE;
    p.drawLine(QPoint(from.x, from.y), QPoint(x - dx, y - dy));
  } else {
    p.setRenderHint(QPainter::Antialiasing, false);
    // The half pixel puts a wide line on the centres of its end pixels instead of on their
    // corners.
    p.drawLine(QPointF(from.x + 0.5, from.y + 0.5), QPointF(x + 0.5, y + 0.5));
  }
  return TRUE;
}

COLORREF SetPixel(HDC hdc, int x, int y, COLORREF c) {
  DcPainter dp(hdc);
  if (!dp.ok()) return static_cast<COLORREF>(-1);
  dp.p().fillRect(QRect(x, y, 1, 1), QColorOf(c));
  return c;
}

COLORREF GetPixel(HDC hdc, int x, int y) {
  QPoint o;
  std::unique_lock<std::mutex> lk;
  const QImage* img = DcSourceImage(hdc, &o, &lk);
  if (!img) return static_cast<COLORREF>(-1);
  // Moves the point to image coordinates before the bounds test, so a point outside the image
  // gives -1. The lock in lk lasts until the return, which covers the read below.
  const QPoint pt = QPoint(x, y) + o;
  if (!img->rect().contains(pt)) return static_cast<COLORREF>(-1);
  return ColorRefOf(QColor::fromRgba(img->pixel(pt)));
}

BOOL GetTextExtentPoint32W(HDC hdc, const WCHAR* text, int len, SIZE* sz) {
  if (!hdc || !sz) return FALSE;
  const QFontMetrics fm(QFontOf(hdc->Data()->font));
  // A negative length means that the text ends at its null character; a null pointer is then
  // measured as empty text, with width 0 and the font's height.
  const QString s = QString::fromUtf16(text ? text : u"", len < 0 ? static_cast<qsizetype>(wcslen16(text ? text : u"")) : len);
  *sz = SIZE{fm.horizontalAdvance(s), fm.height()};
  return TRUE;
}

BOOL GetTextMetricsW(HDC hdc, TEXTMETRICW* tm) {
  if (!hdc || !tm) return FALSE;
  HFONT f = hdc->Data()->font;
  const QFont qf = QFontOf(f);
  const QFontMetrics fm(qf);
  tm->tmHeight = fm.height();
  tm->tmAscent = fm.ascent();
  tm->tmDescent = fm.descent();
  // The part of the cell above the nominal character size: a 15-pixel cell for a 13-pixel font
  // gives 2. MakeQFont sets a pixel size in each of its branches, so pixelSize() is usable here.
  tm->tmInternalLeading = std::max(0, fm.height() - qf.pixelSize());
  tm->tmExternalLeading = std::max(0, fm.leading());
  tm->tmAveCharWidth = fm.averageCharWidth();
  tm->tmMaxCharWidth = fm.maxWidth();
  tm->tmWeight = f ? f->lf.lfWeight : 400;
  return TRUE;
}

BOOL BitBlt(HDC dst, int x, int y, int w, int h, HDC src, int sx, int sy, DWORD) {
  if (!dst || !src || w <= 0 || h <= 0) return FALSE;
  // The source is copied out and its lock released before the destination is opened. With source
  // and destination on the same window surface, holding both would deadlock; the separate copy
  // also keeps overlapping moves, such as scrolling, correct.
  QImage copy;
  {
    QPoint o;
    std::unique_lock<std::mutex> lk;
    const QImage* img = DcSourceImage(src, &o, &lk);
    if (!img) return FALSE;
    // QImage::copy fills whatever lies outside the source with zero pixels, so a request past the
    // edge still covers the full w x h.
    copy = img->copy(QRect(QPoint(sx, sy) + o, QSize(w, h)));
  }
  DcPainter dp(dst);
  if (!dp.ok()) return FALSE;
  // The copy includes the alpha values, so a transparent source clears the destination instead of
  // leaving it visible.
  dp.p().setCompositionMode(QPainter::CompositionMode_Source);
  dp.p().drawImage(QPoint(x, y), copy);
  return TRUE;
}

BOOL TransparentBlt(HDC dst, int x, int y, int w, int h, HDC src, int sx, int sy, int sw, int sh, UINT key) {
  if (!dst || !src || w <= 0 || h <= 0 || sw <= 0 || sh <= 0) return FALSE;
  QImage part;
  {
    QPoint o;
    std::unique_lock<std::mutex> lk;
    const QImage* img = DcSourceImage(src, &o, &lk);
    if (!img) return FALSE;
    // The conversion undoes premultiplied alpha, so the colours compared with the key are the
    // plain ones, and it gives 32-bit pixels that can be changed in place.
    part = img->copy(QRect(QPoint(sx, sy) + o, QSize(sw, sh))).convertToFormat(QImage::Format_ARGB32);
  }
  // A COLORREF has red in its lowest byte, a QRgb has blue there: pure red is 0x0000FF in the key
  // and 0xFF0000 here.
  const QRgb k = qRgb(GetRValue(key), GetGValue(key), GetBValue(key)) & 0xFFFFFFu;
  for (int yy = 0; yy < part.height(); ++yy) {
    auto* line = reinterpret_cast<QRgb*>(part.scanLine(yy));
    // Pixels of the key colour become fully transparent and the rest fully opaque, whatever alpha
    // the source had, so the default blending below copies or skips whole pixels.
    for (int xx = 0; xx < part.width(); ++xx) line[xx] = ((line[xx] & 0xFFFFFFu) == k) ? 0 : (line[xx] | 0xFF000000u);
  }
  // Scaled after the key is removed and without smoothing; smoothing would mix edge pixels with
  // transparent ones and give a half-transparent rim.
  if (sw != w || sh != h) part = part.scaled(w, h, Qt::IgnoreAspectRatio, Qt::FastTransformation);
  DcPainter dp(dst);
  if (!dp.ok()) return FALSE;
  dp.p().drawImage(QPoint(x, y), part);
  return TRUE;
}

BOOL GradientFill(HDC hdc, TRIVERTEX* v, ULONG nv, void* mesh, ULONG nm, ULONG mode) {
  if (!hdc || !v || !mesh || (mode != GRADIENT_FILL_RECT_H && mode != GRADIENT_FILL_RECT_V)) return FALSE;
  DcPainter dp(hdc);
  if (!dp.ok()) return FALSE;
  auto* rects = static_cast<GRADIENT_RECT*>(mesh);
  for (ULONG i = 0; i < nm; ++i) {
    // A bad vertex index ends the call with FALSE, but rectangles before it in the mesh are
    // already drawn.
    if (rects[i].UpperLeft >= nv || rects[i].LowerRight >= nv) return FALSE;
    const TRIVERTEX& a = v[rects[i].UpperLeft];
    const TRIVERTEX& b = v[rects[i].LowerRight];
    const int x0 = std::min(a.x, b.x), x1 = std::max(a.x, b.x), y0 = std::min(a.y, b.y), y1 = std::max(a.y, b.y);
    // One strip is drawn per pixel along the gradient. A rectangle of no extent gives a span of 0,
    // so the loop does not run and the division by span is not reached.
    const int span = mode == GRADIENT_FILL_RECT_H ? x1 - x0 : y1 - y0;
    for (int k = 0; k < span; ++k) {
      // Each channel moves linearly from the first vertex to the second.
      auto ch = [&](USHORT c0, USHORT c1) { return (c0 + (static_cast<int>(c1) - c0) * k / span) >> 8; };
      // Vertex channels have 16 bits, and the shift keeps the upper 8. From 0 to 0xFF00 over 4
      // pixels the values are 0, 63, 127 and 191: the second vertex's colour is approached but not
      // reached, as its edge is exclusive.
      const QColor c(ch(a.Red, b.Red), ch(a.Green, b.Green), ch(a.Blue, b.Blue));
      if (mode == GRADIENT_FILL_RECT_H) dp.p().fillRect(QRect(x0 + k, y0, 1, y1 - y0), c);
      else dp.p().fillRect(QRect(x0, y0 + k, x1 - x0, 1), c);
    }
  }
  return TRUE;
}

int IntersectClipRect(HDC hdc, int l, int t, int r, int b) {
  if (!hdc) return 0;
  DcData* d = hdc->Data();
  const QRegion rr(QRect(l, t, r - l, b - t));
  // Without an earlier clip the rectangle becomes the clip; otherwise calls can only narrow it. An
  // empty result still counts as a clip, so drawing stops altogether. RestoreDC brings back a
  // wider one.
  d->clip = d->hasClip ? (d->clip & rr) : rr;
  d->hasClip = true;
  return d->clip.isEmpty() ? 1 : 2;
}

int ExcludeClipRect(HDC hdc, int l, int t, int r, int b) {
  if (!hdc) return 0;
  DcData* d = hdc->Data();
  // With no clip set there is no region to cut from, so a very large rectangle around the origin
  // stands for "everything" first.
  if (!d->hasClip) d->clip = QRegion(QRect(-100000, -100000, 200000, 200000));
  d->clip = d->clip.subtracted(QRegion(QRect(l, t, r - l, b - t)));
  d->hasClip = true;
  return d->clip.isEmpty() ? 1 : 3;
}

int GetClipBox(HDC hdc, RECT* rc) {
  if (!hdc || !rc) return 0;
  DcData* d = hdc->Data();
  QRect box;
  if (d->kind == DcData::Paint || d->kind == DcData::Window) {
    // The box starts at (0, 0) because the context's coordinates begin at the corner of its area.
    // The painted region, held in window coordinates, is shifted by that corner to match.
    box = QRect(QPoint(0, 0), d->area.size());
    // A paint context is clipped to the area being painted.
    WndState* ws = d->kind == DcData::Paint ? State(d->hwnd) : nullptr;
    if (ws && d->target && CurrentPaint(ws) == d->target)
      box &= d->target->region.boundingRect().translated(-d->area.topLeft());
  } else if (d->bitmap && d->bitmap->data) {
    box = d->bitmap->data->image.rect();
  }
  if (d->hasClip) box &= d->clip.boundingRect();
  *rc = RECT{box.left(), box.top(), box.left() + box.width(), box.top() + box.height()};
  return box.isEmpty() ? 1 : 2;
}

int MulDiv(int a, int b, int c) {
  if (c == 0) return -1;
  // The product is taken in 64 bits, so two large ints do not overflow before the division. Half
  // the divisor is then added away from zero: 5 * 1 / 2 gives 6 / 2 = 3, and -5 gives -3. A zero
  // divisor returns -1.
  const long long p = static_cast<long long>(a) * b;
  const long long half = (c > 0 ? c : -c) / 2;
  const long long q = (p >= 0) == (c > 0) ? (p + (p >= 0 ? half : -half)) / c : (p + (p >= 0 ? half : -half)) / c;
  return static_cast<int>(q);
}

COLORREF GetSysColor(int index) {
  // Fixed values of the classic Windows scheme.
  switch (index) {
    case COLOR_ACTIVEBORDER: return RGB(180, 180, 180);
    case COLOR_BTNFACE: return RGB(240, 240, 240);
    case COLOR_BTNSHADOW: return RGB(160, 160, 160);
    case COLOR_BTNHIGHLIGHT: return RGB(255, 255, 255);
    case COLOR_3DDKSHADOW: return RGB(105, 105, 105);
    case COLOR_3DLIGHT: return RGB(227, 227, 227);
    case COLOR_BTNTEXT:
    case COLOR_WINDOWTEXT: return RGB(0, 0, 0);
    case COLOR_WINDOW: return RGB(255, 255, 255);
    case COLOR_GRAYTEXT: return RGB(109, 109, 109);
    case COLOR_HIGHLIGHT: return RGB(0, 120, 215);
    case COLOR_HIGHLIGHTTEXT: return RGB(255, 255, 255);
    case COLOR_ACTIVECAPTION: return RGB(153, 180, 209);
    // Indexes without an entry get the same grey as the button face, so a caller receives a usable
    // colour for any number.
    default: return RGB(240, 240, 240);
  }
}

// One brush is kept per index, so callers get the same handle each time and need not free it; the
// stock mark makes DeleteObject ignore it.
HBRUSH GetSysColorBrush(int index) {
  static auto* brushes = new std::map<int, GdiBrush*>;  // system objects live as long as the process
  auto& b = (*brushes)[index];
  if (!b) {
    b = new GdiBrush;
    b->stock = true;
    b->color = GetSysColor(index);
  }
  return b;
}
