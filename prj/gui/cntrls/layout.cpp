// The theme Layout: defaults, the colour pre-read at static initialisation, the reading of
// Client\layout.json, the halving of the pixel lengths, and the brushes, pens and fonts.
#include "prj/gui/cntrls/layout.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/base/codepage.h"
#include "platform/ui/ui_app.h"
#include "platform/ui/wnd.h"
#include "prj/funct/log.h"

using namespace Gdiplus;

// Fills the theme in two stages. The constructor starts GDI+, sets the defaults, makes the brushes
// and pre-reads the colours. Load, called later, reads all fields, makes the fonts, halves the
// lengths and makes the brushes and grid pens again from the final colours. Both stages go through
// LoadLayoutJson, which finds the place of a value in T_LAYOUT by way of LAYOUT_FIELDS. The
// drawing objects are copies of the values at the time they were made, so a later change of a
// field does not reach them.
const char* const LAYOUT_FONT_REGULAR = "Inter-Regular.otf";
const char* const LAYOUT_FONT_SEMIBOLD = "Inter-SemiBold.ttf";

// The member's own name becomes the JSON key, so renaming a member also changes the file format.
// def is not used here; the defaults are set by the constructor and CreateGdiObjects.
#define LAYOUT_ROW_INT(name, def) {#name, offsetof(T_LAYOUT, name), JSON_FT_INT, 0},
#define LAYOUT_ROW_CLR(name, def) {#name, offsetof(T_LAYOUT, name), JSON_FT_COLOR, 0},

// The key table, in the file's order (which is not the record's).
const JSON_FIELD LAYOUT_FIELDS[LAYOUT_FIELDS_COUNT] = {
    {"MainFFN", offsetof(T_LAYOUT, MainFFN), JSON_FT_STR, 256},
    {"ReportFFN", offsetof(T_LAYOUT, ReportFFN), JSON_FT_STR, 256},
    LAYOUT_INTS(LAYOUT_ROW_INT)
    {"FontHeight_ApplMenu", offsetof(T_LAYOUT, FontHeight_ApplMenu), JSON_FT_INT, 0},
    {"Form_Heght", offsetof(T_LAYOUT, Form_Heght), JSON_FT_INT, 0},
    LAYOUT_COLORS_1(LAYOUT_ROW_CLR)
    LAYOUT_COLORS_2(LAYOUT_ROW_CLR)
    {"FontName_Tree", offsetof(T_LAYOUT, FontName_Tree), JSON_FT_WSTR, 128},
    {"FontName_Bttn", offsetof(T_LAYOUT, FontName_Bttn), JSON_FT_WSTR, 128},
    {"FontName_Edit", offsetof(T_LAYOUT, FontName_Edit), JSON_FT_WSTR, 128},
    {"Tip_Style", offsetof(T_LAYOUT, Tip_Style), JSON_FT_STR, 8},
};

bool IsLayout1Skipped(const char* key) {
  static const char* const kSkipped[] = {"clr_TitleBar_bck", "clr_TitleBar_txt", "clr_MainMenu_bck", "clr_MainMenuBttn"};
  for (const char* k : kSkipped)
    if (std::strcmp(k, key) == 0) return true;
  return false;
}

// Works on a copy and stores it in rec only when the closing brace is reached. The result starts
// as -3, so a break on a syntax error needs no code of its own, and every exit from the loop
// passes the free of the text.
int LoadLayoutJson(T_LAYOUT* rec, const char* path) {
  char* text = Json_ReadFile(path, JSON_LIMIT_LAYOUT);
  if (!text) return -1;
  T_LAYOUT work = *rec;  // a rejected file leaves every field as it was
  int count = 0;
  int result = -3;
  bool layout1 = false;
  const char* cur = Json_SkipBom(text);
  if (Json_Expect(cur, '{')) {
    for (;;) {
      char key[64];
      const int k = Json_NextKey(cur, key, sizeof(key));
      if (k == 0) {
        result = count;
        *rec = work;
        break;
      }
      if (k < 0) break;
      // The format takes effect from this point on, so it has to stand before the keys it governs.
      // A file without this key is read like "vestral-layout-2". The key itself is not counted in
      // the result.
      if (std::strcmp(key, "_format") == 0) {
        char value[2048];
        const char* after = Json_ReadValue(cur, value, sizeof(value));
        if (!after) break;
        cur = after;
        if (std::strcmp(value, "vestral-layout-1") == 0) {
          layout1 = true;
        } else if (std::strcmp(value, "vestral-layout-2") != 0) {
          result = -4;
          break;
        }
        continue;
      }
      // The value must still be read, to move cur to the next key; only the storing is left out,
      // so rec keeps its earlier colour.
      if (layout1 && IsLayout1Skipped(key)) {
        char value[2048];
        const char* after = Json_ReadValue(cur, value, sizeof(value));
        if (!after) break;
        cur = after;
        continue;
      }
      // A value that is not stored does not end the reading; it is only missing from the count.
      if (Json_ReadField(key, cur, &work, LAYOUT_FIELDS, LAYOUT_FIELDS_COUNT)) ++count;
    }
  }
  std::free(text);
  return result;
}

// Runs during static initialisation. ProgDir must be set before LoadColors, which derives the
// file's path from it, and GDI+ must be started before the brush and the pens are made.
cLayout::cLayout() {
  const std::u16string dir = Utf16FromUtf8(ui::ProgramDir());
  wcsncpy16(ProgDir, 261, dir);
  // "C:\App\Bin\" has 11 characters, which gives 10. An empty folder gives -1, which is why the
  // users of this index clamp it to 0.
  ProgDirSlash = static_cast<INT>(wcslen16(ProgDir)) - 1;
  GdiplusStartupInput in;
  if (GdiplusStartup(&GdiplusToken, &in, nullptr) != Ok || GdiplusToken == 0) return;  // the theme stays all zero
  // Clears only the part described by T_LAYOUT; ProgDir and GdiplusToken, set above, belong to
  // cLayout and stay.
  static_cast<T_LAYOUT&>(*this) = T_LAYOUT{};
#define LAYOUT_SET_INT(name, def) name = def;
  LAYOUT_INTS(LAYOUT_SET_INT)
  fHeight_Dlg_Info = 0;  // set with the other heights by CreateGdiObjects
  pBrush = new SolidBrush(Color(255, 0, 0, 0));
  pPen1 = new Pen(Color(255, 0, 0, 0), 1.0f);
  pPen2 = new Pen(Color(255, 0, 0, 0), 2.0f);
  pPen3 = new Pen(Color(255, 0, 0, 0), 3.0f);
  for (Pen* p : {pPen1, pPen2, pPen3}) p->SetAlignment(PenAlignmentInset);
  // A stock object belongs to the system, so DeleteGdiObjects leaves it out.
  hBr_White = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
  // The order matters: CreateGdiObjects writes the default of every colour and would overwrite
  // what LoadColors has read.
  CreateGdiObjects();
  LoadColors();
}

// All GDI+ objects must be gone before GdiplusShutdown. The handles may still be null if Load
// never ran; DeleteObject then just fails without effect.
cLayout::~cLayout() {
  DeleteGdiObjects();
  for (HFONT* f : {&hFont, &hFontSB, &hFontList}) {
    DeleteObject(*f);
    *f = nullptr;
  }
  delete pBrush;
  delete pPen1;
  delete pPen2;
  delete pPen3;
  delete pFontMenu;
  delete[] pFamilies;
  delete pFontCollection;
  if (GdiplusToken) GdiplusShutdown(GdiplusToken);
}

// Resets the colours, font names and some of the heights to their defaults before making the
// brushes, so values read from the file are lost if it is called after Load.
void cLayout::CreateGdiObjects() {
#define LAYOUT_SET_CLR(name, def) name = def;
  LAYOUT_COLORS_1(LAYOUT_SET_CLR)
  LAYOUT_COLORS_2(LAYOUT_SET_CLR)
  clr_Menu_bck = clr_WS_bck;
  clr_MenuBttn_Hover_txt = clr_MenuBttn_txt;
  clr_MenuBttn_Pushed_txt = clr_MenuBttn_txt;
  clr_Bttn_Hover_txt = clr_Bttn_txt;
  clr_Bttn_Pushed_txt = clr_Bttn_txt;
  for (WCHAR* n : {FontName_Tree, FontName_Bttn, FontName_Edit}) wcsncpy16(n, 128, u"Arial");
  fHeight_Dlg_Info = 12;
  FontHeight_ApplMenu = 8;
  Form_Heght = 12;
  std::strcpy(Tip_Style, "1");
  MakeBrushes();
}

// Overwrites the handles without deleting the old objects, so a repeated call needs
// DeleteGdiObjects before it, as in Load.
void cLayout::MakeBrushes() {
  hBr_WS = CreateSolidBrush(clr_WS_bck);
  hBr_TitleBar = CreateSolidBrush(clr_TitleBar_bck);
  hBr_Tree = CreateSolidBrush(clr_Dlg_Tree_bck);
  hBr_Detail = CreateSolidBrush(clr_Dlg_Detail_bck);
  hBr_Menu = CreateSolidBrush(clr_Menu_bck);
  hBr_ListHdr = CreateSolidBrush(clr_List_hdr_bck);
  hBr_LB = CreateSolidBrush(clr_LB_bck);
  hBr_SelLine = CreateSolidBrush(clr_Report_SelLine);
  hBr_Yellow = CreateSolidBrush(clr_Yellow);
  hPen_Grid1 = CreatePen(PS_SOLID, 1, clr_GridLine);
  hPen_Grid2 = CreatePen(PS_SOLID, 2, clr_GridLine);
}

void cLayout::DeleteGdiObjects() {
  for (HBRUSH* b : {&hBr_WS, &hBr_TitleBar, &hBr_Tree, &hBr_Detail, &hBr_Menu, &hBr_ListHdr, &hBr_LB, &hBr_SelLine,
                    &hBr_Yellow}) {
    DeleteObject(*b);
    *b = nullptr;
  }
  for (HPEN* p : {&hPen_Grid1, &hPen_Grid2}) {
    DeleteObject(*p);
    *p = nullptr;
  }
}

// Takes only the colours from the file. The lengths and fonts wait for Load, which reads the file
// again; any error leaves the default colours.
void cLayout::LoadColors() {
  // The work folder is the parent of the program folder.
  std::string dir = Cp1251FromUtf16(std::u16string_view(ProgDir, static_cast<size_t>(std::max(ProgDirSlash, 0))));
  if (dir.size() < 2) return;
  // The trailing separator is already cut off, so this finds the one before the program folder's
  // name: "C:\App\Bin" gives "C:\App\" and then "C:\App\Client/layout.json".
  const size_t sep = dir.find_last_of("/\\");
  if (sep == std::string::npos) return;
  const std::string path = dir.substr(0, sep + 1) + "Client/layout.json";
  T_LAYOUT scratch = *this;
  if (LoadLayoutJson(&scratch, path.c_str()) < 0) return;
  for (const JSON_FIELD& f : LAYOUT_FIELDS)
    if (f.type == JSON_FT_COLOR)
      std::memcpy(reinterpret_cast<char*>(static_cast<T_LAYOUT*>(this)) + f.offset,
                  reinterpret_cast<const char*>(&scratch) + f.offset, sizeof(COLORREF));
}

void cLayout::Load(const char* workDir) {
  if (Loaded) return;  // a second load would halve the lengths again and leak the fonts
  // Set before the reading, so a missing or rejected file is not tried again either.
  Loaded = true;
  std::string dir;
  if (workDir) {
    dir = workDir;
  } else {
    std::string prog = Utf8FromUtf16(std::u16string_view(ProgDir, static_cast<size_t>(std::max(ProgDirSlash, 0))));
    const size_t sep = prog.find_last_of("/\\");
    dir = sep == std::string::npos ? std::string() : prog.substr(0, sep + 1);
  }
  const std::string path = dir + "Client/layout.json";
  const int result = LoadLayoutJson(this, path.c_str());
  LOG_MSSG("layout.json: %i", result);
  // Must follow the reading of the file, because the font sizes depend on Form_Heght.
  LoadFonts();
  SystemParametersInfoW(SPI_GETWORKAREA, 0, &rcWorkArea, 0);
  cxScreen = GetSystemMetrics(SM_CXSCREEN);
  cyScreen = GetSystemMetrics(SM_CYSCREEN);
  for (INT* v : {&D_BTTN_IMG, &BTTN_SHADOW_LEN, &DY_CNTRLS, &DY_CNTRLS, &EDIT_RAD, &EDIT_SHADOW_LEN,
                 &BTTN_SHADOW_LEN, &FRAME_RAD, &DLG_RAD, &DLG_SHADOW_LEN, &V_LNE_SHADOW}) {
    *v /= 2;
    if (*v == 0) *v = 1;
  }
  DeleteGdiObjects();
  MakeBrushes();
}

// The theme's own description (lf) stays that of the regular font: the main window's title
// font is made from it, and the list font's face ("Lucida Console", a monospace one) left in
// it would make the title monospace and too wide for its bar.
HFONT cLayout::FontOf(int points, LONG weight, const char16_t* face) {
  LOGFONTW f = lf;
  // A negative height asks for the character height without internal leading. The scale is fixed
  // at 96 dpi: 12 points give -16, and 11 points give -15 after rounding.
  f.lfHeight = -MulDiv(points, 96, 72);
  f.lfWeight = weight;
  f.lfItalic = 0;
  wcsncpy16(f.lfFaceName, 32, face);
  return CreateFontIndirectW(&f);
}

void cLayout::LoadFonts() {
  ui::EnsureApp();
  HDC dc = GetDC(0);
  const int dpi = GetDeviceCaps(dc, LOGPIXELSY);
  // A complete description to start from, needed when the regular font file cannot be used.
  // Otherwise GetLogFontW below replaces it.
  GetObjectW(GetStockObject(ANSI_VAR_FONT), sizeof(lf), &lf);
  lf.lfCharSet = RUSSIAN_CHARSET;
  lf.lfItalic = 0;
  fHeight_MainMenu = 8;
  // The font files lie in the program's own Fonts folder, whatever the current folder is.
  const std::u16string fonts = std::u16string(ProgDir) + u"Fonts/";
  if (!pFontCollection) pFontCollection = new PrivateFontCollection;
  bool regular = false;
  if (pFontCollection->AddFontFile((fonts + Utf16FromUtf8(LAYOUT_FONT_REGULAR)).c_str()) == Ok) {
    nFamilies = pFontCollection->GetFamilyCount();
    if (nFamilies > 0) {
      pFamilies = new FontFamily[static_cast<size_t>(nFamilies)];
      INT found = 0;
      pFontCollection->GetFamilies(nFamilies, pFamilies, &found);
      pFontMenu = new Font(&pFamilies[0], static_cast<REAL>(fHeight_MainMenu), FontStyleRegular, UnitPoint);
      Graphics g(dc);
      pFontMenu->GetLogFontW(&g, &lf);
      // The description comes from the menu font of 8 points, so the height is set anew for 12
      // points at the screen's resolution: -16 at 96 dpi, -20 at 120 dpi.
      lf.lfHeight = -MulDiv(12, dpi, 72);
      lf.lfWeight = FW_NORMAL;
      hFont = CreateFontIndirectW(&lf);
      regular = true;
    }
  }
  // Without the regular font file (or a family in it) the system face stands in.
  if (!regular) hFont = FontOf(Form_Heght, FW_SEMIBOLD, u"Microsoft Sans Serif");
  const bool semibold = pFontCollection->AddFontFile((fonts + Utf16FromUtf8(LAYOUT_FONT_SEMIBOLD)).c_str()) == Ok;
  // FontOf copies lf, so this font and the list font must be made after lf has its final content.
  hFontSB = FontOf(Form_Heght - 1, FW_SEMIBOLD, semibold ? u"Inter-SemiBold" : u"Microsoft Sans Serif");
  hFontList = FontOf(12, FW_NORMAL, u"Lucida Console");
  ReleaseDC(0, dc);
}

// The order of static initialisation across source files is not fixed, so the constructor of
// another global object must not rely on these values.
cLayout Layout;
