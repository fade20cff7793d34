// Small helpers the workstation's pages share: the name a save dialog gave made to end in the
// export's own ending (NameWithExt, beside the file-choice dialog), the local midnight of
// a typed day, and where a child control stands in its page and its move.
#pragma once

#include <algorithm>
#include <cstdint>
#include <ctime>
#include <initializer_list>
#include <map>
#include <string>
#include <utility>
#include <vector>
#include "platform/base/clock.h"
#include "platform/ui/dialog.h"
#include "prj/data/funct_dlg.h"  // NameWithExt

// The local midnight of that day (normalised: 32.1 is 1 February).
inline std::int64_t LocalMidnight(int day, int month, int year) {
  std::tm lt{};
  lt.tm_mday = day;
  lt.tm_mon = month - 1;
  lt.tm_year = year - 1900;
  lt.tm_isdst = -1;
  return static_cast<std::int64_t>(std::mktime(&lt));
}

// The local midnight `days` calendar days after the local day of t (a day across a clock
// change is 23 or 25 hours long).
inline std::int64_t LocalMidnightAfter(std::int64_t t, int days) {
  const std::time_t tt = static_cast<std::time_t>(t);
  std::tm lt{};
  localtime_r(&tt, &lt);
  return LocalMidnight(lt.tm_mday + days, lt.tm_mon + 1, lt.tm_year + 1900);
}

// Whether day.month.year names a day of the calendar (31.4 or 29.2 of a common year do not).
inline bool IsCalendarDay(int day, int month, int year) {
  return month >= 1 && month <= 12 && day >= 1 && year >= 0 &&
         static_cast<unsigned>(day) <= DaysInMonth(static_cast<unsigned>(year), static_cast<unsigned>(month));
}

// A child control's rectangle in its parent's client coordinates.
inline RECT ChildRect(const CWnd* parent, CWnd& ctrl) {
  RECT rc{};
  ctrl.GetWindowRect(&rc);
  parent->ScreenToClient(&rc);
  return rc;
}

// The same by the control's id (empty when the page has none with it).
inline RECT ChildRect(const CWnd* parent, int id) {
  if (CWnd* c = parent->GetDlgItem(id)) return ChildRect(parent, *c);
  return RECT{};
}

// Moves the page's control with that id to (x, y) of its client area, keeping its size and
// place in the z-order (nothing when the page has none with it).
inline void MoveTo(CWnd* dlg, int id, int x, int y) {
  if (CWnd* c = dlg->GetDlgItem(id)) c->SetWindowPos(nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
}

// The room a push button of the theme gives its text: its rounded face is 4 pixels narrower
// than the button, and the text keeps clear of the face's rounded ends (their radius is a
// third of the face's height).
inline int BttnTextRoom(CWnd& bttn) {
  RECT rc{};
  bttn.GetClientRect(&rc);
  const int radius = (rc.bottom - rc.top - 4) / 3;
  return rc.right - rc.left - 4 - 2 * std::max(radius, 4);
}

// The same face as that font, that many pixels high, kept for the process as the templates'
// fonts are (the controls of every page showing it share it).
inline HFONT SameFaceFont(HFONT base, int pixels) {
  LOGFONTW lf{};
  if (!base || !GetObjectW(base, sizeof lf, &lf)) return base;
  static auto* fonts = new std::map<std::pair<std::u16string, std::pair<int, LONG>>, HFONT>;
  HFONT& f = (*fonts)[{std::u16string(lf.lfFaceName), {pixels, lf.lfWeight}}];
  if (!f) {
    lf.lfHeight = -pixels;
    f = CreateFontIndirectW(&lf);
  }
  return f;
}

// The page's controls keep the places and sizes the template gives them; when the text of one
// of them is wider than its room (`room`) in their font, all of them get the largest smaller
// size of that face in which every one of their texts fits (down to three quarters of it), so
// that they stay alike.
template <class Room>
void FitTexts(CWnd* dlg, const std::vector<CWnd*>& ctrls, Room room) {
  if (ctrls.empty() || !ctrls.front()) return;
  const HFONT base = reinterpret_cast<HFONT>(ctrls.front()->SendMessage(WM_GETFONT, 0, 0));
  LOGFONTW lf{};
  if (!base || !GetObjectW(base, sizeof lf, &lf)) return;
  const int full = lf.lfHeight < 0 ? -lf.lfHeight : lf.lfHeight;
  HDC dc = ::GetDC(dlg->m_hWnd);
  auto allFit = [&](HFONT f) {
    HGDIOBJ old = SelectObject(dc, f);
    bool ok = true;
    for (CWnd* c : ctrls) {
      if (!c) continue;
      const std::u16string text = c->GetWindowTextW();
      SIZE ext{};
      GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &ext);
      ok = ok && ext.cx <= room(*c);
    }
    SelectObject(dc, old);
    return ok;
  };
  HFONT use = base;
  for (int px = full; px >= std::max(1, full * 3 / 4); --px) {
    use = px == full ? base : SameFaceFont(base, px);
    if (allFit(use)) break;
  }
  ::ReleaseDC(dlg->m_hWnd, dc);
  if (use == base) return;
  for (CWnd* c : ctrls)
    if (c) c->SetFont(use);
}

// The same for the theme's push buttons with those ids (BttnTextRoom).
inline void FitBttnTexts(CWnd* dlg, std::initializer_list<int> ids) {
  std::vector<CWnd*> ctrls;
  for (int id : ids) ctrls.push_back(dlg->GetDlgItem(id));
  FitTexts(dlg, ctrls, BttnTextRoom);
}
