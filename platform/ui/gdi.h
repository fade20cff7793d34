// GDI over QPainter: device contexts, brushes, pens, fonts, bitmaps and DIB sections,
// text drawing with the DT_* rules, BitBlt, TransparentBlt and GradientFill.
// A DC draws on a window while it paints, on a window's retained surface outside painting
// (shown at the next frame, from any thread), or on a bitmap selected into a memory DC.
// Logical DPI is fixed at 96. Objects are in-memory only (never written to records).
#pragma once

#include <string>
#include <string_view>
#include "platform/ui/winuser.h"

// ---- Records ----------------------------------------------------------------------------
struct LOGFONTW {
  LONG lfHeight;
  LONG lfWidth;
  LONG lfEscapement;
  LONG lfOrientation;
  LONG lfWeight;
  BYTE lfItalic;
  BYTE lfUnderline;
  BYTE lfStrikeOut;
  BYTE lfCharSet;
  BYTE lfOutPrecision;
  BYTE lfClipPrecision;
  BYTE lfQuality;
  BYTE lfPitchAndFamily;
  WCHAR lfFaceName[32];
};
struct LOGBRUSH {
  UINT lbStyle;
  COLORREF lbColor;
  std::uintptr_t lbHatch;
};
struct BITMAP {
  LONG bmType;
  LONG bmWidth;
  LONG bmHeight;
  LONG bmWidthBytes;
  WORD bmPlanes;
  WORD bmBitsPixel;
  void* bmBits;
};
struct TEXTMETRICW {
  LONG tmHeight;
  LONG tmAscent;
  LONG tmDescent;
  LONG tmInternalLeading;
  LONG tmExternalLeading;
  LONG tmAveCharWidth;
  LONG tmMaxCharWidth;
  LONG tmWeight;
};
struct BITMAPINFOHEADER {
  DWORD biSize;
  LONG biWidth;
  LONG biHeight;  // negative: top-down
  WORD biPlanes;
  WORD biBitCount;
  DWORD biCompression;
  DWORD biSizeImage;
  LONG biXPelsPerMeter;
  LONG biYPelsPerMeter;
  DWORD biClrUsed;
  DWORD biClrImportant;
};
struct RGBQUAD {
  BYTE rgbBlue;
  BYTE rgbGreen;
  BYTE rgbRed;
  BYTE rgbReserved;
};
struct BITMAPINFO {
  BITMAPINFOHEADER bmiHeader;
  RGBQUAD bmiColors[1];
};
struct TRIVERTEX {
  LONG x;
  LONG y;
  USHORT Red;
  USHORT Green;
  USHORT Blue;
  USHORT Alpha;
};
struct GRADIENT_RECT {
  ULONG UpperLeft;
  ULONG LowerRight;
};
struct BLENDFUNCTION {
  BYTE BlendOp;
  BYTE BlendFlags;
  BYTE SourceConstantAlpha;
  BYTE AlphaFormat;
};
struct PAINTSTRUCT {
  HDC hdc;
  BOOL fErase;
  RECT rcPaint;
  BOOL fRestore;
  BOOL fIncUpdate;
  BYTE rgbReserved[32];
};

inline constexpr UINT BI_RGB = 0, DIB_RGB_COLORS = 0;
inline constexpr UINT GRADIENT_FILL_RECT_H = 0, GRADIENT_FILL_RECT_V = 1;
inline constexpr BYTE AC_SRC_OVER = 0, AC_SRC_ALPHA = 1;
inline constexpr DWORD ULW_COLORKEY = 1, ULW_ALPHA = 2, ULW_OPAQUE = 4;
inline constexpr DWORD LWA_COLORKEY = 1, LWA_ALPHA = 2;
inline constexpr DWORD SRCCOPY = 0x00CC0020;
inline constexpr int TRANSPARENT = 1, OPAQUE = 2;
inline constexpr UINT PS_SOLID = 0, PS_DASH = 1, PS_DOT = 2, PS_NULL = 5;
inline constexpr UINT BS_SOLID = 0, BS_NULL = 1, BS_HOLLOW = 1, BS_HATCHED = 2;
inline constexpr LONG FW_NORMAL = 400, FW_MEDIUM = 500, FW_SEMIBOLD = 600, FW_BOLD = 700;
inline constexpr BYTE ANSI_CHARSET = 0, DEFAULT_CHARSET = 1, RUSSIAN_CHARSET = 204;
inline constexpr DWORD OUT_DEFAULT_PRECIS = 0, CLIP_DEFAULT_PRECIS = 0, DEFAULT_QUALITY = 0, DEFAULT_PITCH = 0, FIXED_PITCH = 1,
                        VARIABLE_PITCH = 2, FF_DONTCARE = 0, FF_ROMAN = 0x10, FF_SWISS = 0x20, FF_MODERN = 0x30;
inline constexpr DWORD CLEARTYPE_QUALITY = 5;
inline constexpr int LOGPIXELSX = 88, LOGPIXELSY = 90, HORZRES = 8, VERTRES = 10, BITSPIXEL = 12;
inline constexpr int WHITE_BRUSH = 0;
inline constexpr int LTGRAY_BRUSH = 1;
inline constexpr int GRAY_BRUSH = 2;
inline constexpr int DKGRAY_BRUSH = 3;
inline constexpr int BLACK_BRUSH = 4;
inline constexpr int NULL_BRUSH = 5;
inline constexpr int HOLLOW_BRUSH = 5;
inline constexpr int WHITE_PEN = 6;
inline constexpr int BLACK_PEN = 7;
inline constexpr int NULL_PEN = 8;
inline constexpr int OEM_FIXED_FONT = 10;
inline constexpr int ANSI_FIXED_FONT = 11;
inline constexpr int ANSI_VAR_FONT = 12;
inline constexpr int SYSTEM_FONT = 13;
inline constexpr int DEFAULT_GUI_FONT = 17;
inline constexpr UINT DT_TOP = 0x0;
inline constexpr UINT DT_LEFT = 0x0;
inline constexpr UINT DT_CENTER = 0x1;
inline constexpr UINT DT_RIGHT = 0x2;
inline constexpr UINT DT_VCENTER = 0x4;
inline constexpr UINT DT_BOTTOM = 0x8;
inline constexpr UINT DT_WORDBREAK = 0x10;
inline constexpr UINT DT_SINGLELINE = 0x20;
inline constexpr UINT DT_EXPANDTABS = 0x40;
inline constexpr UINT DT_NOCLIP = 0x100;
inline constexpr UINT DT_CALCRECT = 0x400;
inline constexpr UINT DT_NOPREFIX = 0x800;
inline constexpr UINT DT_EDITCONTROL = 0x2000;
inline constexpr UINT DT_PATH_ELLIPSIS = 0x4000;
inline constexpr UINT DT_END_ELLIPSIS = 0x8000;
inline constexpr UINT DT_MODIFYSTRING = 0x10000;
inline constexpr UINT DT_WORD_ELLIPSIS = 0x40000;
inline constexpr int OBJ_PEN = 1, OBJ_BRUSH = 2, OBJ_FONT = 6, OBJ_BITMAP = 7;

// ---- Objects ------------------------------------------------------------------------------
struct GdiObject {
  explicit GdiObject(int t) : type(t) {}
  virtual ~GdiObject() = default;
  int type;
  bool stock = false;
};
struct GdiBrush : GdiObject {
  GdiBrush() : GdiObject(OBJ_BRUSH) {}
  UINT style = BS_SOLID;
  COLORREF color = 0;
  int hatch = 0;
};
struct GdiPen : GdiObject {
  GdiPen() : GdiObject(OBJ_PEN) {}
  UINT style = PS_SOLID;
  int width = 1;
  COLORREF color = 0;
};
struct FontData;
struct GdiFont : GdiObject {
  GdiFont() : GdiObject(OBJ_FONT) {}
  ~GdiFont() override;
  LOGFONTW lf{};
  FontData* data = nullptr;  // the Qt font made from lf
};
struct BitmapData;
struct GdiBitmap : GdiObject {
  GdiBitmap() : GdiObject(OBJ_BITMAP) {}
  ~GdiBitmap() override;
  BitmapData* data = nullptr;  // pixels (32 bits, B G R A bytes)
};
// Icons: pictures with alpha (resource icons are PNG files registered by id).
struct GdiIcon {
  ~GdiIcon();
  BitmapData* data = nullptr;
};
using HICON = GdiIcon*;
using HGDIOBJ = GdiObject*;
using HBRUSH = GdiBrush*;
using HPEN = GdiPen*;
using HFONT = GdiFont*;
using HBITMAP = GdiBitmap*;
using HRGN = void*;
using HPALETTE = void*;

// ---- The device context ------------------------------------------------------------------
struct DcData;
class CDC {
 public:
  explicit CDC(DcData* d);
  ~CDC();
  CDC(const CDC&) = delete;
  CDC& operator=(const CDC&) = delete;

  HDC GetSafeHdc() { return this; }
  static CDC* FromHandle(HDC h) { return h; }
  DcData* Data() { return d_; }

  // MFC-shaped members used by the controls' handlers.
  COLORREF SetTextColor(COLORREF c);
  COLORREF SetBkColor(COLORREF c);
  int SetBkMode(int mode);
  COLORREF GetTextColor() const;
  COLORREF GetBkColor() const;
  int GetBkMode() const;
  HGDIOBJ SelectObject(HGDIOBJ obj);
  HFONT SelectObject(HFONT f);
  HBRUSH SelectObject(HBRUSH b);
  HPEN SelectObject(HPEN p);
  HBITMAP SelectObject(HBITMAP b);
  HGDIOBJ SelectStockObject(int index);
  void FillRect(const RECT* rc, HBRUSH br);
  void FillSolidRect(const RECT* rc, COLORREF c);
  BOOL Rectangle(int l, int t, int r, int b);
  BOOL RoundRect(int l, int t, int r, int b, int w, int h);
  POINT MoveTo(int x, int y);
  BOOL LineTo(int x, int y);
  int DrawText(const WCHAR* text, int len, RECT* rc, UINT format);
  int DrawText(const std::u16string& text, RECT* rc, UINT format);
  SIZE GetTextExtent(const WCHAR* text, int len);
  BOOL GetTextMetrics(TEXTMETRICW* tm);
  int SaveDC();
  BOOL RestoreDC(int saved);
  BOOL BitBlt(int x, int y, int w, int h, CDC* src, int sx, int sy, DWORD rop);

 private:
  DcData* d_;
};

// ---- Win32 functions -----------------------------------------------------------------------
HDC GetDC(HWND hwnd);           // client area; GetDC(0) is the screen
HDC GetWindowDC(HWND hwnd);     // whole window
int ReleaseDC(HWND hwnd, HDC hdc);
HDC BeginPaint(HWND hwnd, PAINTSTRUCT* ps);
BOOL EndPaint(HWND hwnd, const PAINTSTRUCT* ps);
HDC CreateCompatibleDC(HDC hdc);
BOOL DeleteDC(HDC hdc);
int SaveDC(HDC hdc);
BOOL RestoreDC(HDC hdc, int saved);
int GetDeviceCaps(HDC hdc, int index);
BOOL GdiFlush();

HGDIOBJ GetStockObject(int index);
HBRUSH CreateSolidBrush(COLORREF c);
// Hatch styles of CreateHatchBrush.
inline constexpr int HS_HORIZONTAL = 0, HS_VERTICAL = 1, HS_FDIAGONAL = 2, HS_BDIAGONAL = 3, HS_CROSS = 4,
                     HS_DIAGCROSS = 5;
HBRUSH CreateHatchBrush(int hatch, COLORREF c);
HPEN CreatePen(int style, int width, COLORREF c);
HFONT CreateFontIndirectW(const LOGFONTW* lf);
HFONT CreateFontW(int height, int width, int esc, int orient, int weight, DWORD italic, DWORD underline,
                  DWORD strike, DWORD charset, DWORD outPrec, DWORD clipPrec, DWORD quality, DWORD pitch,
                  const WCHAR* face);
HBITMAP CreateCompatibleBitmap(HDC hdc, int w, int h);
HBITMAP CreateDIBSection(HDC hdc, const BITMAPINFO* bmi, UINT usage, void** bits, void* section, DWORD offset);
BOOL DeleteObject(HGDIOBJ obj);
HGDIOBJ SelectObject(HDC hdc, HGDIOBJ obj);
// The object of that kind (OBJ_PEN, OBJ_BRUSH, OBJ_FONT, OBJ_BITMAP) selected into the DC.
HGDIOBJ GetCurrentObject(HDC hdc, UINT type);
int GetObjectW(HGDIOBJ obj, int size, void* out);
COLORREF SetTextColor(HDC hdc, COLORREF c);
COLORREF SetBkColor(HDC hdc, COLORREF c);
int SetBkMode(HDC hdc, int mode);
BOOL SetViewportOrgEx(HDC hdc, int x, int y, POINT* old);

int FillRect(HDC hdc, const RECT* rc, HBRUSH br);
// A one-pixel border just inside the rectangle, painted with the brush.
int FrameRect(HDC hdc, const RECT* rc, HBRUSH br);
// The system's 3-D borders: for each border of `edge` (outer, then inner) one line per side
// in `flags`, top and left in the border's light-source colour, bottom and right in the other
// (they take the corners). BF_ADJUST leaves the rectangle inside the borders.
BOOL DrawEdge(HDC hdc, RECT* rc, UINT edge, UINT flags);
BOOL Rectangle(HDC hdc, int l, int t, int r, int b);
BOOL RoundRect(HDC hdc, int l, int t, int r, int b, int w, int h);
// The closed polygon filled with the brush (alternate fill) and outlined with the pen.
BOOL Polygon(HDC hdc, const POINT* pts, int n);
BOOL MoveToEx(HDC hdc, int x, int y, POINT* old);
BOOL LineTo(HDC hdc, int x, int y);
COLORREF SetPixel(HDC hdc, int x, int y, COLORREF c);
COLORREF GetPixel(HDC hdc, int x, int y);
int DrawTextW(HDC hdc, const WCHAR* text, int len, RECT* rc, UINT format);
int DrawTextA(HDC hdc, const char* text, int len, RECT* rc, UINT format);  // Windows-1251
BOOL GetTextExtentPoint32W(HDC hdc, const WCHAR* text, int len, SIZE* sz);
BOOL GetTextMetricsW(HDC hdc, TEXTMETRICW* tm);
BOOL BitBlt(HDC dst, int x, int y, int w, int h, HDC src, int sx, int sy, DWORD rop);
BOOL TransparentBlt(HDC dst, int x, int y, int w, int h, HDC src, int sx, int sy, int sw, int sh, UINT key);
BOOL GradientFill(HDC hdc, TRIVERTEX* v, ULONG nv, void* mesh, ULONG nm, ULONG mode);
int IntersectClipRect(HDC hdc, int l, int t, int r, int b);
int ExcludeClipRect(HDC hdc, int l, int t, int r, int b);
int GetClipBox(HDC hdc, RECT* rc);

// Icons by resource id (ui::RegisterImageResource) or from a file; null when unreadable. The
// system's ids IDI_APPLICATION to IDI_INFORMATION that no resource takes give this layer's own
// pictures of them (SM_CXICON square). Each call makes a new icon for DestroyIcon.
HICON LoadIconW(HINSTANCE inst, const WCHAR* name);
BOOL DestroyIcon(HICON icon);
BOOL DrawIcon(HDC hdc, int x, int y, HICON icon);
BOOL DrawIconEx(HDC hdc, int x, int y, HICON icon, int cx, int cy, UINT step, HBRUSH flicker, UINT flags);
inline constexpr UINT DI_NORMAL = 0x3;
BOOL GetIconSize(HICON icon, SIZE* size);
// Push-button frames of the system's look (DFC_BUTTON with DFCS_BUTTONPUSH).
inline constexpr UINT DFC_BUTTON = 4;
inline constexpr UINT DFCS_BUTTONPUSH = 0x10, DFCS_INACTIVE = 0x100, DFCS_PUSHED = 0x200, DFCS_ADJUSTRECT = 0x2000;
BOOL DrawFrameControl(HDC hdc, RECT* rc, UINT type, UINT state);

int MulDiv(int a, int b, int c);
COLORREF GetSysColor(int index);
HBRUSH GetSysColorBrush(int index);

namespace ui {
// Windows face names map to installed families through one table (Inter for the theme,
// Liberation Sans for the Windows sans faces, DejaVu Sans Mono for Lucida Console).
std::string MapFaceName(std::u16string_view face);
// Dialog base units of a font (average width of the Latin letters / 2 rounded, text height).
SIZE DialogBaseUnits(HFONT font);
// Adds a font file for painting (the private fonts of the theme); the family names, or none.
std::u16string AddFontFile(const std::string& path);
// An icon from a picture file (PNG, BMP); null when it cannot be read.
HICON LoadIconFile(const std::string& path);
// What BitBlt from GetDC(hwnd) at (x, y), w x h, would copy to (dx, dy) of dst: the window's
// own pixels there (its children left out), rendered for that rectangle alone rather than
// for the whole window. False, and nothing copied, when it cannot be rendered so (off the GUI
// thread, the window hidden or painting, or drawn on through a window DC since it was last
// shown): then GetDC and BitBlt do it.
bool CopyClientPixels(HWND hwnd, int x, int y, int w, int h, HDC dst, int dx, int dy);
}  // namespace ui
