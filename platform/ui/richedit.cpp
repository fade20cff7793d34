// The rich edit window class ("RichEdit20W") over Qt's rich text editor, read-only: its
// text comes from EM_STREAMIN (an EDITSTREAM callback, SF_RTF or SF_TEXT) or WM_SETTEXT (RTF
// when it starts with "{\rtf", plain otherwise); RTF is read by the layer's own reader
// (rtf_reader.h), since Qt reads no RTF. Selection changes are reported as EN_SELCHANGE when
// EM_SETEVENTMASK asked for ENM_SELCHANGE; EM_SETSEL / EM_EXSETSEL move the selection (a
// start of -1 collapses it at the end of the text). Scrolling, the mouse and painting are
// Qt's.
#include <QAbstractTextDocumentLayout>
#include <QEvent>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>

#include "platform/base/codepage.h"
#include "platform/ui/commctrl.h"
#include "platform/ui/rtf_reader.h"
#include "platform/ui/ui_internal.h"

namespace ui {
namespace {

// Serves the rich edit messages for a window whose content lives in a QTextEdit, translating
// between Win32 structures and Qt's document and cursor. RichEditProc takes the messages: new text
// goes through ShowBytes or ShowPlain into the editor and is then read back by PlainText into
// s->text. Qt's cursor signals, connected in InitRichEditWidget, run NotifySelection, which
// compares the selection with the last one recorded in this per-window data before telling the
// parent. Editor gives null when the widget is absent or of another class, so its result has to be
// tested before use.
struct RichEditData : CtrlData {
  DWORD eventMask = ENM_NONE;
  bool notifying = false;
  CHARRANGE reported{0, 0};
};

QTextEdit* Editor(WndState* s) { return qobject_cast<QTextEdit*>(s->widget.data()); }

QFont BaseFont(WndState* s) { return s->font ? QFontOf(s->font) : QFontOf(DefaultGuiFont()); }

// Lines of a plain text: "\r\n" and a lone '\r' end a line.
QString PlainLines(std::u16string_view t) {
  QString q;
  // The result is never longer than the input, so one reservation is enough.
  q.reserve(static_cast<qsizetype>(t.size()));
  for (std::size_t i = 0; i < t.size(); ++i) {
    if (t[i] == u'\r') {
      q += QChar(u'\n');
      // Skipping the '\n' of a pair makes "a\r\nb" one break, while "a\r\rb" gives two.
      if (i + 1 < t.size() && t[i + 1] == u'\n') ++i;
    } else {
      q += QChar(t[i]);
    }
  }
  return q;
}

void ShowRtf(QTextEdit* te, const RTF_DOCUMENT& d, const QFont& base) {
  QTextDocument* doc = te->document();
  doc->clear();
  doc->setDefaultFont(base);
  QTextCursor c(doc);
  // A cleared document still holds one empty block. The first paragraph takes it over by setting
  // its format; inserting a block there would leave a blank line on top.
  bool first = true;
  for (const RTF_PARAGRAPH& p : d.paragraphs) {
    QTextBlockFormat bf;
    bf.setAlignment(p.align == RTF_ALIGN_CENTER  ? Qt::AlignHCenter
                    : p.align == RTF_ALIGN_RIGHT ? Qt::AlignRight
                                                 : Qt::AlignLeft);
    // 1440 twips an inch at 96 pixels an inch: 15 twips a pixel.
    bf.setLeftMargin(p.leftTwips / 15.0);
    // Example: 720 twips left and -360 first give a margin of 48 pixels and an indent of -24, so
    // the first line starts at 24 and the others at 48.
    bf.setTextIndent(p.firstTwips / 15.0);
    // A hanging first line tabs to the paragraph's left indent, as in RTF.
    if (p.firstTwips < 0) bf.setTabPositions({QTextOption::Tab(-p.firstTwips / 15.0, QTextOption::LeftTab)});
    if (first) c.setBlockFormat(bf);
    else c.insertBlock(bf);
    first = false;
    for (const RTF_RUN& r : p.runs) {
      QTextCharFormat cf;
      cf.setFontFamilies({r.format.face.empty() ? base.family() : QtFamilyOf(r.format.face)});
      // Sizes come in half points: 24 is 12 points.
      cf.setFontPointSize(r.format.halfPoints / 2.0);
      cf.setFontWeight(r.format.bold ? QFont::Bold : QFont::Normal);
      cf.setFontItalic(r.format.italic);
      cf.setFontUnderline(r.format.underline);
      cf.setForeground(r.format.hasColor ? QColorOf(r.format.color) : te->palette().color(QPalette::Text));
      QString text = QString::fromUtf16(r.text.data(), static_cast<qsizetype>(r.text.size()));
      // insertText would start a new block at '\n'. A line separator breaks the line inside the
      // same paragraph, which keeps its alignment and indents whole.
      text.replace(QChar(u'\n'), QChar(QChar::LineSeparator));
      c.insertText(text, cf);
    }
  }
  te->moveCursor(QTextCursor::Start);
}

void ShowPlain(QTextEdit* te, std::u16string_view text, const QFont& base) {
  // Nothing of an RTF shown before carries over: the editor keeps its cursor's formats.
  te->document()->clear();
  te->setTextCursor(QTextCursor(te->document()));
  // setPlainText inserts with the current character format, so this reset has to come before it;
  // otherwise bold or colour from an earlier run could spread over the plain text.
  te->setCurrentCharFormat(QTextCharFormat());
  te->document()->setDefaultFont(base);
  te->setPlainText(PlainLines(text));
  te->moveCursor(QTextCursor::Start);
}

// The text as it arrives, RTF or not.
void ShowBytes(WndState* s, std::string_view bytes, bool rtf) {
  QTextEdit* te = Editor(s);
  if (!te) return;
  RTF_DOCUMENT d;
  // RtfRead refuses bytes without the RTF signature; they are then shown as CP1251 plain text,
  // just as when rtf is false.
  if (rtf && RtfRead(bytes, &d)) ShowRtf(te, d, BaseFont(s));
  else ShowPlain(te, Utf16FromCp1251(bytes), BaseFont(s));
}

// A paragraph break is one position here but two characters in PlainText, so these offsets do not
// index s->text beyond the first break.
CHARRANGE Selection(QTextEdit* te) {
  const QTextCursor c = te->textCursor();
  return CHARRANGE{static_cast<LONG>(c.selectionStart()), static_cast<LONG>(c.selectionEnd())};
}

// Qt counts the final paragraph separator too: "abc" has a count of 4 and ends at 3, an empty
// document has 1 and ends at 0.
int TextEnd(QTextEdit* te) { return std::max(0, te->document()->characterCount() - 1); }

// Positions are clamped because QTextCursor rejects one outside the document. With 10 characters,
// (0, -1) selects 0 to 10 and (5, 99) selects 5 to 10.
void SetSelection(QTextEdit* te, LONG start, LONG end) {
  QTextCursor c = te->textCursor();
  const int last = TextEnd(te);
  if (start < 0) {
    c.clearSelection();
    c.setPosition(last);
  } else {
    const int a = std::min<int>(static_cast<int>(start), last);
    const int b = end < 0 ? last : std::min<int>(static_cast<int>(end), last);
    c.setPosition(a);
    c.setPosition(b, QTextCursor::KeepAnchor);
  }
  // textCursor() returned a copy, so nothing moves on screen until it is set back; this is also
  // what makes Qt emit the signals that lead to NotifySelection.
  te->setTextCursor(c);
}

// Both cursor signals lead here, so one move may arrive twice; the comparison with the recorded
// range drops the repeat.
void NotifySelection(HWND h) {
  WndState* s = State(h);
  QTextEdit* te = s ? Editor(s) : nullptr;
  if (!te) return;
  auto* d = s->Ctrl<RichEditData>();
  const CHARRANGE now = Selection(te);
  if (d->notifying || !(d->eventMask & ENM_SELCHANGE)) {
    // Recorded even when nothing is sent, so a later comparison starts from the real selection.
    // This also stops a parent that moves the selection inside its handler from causing nested
    // notifications.
    d->reported = now;
    return;
  }
  if (now.cpMin == d->reported.cpMin && now.cpMax == d->reported.cpMax) return;
  d->reported = now;
  SELCHANGE sc{};
  sc.chrg = now;
  sc.seltyp = now.cpMin == now.cpMax ? SEL_EMPTY : SEL_TEXT;
  d->notifying = true;
  InUse hold(h);
  NotifyParent(s, EN_SELCHANGE, &sc.nmhdr);
  // The parent's handler may have destroyed the window, so the state is looked up again by handle
  // and s is not used after the call.
  if (WndState* after = State(h)) {
    auto* da = after->Ctrl<RichEditData>();
    da->notifying = false;
    if (QTextEdit* t = Editor(after)) da->reported = Selection(t);
  }
}

std::u16string PlainText(QTextEdit* te) {
  const QString t = te->document()->toPlainText();
  std::u16string out;
  for (QChar ch : t) {
    if (ch == QChar(u'\n')) out += u"\r\n";
    else if (ch == QChar(QChar::LineSeparator)) out += u'\v';
    else out += static_cast<char16_t>(ch.unicode());
  }
  return out;
}

}  // namespace

void InitRichEditWidget(WndState* s, QWidget* w) {
  auto* te = qobject_cast<QTextEdit*>(w);
  if (!te) return;
  te->setFrameStyle(0);
  te->setReadOnly(true);
  te->setUndoRedoEnabled(false);
  te->setAcceptRichText(false);
  te->setLineWrapMode(QTextEdit::WidgetWidth);
  te->setVerticalScrollBarPolicy((s->style & WS_VSCROLL) ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
  te->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  QPalette pal = te->palette();
  pal.setColor(QPalette::Base, QColorOf(GetSysColor(COLOR_WINDOW)));
  // ShowRtf gives this colour to runs that have none of their own, so the palette must be set
  // before any RTF is shown.
  pal.setColor(QPalette::Text, QColorOf(GetSysColor(COLOR_WINDOWTEXT)));
  te->setPalette(pal);
  if (!s->text.empty()) ShowPlain(te, s->text, BaseFont(s));
  // The signal handlers keep the handle, not the state pointer; NotifySelection looks the state up
  // on each call and returns when there is none.
  const HWND h = s->hwnd;
  // Connected after the initial text is in place, so filling it in does not run NotifySelection.
  QObject::connect(te, &QTextEdit::selectionChanged, te, [h] { NotifySelection(h); });
  QObject::connect(te, &QTextEdit::cursorPositionChanged, te, [h] { NotifySelection(h); });
}

LRESULT RichEditProc(WndState* s, UINT msg, WPARAM wp, LPARAM lp) {
  QTextEdit* te = Editor(s);
  switch (msg) {
    case EM_STREAMIN: {
      auto* es = reinterpret_cast<EDITSTREAM*>(lp);
      if (!es || !es->pfnCallback) return 0;
      es->dwError = 0;
      std::string bytes;
      BYTE buf[4096];
      // The callback is asked for more until it gives no bytes or an error, and the whole stream
      // is collected before parsing.
      for (;;) {
        LONG got = 0;
        const DWORD err = es->pfnCallback(es->dwCookie, buf, static_cast<LONG>(sizeof buf), &got);
        // The callback's error goes back to the caller in dwError; what arrived before it is still
        // shown.
        if (err != 0) {
          es->dwError = err;
          break;
        }
        if (got <= 0) break;
        // The count is the callback's own claim, so it is limited to the size of buf.
        bytes.append(reinterpret_cast<const char*>(buf), static_cast<std::size_t>(std::min<LONG>(got, sizeof buf)));
      }
      ShowBytes(s, bytes, (wp & SF_RTF) != 0 && IsRtfText(bytes));
      if (te) s->text = PlainText(te);
      // Breaks count once here: "ab\r\ncd" returns 5, while WM_GETTEXTLENGTH gives 6.
      return te ? static_cast<LRESULT>(TextEnd(te)) : 0;
    }
    case WM_SETTEXT: {
      const auto* t = reinterpret_cast<const WCHAR*>(lp);
      const std::u16string text = t ? std::u16string(t) : std::u16string();
      // The RTF reader works on bytes and starts out in CP1251, hence the conversion.
      if (text.rfind(u"{\\rtf", 0) == 0) ShowBytes(s, Cp1251FromUtf16(text), true);
      else if (te) ShowPlain(te, text, BaseFont(s));
      // With an editor, s->text holds the text as displayed, not the RTF source.
      s->text = te ? PlainText(te) : text;
      return TRUE;
    }
    case WM_GETTEXT: {
      auto* buf = reinterpret_cast<WCHAR*>(lp);
      if (!buf || wp == 0) return 0;
      return static_cast<LRESULT>(wcsncpy16(buf, static_cast<size_t>(wp), te ? PlainText(te) : s->text));
    }
    case WM_GETTEXTLENGTH: return static_cast<LRESULT>((te ? PlainText(te) : s->text).size());
    case EM_SETEVENTMASK: {
      auto* d = s->Ctrl<RichEditData>();
      const DWORD old = d->eventMask;
      d->eventMask = static_cast<DWORD>(lp);
      // The present selection becomes the baseline, so only later moves are reported.
      if (te) d->reported = Selection(te);
      return static_cast<LRESULT>(old);
    }
    case EM_GETEVENTMASK: return static_cast<LRESULT>(s->Ctrl<RichEditData>()->eventMask);
    case EM_SETSEL:
      // wp is unsigned; the signed cast lets a start of -1 reach SetSelection as negative.
      if (te) SetSelection(te, static_cast<LONG>(static_cast<INT_PTR>(wp)), static_cast<LONG>(lp));
      return 0;
    case EM_EXSETSEL: {
      const auto* r = reinterpret_cast<const CHARRANGE*>(lp);
      if (te && r) SetSelection(te, r->cpMin, r->cpMax);
      // Returns the end after clamping, which may be less than the caller asked for.
      return te ? Selection(te).cpMax : 0;
    }
    case EM_EXGETSEL: {
      auto* r = reinterpret_cast<CHARRANGE*>(lp);
      if (r) *r = te ? Selection(te) : CHARRANGE{0, 0};
      return 0;
    }
    case EM_GETSEL: {
      const CHARRANGE r = te ? Selection(te) : CHARRANGE{0, 0};
      if (wp) *reinterpret_cast<DWORD*>(wp) = static_cast<DWORD>(r.cpMin);
      if (lp) *reinterpret_cast<DWORD*>(lp) = static_cast<DWORD>(r.cpMax);
      // Each half holds 16 bits, so positions above 65535 are complete only through the two
      // pointers.
      return MAKELRESULT(static_cast<WORD>(r.cpMin), static_cast<WORD>(r.cpMax));
    }
    case EM_SETREADONLY: return TRUE;  // always read-only here
    case WM_SETFONT:
      s->font = reinterpret_cast<HFONT>(wp);
      // Runs from ShowRtf carry their own family and size and keep them; plain text follows the
      // new default.
      if (te) te->document()->setDefaultFont(BaseFont(s));
      return 0;
    case WM_GETFONT: return reinterpret_cast<LRESULT>(s->font);
    // Keeps the arrow keys for this control in a dialog, while Tab still moves the focus.
    case WM_GETDLGCODE: return DLGC_WANTARROWS;
    case WM_ERASEBKGND: return 1;  // the editor paints its own background
    case WM_CHAR: return 0;
    case WM_KEYDOWN:
    case WM_KEYUP:
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
    case WM_LBUTTONDBLCLK:
    case WM_MOUSEMOVE:
    case WM_PAINT: {
      QEvent* e = CurrentQtEvent();
      if (msg == WM_PAINT) {
        // This pair draws nothing itself; the drawing comes from the Qt event forwarded below.
        PAINTSTRUCT ps;
        BeginPaint(s->hwnd, &ps);
        EndPaint(s->hwnd, &ps);
      }
      ForwardNativeInput(s, e);
      return 0;
    }
    case WM_ENABLE:
      if (te) te->setEnabled(wp != 0);
      return 0;
    default: return DefaultProc(s, msg, wp, lp);
  }
}

}  // namespace ui
