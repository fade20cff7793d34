// The live event lists (see cdlg_evnts_rt.h).
#include "prj/gui/client/cdlg_evnts_rt.h"

#include "prj/gui/client/cdlg_evnt_monitor.h"
#include "prj/gui/client/cdlg_warning.h"
#include "prj/gui/cntrls/layout.h"

namespace {

// Builds the live event lists: one dialog template with a single report list, used by two page
// objects. Opening a page sizes the list, applies the theme, inserts the columns and then takes
// over the header. New rows don't travel in the window message; it only tells the page to apply
// what is queued. The header, theme and sizing helpers are free functions, so other pages can
// share them.
const DLGTEMPLATE_T kRtDlg{IDD_DLG_EVNTS_RT, 0, 0, 480, 250, WS_POPUP | DS_SETFONT, 0, "Inter-Regular", 11, nullptr,
                           {{"SysListView32", IDC_LIST_EVNTS, "", 0, 0, 480, 250,
                             LVS_REPORT | LVS_SINGLESEL | LVS_SHOWSELALWAYS | LVS_NOSORTHEADER | WS_VISIBLE | WS_TABSTOP |
                                 WS_VSCROLL | WS_HSCROLL,
                             0}}};
struct Templates {
  // Runs during static initialisation, after kRtDlg above it, so the template is known before a
  // page opens its window.
  Templates() { ui::RegisterDialogTemplate(&kRtDlg); }
} kTemplates;

struct COLUMN {
  const WCHAR* title;
  int width;
};
const COLUMN kColumns[] = {{u"Время", 230},         {u"SN", 150},      {u"Точка доступа", 300},
                           {u"Карта", 100},         {u"Событие", 450}, {u"Подсистема", 400}};

}  // namespace

// The popup first: objects of one file end in the reverse order, so it outlives the lists,
// whose destructor closes its window.
cDlg_Warning WarningPopup;
cDlg_Evnts_RT EvntsAllPage, EvntsStatePage;

int SetHeaderOwnerDraw(CHeaderCtrl* header) {
  if (!header) return 0;
  const int n = header->GetItemCount();
  for (int i = 0; i < n; ++i) {
    HDITEMW hi{};
    // Only the format is read and written back, so the title, the width and the alignment bits
    // survive.
    hi.mask = HDI_FORMAT;
    header->GetItem(i, &hi);
    hi.fmt |= HDF_OWNERDRAW;
    header->SetItem(i, &hi);
  }
  return n;
}

void ApplyTableTheme(cTblCntrl& t) {
  t.m_clrEmptyBk = t.m_clrBk = Layout.clr_Tbl_bck;
  t.m_clrSelBk = Layout.clr_Tbl_Sel_bck;
  t.m_clrOffBk = Layout.clr_Tbl_Off_bck;
  t.m_clrTxt = Layout.clr_Tbl_txt;
}

void FitListToForm(CWnd* form, CWnd* list) {
  RECT cr;
  form->GetClientRect(&cr);
  // A client rectangle starts at 0,0, so right and bottom are its width and height.
  list->SetWindowPos(nullptr, 0, 0, cr.right, cr.bottom, SWP_NOZORDER);
}

BEGIN_MESSAGE_MAP(cDlg_Evnts_RT, cDlg_Form)
ON_MESSAGE(WM_EVNTS_ROW, OnEvntsRow)
END_MESSAGE_MAP()

cDlg_Evnts_RT::cDlg_Evnts_RT() : cDlg_Form(IDD_DLG_EVNTS_RT, nullptr) {}

cDlg_Evnts_RT::~cDlg_Evnts_RT() {
  // The check comes first because this also runs at program exit, when the popup object may be
  // gone.
  if (WarningPopupObjectAlive() && WarningPopup.IsWindow()) WarningPopup.DestroyWindow();
}

BOOL cDlg_Evnts_RT::DestroyWindow() { return cDlg_Form::DestroyWindow(); }

void cDlg_Evnts_RT::DoDataExchange(CDataExchange* pDX) {
  cDlg_Form::DoDataExchange(pDX);
  DDX_Control(pDX, IDC_LIST_EVNTS, m_List_Evnts);
}

BOOL cDlg_Evnts_RT::OnInitDialog() {
  cDlg_Form::OnInitDialog();
  CalcSize(0, 0);
  FitListToForm(this, &m_List_Evnts);
  ApplyTableTheme(m_List_Evnts);
  m_List_Evnts.m_bRowColors = TRUE;
  m_List_Evnts.ModifyStyleEx(0, WS_EX_DLGMODALFRAME, 0);
  for (int c = 0; c < 6; ++c) m_List_Evnts.InsertColumn(c, kColumns[c].title, LVCFMT_LEFT, kColumns[c].width);
  // The page object can outlive its window, so a header object made earlier is reused.
  if (!m_pHeader) m_pHeader = std::make_unique<CHeaderCtrlEx>();
  m_pHeader->SubclassWindow(m_List_Evnts.GetHeaderCtrl()->m_hWnd);
  // Comes after the columns are inserted, because a header without items would get no flags.
  SetHeaderOwnerDraw(m_pHeader.get());
  return TRUE;
}

LRESULT cDlg_Evnts_RT::OnEvntsRow(WPARAM, LPARAM) {
  // Both message parameters are ignored; the records come from the queue.
  ApplyQueuedEvnts();
  return 0;
}
