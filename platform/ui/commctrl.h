// Vocabulary of the list controls: list boxes, combo boxes, list views with their header,
// tree views, date-time pickers and image lists (messages, styles, notifications, the
// custom-draw stages and the records that travel with them). Values are the Windows ones.
// HTREEITEM is a 32-bit item id, unique in the process, because tree filling writes item
// handles into list records (T_TREE_ITEM_DATA), whose slots are 4 bytes wide.
#pragma once

#include <string>
#include <vector>

#include "platform/ui/gdi.h"
#include "platform/ui/winuser.h"

// ---- List boxes ---------------------------------------------------------------------------
inline constexpr UINT LB_ADDSTRING = 0x0180, LB_INSERTSTRING = 0x0181, LB_DELETESTRING = 0x0182,
                      LB_RESETCONTENT = 0x0184, LB_SETSEL = 0x0185, LB_SETCURSEL = 0x0186, LB_GETSEL = 0x0187,
                      LB_GETCURSEL = 0x0188, LB_GETTEXT = 0x0189, LB_GETTEXTLEN = 0x018A, LB_GETCOUNT = 0x018B,
                      LB_GETTOPINDEX = 0x018E, LB_SETTOPINDEX = 0x0197, LB_GETITEMRECT = 0x0198,
                      LB_GETITEMDATA = 0x0199, LB_SETITEMDATA = 0x019A, LB_SETITEMHEIGHT = 0x01A0,
                      LB_GETITEMHEIGHT = 0x01A1, LB_ITEMFROMPOINT = 0x01A9;
inline constexpr UINT LB_GETSELCOUNT = 0x0190, LB_GETSELITEMS = 0x0191, LB_GETCARETINDEX = 0x019F;
inline constexpr UINT LB_GETHORIZONTALEXTENT = 0x0193, LB_SETHORIZONTALEXTENT = 0x0194;
// Results are signed, and -1 also stands for no selection in LB_GETCURSEL, so callers test for a
// result below 0 before using it as an index.
inline constexpr LRESULT LB_ERR = -1, LB_OKAY = 0;
// These codes travel in the high word of wParam of WM_COMMAND, with the sender's handle in lParam.
// Their numbers overlap with the CBN_ codes (2 is a double click in both, but 4 is not the same),
// so the receiver has to look at the sender first.
inline constexpr WORD LBN_SELCHANGE = 1, LBN_DBLCLK = 2, LBN_SELCANCEL = 3, LBN_SETFOCUS = 4, LBN_KILLFOCUS = 5;
// Independent bits that are combined with the general window styles in one DWORD.
inline constexpr DWORD LBS_NOTIFY = 0x1, LBS_SORT = 0x2, LBS_NOREDRAW = 0x4, LBS_MULTIPLESEL = 0x8,
                       LBS_OWNERDRAWFIXED = 0x10, LBS_OWNERDRAWVARIABLE = 0x20, LBS_HASSTRINGS = 0x40,
                       LBS_NOINTEGRALHEIGHT = 0x100, LBS_WANTKEYBOARDINPUT = 0x400, LBS_EXTENDEDSEL = 0x800,
                       LBS_NOSEL = 0x4000,
                       LBS_COMBOBOX = 0x8000;
// `itemData` is as wide as a pointer, so item data that holds an address survives the trip.
struct DELETEITEMSTRUCT {
  UINT CtlType;
  UINT CtlID;
  UINT itemID;
  HWND hwndItem;
  std::uintptr_t itemData;
};

// ---- Combo boxes --------------------------------------------------------------------------
inline constexpr UINT CB_LIMITTEXT = 0x0141, CB_SETEDITSEL = 0x0142, CB_ADDSTRING = 0x0143, CB_DELETESTRING = 0x0144, CB_GETCOUNT = 0x0146,
                      CB_GETCURSEL = 0x0147, CB_GETLBTEXT = 0x0148, CB_GETLBTEXTLEN = 0x0149,
                      CB_INSERTSTRING = 0x014A, CB_RESETCONTENT = 0x014B, CB_SETCURSEL = 0x014E,
                      CB_SHOWDROPDOWN = 0x014F, CB_GETITEMDATA = 0x0150, CB_SETITEMDATA = 0x0151,
                      CB_SETITEMHEIGHT = 0x0153, CB_GETITEMHEIGHT = 0x0154, CB_GETDROPPEDSTATE = 0x0157,
                      CB_GETDROPPEDWIDTH = 0x015F, CB_SETDROPPEDWIDTH = 0x0160, CB_GETCOMBOBOXINFO = 0x0164;
// The grey hint an empty edit field shows (lParam: the text; the combo's reaches its edit).
inline constexpr UINT EM_SETCUEBANNER = 0x1501, EM_GETCUEBANNER = 0x1502, CB_SETCUEBANNER = 0x1703,
                      CB_GETCUEBANNER = 0x1704;
// The same value as LB_ERR, which lets the combo box hand back its list's results without
// translating them.
inline constexpr LRESULT CB_ERR = -1;
// The numbers differ from the list box's and the edit's codes, so the combo box translates its
// children's notifications instead of forwarding them.
inline constexpr WORD CBN_SELCHANGE = 1, CBN_DBLCLK = 2, CBN_SETFOCUS = 3, CBN_KILLFOCUS = 4, CBN_EDITCHANGE = 5,
                      CBN_EDITUPDATE = 6, CBN_DROPDOWN = 7, CBN_CLOSEUP = 8, CBN_SELENDOK = 9, CBN_SELENDCANCEL = 10;
// The first three are values of a two-bit field. A test with `style & CBS_DROPDOWN` is also true
// for CBS_DROPDOWNLIST; mask with 0x3 and compare.
inline constexpr DWORD CBS_SIMPLE = 0x1, CBS_DROPDOWN = 0x2, CBS_DROPDOWNLIST = 0x3, CBS_AUTOHSCROLL = 0x40;
// The rectangles are in the combo box's own client coordinates. `hwndItem` is the edit child, or
// the combo box itself when it has none.
struct COMBOBOXINFO {
  DWORD cbSize;
  RECT rcItem;
  RECT rcButton;
  DWORD stateButton;
  HWND hwndCombo;
  HWND hwndItem;
  HWND hwndList;
};
// False for a handle that is not a combo box and for a null `info`. On a combo box that has not
// yet made its children, the call makes them.
BOOL GetComboBoxInfo(HWND combo, COMBOBOXINFO* info);

// ---- Notifications shared by the common controls and custom drawing --------------------------
inline constexpr UINT NM_CLICK = static_cast<UINT>(-2), NM_DBLCLK = static_cast<UINT>(-3),
                      NM_RETURN = static_cast<UINT>(-4), NM_RCLICK = static_cast<UINT>(-5),
                      NM_SETFOCUS = static_cast<UINT>(-7), NM_KILLFOCUS = static_cast<UINT>(-8),
                      NM_CUSTOMDRAW = static_cast<UINT>(-12);
// An item stage is CDDS_ITEM combined with the basic stage: 0x10000 | 0x1 is CDDS_ITEMPREPAINT. A
// cell adds CDDS_SUBITEM as well, so its prepaint stage is 0x30001. Compare the whole value, since
// a test for one bit matches several stages.
inline constexpr DWORD CDDS_PREPAINT = 0x1, CDDS_POSTPAINT = 0x2, CDDS_PREERASE = 0x3, CDDS_POSTERASE = 0x4,
                       CDDS_ITEM = 0x10000, CDDS_ITEMPREPAINT = 0x10001, CDDS_ITEMPOSTPAINT = 0x10002,
                       CDDS_SUBITEM = 0x20000;
// CDRF_NOTIFYITEMDRAW and CDRF_NOTIFYSUBITEMDRAW are the same number; the stage being answered
// decides whether items or cells are meant.
inline constexpr LRESULT CDRF_DODEFAULT = 0x0, CDRF_NEWFONT = 0x2, CDRF_SKIPDEFAULT = 0x4,
                         CDRF_NOTIFYPOSTPAINT = 0x10, CDRF_NOTIFYITEMDRAW = 0x20, CDRF_NOTIFYSUBITEMDRAW = 0x20,
                         CDRF_NOTIFYPOSTERASE = 0x40;
// Bits that can occur together, such as CDIS_SELECTED | CDIS_FOCUS (0x11).
inline constexpr UINT CDIS_SELECTED = 0x1, CDIS_GRAYED = 0x2, CDIS_DISABLED = 0x4, CDIS_CHECKED = 0x8,
                      CDIS_FOCUS = 0x10, CDIS_DEFAULT = 0x20, CDIS_HOT = 0x40, CDIS_MARKED = 0x80;
// `hdr` has to stay the first member: the receiver gets a pointer to NMHDR, looks at the code and
// then casts to the full record. The same holds for the other notification records here.
struct NMCUSTOMDRAW {
  NMHDR hdr;
  DWORD dwDrawStage;
  HDC hdc;
  RECT rc;
  std::uintptr_t dwItemSpec;
  UINT uItemState;
  LPARAM lItemlParam;
};

// ---- Header controls -----------------------------------------------------------------------
inline constexpr UINT HDM_FIRST = 0x1200;
// The base keeps these apart from the list view's and the tree's messages, which start at 0x1000
// and 0x1100; HDM_INSERTITEMW comes out as 0x120A.
inline constexpr UINT HDM_GETITEMCOUNT = HDM_FIRST + 0, HDM_DELETEITEM = HDM_FIRST + 2, HDM_LAYOUT = HDM_FIRST + 5,
                      HDM_HITTEST = HDM_FIRST + 6, HDM_GETITEMRECT = HDM_FIRST + 7, HDM_INSERTITEMW = HDM_FIRST + 10,
                      HDM_GETITEMW = HDM_FIRST + 11, HDM_SETITEMW = HDM_FIRST + 12;
// Bits for HDITEMW::mask, which tell which members take part in a call.
inline constexpr UINT HDI_WIDTH = 0x1, HDI_TEXT = 0x2, HDI_FORMAT = 0x4, HDI_LPARAM = 0x8;
// The alignment sits in the low two bits, and HDF_LEFT is 0, so it cannot be found with `&`; mask
// with 0x3 and compare.
inline constexpr int HDF_LEFT = 0x0, HDF_RIGHT = 0x1, HDF_CENTER = 0x2, HDF_STRING = 0x4000, HDF_OWNERDRAW = 0x8000;
inline constexpr DWORD HDS_HORZ = 0x0, HDS_BUTTONS = 0x2, HDS_HIDDEN = 0x8;
// Only members named in `mask` count, so the mask has to be set before a call and the others may
// be left unset. `cchTextMax` is the room in `pszText` when a text is read back.
struct HDITEMW {
  UINT mask;
  int cxy;
  WCHAR* pszText;
  HBITMAP hbm;
  int cchTextMax;
  int fmt;
  LPARAM lParam;
  int iImage;
  int iOrder;
};
// Both members are pointers, so the caller owns the two records and must keep them alive during
// HDM_LAYOUT.
struct HDLAYOUT {
  RECT* prc;
  WINDOWPOS* pwpos;
};

// ---- List views -------------------------------------------------------------------------------
inline constexpr UINT LVM_FIRST = 0x1000;
// Numbers are relative to LVM_FIRST, so LVM_GETITEMW is 0x104B. They have a meaning only for a
// list view; a date-time picker uses the same range for its own messages.
inline constexpr UINT LVM_GETBKCOLOR = LVM_FIRST + 0, LVM_SETBKCOLOR = LVM_FIRST + 1,
                      LVM_GETIMAGELIST = LVM_FIRST + 2, LVM_SETIMAGELIST = LVM_FIRST + 3,
                      LVM_GETITEMCOUNT = LVM_FIRST + 4, LVM_DELETEITEM = LVM_FIRST + 8,
                      LVM_DELETEALLITEMS = LVM_FIRST + 9, LVM_GETNEXTITEM = LVM_FIRST + 12,
                      LVM_GETITEMRECT = LVM_FIRST + 14, LVM_HITTEST = LVM_FIRST + 18,
                      LVM_ENSUREVISIBLE = LVM_FIRST + 19, LVM_SCROLL = LVM_FIRST + 20,
                      LVM_REDRAWITEMS = LVM_FIRST + 21, LVM_DELETECOLUMN = LVM_FIRST + 28,
                      LVM_GETCOLUMNWIDTH = LVM_FIRST + 29, LVM_SETCOLUMNWIDTH = LVM_FIRST + 30,
                      LVM_GETHEADER = LVM_FIRST + 31, LVM_GETTEXTCOLOR = LVM_FIRST + 35,
                      LVM_SETTEXTCOLOR = LVM_FIRST + 36, LVM_GETTEXTBKCOLOR = LVM_FIRST + 37,
                      LVM_SETTEXTBKCOLOR = LVM_FIRST + 38, LVM_GETTOPINDEX = LVM_FIRST + 39,
                      LVM_GETCOUNTPERPAGE = LVM_FIRST + 40, LVM_SETITEMSTATE = LVM_FIRST + 43,
                      LVM_GETITEMSTATE = LVM_FIRST + 44, LVM_GETSELECTEDCOUNT = LVM_FIRST + 50,
                      LVM_SETEXTENDEDLISTVIEWSTYLE = LVM_FIRST + 54, LVM_GETEXTENDEDLISTVIEWSTYLE = LVM_FIRST + 55,
                      LVM_GETSUBITEMRECT = LVM_FIRST + 56, LVM_SUBITEMHITTEST = LVM_FIRST + 57,
                      LVM_GETITEMW = LVM_FIRST + 75, LVM_SETITEMW = LVM_FIRST + 76, LVM_INSERTITEMW = LVM_FIRST + 77,
                      LVM_GETCOLUMNW = LVM_FIRST + 95, LVM_SETCOLUMNW = LVM_FIRST + 96,
                      LVM_INSERTCOLUMNW = LVM_FIRST + 97, LVM_GETITEMTEXTW = LVM_FIRST + 115,
                      LVM_SETITEMTEXTW = LVM_FIRST + 116;
// The view is a number in the low two bits: LVS_LIST (0x3) contains the bit of LVS_REPORT (0x1).
// Mask with LVS_TYPEMASK before comparing.
inline constexpr DWORD LVS_ICON = 0x0, LVS_REPORT = 0x1, LVS_SMALLICON = 0x2, LVS_LIST = 0x3, LVS_TYPEMASK = 0x3,
                       LVS_SINGLESEL = 0x4, LVS_SHOWSELALWAYS = 0x8, LVS_NOLABELWRAP = 0x80,
                       LVS_EDITLABELS = 0x200, LVS_OWNERDRAWFIXED = 0x400, LVS_ALIGNLEFT = 0x800, LVS_NOSCROLL = 0x2000,
                       LVS_NOCOLUMNHEADER = 0x4000, LVS_NOSORTHEADER = 0x8000;
inline constexpr int LVSIL_NORMAL = 0, LVSIL_SMALL = 1;
// A set of its own, set with LVM_SETEXTENDEDLISTVIEWSTYLE. The values overlap with the window
// styles above (0x1 is also LVS_REPORT), so the two must not be mixed in one DWORD.
inline constexpr DWORD LVS_EX_GRIDLINES = 0x1, LVS_EX_FULLROWSELECT = 0x20;
// Bits for LVITEMW::mask. The column flags further down use other numbers: text is 0x1 here and
// 0x4 there.
inline constexpr UINT LVIF_TEXT = 0x1, LVIF_IMAGE = 0x2, LVIF_PARAM = 0x4, LVIF_STATE = 0x8;
// These two have the same values as LVNI_FOCUSED and LVNI_SELECTED below, which are search
// conditions and not states.
inline constexpr UINT LVIS_FOCUSED = 0x1, LVIS_SELECTED = 0x2;
inline constexpr UINT LVNI_ALL = 0x0, LVNI_FOCUSED = 0x1, LVNI_SELECTED = 0x2;
// LVHT_ONITEM is 0x2 | 0x4 | 0x8, and LVHT_ABOVE is 0x8 too. A test with `flags & LVHT_ONITEM` is
// therefore also true above the items, so `iItem` has to be looked at as well.
inline constexpr UINT LVHT_NOWHERE = 0x1, LVHT_ONITEMICON = 0x2, LVHT_ONITEMLABEL = 0x4, LVHT_ONITEM = 0xE,
                      LVHT_ABOVE = 0x8, LVHT_BELOW = 0x10, LVHT_TORIGHT = 0x20, LVHT_TOLEFT = 0x40;
inline constexpr int LVIR_BOUNDS = 0, LVIR_ICON = 1, LVIR_LABEL = 2;
inline constexpr UINT LVCF_FMT = 0x1, LVCF_WIDTH = 0x2, LVCF_TEXT = 0x4, LVCF_SUBITEM = 0x8;
// Equal to the header's HDF_LEFT, HDF_RIGHT and HDF_CENTER, so a column's alignment needs no
// translation for its header item.
inline constexpr int LVCFMT_LEFT = 0, LVCFMT_RIGHT = 1, LVCFMT_CENTER = 2;
// Notification codes of the common controls are negative numbers kept in an unsigned type: -101 is
// 0xFFFFFF9B. Compare them as UINT.
inline constexpr UINT LVN_ITEMCHANGED = static_cast<UINT>(-101);
// A marker and not an address: code that receives a `pszText` has to compare it with this before
// reading through it. It is const and not constexpr because a reinterpret_cast is not allowed in a
// constant expression.
inline WCHAR* const LPSTR_TEXTCALLBACKW = reinterpret_cast<WCHAR*>(static_cast<std::intptr_t>(-1));
// `mask` names the members that take part, and `stateMask` the bits of `state` that count. With
// `state` 0x2 and `stateMask` 0x3 an item is selected and at the same time loses the focus mark.
struct LVITEMW {
  UINT mask;
  int iItem;
  int iSubItem;
  UINT state;
  UINT stateMask;
  WCHAR* pszText;
  int cchTextMax;
  int iImage;
  LPARAM lParam;
  int iIndent;
};
// This layer's own list-view message, with no system counterpart: LVM_APPENDROWS appends a
// batch of rows at the end of a report list (wParam the count, lParam an array of LVROW whose
// texts the list takes over) with one scroll and header layout and one repaint for the whole
// batch, where LVM_INSERTITEMW and LVM_SETITEMTEXTW do both for every row and cell. The result
// is the index of the first row appended, or -1.
inline constexpr UINT LVM_APPENDROWS = LVM_FIRST + 240;
// Unlike LVITEMW this record owns its texts. Since LVM_APPENDROWS takes them over, the sender must
// not rely on the contents of `texts` after the call.
struct LVROW {
  std::vector<std::u16string> texts;  // by column, from column 0; missing ones are empty
  LPARAM lParam = 0;                  // the row's item data
};
// `mask` takes the LVCF_ bits, not the LVIF_ ones, although both records have a text and a
// sub-item member.
struct LVCOLUMNW {
  UINT mask;
  int fmt;
  int cx;
  WCHAR* pszText;
  int cchTextMax;
  int iSubItem;
};
struct LVHITTESTINFO {
  POINT pt;
  UINT flags;
  int iItem;
  int iSubItem;
};
struct NMLISTVIEW {
  NMHDR hdr;
  int iItem;
  int iSubItem;
  UINT uNewState;
  UINT uOldState;
  UINT uChanged;
  POINT ptAction;
  LPARAM lParam;
};
// The members up to `lParam` repeat NMLISTVIEW in the same order, with the keys added at the end.
// A change to one record has to be made in the other to keep that common beginning.
struct NMITEMACTIVATE {
  NMHDR hdr;
  int iItem;
  int iSubItem;
  UINT uNewState;
  UINT uOldState;
  UINT uChanged;
  POINT ptAction;
  LPARAM lParam;
  UINT uKeyFlags;
};
// The receiver can write the colours back into this record, so it has to be passed by pointer and
// read again after the notification returns.
struct NMLVCUSTOMDRAW {
  NMCUSTOMDRAW nmcd;
  COLORREF clrText;
  COLORREF clrTextBk;
  int iSubItem;
  DWORD dwItemType;
  COLORREF clrFace;
};
// Both have a high byte that RGB() leaves at 0, so no ordinary colour equals them. They have to be
// tested before the colour is split: the low three bytes of CLR_DEFAULT alone would read as black.
inline constexpr COLORREF CLR_NONE = 0xFFFFFFFFu, CLR_DEFAULT = 0xFF000000u;

// ---- Image lists ------------------------------------------------------------------------------
struct ImageListData;
using HIMAGELIST = ImageListData*;
inline constexpr UINT ILC_MASK = 0x1, ILC_COLOR32 = 0x20;
inline constexpr UINT ILD_NORMAL = 0x0, ILD_TRANSPARENT = 0x1;
// The handle points to a type that is only declared here, so users can pass it on but not look
// inside. A list made here is given back with ImageList_Destroy.
HIMAGELIST ImageList_Create(int cx, int cy, UINT flags, int initial, int grow);
BOOL ImageList_Destroy(HIMAGELIST il);
int ImageList_AddIcon(HIMAGELIST il, HICON icon);
// The bitmap's pixels of the mask colour become transparent.
int ImageList_AddMasked(HIMAGELIST il, HBITMAP bm, COLORREF mask);
int ImageList_GetImageCount(HIMAGELIST il);
// The size comes back through the two pointers; the BOOL tells whether it was obtained.
BOOL ImageList_GetIconSize(HIMAGELIST il, int* cx, int* cy);
BOOL ImageList_Draw(HIMAGELIST il, int index, HDC dc, int x, int y, UINT style);

// ---- Tree views ---------------------------------------------------------------------------------
using HTREEITEM = DWORD;
// Places and not items. They lie at the top of the 32-bit range, so ids given to real items have
// to stay below 0xFFFF0000.
inline constexpr HTREEITEM TVI_ROOT = 0xFFFF0000u, TVI_FIRST = 0xFFFF0001u, TVI_LAST = 0xFFFF0002u,
                           TVI_SORT = 0xFFFF0003u;
inline constexpr UINT TV_FIRST = 0x1100;
inline constexpr UINT TVM_DELETEITEM = TV_FIRST + 1, TVM_EXPAND = TV_FIRST + 2, TVM_GETITEMRECT = TV_FIRST + 4,
                      TVM_GETCOUNT = TV_FIRST + 5, TVM_GETINDENT = TV_FIRST + 6, TVM_SETINDENT = TV_FIRST + 7,
                      TVM_GETIMAGELIST = TV_FIRST + 8, TVM_SETIMAGELIST = TV_FIRST + 9,
                      TVM_GETNEXTITEM = TV_FIRST + 10, TVM_SELECTITEM = TV_FIRST + 11, TVM_HITTEST = TV_FIRST + 17,
                      TVM_ENSUREVISIBLE = TV_FIRST + 20, TVM_SETITEMHEIGHT = TV_FIRST + 27,
                      TVM_GETITEMHEIGHT = TV_FIRST + 28, TVM_SETBKCOLOR = TV_FIRST + 29,
                      TVM_SETTEXTCOLOR = TV_FIRST + 30, TVM_GETBKCOLOR = TV_FIRST + 31,
                      TVM_GETTEXTCOLOR = TV_FIRST + 32, TVM_GETITEMSTATE = TV_FIRST + 39,
                      TVM_INSERTITEMW = TV_FIRST + 50, TVM_GETITEMW = TV_FIRST + 62, TVM_SETITEMW = TV_FIRST + 63;
inline constexpr DWORD TVS_HASBUTTONS = 0x1, TVS_HASLINES = 0x2, TVS_LINESATROOT = 0x4, TVS_EDITLABELS = 0x8,
                       TVS_DISABLEDRAGDROP = 0x10, TVS_SHOWSELALWAYS = 0x20, TVS_CHECKBOXES = 0x100,
                       TVS_FULLROWSELECT = 0x1000;
// The first four bits have the same values as their LVIF_ counterparts; from 0x10 on they belong
// to the tree alone.
inline constexpr UINT TVIF_TEXT = 0x1, TVIF_IMAGE = 0x2, TVIF_PARAM = 0x4, TVIF_STATE = 0x8, TVIF_HANDLE = 0x10,
                      TVIF_SELECTEDIMAGE = 0x20, TVIF_CHILDREN = 0x40;
// TVIS_STATEIMAGEMASK covers bits 12 to 15, which hold a number from 0 to 15 and not four separate
// flags.
inline constexpr UINT TVIS_FOCUSED = 0x1, TVIS_SELECTED = 0x2, TVIS_BOLD = 0x10, TVIS_EXPANDED = 0x20, TVIS_STATEIMAGEMASK = 0xF000;
// Moves an image number into those bits: 2 becomes 0x2000. A number above 15 would leave the mask,
// as 16 gives 0x10000.
constexpr UINT INDEXTOSTATEIMAGEMASK(UINT i) { return i << 12; }
// Consecutive codes and not bits, so a request names exactly one relation.
inline constexpr UINT TVGN_ROOT = 0, TVGN_NEXT = 1, TVGN_PREVIOUS = 2, TVGN_PARENT = 3, TVGN_CHILD = 4,
                      TVGN_FIRSTVISIBLE = 5, TVGN_NEXTVISIBLE = 6, TVGN_PREVIOUSVISIBLE = 7, TVGN_CARET = 9;
// TVE_TOGGLE has the bits of both others, so compare for equality instead of testing single bits.
inline constexpr UINT TVE_COLLAPSE = 0x1, TVE_EXPAND = 0x2, TVE_TOGGLE = 0x3;
// TVHT_ONITEM is 0x40 | 0x4 | 0x2: the state icon, the label and the icon. The button, the indent
// and the space to the right of the label do not count as being on the item.
inline constexpr UINT TVHT_NOWHERE = 0x1, TVHT_ONITEMICON = 0x2, TVHT_ONITEMLABEL = 0x4, TVHT_ONITEMINDENT = 0x8,
                      TVHT_ONITEMBUTTON = 0x10, TVHT_ONITEMRIGHT = 0x20, TVHT_ONITEMSTATEICON = 0x40,
                      TVHT_ONITEM = 0x46, TVHT_ABOVE = 0x100, TVHT_BELOW = 0x200, TVHT_TORIGHT = 0x400,
                      TVHT_TOLEFT = 0x800;
inline constexpr int TVSIL_NORMAL = 0, TVSIL_STATE = 2;
inline constexpr UINT TVC_UNKNOWN = 0, TVC_BYMOUSE = 1, TVC_BYKEYBOARD = 2;
// TVN_SELCHANGED is another name for the same code, so the two cannot both be cases of one switch.
inline constexpr UINT TVN_SELCHANGINGW = static_cast<UINT>(-450), TVN_SELCHANGEDW = static_cast<UINT>(-451),
                      TVN_SELCHANGED = TVN_SELCHANGEDW, TVN_DELETEITEMW = static_cast<UINT>(-458);
// `hItem` is a 32-bit id and not a pointer; `lParam` is the place for the owner's own data.
struct TVITEMW {
  UINT mask;
  HTREEITEM hItem;
  UINT state;
  UINT stateMask;
  WCHAR* pszText;
  int cchTextMax;
  int iImage;
  int iSelectedImage;
  int cChildren;
  LPARAM lParam;
};
// `hParent` and `hInsertAfter` can take a TVI_ place instead of an item, for example TVI_ROOT with
// TVI_LAST.
struct TVINSERTSTRUCTW {
  HTREEITEM hParent;
  HTREEITEM hInsertAfter;
  TVITEMW item;
};
struct TVHITTESTINFO {
  POINT pt;
  UINT flags;
  HTREEITEM hItem;
};
// Carries two item records, the old and the new one, so a change of selection can be judged from
// both sides.
struct NMTREEVIEWW {
  NMHDR hdr;
  UINT action;
  TVITEMW itemOld;
  TVITEMW itemNew;
  POINT ptDrag;
};
using NMTREEVIEW = NMTREEVIEWW;
// Begins like NMLVCUSTOMDRAW up to the two colours, but then holds the level and not a sub-item,
// so the two records cannot stand in for each other.
struct NMTVCUSTOMDRAW {
  NMCUSTOMDRAW nmcd;
  COLORREF clrText;
  COLORREF clrTextBk;
  int iLevel;
};

// ---- Date-time pickers ------------------------------------------------------------------------
inline constexpr UINT DTM_FIRST = 0x1000;
// DTM_FIRST equals LVM_FIRST: 0x1001 is DTM_GETSYSTEMTIME for a picker and LVM_SETBKCOLOR for a
// list view. Only the window the message goes to tells them apart.
inline constexpr UINT DTM_GETSYSTEMTIME = DTM_FIRST + 1, DTM_SETSYSTEMTIME = DTM_FIRST + 2,
                      DTM_GETDATETIMEPICKERINFO = DTM_FIRST + 14, DTM_SETFORMATW = DTM_FIRST + 50;
inline constexpr UINT DTM_SETFORMAT = DTM_SETFORMATW;
// DTS_TIMEFORMAT (0x9) contains DTS_UPDOWN (0x1), so a test for the time format has to compare
// both bits: `(style & 0x9) == 0x9`.
inline constexpr DWORD DTS_SHORTDATEFORMAT = 0x0, DTS_UPDOWN = 0x1, DTS_SHOWNONE = 0x2, DTS_LONGDATEFORMAT = 0x4,
                       DTS_TIMEFORMAT = 0x9, DTS_APPCANPARSE = 0x10;
// GDT_VALID is 0, so a result cannot be tested as true or false; compare it with the constant.
inline constexpr LRESULT GDT_ERROR = -1, GDT_VALID = 0, GDT_NONE = 1;
// Notifications: the user changed the date (not sent for DTM_SETSYSTEMTIME); the user ended
// typing a text of his own (DTS_APPCANPARSE: F2, or a character typed while the display
// format has no fields) with Enter or by leaving the picker.
inline constexpr UINT DTN_FIRST = static_cast<UINT>(-740), DTN_FIRST2 = static_cast<UINT>(-753);
// Counted down from the two bases: DTN_USERSTRINGW is -745 and DTN_DATETIMECHANGE is -759, both as
// UINT.
inline constexpr UINT DTN_USERSTRINGW = DTN_FIRST - 5, DTN_DATETIMECHANGE = DTN_FIRST2 - 6;
inline constexpr UINT DTN_USERSTRING = DTN_USERSTRINGW;
struct NMDATETIMECHANGE {
  NMHDR nmhdr;
  DWORD dwFlags;  // GDT_VALID
  SYSTEMTIME st;
};
// The typed text is only lent to the receiver, who must copy it to use it after the notification.
struct NMDATETIMESTRINGW {
  NMHDR nmhdr;
  const WCHAR* pszUserString;
  SYSTEMTIME st;   // the owner may fill it
  DWORD dwFlags;   // GDT_VALID when the owner filled st (not read by the picker)
};
// The picker's parts; the 32-bit image is 56 bytes (callers pass that size in cbSize).
struct DATETIMEPICKERINFO {
  DWORD cbSize;
  RECT rcCheck;
  DWORD stateCheck;
  RECT rcButton;
  DWORD stateButton;
  HWND hwndEdit;
  HWND hwndUD;
  HWND hwndDropDown;
};
// 4 + 16 + 4 + 16 + 4 bytes and three window handles of 4 bytes make 56. The build stops if a
// handle or a RECT member grows, which would break callers that pass the fixed size.
static_assert(sizeof(DATETIMEPICKERINFO) == 56);

// ---- Rich edit ("RichEdit20W") ----------------------------------------------------------------
inline constexpr UINT EM_EXGETSEL = WM_USER + 52, EM_EXSETSEL = WM_USER + 55, EM_GETEVENTMASK = WM_USER + 59,
                      EM_SETEVENTMASK = WM_USER + 69, EM_STREAMIN = WM_USER + 73;
// EM_STREAMIN formats: 8-bit text (Windows-1251) or RTF.
inline constexpr WPARAM SF_TEXT = 0x1, SF_RTF = 0x2;
// The mask starts a notification only for the bits set in it; EN_SELCHANGE needs ENM_SELCHANGE
// sent with EM_SETEVENTMASK.
inline constexpr DWORD ENM_NONE = 0x0, ENM_SELCHANGE = 0x00080000;
inline constexpr UINT EN_SELCHANGE = 0x0702;
inline constexpr WORD SEL_EMPTY = 0x0, SEL_TEXT = 0x1;
// Reads up to cb bytes into buf and reports the number in *pcb (0 at the end); a result
// other than 0 stops the stream with that error.
using EDITSTREAMCALLBACK = DWORD (*)(DWORD_PTR dwCookie, BYTE* pbBuff, LONG cb, LONG* pcb);
// `dwCookie` goes to the callback unchanged, so it can carry the address of the reader's state.
// `dwError` is where an error of the callback is found after the stream ends.
struct EDITSTREAM {
  DWORD_PTR dwCookie;
  DWORD dwError;
  EDITSTREAMCALLBACK pfnCallback;
};
// Character positions, with `cpMax` just after the last character: 3 and 5 cover two characters,
// and equal values mean a caret without a selection.
struct CHARRANGE {
  LONG cpMin;
  LONG cpMax;
};
struct SELCHANGE {
  NMHDR nmhdr;
  CHARRANGE chrg;
  WORD seltyp;
};
