// The date-time picker window class ("SysDateTimePick32") over Qt's date-time editor: the
// sections, arrows, calendar popup and typing are Qt's; the window answers the picker's
// messages (the time as SYSTEMTIME, the picker's parts, the display format, the shown text)
// and tells its parent of the user's changes (DTN_DATETIMECHANGE; DTN_USERSTRING for a
// text of the user's own with DTS_APPCANPARSE). A display format without fields (" ")
// shows an empty field that keeps its date; its window text is the format's text.
#include <QDateTimeEdit>
#include <QEvent>
#include <QLineEdit>
#include <algorithm>
#include <cstring>

#include "platform/ui/listctrls.h"
#include "platform/ui/ui_internal.h"

namespace ui {
namespace {

struct DateTimeData : CtrlData {
  std::u16string format;    // as DTM_SETFORMAT gave it; empty: the picker's own
  bool blank = false;       // the format has no fields
  bool quiet = false;       // the picker itself changes the date: no DTN_DATETIMECHANGE
  bool userMode = false;    // the user types a text of his own
  bool userFresh = false;   // the next character replaces the text shown
  std::u16string userText;
};

QDateTimeEdit* Editor(WndState* s) { return qobject_cast<QDateTimeEdit*>(s->widget.data()); }
DateTimeData* DT(WndState* s) { return s->Ctrl<DateTimeData>(); }
QLineEdit* TextField(QDateTimeEdit* ed) { return ed ? ed->findChild<QLineEdit*>() : nullptr; }

constexpr DWORD kTimeFormatBits = 0x9;  // DTS_TIMEFORMAT
QString OwnFormat(const WndState* s) {
  return (s->style & kTimeFormatBits) == kTimeFormatBits ? QStringLiteral("HH:mm:ss") : QStringLiteral("dd.MM.yyyy");
}

// Whether a format names a field (letters outside quoted literals).
bool HasFields(const std::u16string& f) {
  bool quoted = false;
  for (char16_t c : f) {
    if (c == u'\'') quoted = !quoted;
    else if (!quoted && std::u16string_view(u"dMyhHmst").find(c) != std::u16string_view::npos) return true;
  }
  return false;
}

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

// Shows the date by the current format: the text hidden for a format without fields.
void ApplyFormat(WndState* s) {
  QDateTimeEdit* ed = Editor(s);
  DateTimeData* d = DT(s);
  if (!ed) return;
  const bool was = d->quiet;
  d->quiet = true;
  const QString f = d->format.empty() || d->blank
                        ? OwnFormat(s)
                        : QString::fromUtf16(d->format.data(), static_cast<qsizetype>(d->format.size()));
  const QDateTime keep = ed->dateTime();
  // The selected field stays selected across a change of format (as the control keeps it).
  const int section = ed->currentSectionIndex();
  ed->setDisplayFormat(f);
  ed->setDateTime(keep);
  d->quiet = was;
  if (QLineEdit* le = TextField(ed)) {
    QPalette pal = le->palette();
    // Blank: neither the text nor the selected field (highlighted, with its digits) shows.
    const QPalette own = ed->palette();
    pal.setColor(QPalette::Text, d->blank ? QColor(Qt::transparent) : own.color(QPalette::Text));
    pal.setColor(QPalette::Highlight, d->blank ? own.color(QPalette::Base) : own.color(QPalette::Highlight));
    pal.setColor(QPalette::HighlightedText,
                 d->blank ? QColor(Qt::transparent) : own.color(QPalette::HighlightedText));
    le->setPalette(pal);
    le->setText(ed->text());
  }
  if (ed->sectionCount() > 0) ed->setCurrentSectionIndex(std::clamp(section, 0, ed->sectionCount() - 1));
}

std::u16string ShownText(WndState* s) {
  DateTimeData* d = DT(s);
  if (d->userMode) return d->userText;
  if (d->blank) return d->format;
  QDateTimeEdit* ed = Editor(s);
  if (!ed) return {};
  const QString t = ed->text();
  return std::u16string(reinterpret_cast<const char16_t*>(t.utf16()), static_cast<size_t>(t.size()));
}

void ShowUserText(WndState* s) {
  DateTimeData* d = DT(s);
  if (QLineEdit* le = TextField(Editor(s))) {
    QPalette pal = le->palette();
    pal.setColor(QPalette::Text, Editor(s)->palette().color(QPalette::Text));
    le->setPalette(pal);
    le->setText(QString::fromUtf16(d->userText.data(), static_cast<qsizetype>(d->userText.size())));
  }
}

void BeginUserText(WndState* s) {
  DateTimeData* d = DT(s);
  d->userText = ShownText(s);
  d->userMode = true;
  d->userFresh = true;
  ShowUserText(s);
}

// The end of the user's own text: told to the parent (when kept), then the date shown again.
void EndUserText(WndState* s, bool keep) {
  DateTimeData* d = DT(s);
  if (!d->userMode) return;
  d->userMode = false;
  const std::u16string text = d->userText;
  const HWND h = s->hwnd;
  if (keep) {
    QDateTimeEdit* ed = Editor(s);
    NMDATETIMESTRINGW nm{};
    nm.pszUserString = text.c_str();
    nm.st = ed ? ToSystemTime(ed->dateTime()) : SYSTEMTIME{};
    nm.dwFlags = static_cast<DWORD>(GDT_VALID);
    const SYSTEMTIME before = nm.st;
    NotifyParent(s, DTN_USERSTRINGW, &nm.nmhdr);
    s = State(h);
    if (!s) return;
    // The owner parsed the text into another date: taken, and told as a change.
    ed = Editor(s);
    if (ed && nm.dwFlags == static_cast<DWORD>(GDT_VALID) && std::memcmp(&before, &nm.st, sizeof before) != 0) {
      const QDateTime t(QDate(nm.st.wYear, nm.st.wMonth, nm.st.wDay), QTime(nm.st.wHour, nm.st.wMinute, nm.st.wSecond));
      if (t.isValid()) ed->setDateTime(t);
      s = State(h);
      if (!s) return;
    }
  }
  ApplyFormat(s);
}

// Keys while the user types his own text; true when the key was taken.
bool UserKey(WndState* s, UINT msg, WPARAM wp) {
  DateTimeData* d = DT(s);
  if (msg == WM_KEYDOWN) {
    switch (wp) {
      case VK_RETURN: EndUserText(s, true); return true;
      case VK_ESCAPE: EndUserText(s, false); return true;
      case VK_BACK:
        if (d->userFresh) d->userText.clear();
        else if (!d->userText.empty()) d->userText.pop_back();
        d->userFresh = false;
        ShowUserText(s);
        return true;
      default: return true;  // the field's own keys do nothing meanwhile
    }
  }
  if (msg == WM_CHAR && wp >= 0x20) {
    if (d->userFresh) d->userText.clear();
    d->userFresh = false;
    d->userText.push_back(static_cast<char16_t>(wp));
    ShowUserText(s);
  }
  return true;
}

}  // namespace

void DateTimeUserChanged(HWND h) {
  WndState* s = State(h);
  if (!s || DT(s)->quiet) return;
  QDateTimeEdit* ed = Editor(s);
  NMDATETIMECHANGE nm{};
  nm.dwFlags = static_cast<DWORD>(GDT_VALID);
  nm.st = ed ? ToSystemTime(ed->dateTime()) : SYSTEMTIME{};
  NotifyParent(s, DTN_DATETIMECHANGE, &nm.nmhdr);
}

LRESULT DateTimeProc(WndState* s, UINT msg, WPARAM wp, LPARAM lp) {
  QDateTimeEdit* ed = Editor(s);
  DateTimeData* d = DT(s);
  const bool canParse = (s->style & DTS_APPCANPARSE) != 0;
  if (d->userMode && (msg == WM_KEYDOWN || msg == WM_CHAR)) {
    UserKey(s, msg, wp);
    return 0;
  }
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
      d->quiet = true;
      const int section = ed->currentSectionIndex();
      ed->setDateTime(t);
      if (ed->sectionCount() > 0) ed->setCurrentSectionIndex(std::clamp(section, 0, ed->sectionCount() - 1));
      d->quiet = false;
      return TRUE;
    }
    case DTM_SETFORMATW: {
      const auto* f = reinterpret_cast<const WCHAR*>(lp);
      d->format = f ? std::u16string(f) : std::u16string();
      d->blank = f && !HasFields(d->format);
      if (!d->userMode) ApplyFormat(s);
      InvalidateRect(s->hwnd, nullptr, TRUE);
      return TRUE;
    }
    case WM_GETTEXT: {
      const std::u16string t = ShownText(s);
      auto* buf = reinterpret_cast<WCHAR*>(lp);
      if (!buf || wp == 0) return 0;
      const size_t n = std::min(t.size(), static_cast<size_t>(wp) - 1);
      std::copy(t.begin(), t.begin() + static_cast<std::ptrdiff_t>(n), buf);
      buf[n] = 0;
      return static_cast<LRESULT>(n);
    }
    case WM_GETTEXTLENGTH: return static_cast<LRESULT>(ShownText(s).size());
    case WM_KILLFOCUS:
      EndUserText(s, true);
      return DefaultProc(s, msg, wp, lp);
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
    case WM_GETDLGCODE: return DLGC_WANTARROWS | DLGC_WANTCHARS | (d->userMode ? DLGC_WANTALLKEYS : 0);
    case WM_ERASEBKGND: return 1;
    case WM_CHAR:
      // A text of the user's own starts with a character typed into a field-less format.
      if (canParse && d->blank && wp >= 0x20) {
        BeginUserText(s);
        UserKey(s, msg, wp);
      }
      return 0;  // otherwise the key press already reached the editor with its text
    case WM_KEYDOWN:
      if (canParse && wp == VK_F2) {
        BeginUserText(s);
        return 0;
      }
      [[fallthrough]];
    case WM_KEYUP:
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
    case WM_LBUTTONDBLCLK:
    case WM_MOUSEMOVE:
    case WM_PAINT: {
      QEvent* e = CurrentQtEvent();
      ForwardNativeInput(s, e);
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
BOOL CDateTimeCtrl::SetFormat(const WCHAR* format) {
  return static_cast<BOOL>(SendMessage(DTM_SETFORMATW, 0, reinterpret_cast<LPARAM>(format)));
}
