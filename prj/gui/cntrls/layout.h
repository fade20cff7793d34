// The theme: one process-wide object Layout holding the fields of Client\layout.json
// (font names, radii, shadow lengths, gaps, frame widths, font sizes, 110 colours, the tip
// style) and the drawing objects made from them. Built with the defaults and the colours of
// the file at static initialisation; cLayout::Load reads the whole file once at start-up.
// Every painted window reads Layout directly; nobody deletes what it owns.
#pragma once

#include <cstddef>
#include "platform/ui/gdiplus.h"
#include "prj/funct/json.h"

// The colours of the record, in file-table order, with their defaults.
#define LAYOUT_COLORS_1(X) \
  X(clr_WS_bck, RGB(0xF5, 0xF5, 0xF5)) \
  X(clr_TitleBar_bck, RGB(0x64, 0x96, 0xC8)) \
  X(clr_TitleBar_txt, RGB(0xFF, 0xFF, 0xFF)) \
  X(clr_MainMenu_bck, RGB(0x43, 0x43, 0x43)) \
  X(clr_MainMenuBttn, RGB(0xFF, 0xFF, 0xFF)) \
  X(clr_Menu_bck, RGB(0xF5, 0xF5, 0xF5)) \
  X(clr_MenuBttn_border, RGB(0x65, 0xA4, 0xC9)) \
  X(clr_MenuBttn_bck, RGB(0xB6, 0xD2, 0xE3)) \
  X(clr_MenuBttn_txt, RGB(0x19, 0x1E, 0x22)) \
  X(clr_MenuBttn_Hover_bck, RGB(0x65, 0xA4, 0xC9)) \
  X(clr_MenuBttn_Hover_txt, RGB(0x19, 0x1E, 0x22)) \
  X(clr_MenuBttn_Pushed_bck, RGB(0x65, 0xA4, 0xC9)) \
  X(clr_MenuBttn_Pushed_txt, RGB(0x19, 0x1E, 0x22)) \
  X(clr_Edit_border, RGB(0x96, 0x96, 0x96)) \
  X(clr_Bttn_border, RGB(0x78, 0x78, 0x78)) \
  X(clr_Bttn_bck, RGB(0xDC, 0xDC, 0xDC)) \
  X(clr_Bttn_txt, RGB(0x19, 0x1E, 0x22)) \
  X(clr_Bttn_Hover_bck, RGB(0xBE, 0xBE, 0xBE)) \
  X(clr_Bttn_Hover_txt, RGB(0x19, 0x1E, 0x22)) \
  X(clr_Bttn_Pushed_bck, RGB(0xBE, 0xBE, 0xBE)) \
  X(clr_Bttn_Pushed_txt, RGB(0x19, 0x1E, 0x22)) \
  X(clr_Dlg_Info_bck, RGB(0xFF, 0xFF, 0xFF)) \
  X(clr_Dlg_Info_bck_caption, RGB(0xC8, 0xC8, 0xC8)) \
  X(clr_Dlg_Info_txt_caption, RGB(0x01, 0x01, 0x01)) \
  X(clr_Dlg_Info_txt, RGB(0x32, 0x32, 0x32)) \
  X(clr_Dlg_Tree_bck, RGB(0xEF, 0xEE, 0xDA)) \
  X(clr_Dlg_Detail_bck, RGB(0xEB, 0xEB, 0xEB)) \
  X(clr_Tree_txt, RGB(0x00, 0x00, 0x32)) \
  X(clr_Tree_Sel_bck, RGB(0xC8, 0xC8, 0xB4)) \
  X(clr_LB_bck, RGB(0xFF, 0xFF, 0xE6)) \
  X(clr_LB_txt, RGB(0x78, 0x78, 0x78)) \
  X(clr_InputCaption_txt, RGB(0x64, 0x64, 0x64)) \
  X(clr_InputValue_txt, RGB(0x00, 0x00, 0x80)) \
  X(clr_List_hdr_bck, RGB(0xDC, 0xDC, 0xDC)) \
  X(clr_List_hdr_txt, RGB(0x19, 0x1E, 0x22)) \
  X(clr_Brd, GetSysColor(COLOR_ACTIVEBORDER)) \
  X(clr_DlgShadowD, RGB(0x7D, 0x7D, 0x7D)) \
  X(clr_DlgShadowL, RGB(0xAF, 0xAF, 0xAF)) \
  X(clr_EditShadowD, RGB(0xB4, 0xB4, 0xB4)) \
  X(clr_EditShadowL, RGB(0xE6, 0xE6, 0xE6)) \
  X(clr_BttnShadowD, RGB(0xB4, 0xB4, 0xB4)) \
  X(clr_BttnShadowL, RGB(0xE6, 0xE6, 0xE6)) \
  X(clr_HW_Err_bck, RGB(0xE6, 0x96, 0xC8)) \
  X(clr_HW_Err1_bck, RGB(0xFA, 0xFA, 0xE6)) \
  X(clr_NA_Pass_bck, RGB(0xDB, 0xDB, 0xC8)) \
  X(clr_Warning, RGB(0xE6, 0x3C, 0x24)) \
  X(clr_Report_SelLine, RGB(0xC8, 0xE6, 0xFF)) \
  X(clr_ITEM_INACTIVE, RGB(0x80, 0x80, 0x00)) \
  X(clr_ITEM_ACTIVATED, RGB(0x00, 0xC8, 0x00)) \
  X(clr_GridLine, RGB(0x64, 0x64, 0x64)) \
  X(clr_Frame, RGB(0x96, 0x96, 0x96)) \
  X(clr_Yellow, RGB(0xFA, 0xFA, 0xE6))

#define LAYOUT_COLORS_2(X) \
  X(clr_MainMenu_txt, RGB(0xC8, 0xC8, 0xFF)) \
  X(clr_MainMenuBttn_txt, RGB(0xFF, 0xFF, 0xFF)) \
  X(clr_MainMenuBttn_Pushed_txt, RGB(0x32, 0x32, 0x32)) \
  X(clr_MainMenuBttn_Hover_brd, RGB(0xFF, 0xFF, 0xFF)) \
  X(clr_WndShadow, RGB(0x0F, 0x17, 0x2A)) \
  X(clr_BttnSave_bck, RGB(0xBE, 0xDC, 0xA8)) \
  X(clr_Bttn_Off_txt, RGB(0xD0, 0xD0, 0xD0)) \
  X(clr_Edit_Off_bck, RGB(0xF0, 0xF0, 0xF0)) \
  X(clr_Edit_Off_txt, RGB(0x96, 0x96, 0x96)) \
  X(clr_DlgClose_txt, RGB(0x96, 0x96, 0x96)) \
  X(clr_Hint_txt, RGB(0x82, 0x82, 0x82)) \
  X(clr_Ok_txt, RGB(0x00, 0x00, 0x80)) \
  X(clr_FP_Step_txt, RGB(0x00, 0x00, 0xFF)) \
  X(clr_Sel_bck, RGB(0xC8, 0xFF, 0xFF)) \
  X(clr_Sel_txt, RGB(0x00, 0x00, 0x80)) \
  X(clr_List_txt, RGB(0x05, 0x05, 0x05)) \
  X(clr_Tree_Invalid_txt, RGB(0xFF, 0x00, 0x32)) \
  X(clr_Tree_Sel_brd, RGB(0xE6, 0xE6, 0xFA)) \
  X(clr_Params_bck, RGB(0xFF, 0xFF, 0xFF)) \
  X(clr_Params_RO_bck, RGB(0xF8, 0xF8, 0xF8)) \
  X(clr_Params_Val_bck, RGB(0xFF, 0xFF, 0xFF)) \
  X(clr_Params_NewVal_bck, RGB(0xC8, 0xFA, 0xFA)) \
  X(clr_Params_txt, RGB(0x80, 0x80, 0x80)) \
  X(clr_Params_RO_Val_txt, RGB(0x00, 0x00, 0xFF)) \
  X(clr_Params_NewVal_txt, RGB(0x00, 0x00, 0xFF)) \
  X(clr_Params_Caption_txt, RGB(0x0A, 0x0A, 0x0A)) \
  X(clr_Params_Sel_bck, RGB(0x00, 0xF0, 0xF0)) \
  X(clr_Params_Sel_txt, RGB(0x00, 0x00, 0x80)) \
  X(clr_Params_Sel_Val_txt, RGB(0x00, 0x00, 0xFF)) \
  X(clr_Params_Tag_txt, RGB(0x80, 0x80, 0x80)) \
  X(clr_Params_Edit_brd, RGB(0xA0, 0xA0, 0xA0)) \
  X(clr_Params_Edit_bck, RGB(0xF0, 0xF0, 0xFF)) \
  X(clr_Tbl_bck, RGB(0xFF, 0xFF, 0xFF)) \
  X(clr_Tbl_txt, RGB(0x00, 0x00, 0x50)) \
  X(clr_Tbl_Off_bck, RGB(0xE6, 0xE6, 0xE6)) \
  X(clr_Tbl_Sel_bck, RGB(0xC8, 0xC8, 0xFA)) \
  X(clr_Tbl_Sel_Off_bck, RGB(0xC8, 0xC8, 0xC8)) \
  X(clr_Tbl_Sel_txt, RGB(0x32, 0x32, 0x64)) \
  X(clr_Tbl_HighLight_bck, RGB(0xFA, 0x00, 0xFA)) \
  X(clr_Tbl_Mark_txt, RGB(0x00, 0xFF, 0x00)) \
  X(clr_Progress_Dark, RGB(0x1E, 0x64, 0x82)) \
  X(clr_Progress_Light, RGB(0xEB, 0xEB, 0xEB)) \
  X(clr_Progress_Slider_Dark, RGB(0xC8, 0x96, 0x64)) \
  X(clr_Progress_Slider_Light, RGB(0xEB, 0xEB, 0x00)) \
  X(clr_LB_Edit_txt, RGB(0x00, 0x00, 0xC8)) \
  X(clr_Rights_Sel_brd, RGB(0x64, 0x64, 0xFA)) \
  X(clr_Rights_brd, RGB(0xFA, 0x64, 0x64)) \
  X(clr_WarnWnd_bck, RGB(0x40, 0x40, 0x40)) \
  X(clr_WarnWnd_Caption_txt, RGB(0xC8, 0xC8, 0xC8)) \
  X(clr_WarnWnd_Info_txt, RGB(0x00, 0xE6, 0xE6)) \
  X(clr_WarnWnd_txt, RGB(0xE6, 0xE6, 0xE6)) \
  X(clr_Report_Total_bck, RGB(0xFF, 0xFF, 0xF5)) \
  X(clr_Report_DayOff_bck, RGB(0xF5, 0xF5, 0xF5)) \
  X(clr_Report_Holiday_bck, RGB(0xFF, 0xF5, 0xF5)) \
  X(clr_Report_Grid, RGB(0xD2, 0xD2, 0xD2)) \
  X(clr_Report_Line, RGB(0xB4, 0xB4, 0xB4)) \
  X(clr_Report_Closed, RGB(0xA0, 0xA0, 0xA0)) \
  X(clr_MainMenuBttn_brd, RGB(0x84, 0x84, 0x84))

#define LAYOUT_INTS(X)    \
  X(D_BTTN_IMG, 3)        \
  X(BTTN_RAD, 9)          \
  X(DX_CNTRLS, 8)         \
  X(DY_CNTRLS, 6)         \
  X(EDIT_RAD, 14)         \
  X(EDIT_SHADOW_LEN, 7)   \
  X(BTTN_SHADOW_LEN, 7)   \
  X(V_LNE_SHADOW, 11)     \
  X(DLG_SHADOW_LEN, 14)   \
  X(DLG_RAD, 40)          \
  X(FRAME_RAD, 18)        \
  X(Edit_brd_len, 1)      \
  X(Bttm_brd_len, 1)      \
  X(Frame_len, 1)         \
  X(fHeight_MainMenu, 0)  \
  X(fHeight_opMenu, 0)    \
  X(fHeight_Dlg_Info, 12)

#define LAYOUT_DECL_INT(name, def) INT name;
#define LAYOUT_DECL_CLR(name, def) COLORREF name;

// The part of the theme that the file fills (a 32-bit image: 1804 bytes).
struct T_LAYOUT {
  char MainFFN[256];
  char ReportFFN[256];
  LAYOUT_INTS(LAYOUT_DECL_INT)
  LAYOUT_COLORS_1(LAYOUT_DECL_CLR)
  WCHAR FontName_Tree[128];
  WCHAR FontName_Bttn[128];
  WCHAR FontName_Edit[128];
  INT FontHeight_ApplMenu;
  INT Form_Heght;
  char Tip_Style[8];
  LAYOUT_COLORS_2(LAYOUT_DECL_CLR)
};
static_assert(sizeof(T_LAYOUT) == 1804);
static_assert(offsetof(T_LAYOUT, D_BTTN_IMG) == 512 && offsetof(T_LAYOUT, clr_WS_bck) == 580);
static_assert(offsetof(T_LAYOUT, FontName_Tree) == 788 && offsetof(T_LAYOUT, FontHeight_ApplMenu) == 1556);
static_assert(offsetof(T_LAYOUT, Tip_Style) == 1564 && offsetof(T_LAYOUT, clr_MainMenu_txt) == 1572);

constexpr int LAYOUT_FIELDS_COUNT = 135;
extern const JSON_FIELD LAYOUT_FIELDS[LAYOUT_FIELDS_COUNT];

// Reads the layout file at path into rec: the number of values stored, -1 (no file, empty,
// longer than 65536 bytes), -3 (not an object of this form) or -4 (another "_format").
// Only a result of 0 or more changes rec.
int LoadLayoutJson(T_LAYOUT* rec, const char* path);
// The four keys a "vestral-layout-1" file does not set.
bool IsLayout1Skipped(const char* key);

class cLayout : public T_LAYOUT {
 public:
  cLayout();
  ~cLayout();
  cLayout(const cLayout&) = delete;
  cLayout& operator=(const cLayout&) = delete;

  // Reads workDir + "Client/layout.json" (workDir ends with a separator; null: the parent
  // of the program folder, as the work-folder set-up makes it) and finishes the theme.
  void Load(const char* workDir = nullptr);
  void LoadColors();
  void LoadFonts();
  void CreateGdiObjects();

  // Runtime members.
  WCHAR ProgDir[261] = {};     // the program folder, ending with a separator
  INT ProgDirSlash = 0;        // index of that separator
  ULONG_PTR GdiplusToken = 0;
  INT cxScreen = 0, cyScreen = 0;
  RECT rcWorkArea{};
  HBRUSH hBr_White = nullptr;
  HBRUSH hBr_WS = nullptr, hBr_TitleBar = nullptr, hBr_Tree = nullptr, hBr_Detail = nullptr, hBr_Menu = nullptr,
         hBr_ListHdr = nullptr, hBr_LB = nullptr, hBr_SelLine = nullptr, hBr_Yellow = nullptr;
  HPEN hPen_Grid1 = nullptr, hPen_Grid2 = nullptr;
  HFONT hFont = nullptr, hFontSB = nullptr, hFontList = nullptr;
  LOGFONTW lf{};
  Gdiplus::SolidBrush* pBrush = nullptr;
  Gdiplus::Pen* pPen1 = nullptr;
  Gdiplus::Pen* pPen2 = nullptr;
  Gdiplus::Pen* pPen3 = nullptr;
  Gdiplus::Font* pFontMenu = nullptr;
  Gdiplus::PrivateFontCollection* pFontCollection = nullptr;
  Gdiplus::FontFamily* pFamilies = nullptr;
  INT nFamilies = 0;
  bool Loaded = false;

 private:
  void DeleteGdiObjects();
  void MakeBrushes();
  HFONT FontOf(int points, LONG weight, const char16_t* face);
};

extern cLayout Layout;

// The program folder's font files and their fallback face.
extern const char* const LAYOUT_FONT_REGULAR;   // "Inter-Regular.otf"
extern const char* const LAYOUT_FONT_SEMIBOLD;  // "Inter-SemiBold.ttf"
