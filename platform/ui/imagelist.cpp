// Icons (pictures with alpha, from the program's image resources or files) and image lists
// (pictures of one size, drawn by index), with the wait cursor.
#include <QApplication>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include "platform/base/codepage.h"
#include "platform/ui/listctrls.h"
#include "platform/ui/ui_app.h"
#include "platform/ui/ui_internal.h"

// Keeps icons and image lists as QImage pictures and draws them on device contexts through
// DcPainter. An icon comes from a file, from a resource number or, for the system's ids, from a
// drawing made here. Adding a picture to a list stores a copy scaled to the list's size, so the
// list does not need the icon or bitmap afterwards. Failures come back as null, FALSE or -1.
// CImageList wraps the same functions and owns the list it creates.
struct ImageListData {
  int cx = 16;
  int cy = 16;
  std::vector<QImage> images;
};

// The icon owns its picture, so two icons must not share one BitmapData.
GdiIcon::~GdiIcon() { delete data; }

namespace ui {
// Gives null when Qt cannot read the file. The icon is made with new and is released through
// DestroyIcon.
HICON LoadIconFile(const std::string& path) {
  QImage img(QString::fromStdString(path));
  if (img.isNull()) return nullptr;
  auto* icon = new GdiIcon;
  icon->data = new BitmapData{img.convertToFormat(QImage::Format_ARGB32_Premultiplied)};
  return icon;
}
}  // namespace ui

namespace {

// The system's icons in this system's own drawing: a round sign for an error (red, a cross),
// information (blue, "i") and a question (blue, "?"), a triangle for a warning (amber, "!"),
// a window for the application; 32 x 32 pixels with alpha.
HICON SystemIcon(std::uintptr_t id) {
  const int n = GetSystemMetrics(SM_CXICON);
  QImage img(n, n, QImage::Format_ARGB32_Premultiplied);
  img.fill(Qt::transparent);
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing);
  // The inset of 1.5 leaves room for the outline: a pen 1.5 wide reaches 0.75 beyond the box and
  // would be cut off at the image's edge without it.
  const QRectF box(1.5, 1.5, n - 3.0, n - 3.0);
  auto sign = [&](QColor fill, const QString& mark) {
    p.setPen(QPen(fill.darker(130), 1.5));
    p.setBrush(fill);
    p.drawEllipse(box);
    QFont f(QStringLiteral("DejaVu Sans"));
    f.setBold(true);
    // Whole-number arithmetic: an icon of 32 pixels gets a mark 21 pixels high.
    f.setPixelSize(n * 2 / 3);
    p.setFont(f);
    p.setPen(Qt::white);
    p.drawText(box, Qt::AlignCenter, mark);
  };
  switch (id) {
    case IDI_ERROR_ID: {
      sign(QColor(0xD9, 0x36, 0x2B), QString());
      p.setPen(QPen(Qt::white, n / 9.0, Qt::SolidLine, Qt::RoundCap));
      // The two ends add up to n, which centres the cross: for 32 pixels it runs from 10.24 to
      // 21.76 both ways.
      const double a = n * 0.32, b = n - a;
      p.drawLine(QPointF(a, a), QPointF(b, b));
      p.drawLine(QPointF(b, a), QPointF(a, b));
      break;
    }
    case IDI_INFORMATION_ID: sign(QColor(0x1F, 0x6F, 0xC5), QStringLiteral("i")); break;
    case IDI_QUESTION_ID: sign(QColor(0x1F, 0x6F, 0xC5), QStringLiteral("?")); break;
    case IDI_WARNING_ID: {
      QPainterPath tri;
      tri.moveTo(n / 2.0, 2.0);
      tri.lineTo(n - 2.0, n - 3.0);
      tri.lineTo(2.0, n - 3.0);
      tri.closeSubpath();
      p.setPen(QPen(QColor(0xA8, 0x76, 0x00), 1.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
      p.setBrush(QColor(0xF5, 0xB4, 0x00));
      p.drawPath(tri);
      QFont f(QStringLiteral("DejaVu Sans"));
      f.setBold(true);
      f.setPixelSize(n / 2);
      p.setFont(f);
      p.setPen(Qt::black);
      // The box for the mark starts below the top because a triangle is widest at its base: for 32
      // pixels it spans 9.6 to 28.8.
      p.drawText(QRectF(0, n * 0.3, n, n * 0.6), Qt::AlignCenter, QStringLiteral("!"));
      break;
    }
    // The application icon has no case of its own and is drawn here, as is any other id without a
    // case.
    default: {
      p.setPen(QPen(QColor(0x40, 0x40, 0x40), 1.5));
      p.setBrush(Qt::white);
      p.drawRect(QRectF(3.5, 5.5, n - 7.0, n - 11.0));
      p.fillRect(QRectF(4, 6, n - 8.0, n / 5.0), QColor(0x1F, 0x6F, 0xC5));
      break;
    }
  }
  // Painting ends before the image is copied into the icon, so that the copy holds the finished
  // picture and can share its pixels.
  p.end();
  auto* icon = new GdiIcon;
  icon->data = new BitmapData{img};
  return icon;
}

// A range test, so it relies on the ids from the application icon to the information icon lying
// next to each other.
bool IsSystemIconId(std::uintptr_t id) { return id >= IDI_APPLICATION_ID && id <= IDI_INFORMATION_ID; }

}  // namespace

HICON LoadIconW(HINSTANCE, const WCHAR* name) {
  if (!name) return nullptr;
  std::string path;
  // The pointer may carry a small resource number instead of an address, so this test must come
  // before the name is read as a string.
  if (IS_INTRESOURCE(name)) {
    const auto id = reinterpret_cast<std::uintptr_t>(name);
    path = ui::ImageResourcePath(static_cast<UINT>(id));
    // A picture registered by the program under the same number wins; the built-in drawing is used
    // only when there is no path for a system id.
    if (path.empty() && IsSystemIconId(id)) return SystemIcon(id);
  } else {
    path = Utf8FromUtf16(name);
  }
  return path.empty() ? nullptr : ui::LoadIconFile(path);
}

// Null is accepted and gives TRUE as well.
BOOL DestroyIcon(HICON icon) {
  delete icon;
  return TRUE;
}

BOOL GetIconSize(HICON icon, SIZE* size) {
  if (!icon || !icon->data || !size) return FALSE;
  *size = SIZE{icon->data->image.width(), icon->data->image.height()};
  return TRUE;
}

// The unnamed parameters, the flags among them, have no effect: the picture is drawn with its own
// alpha.
BOOL DrawIconEx(HDC hdc, int x, int y, HICON icon, int cx, int cy, UINT, HBRUSH, UINT) {
  if (!icon || !icon->data) return FALSE;
  DcPainter dp(hdc);
  if (!dp.ok()) return FALSE;
  const QImage& img = icon->data->image;
  // A width or height of 0 or less means the picture's own, decided separately for each: 16 by 0
  // with a 32 x 32 icon draws 16 x 32.
  dp.p().drawImage(QRect(x, y, cx > 0 ? cx : img.width(), cy > 0 ? cy : img.height()), img);
  return TRUE;
}

BOOL DrawIcon(HDC hdc, int x, int y, HICON icon) { return DrawIconEx(hdc, x, y, icon, 0, 0, 0, nullptr, DI_NORMAL); }

BOOL DrawFrameControl(HDC hdc, RECT* rc, UINT type, UINT state) {
  if (!rc || type != DFC_BUTTON) return FALSE;
  DcPainter dp(hdc);
  if (!dp.ok()) return FALSE;
  QPainter& p = dp.p();
  // QRect's right and bottom name the last pixel inside, so a rectangle from 0 to 10 has its right
  // at 9 and the edge lines below stay within rc.
  const QRect r(rc->left, rc->top, rc->right - rc->left, rc->bottom - rc->top);
  const bool pushed = state & DFCS_PUSHED;
  p.fillRect(r, ui::QColorOf(GetSysColor(COLOR_BTNFACE)));
  const QColor light(255, 255, 255), dark(0x69, 0x69, 0x69), mid(0xA0, 0xA0, 0xA0);
  // Light edges at the top left and dark ones at the bottom right make the button look raised;
  // swapping the two makes it look pressed.
  p.setPen(pushed ? dark : light);
  p.drawLine(r.topLeft(), r.topRight() - QPoint(1, 0));
  p.drawLine(r.topLeft(), r.bottomLeft() - QPoint(0, 1));
  p.setPen(pushed ? light : dark);
  p.drawLine(r.bottomLeft(), r.bottomRight());
  p.drawLine(r.topRight(), r.bottomRight());
  p.setPen(mid);
  p.drawLine(r.bottomLeft() + QPoint(1, -1), r.bottomRight() - QPoint(1, 1));
  p.drawLine(r.topRight() + QPoint(-1, 1), r.bottomRight() - QPoint(1, 1));
  // The caller's rectangle shrinks only on request, to the space left inside the border: 0 to 20
  // becomes 2 to 18. The drawing used r, taken earlier, and is not affected.
  if (state & DFCS_ADJUSTRECT) InflateRect(rc, -2, -2);
  return TRUE;
}

// The flags and both counts are ignored; the list starts empty and grows as pictures are added. A
// size that is not positive gives null.
HIMAGELIST ImageList_Create(int cx, int cy, UINT, int, int) {
  if (cx <= 0 || cy <= 0) return nullptr;
  auto* il = new ImageListData;
  il->cx = cx;
  il->cy = cy;
  return il;
}

BOOL ImageList_Destroy(HIMAGELIST il) {
  delete il;
  return il ? TRUE : FALSE;
}

namespace {
// Returns the new picture's index, or -1 for a null list or picture. The source is stretched to
// exactly cx by cy without keeping its proportions, so 48 x 24 in a 16 x 16 list comes out
// squashed.
int AddImage(HIMAGELIST il, const QImage& src) {
  if (!il || src.isNull()) return -1;
  QImage img(il->cx, il->cy, QImage::Format_ARGB32_Premultiplied);
  // A new QImage has undefined pixels and the picture is blended over them, so they have to be
  // cleared first.
  img.fill(Qt::transparent);
  QPainter p(&img);
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  p.drawImage(QRect(0, 0, il->cx, il->cy), src);
  p.end();
  il->images.push_back(img);
  return static_cast<int>(il->images.size()) - 1;
}
}  // namespace

int ImageList_AddIcon(HIMAGELIST il, HICON icon) {
  if (!icon || !icon->data) return -1;
  return AddImage(il, icon->data->image);
}

int ImageList_AddMasked(HIMAGELIST il, HBITMAP bm, COLORREF mask) {
  if (!bm || !bm->data) return -1;
  // Without premultiplied alpha the stored colours can be compared with the key directly. The
  // conversion gives a separate image, so the caller's bitmap stays as it was.
  QImage img = bm->data->image.convertToFormat(QImage::Format_ARGB32);
  // qRgb sets the alpha to 255, so it is masked off here and on each pixel compared. The match is
  // exact: a pixel one step away in a single channel stays visible.
  const QRgb key = qRgb(GetRValue(mask), GetGValue(mask), GetBValue(mask)) & 0xFFFFFFu;
  for (int y = 0; y < img.height(); ++y) {
    auto* line = reinterpret_cast<QRgb*>(img.scanLine(y));
    for (int x = 0; x < img.width(); ++x)
      if ((line[x] & 0xFFFFFFu) == key) line[x] = 0;
  }
  // Masking comes before the scaling in AddImage: smoothing first would mix the key colour into
  // its neighbours, which would then no longer match.
  return AddImage(il, img);
}

int ImageList_GetImageCount(HIMAGELIST il) { return il ? static_cast<int>(il->images.size()) : 0; }

BOOL ImageList_GetIconSize(HIMAGELIST il, int* cx, int* cy) {
  if (!il) return FALSE;
  if (cx) *cx = il->cx;
  if (cy) *cy = il->cy;
  return TRUE;
}

BOOL ImageList_Draw(HIMAGELIST il, int index, HDC dc, int x, int y, UINT) {
  if (!il || index < 0 || index >= static_cast<int>(il->images.size())) return FALSE;
  DcPainter dp(dc);
  if (!dp.ok()) return FALSE;
  // No size is needed, since AddImage has already brought the pictures to the list's size.
  dp.p().drawImage(QPoint(x, y), il->images[static_cast<size_t>(index)]);
  return TRUE;
}

// ---- CImageList ---------------------------------------------------------------------------------
CImageList::~CImageList() { DeleteImageList(); }
BOOL CImageList::Create(int cx, int cy, UINT flags, int initial, int grow) {
  // The old list goes first, so calling Create again does not leak it. If the new size is refused,
  // the object is left with no list at all.
  DeleteImageList();
  m_hImageList = ImageList_Create(cx, cy, flags, initial, grow);
  return m_hImageList ? TRUE : FALSE;
}
BOOL CImageList::DeleteImageList() {
  if (!m_hImageList) return FALSE;
  ImageList_Destroy(m_hImageList);
  // Cleared so that the destructor, which calls this again, does not free the list twice.
  m_hImageList = nullptr;
  return TRUE;
}
int CImageList::Add(HICON icon) { return ImageList_AddIcon(m_hImageList, icon); }
int CImageList::Add(HBITMAP bm, COLORREF mask) { return ImageList_AddMasked(m_hImageList, bm, mask); }
int CImageList::GetImageCount() const { return ImageList_GetImageCount(m_hImageList); }
BOOL CImageList::Draw(HDC dc, int index, POINT pt, UINT style) {
  return ImageList_Draw(m_hImageList, index, dc, pt.x, pt.y, style);
}

// ---- CWaitCursor --------------------------------------------------------------------------------
CWaitCursor::CWaitCursor() {
  // Qt keeps override cursors on a stack, so CWaitCursor objects can be nested: the inner one
  // removes its own entry, and the wait cursor stays until the outer one ends. Without an
  // application object there is no cursor to set.
  if (QGuiApplication::instance()) QGuiApplication::setOverrideCursor(Qt::WaitCursor);
}
CWaitCursor::~CWaitCursor() {
  if (QGuiApplication::instance()) QGuiApplication::restoreOverrideCursor();
}
