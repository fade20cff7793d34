// The journal summary's day menu (a right click on a person's day), the hand-off to the
// deviation and correction editors with the rebuild after a saved edit, and the summary's
// two options with their placement (see cdlg_wt_journal.h).
#include <cstdio>
#include <ctime>

#include "platform/base/codepage.h"
#include "platform/ui/ui_app.h"
#include "prj/gui/client/appl.h"
#include "prj/gui/client/cdlg_wt_fix.h"
#include "prj/gui/client/cdlg_wt_journal.h"
#include "prj/gui/client/cdlg_wtd_edit.h"
#include "prj/gui/client/workplace.h"
#include "prj/gui/cntrls/layout.h"
#include "prj/gui/cntrls/msgbox.h"
#include "schema/wt/wt_dates.h"
#include "schema/wt/wt_fix_day.h"
#include "schema/wt/wt_fix_store.h"
#include "schema/wt/wt_settings_store.h"
#include "schema/wt/wtd_day.h"
#include "schema/wt/wtd_store.h"

// Carries a right click on a summary day through to an editor and back, and lays out the summary's
// option boxes. OnNMRClickReport shows the day's lines and stores the person and day in the WT_Ctx
// variables; the list's callback posts a message, and OnWtdEdit or OnFixEdit takes the context,
// opens its dialog and calls Refresh when the edit is confirmed. The option handlers rebuild
// through the same summary button handler.
DWORD WT_CtxPerson = 0;
std::int64_t WT_CtxDay = 0;
// Index into WT_Days and a person's day figures; OnFixEdit refuses a negative one.
std::int32_t WT_CtxDayIdx = -1;
// Zero stands for a new deviation.
DWORD WT_CtxWtdId = 0;

namespace {

std::tm LocalTm(std::int64_t t) {
  const std::time_t tt = static_cast<std::time_t>(t);
  std::tm tm{};
  localtime_r(&tt, &tm);
  return tm;
}

std::u16string Clock(const std::tm& tm) {
  char b[48];
  std::snprintf(b, sizeof b, "%02i:%02i:%02i", tm.tm_hour, tm.tm_min, tm.tm_sec);
  return Utf16FromUtf8(b);
}

void DbErrorBox() { MsgBox(INFO_KIND_ERR, TXT_SYS_ERR, TXT_DB_ERR, TXT_CALL_ADMIN); }

// Gives the rectangle in the page's client coordinates, which SetWindowPos expects for child
// windows.
RECT ClientRectOf(CWnd* page, CWnd* w) {
  RECT r{};
  w->GetWindowRect(&r);
  page->ScreenToClient(&r);
  return r;
}

std::u16string CaptionOf(CWnd* w) { return w->GetWindowTextW(); }

std::u16string LoadStr(UINT id) {
  WCHAR b[256] = {};
  // A missing string gives an empty result, which MakeRoomForOptions takes as having no shorter
  // caption.
  return LoadStringW(AfxGetInstanceHandle(), id, b, 256) > 0 ? std::u16string(b) : std::u16string();
}

}  // namespace

// Lists the passes of day d, then its deviations if wtd is set, then the correction command if fix
// is set. An index outside the day table gives no lines.
std::vector<WTD_POPUP_LINE> WT_DayMenuLines(const T_ELEM_P_MRV& p, int d, bool wtd, bool fix) {
  std::vector<WTD_POPUP_LINE> lines;
  if (d < 0 || d >= WT_DayCnt) return lines;
  const T_WT_DAY& D = WT_Days[d];
  for (const LIST_ELEM* e = p.Data.list_Pass.GetFirst(); e; e = e->pNE) {
    const T_PASS_DATA& P = static_cast<const T_ELEM_PASS*>(e)->Data;
    if (P.PassDone == 0 || (P.IS_PASS == 2 && P.PassDone == 2)) continue;
    const std::tm t0 = LocalTm(P.T0);
    // A stay is listed under the local date of its start only. One from 22:00 on 5 March to 06:00
    // on 6 March appears on the 5th, with "(06.03)" after the leaving time.
    if (t0.tm_mday != D.Day || t0.tm_mon + 1 != D.Month) continue;
    std::u16string text;
    if (P.IS_PASS == 1) {
      text = Clock(t0) + u"\t";
      // Only PassDone 2 supplies a leaving time here; otherwise nothing follows the tab.
      if (P.PassDone == 2) {
        const std::tm t1 = LocalTm(P.T1);
        text += Clock(t1);
        if (t1.tm_mday != t0.tm_mday || t1.tm_mon != t0.tm_mon || t1.tm_year != t0.tm_year) {
          char b[32];
          std::snprintf(b, sizeof b, "  (%02i.%02i)", t1.tm_mday, t1.tm_mon + 1);
          text += Utf16FromUtf8(b);
        }
      }
    } else if (P.IS_PASS == 2) {
      // The leading tab leaves the arrival part empty and puts the time where departures stand.
      text = u"\t" + Clock(t0);
    } else {
      continue;
    }
    lines.push_back({WTD_LINE_INFO, text, 0, 0});
  }
  if (wtd) {
    const auto docs = WTD_DayPopupLines(WT_TotalDocs, static_cast<std::int32_t>(p.Data.Id_P), D.T0);
    for (const T_WTD_DOC* doc : docs)
      lines.push_back({WTD_LINE_WTD, u"Отклонение " + WTD_ShortPeriodText(*doc) + u"…", static_cast<DWORD>(doc->ID),
                       static_cast<DWORD>(doc->ID_TYPE)});
    // Id 0 asks for a new deviation; the caption says "new" only when others are listed above it.
    lines.push_back({WTD_LINE_WTD, docs.empty() ? u"Отклонение…" : u"Новое отклонение…", 0, 0});
  }
  if (fix) lines.push_back({WTD_LINE_FIX, u"Исправить приход и уход…", 0, 0});
  return lines;
}

// Only notes the choice and posts a message, so the modal editor opens from the dialog's own
// message handling and not inside the list's callback.
void WT_JournalDayListCallback(int kind) {
  if (!pDlg_WT_Journal || !pDlg_WT_Journal->m_hWnd) return;
  if (kind == WTD_LINE_WTD) {
    WT_CtxWtdId = WTD_DayListSelId();
    pDlg_WT_Journal->PostMessage(WM_JOURNAL_WTD_EDIT);
  } else if (kind == WTD_LINE_FIX) {
    pDlg_WT_Journal->PostMessage(WM_JOURNAL_FIX_EDIT);
  }
}

// A null window means the screen DC; the same handle must go to GetDC and ReleaseDC.
int WT_TextWidthIn(CWnd* w, HFONT font, const std::u16string& text) {
  HDC dc = ::GetDC(w ? w->m_hWnd : 0);
  HGDIOBJ old = SelectObject(dc, font);
  SIZE sz{};
  GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &sz);
  SelectObject(dc, old);
  ::ReleaseDC(w ? w->m_hWnd : 0, dc);
  return sz.cx;
}

void cDlg_WT_Journal::OnNMRClickReport(NMHDR* nm, LRESULT* result) {
  *result = 0;
  const auto* ia = reinterpret_cast<const NMITEMACTIVATE*>(nm);
  if (m_ReportType != WT_REPORT_TOTAL || ia->iSubItem < 2 || ia->iItem < 0) return;
  // A click within the frozen width is dropped even if the hit test names a day column there.
  if (ia->ptAction.x < WT_FrozenWidth(&m_List)) return;
  const DWORD_PTR data = m_List.GetItemData(ia->iItem);
  // Department rows carry a marker instead of a person's address, so this test must come before
  // the cast.
  if (data == 0 || data == LIST_ROW_MARKED_CENTRED) return;
  const auto* p = reinterpret_cast<const T_ELEM_P_MRV*>(data);
  const bool W = WTD_CanEdit(), F = WTFix_CanEdit();
  if (p->Data.list_Pass.GetCnt() == 0 && !W && !F) return;
  // The first two columns are the name and the total, so day d stands in column d + 2.
  const int d = ia->iSubItem - 2;
  if (d >= WT_DayCnt) return;
  RECT cell{};
  m_List.GetSubItemRect(ia->iItem, ia->iSubItem, LVIR_BOUNDS, &cell);
  std::vector<WTD_POPUP_LINE> lines = WT_DayMenuLines(*p, d, W, F);
  if (lines.empty()) return;
  const std::tm tm = LocalTm(WT_Days[d].T0);
  char head[32];
  std::snprintf(head, sizeof head, "%02i.%02i.%i   ", tm.tm_mday, tm.tm_mon + 1, tm.tm_year + 1900);
  // The heading goes in after the test for emptiness, so it never makes up a menu by itself.
  lines.insert(lines.begin(), {WTD_LINE_HEAD, Utf16FromUtf8(head) + p->Data.FIO, 0, 0});
  const bool selectable = W || F;
  if (!WTD_DayListShow(m_hWnd, m_List.m_hWnd, cell, lines, selectable, p->Data.MRV[d].CellType,
                       WT_JournalDayListCallback) ||
      !selectable)
    return;
  // Reached only when the list was shown and its lines can be chosen; a user without edit rights
  // leaves the context as it was.
  WT_CtxPerson = p->Data.Id_P;
  WT_CtxDay = WT_Days[d].T0;
  WT_CtxDayIdx = d;
  WT_CtxWtdId = 0;
}

LRESULT cDlg_WT_Journal::OnWtdEdit(WPARAM, LPARAM) {
  const DWORD person = WT_CtxPerson;
  const std::int64_t day = WT_CtxDay;
  // The person is taken out of the context at once, so a second posted message finds zero and does
  // nothing.
  WT_CtxPerson = 0;
  if (person == 0 || !WTD_CanEdit()) return 0;
  std::vector<T_WTD_DOC> docs;
  // The day's documents are read again instead of being taken from WT_TotalDocs, so the editor
  // starts from the stored state.
  if (!WTD_Load(WTD_SCOPE_PERSONS, {person}, day, day, false, docs)) {
    DbErrorBox();
    return 0;
  }
  cDlg_WTD_Edit e(this);
  const T_WTD_DOC* found = nullptr;
  if (WT_CtxWtdId != 0)
    for (const T_WTD_DOC& d : docs)
      if (static_cast<DWORD>(d.ID) == WT_CtxWtdId) found = &d;
  WT_CtxWtdId = 0;
  if (found) {
    e.Doc = *found;
  } else {
    // A new deviation, also when the one chosen was deleted meanwhile.
    if (!WTD_LoadPersone(static_cast<std::int32_t>(person), e.Doc)) {
      DbErrorBox();
      return 0;
    }
    // A new deviation starts as a single day, the one clicked.
    e.Doc.D0 = e.Doc.D1 = day;
  }
  e.ReadOnly = false;
  if (e.DoModal() == IDOK) Refresh();
  return 0;
}

LRESULT cDlg_WT_Journal::OnFixEdit(WPARAM, LPARAM) {
  const DWORD person = WT_CtxPerson;
  const std::int64_t day = WT_CtxDay;
  const std::int32_t idx = WT_CtxDayIdx;
  WT_CtxPerson = 0;
  if (person == 0 || idx < 0 || !WTFix_CanEdit()) return 0;
  cDlg_WT_Fix e(this);
  e.Fix.ID_P = static_cast<std::int32_t>(person);
  e.Fix.D = day;
  T_WTD_DOC who;
  // The editor opens only if both the day's correction and the person could be read.
  if (!WTFix_LoadDay(static_cast<std::int32_t>(person), day, e.Fix) ||
      !WTD_LoadPersone(static_cast<std::int32_t>(person), who)) {
    DbErrorBox();
    return 0;
  }
  e.PersonName = WTD_PersonFullName(who);
  const T_ELEM_P_MRV* p = WT_FindPerson(person);
  // The device times come from the summary's loaded person list; a person no longer in it counts
  // as having no passes.
  e.HasPasses = p && WT_DayDeviceTimes<T_ELEM_PASS>(*p, idx, day, e.DevIn, e.DevOut);
  if (e.DoModal() == IDOK) Refresh();
  return 0;
}

// Rebuilds the summary and returns to the former scroll position. The report type is reset first
// because OnBnClickedButtonTotal does nothing for a filled summary and reloads passes only when
// coming from another type.
void cDlg_WT_Journal::Refresh() {
  const int top = m_List.GetTopIndex();
  m_ReportType = WT_REPORT_NONE;
  OnBnClickedButtonTotal();
  if (top <= 0 || m_List.GetItemCount() == 0) return;
  RECT r{};
  m_List.GetItemRect(0, &r, LVIR_BOUNDS);
  // Scroll takes pixels, so the row index is multiplied by the row height: row 40 at 20 pixels is
  // 800.
  m_List.Scroll(SIZE{0, top * (r.bottom - r.top)});
}

void cDlg_WT_Journal::OnBnClickedCheckReverse() {
  CWnd* w = GetDlgItem(IDC_WTJ_REVERSE);
  m_bReverse = w && w->SendMessage(BM_GETCHECK, 0, 0) == BST_CHECKED;
  // With another report on screen the choice is only stored and takes effect when the summary is
  // next built.
  if (m_ReportType != WT_REPORT_TOTAL) return;
  m_ReportType = WT_REPORT_NONE;
  OnBnClickedButtonTotal();
}

void cDlg_WT_Journal::OnBnClickedCheckSimpleView() {
  CWnd* w = GetDlgItem(IDC_WTJ_SIMPLE);
  m_bSimpleView = w && w->SendMessage(BM_GETCHECK, 0, 0) == BST_CHECKED;
  // Saved before the report type is tested, so the choice is kept whichever report is shown.
  WP_SetBool("WT_TOTAL_SIMPLE_VIEW", m_bSimpleView);
  if (m_ReportType != WT_REPORT_TOTAL) return;
  m_ReportType = WT_REPORT_NONE;
  OnBnClickedButtonTotal();
}

void cDlg_WT_Journal::ShowSummaryOptions(bool show) {
  if (!m_hWnd) return;
  CWnd* rev = GetDlgItem(IDC_WTJ_REVERSE);
  CWnd* simple = GetDlgItem(IDC_WTJ_SIMPLE);
  CWnd* devs = GetDlgItem(IDC_WTJ_DEVIATIONS);
  if (rev) rev->ShowWindow(show ? SW_SHOW : SW_HIDE);
  if (show && rev && simple && devs) {
    RECT R = ClientRectOf(this, devs), C = ClientRectOf(this, rev);
    const int g = (C.bottom - C.top) / 4;
    // The template's width is less than its caption takes in the theme's font: the box grows
    // leftwards (its right edge kept) to hold the caption whole.
    const int whole = g + WT_TextWidthIn(rev, Layout.hFont, CaptionOf(rev)) + GetSystemMetrics(SM_CXMENUCHECK);
    if (whole > C.right - C.left) {
      C.left = C.right - whole;
      rev->SetWindowPos(nullptr, C.left, C.top, whole, C.bottom - C.top, SWP_NOZORDER | SWP_NOACTIVATE);
    }
    const int n = WT_TextWidthIn(simple, Layout.hFont, CaptionOf(simple)) + GetSystemMetrics(SM_CXMENUCHECK) + g;
    // The simple-view box needs its width n and a gap on either side between the deviations button
    // and the reverse box. With C.left = 400, g = 5 and n = 120 it starts at 275, so R.right may
    // be at most 270.
    if (C.left - g - n < R.right + g) MakeRoomForOptions(R, C, g, n);
    int x = C.left - g - n, width = n;
    // If there is still too little room, the box starts right after the button and is cut to what
    // remains, down to zero.
    if (x < R.right + g) {
      x = R.right + g;
      width = C.left - g - x;
    }
    simple->SetWindowPos(nullptr, x, C.top, width > 0 ? width : 0, C.bottom - C.top,
                         SWP_NOZORDER | SWP_NOACTIVATE);
  }
  if (simple) simple->ShowWindow(show ? SW_SHOW : SW_HIDE);
}

// Gains room in two steps: a shorter caption for the full-detail button, with the deviations
// button moved left by the width saved, then, if needed, a shorter reverse caption. r and c are
// updated so the caller places its box by the new positions.
void cDlg_WT_Journal::MakeRoomForOptions(RECT& r, RECT& c, int gap, int needed) {
  CWnd* all = GetDlgItem(IDC_WTJ_DETAIL_FULL);
  CWnd* devs = GetDlgItem(IDC_WTJ_DEVIATIONS);
  const std::u16string shortAll = LoadStr(IDS_WT_ALL_AO);
  if (all && devs && !shortAll.empty()) {
    HFONT f = GetFont();
    if (!f) f = static_cast<HFONT>(GetStockObject(SYSTEM_FONT));
    const int diff = WT_TextWidthIn(all, f, CaptionOf(all)) - WT_TextWidthIn(all, f, shortAll);
    // Once the short caption is set the difference is zero, so later calls do not shrink or move
    // the buttons again.
    if (diff > 0) {
      const RECT a = ClientRectOf(this, all);
      all->SetWindowText(shortAll.c_str());
      all->SetWindowPos(nullptr, a.left, a.top, a.right - a.left - diff, a.bottom - a.top,
                        SWP_NOZORDER | SWP_NOACTIVATE);
      r.left -= diff;
      r.right -= diff;
      devs->SetWindowPos(nullptr, r.left, r.top, 0, 0, SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOSIZE);
    }
  }
  CWnd* rev = GetDlgItem(IDC_WTJ_REVERSE);
  const std::u16string shortRev = LoadStr(IDS_WT_REVERSE);
  // The caller's test is repeated, because the first step may already have made enough room.
  if (c.left - gap - needed < gap + r.right && rev && !shortRev.empty()) {
    const std::u16string cur = CaptionOf(rev);
    // A leading space in the present caption is carried over to the short one.
    const std::u16string caption = (!cur.empty() && cur[0] == u' ' ? u" " : u"") + shortRev;
    const int w = gap + WT_TextWidthIn(rev, Layout.hFont, caption) + GetSystemMetrics(SM_CXMENUCHECK);
    if (w < c.right - c.left) {
      rev->SetWindowText(caption.c_str());
      c.left = c.right - w;
      rev->SetWindowPos(nullptr, c.left, c.top, c.right - c.left, c.bottom - c.top, SWP_NOZORDER | SWP_NOACTIVATE);
    }
  }
}
