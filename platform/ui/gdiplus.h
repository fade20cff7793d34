// GDI+ over QPainter: Graphics on a DC or an image, paths of lines and arcs (GDI+ angles:
// degrees, clockwise from the x axis), pens with inset alignment (the stroke kept inside
// closed outlines), solid brushes, images from PNG files and resources with a colour
// matrix, private font collections and centred string drawing. Pixel-exact equality with
// GDI+ is not a goal: the geometry is the same, the anti-aliasing is Qt's.
#pragma once

#include <memory>
#include <string>
#include <vector>
#include "platform/ui/gdi.h"

namespace Gdiplus {

using REAL = float;
using ARGB = DWORD;
using GraphicsState = UINT;

// Declares a drawing interface in the style of GDI+: colours, rectangles, paths, pens, brushes,
// images, fonts and the Graphics surface that brings them together. Pens, solid brushes, string
// formats and image attributes are plain holders whose setters only store a value; they take
// effect when a pointer to one is passed to a Graphics call. GraphicsPath, Image and Graphics keep
// their contents behind a pointer to a struct that is only forward-declared, so the header needs
// no Qt types, and none of the three can be copied. The integer overloads for paths, lines and
// rectangles convert to REAL and forward, so that geometry has one float route.
enum Status {
  Ok = 0,
  GenericError = 1,
  InvalidParameter = 2,
  OutOfMemory = 3,
  ObjectBusy = 4,
  InsufficientBuffer = 5,
  NotImplemented = 6,
  Win32Error = 7,
  WrongState = 8,
  Aborted = 9,
  FileNotFound = 10,
  ValueOverflow = 11,
  AccessDenied = 12,
  UnknownImageFormat = 13,
  FontFamilyNotFound = 14,
  FontStyleNotFound = 15,
};
enum SmoothingMode { SmoothingModeDefault = 0, SmoothingModeHighSpeed = 1, SmoothingModeHighQuality = 2, SmoothingModeNone = 3, SmoothingModeAntiAlias = 4 };
enum TextRenderingHint { TextRenderingHintSystemDefault = 0, TextRenderingHintAntiAlias = 4, TextRenderingHintClearTypeGridFit = 5 };
enum MatrixOrder { MatrixOrderPrepend = 0, MatrixOrderAppend = 1 };
enum PenAlignment { PenAlignmentCenter = 0, PenAlignmentInset = 1 };
enum Unit { UnitWorld = 0, UnitDisplay = 1, UnitPixel = 2, UnitPoint = 3 };
enum FontStyle { FontStyleRegular = 0, FontStyleBold = 1, FontStyleItalic = 2 };
enum StringAlignment { StringAlignmentNear = 0, StringAlignmentCenter = 1, StringAlignmentFar = 2 };
enum ColorMatrixFlags { ColorMatrixFlagsDefault = 0 };
enum ColorAdjustType { ColorAdjustTypeDefault = 0 };
enum InterpolationMode {
  InterpolationModeDefault = 0,
  InterpolationModeLowQuality = 1,
  InterpolationModeHighQuality = 2,
  InterpolationModeBilinear = 3,
  InterpolationModeBicubic = 4,
  InterpolationModeNearestNeighbor = 5,
  InterpolationModeHighQualityBilinear = 6,
  InterpolationModeHighQualityBicubic = 7,
};
// The underlying type is fixed to INT so that these values pass unchanged into the INT format
// parameter of the Bitmap constructor.
enum : INT { PixelFormat32bppRGB = 0x22009, PixelFormat32bppARGB = 0x26200A, PixelFormat32bppPARGB = 0xE200B };

// Each field has a default, so a caller can declare one and pass its address without filling
// anything in.
struct GdiplusStartupInput {
  UINT GdiplusVersion = 1;
  void* DebugEventCallback = nullptr;
  BOOL SuppressBackgroundThread = FALSE;
  BOOL SuppressExternalCodecs = FALSE;
};
Status GdiplusStartup(ULONG_PTR* token, const GdiplusStartupInput* input, void* output);
void GdiplusShutdown(ULONG_PTR token);

// One colour packed as 0xAARRGGBB. A COLORREF keeps red in its low byte and has no alpha, so the
// two are not interchangeable as numbers: convert with SetFromCOLORREF and ToCOLORREF.
class Color {
 public:
  // A default colour is opaque black, not transparent, because the top byte holds alpha.
  Color() : argb_(0xFF000000u) {}
  Color(BYTE r, BYTE g, BYTE b) : argb_(MakeARGB(255, r, g, b)) {}
  Color(BYTE a, BYTE r, BYTE g, BYTE b) : argb_(MakeARGB(a, r, g, b)) {}
  // Explicit, so that a bare number does not silently become a colour. A COLORREF taken this way
  // would come out with red and blue swapped and alpha 0.
  explicit Color(ARGB v) : argb_(v) {}
  static ARGB MakeARGB(BYTE a, BYTE r, BYTE g, BYTE b) {
    // Each shifted byte is widened first: a BYTE would otherwise promote to a signed int, which
    // cannot hold 255 << 24. MakeARGB(255, 0x1F, 0x6F, 0xC5) gives 0xFF1F6FC5.
    return (static_cast<ARGB>(a) << 24) | (static_cast<ARGB>(r) << 16) | (static_cast<ARGB>(g) << 8) | b;
  }
  BYTE GetA() const { return static_cast<BYTE>(argb_ >> 24); }
  // The cast to BYTE drops the higher channels, so no mask is needed: 0xFF1F6FC5 shifted by 16 is
  // 0xFF1F, and the cast keeps 0x1F.
  BYTE GetR() const { return static_cast<BYTE>(argb_ >> 16); }
  BYTE GetG() const { return static_cast<BYTE>(argb_ >> 8); }
  BYTE GetB() const { return static_cast<BYTE>(argb_); }
  ARGB GetValue() const { return argb_; }
  void SetValue(ARGB v) { argb_ = v; }
  // A COLORREF has no alpha to give, so the result is fully opaque and an earlier alpha is lost.
  void SetFromCOLORREF(COLORREF c) { argb_ = MakeARGB(255, GetRValue(c), GetGValue(c), GetBValue(c)); }
  // Alpha is dropped, so a half-transparent colour and an opaque one with the same channels give
  // the same COLORREF.
  COLORREF ToCOLORREF() const { return RGB(GetR(), GetG(), GetB()); }

 private:
  ARGB argb_;
};

struct PointF {
  REAL X = 0, Y = 0;
};
struct SizeF {
  REAL Width = 0, Height = 0;
};
struct RectF {
  RectF() = default;
  RectF(REAL x, REAL y, REAL w, REAL h) : X(x), Y(y), Width(w), Height(h) {}
  REAL X = 0, Y = 0, Width = 0, Height = 0;
  // Worked out from X and Width on each call, so it follows a change to either; changing X moves
  // the rectangle and does not resize it.
  REAL GetRight() const { return X + Width; }
  REAL GetBottom() const { return Y + Height; }
};
// The whole-number counterpart of RectF. Neither type converts to the other, so a Rect cannot be
// handed to a call that takes a RectF.
struct Rect {
  Rect() = default;
  Rect(INT x, INT y, INT w, INT h) : X(x), Y(y), Width(w), Height(h) {}
  INT X = 0, Y = 0, Width = 0, Height = 0;
  // One past the last column covered: X 10 and Width 5 cover columns 10 to 14 and give 15.
  INT GetRight() const { return X + Width; }
  INT GetBottom() const { return Y + Height; }
};

// ---- Paths --------------------------------------------------------------------------------
// The segments are kept as added so that tests can compare outlines exactly.
struct PathSegment {
  // The kind decides how a to d are read, so check it first. The fields have no defaults: a
  // segment declared without an initialiser holds indeterminate numbers until they are set.
  enum Kind { Line, Arc } kind;
  REAL a, b, c, d;       // line: x1 y1 x2 y2; arc: box x y w h
  // These matter for arcs only. A start of 180 with a sweep of 90 runs from the middle of the
  // box's left side to the middle of its top.
  REAL start, sweep;     // arc angles (degrees, GDI+ sense)
};
struct PathData;
// Copying is deleted because a member-wise copy would leave two paths holding the same d_ pointer.
class GraphicsPath {
 public:
  GraphicsPath();
  ~GraphicsPath();
  GraphicsPath(const GraphicsPath&) = delete;
  GraphicsPath& operator=(const GraphicsPath&) = delete;
  Status Reset();
  Status AddLine(REAL x1, REAL y1, REAL x2, REAL y2);
  // Chosen when the four arguments are ints. A call that mixes ints and floats matches neither
  // overload better and does not compile, so cast to one type first.
  Status AddLine(INT x1, INT y1, INT x2, INT y2) { return AddLine(REAL(x1), REAL(y1), REAL(x2), REAL(y2)); }
  Status AddArc(REAL x, REAL y, REAL w, REAL h, REAL start, REAL sweep);
  Status AddArc(INT x, INT y, INT w, INT h, REAL start, REAL sweep) {
    return AddArc(REAL(x), REAL(y), REAL(w), REAL(h), start, sweep);
  }
  Status AddRectangle(const RectF& r);
  Status CloseFigure();
  Status StartFigure();
  INT GetPointCount() const;
  const std::vector<PathSegment>& Segments() const;
  // The const covers the pointer only: the path's data can still be changed through a const
  // GraphicsPath.
  PathData* Data() const { return d_; }

 private:
  PathData* d_;
};

// ---- Brushes and pens ----------------------------------------------------------------------
class Brush {
 public:
  // Virtual so that a SolidBrush deleted through a Brush pointer is destroyed as a whole.
  virtual ~Brush() = default;
  // The fill and text calls receive a Brush pointer, and this is the one question the base class
  // answers, so a brush amounts to a single colour. A gradient or a texture would need a wider
  // interface.
  virtual Color GetColorValue() const = 0;
};
class SolidBrush : public Brush {
 public:
  explicit SolidBrush(const Color& c) : color_(c) {}
  Status SetColor(const Color& c) { color_ = c; return Ok; }
  // The result goes through the pointer without a test, so c must not be null.
  Status GetColor(Color* c) const { *c = color_; return Ok; }
  Color GetColorValue() const override { return color_; }

 private:
  Color color_;
};
class Pen {
 public:
  // The width is stored as given, with no range check. The constructor is not explicit, so a Color
  // also converts to a pen of width 1.
  Pen(const Color& c, REAL width = 1.0f) : color_(c), width_(width) {}
  Status SetColor(const Color& c) { color_ = c; return Ok; }
  Status GetColor(Color* c) const { *c = color_; return Ok; }
  Status SetWidth(REAL w) { width_ = w; return Ok; }
  REAL GetWidth() const { return width_; }
  Status SetAlignment(PenAlignment a) { align_ = a; return Ok; }
  PenAlignment GetAlignment() const { return align_; }
  Color GetColorValue() const { return color_; }

 private:
  Color color_;
  REAL width_;
  // With centre alignment the stroke straddles the outline: a width of 3 reaches 1.5 to either
  // side, where inset alignment puts all 3 inside a closed outline.
  PenAlignment align_ = PenAlignmentCenter;
};

// ---- Images ------------------------------------------------------------------------------
struct ColorMatrix {
  // By the GDI+ convention the rows are the source red, green, blue, alpha and a constant 1, and
  // the columns are the results. So 0.5 in m[3][3] of an otherwise identity matrix halves the
  // alpha, and row 4 adds offsets.
  REAL m[5][5];
};
// Two independent settings for drawing an image, a colour matrix and a colour key, each with its
// own flag. Test the flag before reading the values: the matrix starts as all zeros, which is not
// the identity.
class ImageAttributes {
 public:
  Status SetColorMatrix(const ColorMatrix* m, ColorMatrixFlags = ColorMatrixFlagsDefault,
                        ColorAdjustType = ColorAdjustTypeDefault) {
    // The matrix is copied, so the caller's may go away afterwards, but m must not be null. A
    // later call replaces it; unlike the colour key, it has no call that clears it.
    matrix_ = *m;
    has_ = true;
    return Ok;
  }
  // Pixels whose red, green and blue each lie between the two colours' are not drawn.
  Status SetColorKey(const Color& low, const Color& high, ColorAdjustType = ColorAdjustTypeDefault) {
    // The bounds are stored as given, not sorted. The rule is per channel, not on the packed
    // number: with low (10, 20, 30) and high (20, 40, 60), the pixel (15, 30, 45) is left out,
    // while (15, 50, 45) is drawn although its packed value lies between the two.
    keyLow_ = low.GetValue();
    keyHigh_ = high.GetValue();
    hasKey_ = true;
    return Ok;
  }
  Status ClearColorKey(ColorAdjustType = ColorAdjustTypeDefault) {
    // Only the flag is reset; the old bounds stay in keyLow_ and keyHigh_, so they mean nothing
    // unless HasColorKey is true.
    hasKey_ = false;
    return Ok;
  }
  bool HasMatrix() const { return has_; }
  const ColorMatrix& Matrix() const { return matrix_; }
  bool HasColorKey() const { return hasKey_; }
  ARGB KeyLow() const { return keyLow_; }
  ARGB KeyHigh() const { return keyHigh_; }

 private:
  ColorMatrix matrix_{};
  bool has_ = false;
  ARGB keyLow_ = 0, keyHigh_ = 0;
  bool hasKey_ = false;
};
struct ImageData;
// Decoded pictures of more pixels than this are refused (status OutOfMemory).
constexpr long long kMaxImagePixels = 64ll * 1024 * 1024;
class Image {
 public:
  explicit Image(const WCHAR* file, BOOL useEmbeddedColorManagement = FALSE);
  // Virtual so that a Bitmap can be deleted through an Image pointer.
  virtual ~Image();
  Image(const Image&) = delete;
  Image& operator=(const Image&) = delete;
  static Image* FromFile(const WCHAR* file, BOOL useEmbeddedColorManagement = FALSE);
  UINT GetWidth() const;
  UINT GetHeight() const;
  // Constructors cannot return a Status, so ask here after making an image whether it loaded. The
  // pixel limit above is 67108864, so a picture of 8192 x 8192 is just within it and one of 8192 x
  // 8193 is refused.
  Status GetLastStatus() const { return status_; }
  ImageData* Data() const { return d_; }

 protected:
  // Protected, so only a derived class can start without a source file.
  Image();
  // Unlike status_, this has no default value, so each constructor has to set it.
  ImageData* d_;
  Status status_ = Ok;
};
class Bitmap : public Image {
 public:
  explicit Bitmap(const WCHAR* file, BOOL useEmbeddedColorManagement = FALSE);
  Bitmap(INT width, INT height, INT format = PixelFormat32bppARGB);
  Bitmap(HBITMAP hbm, HPALETTE pal);
  // Hides Image::FromFile, so that naming Bitmap in the call yields a Bitmap pointer. Being
  // static, it is picked by the class named and not by an object's type.
  static Bitmap* FromFile(const WCHAR* file, BOOL useEmbeddedColorManagement = FALSE);
  // A BITMAP resource by numeric id (ui::RegisterImageResource).
  static Bitmap* FromResource(HINSTANCE inst, const WCHAR* name);
  // The icon's picture (width 0 for a null icon).
  static Bitmap* FromHICON(HICON icon);
  Status GetHBITMAP(const Color& background, HBITMAP* out);
  Status GetPixel(INT x, INT y, Color* c) const;
  Status SetPixel(INT x, INT y, const Color& c);
};

// ---- Fonts -----------------------------------------------------------------------------
class FontFamily {
 public:
  FontFamily() = default;
  explicit FontFamily(const WCHAR* name);
  // The 32 is documentation for the caller: an array parameter is really a pointer, so the
  // compiler does not enforce the size of the buffer.
  Status GetFamilyName(WCHAR name[32]) const;
  // Available here means only that a name is set; a non-empty name given to SetName makes it TRUE
  // with no look at the installed fonts.
  BOOL IsAvailable() const { return !name_.empty(); }
  const std::u16string& Name() const { return name_; }
  void SetName(std::u16string n) { name_ = std::move(n); }

 private:
  std::u16string name_;
};
class PrivateFontCollection {
 public:
  Status AddFontFile(const WCHAR* file);
  INT GetFamilyCount() const { return static_cast<INT>(families_.size()); }
  // Ask GetFamilyCount first to know how large an array to pass as out.
  Status GetFamilies(INT count, FontFamily* out, INT* found) const;

 private:
  std::vector<std::u16string> families_;
};
class Graphics;
class Font {
 public:
  // The size counts in points unless a unit is given: 9 points at 96 dots per inch are 12 pixels,
  // so pass UnitPixel for a size already in pixels.
  Font(const FontFamily* family, REAL emSize, INT style = FontStyleRegular, Unit unit = UnitPoint);
  Font(HDC hdc, HFONT hfont);
  ~Font();
  Font(const Font&) = delete;
  Font& operator=(const Font&) = delete;
  Status GetLogFontW(const Graphics* g, LOGFONTW* lf) const;
  Status GetLastStatus() const { return status_; }
  BOOL IsAvailable() const { return status_ == Ok; }
  REAL GetSize() const { return size_; }
  HFONT Handle() const { return font_; }  // the GDI font with the same face and pixel size

 private:
  HFONT font_ = nullptr;
  REAL size_ = 0;
  Status status_ = Ok;
};
class StringFormat {
 public:
  Status SetAlignment(StringAlignment a) { align_ = a; return Ok; }
  Status SetLineAlignment(StringAlignment a) { line_ = a; return Ok; }
  Status SetFormatFlags(INT f) { flags_ = f; return Ok; }
  StringAlignment GetAlignment() const { return align_; }
  StringAlignment GetLineAlignment() const { return line_; }

 private:
  StringAlignment align_ = StringAlignmentNear;
  StringAlignment line_ = StringAlignmentNear;
  INT flags_ = 0;
};

// ---- The drawing surface ----------------------------------------------------------------------
struct GraphicsData;
class Graphics {
 public:
  explicit Graphics(HDC hdc);
  explicit Graphics(Image* image);
  ~Graphics();
  Graphics(const Graphics&) = delete;
  Graphics& operator=(const Graphics&) = delete;
  // The object comes from new, so the caller has to delete it.
  static Graphics* FromHDC(HDC hdc) { return new Graphics(hdc); }

  Status SetSmoothingMode(SmoothingMode m);
  Status SetTextRenderingHint(TextRenderingHint h);
  // Nearest neighbour samples without smoothing; every other mode smooths.
  Status SetInterpolationMode(InterpolationMode m);
  // Two translations add up the same in either order: (3, 0) and then (0, 4) move by (3, 4)
  // whether prepended or appended.
  Status TranslateTransform(REAL dx, REAL dy, MatrixOrder order = MatrixOrderPrepend);
  Status ResetTransform();
  Status DrawPath(const Pen* pen, const GraphicsPath* path);
  Status FillPath(const Brush* brush, const GraphicsPath* path);
  Status FillRectangle(const Brush* brush, REAL x, REAL y, REAL w, REAL h);
  // The casts are exact up to 16777216 in magnitude; beyond that a float can no longer hold each
  // whole number.
  Status FillRectangle(const Brush* brush, INT x, INT y, INT w, INT h) { return FillRectangle(brush, REAL(x), REAL(y), REAL(w), REAL(h)); }
  // The four INT fields select the integer overload above, which converts them and forwards to the
  // REAL one.
  Status FillRectangle(const Brush* brush, const Rect& r) { return FillRectangle(brush, r.X, r.Y, r.Width, r.Height); }
  Status DrawRectangle(const Pen* pen, REAL x, REAL y, REAL w, REAL h);
  Status DrawRectangle(const Pen* pen, INT x, INT y, INT w, INT h) { return DrawRectangle(pen, REAL(x), REAL(y), REAL(w), REAL(h)); }
  Status DrawRectangle(const Pen* pen, const Rect& r) { return DrawRectangle(pen, r.X, r.Y, r.Width, r.Height); }
  Status DrawLine(const Pen* pen, REAL x1, REAL y1, REAL x2, REAL y2);
  Status DrawLine(const Pen* pen, INT x1, INT y1, INT x2, INT y2) { return DrawLine(pen, REAL(x1), REAL(y1), REAL(x2), REAL(y2)); }
  Status DrawImage(Image* image, INT x, INT y);
  Status DrawImage(Image* image, INT x, INT y, INT w, INT h);
  // The source part and dst have separate sizes, so this form can cut out a part and scale it in
  // one call. The attributes are optional and bring in the colour matrix and the colour key.
  Status DrawImage(Image* image, const Rect& dst, INT sx, INT sy, INT sw, INT sh, Unit unit,
                   const ImageAttributes* attr = nullptr);
  Status MeasureString(const WCHAR* text, INT len, const Font* font, const RectF& layout, const StringFormat* fmt,
                       RectF* box) const;
  Status DrawString(const WCHAR* text, INT len, const Font* font, const RectF& layout, const StringFormat* fmt,
                    const Brush* brush);
  // Does no work and reports Ok, so calling it or leaving it out makes no difference to the
  // drawing.
  Status Flush() { return Ok; }

 private:
  GraphicsData* d_;
};

}  // namespace Gdiplus
