// The ETH converter page (see cdlg_hw_eth.h).
#include "prj/gui/client/cdlg_hw_eth.h"

#include <cstdio>
#include <memory>
#include <string>

#include "platform/base/clock.h"
#include "platform/base/codepage.h"
#include "prj/funct/dbg_assert.h"
#include "prj/funct/log.h"
#include "prj/funct/udp_socket.h"
#include "prj/gui/cntrls/busy_bar.h"
#include "prj/gui/client/cdlg_evnts_rt.h"
#include "prj/gui/client/cdlg_hw_ao.h"
#include "prj/gui/client/cdlg_hw_eth_conn.h"
#include "prj/gui/client/page_util.h"
#include "prj/gui/cntrls/headerctrlex.h"
#include "prj/gui/cntrls/layout.h"
#include "prj/gui/cntrls/msgbox.h"
#include "prj/hw/inc/dev.h"
#include "prj/hw/inc/eth_udp_dev.h"

// Shows one converter's values as rows and the controllers on its three channels as a grid,
// searches those channels, and attaches a chosen controller to an access point. The converters
// page sets m_pDevData and calls BindVals; the handlers that need a converter check that pointer
// first. A click in the grid ends in OnDevCellSel, which leaves the controller in pSelDev, and
// OnCtlColor colours the name field from it. Rows, pSelDev and m_pDevData point into device
// records owned elsewhere, so Unbind has to run before those records are freed.
static_assert(sizeof(T_DEV_VAL) == sizeof(T_FIELD_VAL), "a row shows a device value slot");

namespace {

constexpr DWORD kImgBttn = BS_OWNERDRAW | WS_VISIBLE | WS_TABSTOP;
// The vertical positions are only a starting layout: SetupGrid gives the grid its real height and
// PlaceControls then restacks everything below the list.
const DLGTEMPLATE_T kEthDlg{
    IDD_DLG_HW_ETH, 0, 0, 240, 232, WS_CHILD | DS_SETFONT, 0, "Inter-Regular", 11, nullptr,
    {{"ListBox", IDC_HW_ETH_LIST, "", 8, 8, 219, 16,
      LBS_OWNERDRAWVARIABLE | LBS_NOTIFY | LBS_NOINTEGRALHEIGHT | LBS_NOSEL | WS_VISIBLE, 0},
     {"Static", IDC_HW_ETH_CAPTION, "Подключенные VMD-устройства:", 8, 30, 150, 8, SS_LEFT | WS_VISIBLE, 0},
     {"Button", IDC_HW_ETH_FIND, "", 215, 28, 12, 10, kImgBttn, 0},
     {"SysListView32", IDC_HW_ETH_GRID, "", 8, 42, 219, 140,
      LVS_REPORT | LVS_SINGLESEL | LVS_NOSORTHEADER | WS_VISIBLE | WS_TABSTOP, 0},
     {"Edit", IDC_HW_ETH_AP_NAME, "", 7, 188, 130, 12, ES_AUTOHSCROLL | WS_VISIBLE | WS_TABSTOP | WS_BORDER, 0},
     {"Button", IDC_HW_ETH_ADD_AP, "Добавить точку доступа", 141, 187, 88, 14, BS_PUSHBUTTON | WS_VISIBLE | WS_TABSTOP,
      0},
     // Created hidden: nothing shows them.
     {"Button", IDC_HW_ETH_RESTART, "Restart", 7, 206, 40, 12, BS_PUSHBUTTON | WS_TABSTOP, 0},
     {"Button", IDC_HW_ETH_RESET, "!", 51, 206, 12, 12, BS_PUSHBUTTON | WS_TABSTOP, 0},
     {"Button", IDC_HW_ETH_FAST, " Fast", 67, 206, 40, 12, BS_AUTOCHECKBOX | WS_TABSTOP, 0},
     {"Button", IDC_HW_ETH_SAVE_CONN, "Запомнить параметры подключения", 111, 206, 118, 12,
      BS_PUSHBUTTON | WS_TABSTOP, 0}}};
// Registers the template from a static constructor, so it is known before a window can be created
// at run time. It has to stay below kEthDlg: objects of one file are initialised in the order of
// their definitions.
struct Templates {
  Templates() { ui::RegisterDialogTemplate(&kEthDlg); }
} kTemplates;

// One row per bus address: row r stands for address r + 1.
constexpr int kRows = MAX_QX_DEVS_ON_LINE;
constexpr DWORD kRestartWaitMs = 8000;
const WCHAR kNoConv[] = u"Не выбран HJ E конвертер";
const WCHAR kNoDev[] = u"Не выбрано VMD устройство";
const WCHAR* const kChTitles[NUM_OF_ETH_CH] = {u"Канал 1 / XP7", u"Канал 2 / XP5", u"Канал 3 / XP3"};

// The page whose grid calls back, while its window exists.
cDlg_HW_ETH* pCurrPage = nullptr;
// One header for the grid of every window of the page (it measures its font when made).
std::unique_ptr<CHeaderCtrlEx> pGridHeader;

// Counts the units before the terminating zero, so for WCHAR text the result is UTF-16 units and
// not bytes. The pointer must not be null.
template <class T>
int Len(const T* s) {
  int n = 0;
  while (s[n]) n++;
  return n;
}

// Gives a row direct access to the device's value without a copy, so the device data must outlive
// the binding. The two types have to keep matching layouts.
T_FIELD_VAL* Slot(T_DEV_VAL& v) { return reinterpret_cast<T_FIELD_VAL*>(&v); }

void UserErr(const WCHAR* text) { MsgBox(INFO_KIND_ERR, TXT_USER_ERR, text, nullptr); }

}  // namespace

// Not owned: the record belongs to DevList_QX_UDP, and a channel search may delete it.
T_DEV_DATA_QX_UDP* pSelDev = nullptr;

BEGIN_MESSAGE_MAP(cDlg_HW_ETH, cDlg_Form)
ON_WM_CTLCOLOR()
ON_BN_CLICKED(IDC_HW_ETH_FIND, OnBnClickedButtonFindDevices)
ON_BN_CLICKED(IDC_HW_ETH_ADD_AP, OnBnClickedButtonAddAccessPoint)
ON_BN_CLICKED(IDC_HW_ETH_RESTART, OnBnClickedRestart)
ON_BN_CLICKED(IDC_HW_ETH_RESET, OnBnClickedReset)
ON_BN_CLICKED(IDC_HW_ETH_FAST, OnBnClickedCheckFast)
END_MESSAGE_MAP()

cDlg_HW_ETH::cDlg_HW_ETH() : cDlg_Form(IDD_DLG_HW_ETH, nullptr) {}
// Clears the callback target only if it is this page, so destroying one page object does not
// disconnect another.
cDlg_HW_ETH::~cDlg_HW_ETH() {
  if (pCurrPage == this) pCurrPage = nullptr;
}

// OnInitDialog uses these members right after its base call, so a control that is added to the
// template and used there needs its line here.
void cDlg_HW_ETH::DoDataExchange(CDataExchange* pDX) {
  cDlg_Form::DoDataExchange(pDX);
  DDX_Control(pDX, IDC_HW_ETH_LIST, m_list);
  DDX_Control(pDX, IDC_HW_ETH_GRID, m_grid);
  DDX_Control(pDX, IDC_HW_ETH_FIND, m_bttnFind);
  DDX_Control(pDX, IDC_HW_ETH_AP_NAME, m_edtName);
  DDX_Control(pDX, IDC_HW_ETH_ADD_AP, m_bttnAdd);
}

// The order matters: the rows are filled before the list takes them, and the grid gets its final
// height before PlaceControls stacks the controls around it.
BOOL cDlg_HW_ETH::OnInitDialog() {
  cDlg_Form::OnInitDialog();
  pCurrPage = this;
  m_clr_Bk = Layout.clr_Dlg_Detail_bck;
  m_phBr_Bk = &Layout.hBr_Detail;
  // The order must match the slot table in BindVals, which pairs by index: row 5 is the port here
  // and IP_PORT there.
  const struct {
    const WCHAR* Caption;
    LONG Kind;
  } rows[ETH_VAL_ROWS] = {{u"Серийный номер", FIELD_SN},  {u"Версия ПО", FIELD_VER},
                          {u"IP-адрес устройства", FIELD_IP}, {u"Маска подсети", FIELD_IP},
                          {u"Адрес шлюза", FIELD_IP},     {u"Порт", FIELD_PORT},
                          {u"IP-адрес назначения", FIELD_IP}};
  for (int i = 0; i < ETH_VAL_ROWS; i++) {
    m_rows[i].Set(rows[i].Caption, Len(rows[i].Caption), rows[i].Kind, true, nullptr);
    m_rowPtrs[i] = &m_rows[i];
  }
  m_list.Init(m_rowPtrs, ETH_VAL_ROWS);
  m_bttnFind.m_clrBk = Layout.clr_Dlg_Detail_bck;
  m_bttnFind.SetTipText(u"Найти QX контроллеры");
  m_bttnFind.SetImgRes(184);
  pSelDev = nullptr;
  m_edtName.Init();
  SetupGrid();
  PlaceControls();
  // The flag and the check box start equal, because the click handler flips the flag without
  // reading the box. Each new window therefore returns to the fast search.
  FastFind = 1;
  CheckDlgButton(IDC_HW_ETH_FAST, BST_CHECKED);
  return TRUE;
}

void cDlg_HW_ETH::SetupGrid() {
  if (!pGridHeader) pGridHeader = std::make_unique<CHeaderCtrlEx>();
  if (CHeaderCtrl* h = m_grid.GetHeaderCtrl()) {
    // The shared header object is attached to the header window of the grid just created.
    pGridHeader->SubclassWindow(h->m_hWnd);
    SetHeaderOwnerDraw(pGridHeader.get());
  }
  m_grid.ModifyStyleEx(0, WS_EX_DLGMODALFRAME, 0);
  // The grid object is built before the theme is loaded: its own colours are set here.
  m_grid.m_clrEmptyBk = m_grid.m_clrBk = Layout.clr_Dlg_Tree_bck;
  m_grid.m_clrSelBk = Layout.clr_Tbl_Sel_bck;
  m_grid.m_clrOffBk = Layout.clr_Tbl_Off_bck;
  m_grid.SetBkColor(Layout.clr_Dlg_Tree_bck);
  m_grid.SetTextBkColor(Layout.clr_Dlg_Tree_bck);
  m_grid.m_clrTxt = Layout.clr_List_txt;
  m_grid.SetTextColor(Layout.clr_List_txt);
  // The lambda captures nothing and reaches the page through pCurrPage, so a call without a page
  // does nothing.
  m_grid.m_OnCellSel = [] {
    if (pCurrPage) pCurrPage->OnDevCellSel();
  };
  RECT gr{};
  m_grid.GetClientRect(&gr);
  // 100 pixels are kept back and the rest is split between the channels. A client width of 400
  // gives (400 - 100) / 3 = 100 per channel; with the 55 of the address column, 45 stay free.
  const int w = (gr.right - gr.left - 100) / NUM_OF_ETH_CH;
  m_grid.InsertColumn(0, u"", LVCFMT_LEFT, 55);
  for (int c = 0; c < NUM_OF_ETH_CH; c++) m_grid.InsertColumn(c + 1, kChTitles[c], LVCFMT_CENTER, w);
  for (int r = 0; r < kRows; r++) {
    char b[16];
    std::snprintf(b, sizeof b, "%2i", r + 1);
    m_grid.InsertItem(r, Utf16FromUtf8(b).c_str());
    // The item data packs one state byte per channel, channel 0 lowest: 0 empty, 1 controller
    // without an access point, 2 attached. See Fill_QX_DevsList.
    m_grid.SetItemData(r, 0);
  }
  // Both limits are inclusive. Column 0 holds the address, so the last channel sits in column
  // NUM_OF_ETH_CH.
  m_grid.m_nLastRow = kRows - 1;
  m_grid.m_nLastCol = NUM_OF_ETH_CH;
  // As high as the header and the rows, and 5 pixels.
  RECT hr{}, r0{};
  if (CHeaderCtrl* h = m_grid.GetHeaderCtrl()) h->GetWindowRect(&hr);
  int rowH = 0;
  // Row 0 must already exist to be measured. If that fails, rowH stays 0 and the grid is only as
  // high as its header and 5 pixels.
  if (m_grid.GetItemRect(0, &r0, LVIR_BOUNDS)) rowH = r0.bottom - r0.top;
  RECT wr = ChildRect(this, m_grid);
  m_grid.SetWindowPos(nullptr, 0, 0, wr.right - wr.left, (hr.bottom - hr.top) + rowH * kRows + 5,
                      SWP_NOMOVE | SWP_NOZORDER);
}

// Stacks list, caption with find button, grid, and name field with add button, each a gap g apart.
// Each rectangle is read before its control moves; left edges, widths and heights are kept.
void cDlg_HW_ETH::PlaceControls() {
  const int g = Layout.DY_CNTRLS;
  CWnd* caption = GetDlgItem(IDC_HW_ETH_CAPTION);
  const RECT list = ChildRect(this, m_list);
  const RECT find = ChildRect(this, m_bttnFind);
  const RECT grid = ChildRect(this, m_grid);
  const RECT edit = ChildRect(this, m_edtName);
  const RECT add = ChildRect(this, m_bttnAdd);
  const int lineTop = list.bottom + g;
  const int bh = find.bottom - find.top;
  if (caption) {
    const RECT cr = ChildRect(this, *caption);
    // Centres the caption on the button's line: a 12-pixel caption beside a 20-pixel button starts
    // 4 pixels lower.
    caption->MoveWindow(cr.left, lineTop + (bh - (cr.bottom - cr.top)) / 2, cr.right - cr.left, cr.bottom - cr.top);
  }
  m_bttnFind.MoveWindow(find.left, lineTop, find.right - find.left, bh);
  const int gridTop = lineTop + bh + g;
  m_grid.MoveWindow(grid.left, gridTop, grid.right - grid.left, grid.bottom - grid.top);
  const int nameTop = gridTop + (grid.bottom - grid.top) + g;
  m_edtName.MoveWindow(edit.left, nameTop, edit.right - edit.left, edit.bottom - edit.top);
  // The button is centred on the name field: 28 pixels against 24 puts it 2 pixels above nameTop.
  m_bttnAdd.MoveWindow(add.left, nameTop - (add.bottom - add.top - (edit.bottom - edit.top)) / 2, add.right - add.left,
                       add.bottom - add.top);
  RECT client{};
  GetClientRect(&client);
  // Passes the difference between the needed and the present client height: 530 needed in 500
  // gives 30, and a client that is too tall gives a negative number.
  CalcSize(0, nameTop + (add.bottom - add.top) + g - client.bottom);
}

// The rows keep pointers into *v, not copies, so Unbind must come before v is freed. With null
// each row loses its slot. Without a window only the pointers change.
void cDlg_HW_ETH::BindVals(T_VALS_ETH* v) {
  T_DEV_VAL* slots[ETH_VAL_ROWS] = {};
  if (v) {
    T_DEV_VAL* s[] = {&v->SN, &v->SW_VER, &v->IP_ADDR, &v->IP_MASK, &v->IP_GATEWAY, &v->IP_PORT, &v->IP_DST_ADDR};
    for (int i = 0; i < ETH_VAL_ROWS; i++) slots[i] = s[i];
  }
  for (int i = 0; i < ETH_VAL_ROWS; i++) m_rows[i].pVal = slots[i] ? Slot(*slots[i]) : nullptr;
  if (m_hWnd) m_list.UpdateVals();
}

// The pointers are dropped even when the window is already gone, since this object outlives its
// window. The controls are touched only while it exists. The cell texts stay: callers blank them
// with Fill_QX_DevsList and a null converter.
void cDlg_HW_ETH::Unbind() {
  for (auto& r : m_rows) r.pVal = nullptr;
  m_pDevData = nullptr;
  pSelDev = nullptr;
  if (!m_hWnd) return;
  m_list.ClearVals();
  m_grid.m_nSelRow = m_grid.m_nSelCol = -1;
  m_edtName.SetWindowText(u"");
}

void cDlg_HW_ETH::OnDevCellSel() {
  const int r = m_grid.m_nSelRow, c = m_grid.m_nSelCol;
  T_DEV_DATA_QX_UDP* d = nullptr;
  if (m_pDevData && r >= 0 && r < kRows && c >= 1 && c <= NUM_OF_ETH_CH) {
    // Row 4 in column 2 is channel index 1, bus address 5. The slot counts as occupied only when
    // both its serial number and its address are set.
    const auto& slot = m_pDevData->DevData.ChData[c - 1].QX_DevData[r];
    if (slot.SN != DEV_VAL_NONE && slot.iDev != DEV_VAL_NONE) d = slot.pDevData;
  }
  // Set before the name field is repainted, because OnCtlColor picks the background from it.
  pSelDev = d;
  if (!d) {
    m_edtName.SetWindowText(u"");
  } else if (d->Data.iAP != 0) {
    T_ELEM_AP_DEV* ap = d->pE_AP;
    m_edtName.SetWindowText(ap ? ap->Txt : u"");
  } else {
    // A controller without an access point gets this default name, which the add button reads back
    // unless the user changes it.
    m_edtName.SetWindowText(u"дверь");
  }
  m_edtName.RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
}

void cDlg_HW_ETH::OnBnClickedButtonFindDevices() {
  LOG_MSSG(" Find QX");
  if (!m_pDevData) {
    UserErr(kNoConv);
    return;
  }
  std::u16string silent;
  {
    // The inner block ends the busy bar before a message box can open.
    cBusyBar busy(this, cBusyBar::Centred);
    for (int ch = 0; ch < NUM_OF_ETH_CH; ch++) {
      const QX_FIND_RSLT r = Find_QX_Devs({m_pDevData, ETH_QX_CH_PORT + ch, ch});
      // Silence is reported only for a channel that has controllers on record; an empty channel is
      // expected to be silent. A search that got no lock is not reported here.
      if (r == QX_FIND_SILENT && m_pDevData->DevData.ChData[ch].NumOfQX_Devs != 0)
        silent += (silent.empty() ? u"" : u", ") + std::u16string(kChTitles[ch]);
    }
    Fill_QX_DevsList(&m_grid, m_pDevData);
  }
  // The search may have deleted or replaced the chosen controller: the cell is read again.
  OnDevCellSel();
  if (!silent.empty())
    MsgBox(INFO_KIND_ERR, TXT_SYS_ERR, u"Контроллеры канала не ответили. Конфигурация канала не изменена.",
           silent.c_str());
}

void cDlg_HW_ETH::OnBnClickedButtonAddAccessPoint() {
  if (!m_pDevData) {
    UserErr(kNoConv);
    return;
  }
  WCHAR name[ETH_AP_NAME_LEN + 1] = {};
  m_edtName.GetWindowText(name, ETH_AP_NAME_LEN + 1);
  const int r = m_grid.m_nSelRow, c = m_grid.m_nSelCol;
  T_DEV_DATA_QX_UDP* d = nullptr;
  // The cell is looked up again from the grid's selection instead of relying on pSelDev.
  if (r >= 0 && r < kRows && c >= 1 && c <= NUM_OF_ETH_CH) {
    const auto& slot = m_pDevData->DevData.ChData[c - 1].QX_DevData[r];
    if (slot.SN != DEV_VAL_NONE && slot.iDev != DEV_VAL_NONE) d = slot.pDevData;
  }
  if (!d) {
    UserErr(kNoDev);
    return;
  }
  // An access point number without its element is a leftover: it is reset to 0 and the controller
  // can be attached again. With an element the request is refused.
  if (d->Data.iAP != 0) {
    DBG_ASSERT(d->pE_AP != nullptr, DBG_MODE_WARN);
    if (d->pE_AP) {
      UserErr(u"QX устройство уже добавлено в расположение");
      return;
    }
    d->Data.iAP = 0;
  }
  d->pE_AP = Dlg_HW_AO.AddDevToAP(name, d);
  // iAP was 0 before the call, so a nonzero value shows that the controller was attached.
  // Otherwise the grid mark stays as it was.
  if (!d->pE_AP || d->Data.iAP == 0) return;
  const DWORD shift = 8 * static_cast<DWORD>(c - 1);
  const DWORD data = static_cast<DWORD>(m_grid.GetItemData(r));
  // Replaces only this channel's byte. For column 2 the shift is 8, so 0x00010101 becomes
  // 0x00010201.
  m_grid.SetItemData(r, (data & ~(0xFFu << shift)) | (2u << shift));
  m_grid.RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
  m_edtName.RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
}

// The caller has checked m_pDevData. The address comes from Val, or from NewVal while Val is
// unset. The destination is set under the lock because the socket object is shared.
bool cDlg_HW_ETH::SendCmmndEC(int cmmnd, DWORD lockOp) {
  const T_VALS_ETH& v = m_pDevData->DevData.Vals;
  const DWORD addr = v.IP_ADDR.Val != DEV_VAL_NONE ? v.IP_ADDR.Val : v.IP_ADDR.NewVal;
  // The converter's socket is the one Server polls through: its exchanges under the lock.
  cDevLock lock(_ETH_UDP_DEV::hDevMtx, DEV_TYPE_ETH_UDP, lockOp);
  if (lock.State != 1) return false;
  ETH_UDP_Dev.SetDstAddr(addr, DEV_CMMND_PORT);
  return ETH_UDP_Dev.CmmndEC(cmmnd, nullptr, 0) == 0;
}

void cDlg_HW_ETH::OnBnClickedRestart() { CommandAndWait(ETH_RESTART, LT_RESTART, "RESTART ETG", "ETH_CT_RESTART"); }

void cDlg_HW_ETH::OnBnClickedReset() {
  CommandAndWait(ETH_RESET_PARAMS, LT_RESET, "RESET ETH", "ETH_CT_RESET_PARAMS");
}

// Returns without waiting if the lock or the command fails. The lock object is gone before the
// wait, which holds the calling thread for 8 seconds.
void cDlg_HW_ETH::CommandAndWait(int cmmnd, DWORD lockOp, const char* what, const char* done) {
  if (!m_pDevData) return;
  const DWORD sn = m_pDevData->DevData.Vals.SN.Val;
  LOG_MSSG("%s SN: %u | %u", what, sn, sn);
  if (!SendCmmndEC(cmmnd, lockOp)) return;
  LOG_MSSG("%s", done);
  ::Sleep(kRestartWaitMs);
}

// The box is an automatic check box and changes its own mark, so only the flag is flipped here.
void cDlg_HW_ETH::OnBnClickedCheckFast() { FastFind = FastFind ? 0 : 1; }

// Paints the name field yellow while the chosen controller has no access point. Text background
// and brush must use the same colour; the brush belongs to Layout.
HBRUSH cDlg_HW_ETH::OnCtlColor(HDC dc, CWnd* wnd, UINT kind) {
  if (wnd && wnd->GetDlgCtrlID() == IDC_HW_ETH_AP_NAME && pSelDev && pSelDev->Data.iAP == 0) {
    SetBkColor(dc, Layout.clr_Yellow);
    return Layout.hBr_Yellow;
  }
  return cDlg_Form::OnCtlColor(dc, wnd, kind);
}
