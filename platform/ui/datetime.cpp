// The date-time picker window class ("SysDateTimePick32") over Qt's date-time editor: the
// sections, arrows, calendar popup and typing are Qt's; the window answers the picker's
// messages (the time as SYSTEMTIME, the picker's parts).
#include <QDateTimeEdit>
#include <QEvent>

#include "platform/ui/listctrls.h"
#include "platform/ui/ui_internal.h"

namespace ui {
namespace {

QDateTimeEdit* Editor(WndState* s) { return qobject_cast<QDateTimeEdit*>(s->widget.data()); }

SYSTEMTIME ToSystemTime(const QDateTime& t) {
  SYSTEMTIME st{};
  st.wYear = static_cast<WORD>(t.date().year());
  st.wMonth = static_cast<WORD>(t.date().month());
  st.wDay = static_cast<WORD>(t.date().day());
  st.wDayOfWeek = static_cast<WORD>(t.date().dayOfWeek() % 7);
  st.wHour = static_cast<WORD>(t.time().hour());
  st.wMinute = static_cast<WORD>(t.time().minute());
  st.wSecond = static_cast<WORD>(t.time().second());
  return st;
}

bool IsNativeInput(QEvent* e) {
  if (!e) return false;
  switch (e->type()) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::Paint: return true;
    default: return false;
  }
}

}  // namespace

LRESULT DateTimeProc(WndState* s, UINT msg, WPARAM wp, LPARAM lp) {
  QDateTimeEdit* ed = Editor(s);
  switch (msg) {
    case DTM_GETSYSTEMTIME: {
      auto* st = reinterpret_cast<SYSTEMTIME*>(lp);
      if (!st || !ed) return GDT_ERROR;
      *st = ToSystemTime(ed->dateTime());
      return GDT_VALID;
    }
    case DTM_SETSYSTEMTIME: {
      const auto* st = reinterpret_cast<const SYSTEMTIME*>(lp);
      if (!ed || (wp == static_cast<WPARAM>(GDT_VALID) && !st)) return FALSE;
      if (wp != static_cast<WPARAM>(GDT_VALID)) return TRUE;
      const QDateTime t(QDate(st->wYear, st->wMonth, st->wDay), QTime(st->wHour, st->wMinute, st->wSecond));
      if (!t.isValid()) return FALSE;
      ed->setDateTime(t);
      return TRUE;
    }
    case DTM_GETDATETIMEPICKERINFO: {
      auto* info = reinterpret_cast<DATETIMEPICKERINFO*>(lp);
      if (!info || info->cbSize < sizeof(DATETIMEPICKERINFO)) return 0;
      // Qt's editor has no child windows of its own: the parts have no handles.
      info->rcCheck = RECT{0, 0, 0, 0};
      info->stateCheck = 0;
      info->rcButton = RECT{s->Width() - 17, 0, s->Width(), s->Height()};
      info->stateButton = 0;
      info->hwndEdit = 0;
      info->hwndUD = 0;
      info->hwndDropDown = 0;
      return 0;
    }
    case WM_SETFONT:
      s->font = reinterpret_cast<HFONT>(wp);
      if (ed) ed->setFont(QFontOf(s->font));
      return 0;
    case WM_GETFONT: return reinterpret_cast<LRESULT>(s->font);
    case WM_GETDLGCODE: return DLGC_WANTARROWS | DLGC_WANTCHARS;
    case WM_ERASEBKGND: return 1;
    case WM_CHAR: return 0;  // the key press already reached the editor with its text
    case WM_KEYDOWN:
    case WM_KEYUP:
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
    case WM_LBUTTONDBLCLK:
    case WM_MOUSEMOVE:
    case WM_PAINT: {
      QEvent* e = CurrentQtEvent();
      if (IsNativeInput(e))
        if (NativeHooks* n = Native(s)) n->BaseEvent(e);
      if (msg == WM_PAINT && (!e || e->type() != QEvent::Paint)) {
        PAINTSTRUCT ps;
        BeginPaint(s->hwnd, &ps);
        EndPaint(s->hwnd, &ps);
      }
      return 0;
    }
    case WM_ENABLE:
      if (ed) ed->setEnabled(wp != 0);
      return 0;
    default: return DefaultProc(s, msg, wp, lp);
  }
}

}  // namespace ui

BOOL CDateTimeCtrl::Create(DWORD style, const RECT& rc, CWnd* parent, UINT id) {
  return CreateEx(0, "SysDateTimePick32", u"", style | WS_CHILD, rc, parent, id);
}
DWORD CDateTimeCtrl::GetTime(SYSTEMTIME* st) const {
  return static_cast<DWORD>(::SendMessage(m_hWnd, DTM_GETSYSTEMTIME, 0, reinterpret_cast<LPARAM>(st)));
}
BOOL CDateTimeCtrl::SetTime(const SYSTEMTIME* st) {
  return static_cast<BOOL>(SendMessage(DTM_SETSYSTEMTIME, static_cast<WPARAM>(GDT_VALID), reinterpret_cast<LPARAM>(st)));
}
