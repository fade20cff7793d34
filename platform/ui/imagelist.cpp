// Icons (pictures with alpha, from the program's image resources or files) and image lists
// (pictures of one size, drawn by index), with the wait cursor.
#include <QApplication>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include "platform/base/codepage.h"
#include "platform/ui/listctrls.h"
#include "platform/ui/ui_app.h"
#include "platform/ui/ui_internal.h"

struct ImageListData {
  int cx = 16;
  int cy = 16;
  std::vector<QImage> images;
};

GdiIcon::~GdiIcon() { delete data; }

namespace ui {
HICON LoadIconFile(const std::string& path) {
  QImage img(QString::fromStdString(path));
  if (img.isNull()) return nullptr;
  auto* icon = new GdiIcon;
  icon->data = new BitmapData{img.convertToFormat(QImage::Format_ARGB32_Premultiplied)};
  return icon;
}
}  // namespace ui

HICON LoadIconW(HINSTANCE, const WCHAR* name) {
  if (!name) return nullptr;
  std::string path;
  if (IS_INTRESOURCE(name)) path = ui::ImageResourcePath(static_cast<UINT>(reinterpret_cast<std::uintptr_t>(name)));
  else path = Utf8FromUtf16(name);
  return path.empty() ? nullptr : ui::LoadIconFile(path);
}

BOOL DestroyIcon(HICON icon) {
  delete icon;
  return TRUE;
}

BOOL GetIconSize(HICON icon, SIZE* size) {
  if (!icon || !icon->data || !size) return FALSE;
  *size = SIZE{icon->data->image.width(), icon->data->image.height()};
  return TRUE;
}

BOOL DrawIconEx(HDC hdc, int x, int y, HICON icon, int cx, int cy, UINT, HBRUSH, UINT) {
  if (!icon || !icon->data) return FALSE;
  DcPainter dp(hdc);
  if (!dp.ok()) return FALSE;
  const QImage& img = icon->data->image;
  dp.p().drawImage(QRect(x, y, cx > 0 ? cx : img.width(), cy > 0 ? cy : img.height()), img);
  return TRUE;
}

BOOL DrawIcon(HDC hdc, int x, int y, HICON icon) { return DrawIconEx(hdc, x, y, icon, 0, 0, 0, nullptr, DI_NORMAL); }

BOOL DrawFrameControl(HDC hdc, RECT* rc, UINT type, UINT state) {
  if (!rc || type != DFC_BUTTON) return FALSE;
  DcPainter dp(hdc);
  if (!dp.ok()) return FALSE;
  QPainter& p = dp.p();
  const QRect r(rc->left, rc->top, rc->right - rc->left, rc->bottom - rc->top);
  const bool pushed = state & DFCS_PUSHED;
  p.fillRect(r, ui::QColorOf(GetSysColor(COLOR_BTNFACE)));
  const QColor light(255, 255, 255), dark(0x69, 0x69, 0x69), mid(0xA0, 0xA0, 0xA0);
  p.setPen(pushed ? dark : light);
  p.drawLine(r.topLeft(), r.topRight() - QPoint(1, 0));
  p.drawLine(r.topLeft(), r.bottomLeft() - QPoint(0, 1));
  p.setPen(pushed ? light : dark);
  p.drawLine(r.bottomLeft(), r.bottomRight());
  p.drawLine(r.topRight(), r.bottomRight());
  p.setPen(mid);
  p.drawLine(r.bottomLeft() + QPoint(1, -1), r.bottomRight() - QPoint(1, 1));
  p.drawLine(r.topRight() + QPoint(-1, 1), r.bottomRight() - QPoint(1, 1));
  if (state & DFCS_ADJUSTRECT) InflateRect(rc, -2, -2);
  return TRUE;
}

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
int AddImage(HIMAGELIST il, const QImage& src) {
  if (!il || src.isNull()) return -1;
  QImage img(il->cx, il->cy, QImage::Format_ARGB32_Premultiplied);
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
  QImage img = bm->data->image.convertToFormat(QImage::Format_ARGB32);
  const QRgb key = qRgb(GetRValue(mask), GetGValue(mask), GetBValue(mask)) & 0xFFFFFFu;
  for (int y = 0; y < img.height(); ++y) {
    auto* line = reinterpret_cast<QRgb*>(img.scanLine(y));
    for (int x = 0; x < img.width(); ++x)
      if ((line[x] & 0xFFFFFFu) == key) line[x] = 0;
  }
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
  dp.p().drawImage(QPoint(x, y), il->images[static_cast<size_t>(index)]);
  return TRUE;
}

// ---- CImageList ---------------------------------------------------------------------------------
CImageList::~CImageList() { DeleteImageList(); }
BOOL CImageList::Create(int cx, int cy, UINT flags, int initial, int grow) {
  DeleteImageList();
  m_hImageList = ImageList_Create(cx, cy, flags, initial, grow);
  return m_hImageList ? TRUE : FALSE;
}
BOOL CImageList::DeleteImageList() {
  if (!m_hImageList) return FALSE;
  ImageList_Destroy(m_hImageList);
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
  if (QGuiApplication::instance()) QGuiApplication::setOverrideCursor(Qt::WaitCursor);
}
CWaitCursor::~CWaitCursor() {
  if (QGuiApplication::instance()) QGuiApplication::restoreOverrideCursor();
}
