// The message box cDlg_Info and the functions that show it (see msgbox.h).
#include "prj/gui/cntrls/msgbox.h"

#include "platform/base/codepage.h"
#include "prj/funct/dbg_assert.h"
#include "prj/funct/log.h"
#include "prj/gui/cntrls/dataexch_rslt.h"
#include "prj/gui/cntrls/drawfunc.h"
#include "prj/gui/cntrls/layout.h"
#include "prj/gui/cntrls/progresscntrl.h"

using namespace Gdiplus;

// Shows modal message boxes while the busy bar is paused. The public functions pick a template, a
// kind and the texts; most go through RunBox, while MsgBoxDataExch builds its own cDlg_Info. The
// dialog measures its texts in DoLayout, takes positions and any growth from CalcInfoLayout, and
// OnPaint draws from the stored rectangles. On a thread with a current cHeldBoxes, MsgBox and
// MsgBoxDataExch queue a copy instead, and Show later replays it through the same two functions.
// LoadInfoIcons has to run before a box can show its icon.
const WCHAR TXT_SYS_ERR[] = u"Системная ошибка";
const WCHAR TXT_USER_ERR[] = u"Ошибка пользователя";
const WCHAR TXT_CALL_ADMIN[] = u"Обратитесь к администратору системы.";
const WCHAR TXT_NO_SERVER_REPLY[] = u"Нет ответа от сервера.";
const WCHAR TXT_NO_DB_CONN[] = u"Нет соединения с БД.";
const WCHAR TXT_DB_ERR[] = u"Ошибка при обращении к БД.";
const WCHAR TXT_ATTENTION[] = u"Внимание";
const WCHAR TXT_INFORMATION[] = u"Информация";

// Indexed by INFO_KIND_*, so the order must match that enum; entry 0 stands for INFO_KIND_NONE and
// is never loaded. A path has room for 31 characters and the terminating zero.
INFO_ICON InfoIcon[5] = {{u"", nullptr},
                         {u"Img\\icon-err.png", nullptr},
                         {u"Img\\Icon _ attention.png", nullptr},
                         {u"Img\\icon-success.png", nullptr},
                         {u"Img\\icon-question.png", nullptr}};
// Set by DoLayout from the icon's width and read by OnPaint as both width and height, so an icon
// is drawn square. 0 means that no icon is drawn.
INT InfoIconSize = 48;

namespace {

constexpr DWORD kBoxStyle = WS_POPUP | WS_VISIBLE | DS_CENTER | DS_SETFONT;
constexpr DWORD kBttnStyle = WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON;
const DLGTEMPLATE_T kInfo{IDD_DLG_INFO, 0, 0, 159, 35, kBoxStyle, 0, "Inter-Regular", 12, nullptr,
                          {{"Button", IDOK, "OK", 109, 16, 42, 14, kBttnStyle, 0}}};
const DLGTEMPLATE_T kInfoDel{IDD_DLG_INFO_DEL, 0, 0, 196, 113, kBoxStyle, 0, "Inter-Regular", 12, nullptr,
                             {{"Button", IDOK, "Удалить", 129, 92, 60, 14, kBttnStyle, 0},
                              {"Button", IDCANCEL, "Не удалять", 65, 92, 60, 14, kBttnStyle, 0}}};
const DLGTEMPLATE_T kInfoYesNo{IDD_DLG_INFO_YESNO, 0, 0, 196, 111, kBoxStyle, 0, "Inter-Regular", 12, nullptr,
                               {{"Button", IDOK, "Yes", 118, 92, 69, 14, kBttnStyle, 0},
                                {"Button", IDCANCEL, "No", 44, 92, 69, 14, kBttnStyle, 0}}};
// Registers the templates during static initialisation. kTemplates stands below the three
// templates because objects in one source file are initialised in order of definition.
struct Templates {
  Templates() {
    ui::RegisterDialogTemplate(&kInfo);
    ui::RegisterDialogTemplate(&kInfoDel);
    ui::RegisterDialogTemplate(&kInfoYesNo);
  }
} kTemplates;

// The box's log writes: appended to the entry in progress, then written at once.
void LogBoxText(const char* prefix, const WCHAR* text, bool lineEnd) {
  LogLocker hold;
  if (prefix) LogAppend("%s", prefix);
  LogAppendW(text ? text : u"", LOG_WIDE_WINDOW);
  if (lineEnd) LogAppend("\r\n");
  LogWriteLine();
}

// Texts are passed as bare pointers and not copied, which works because DoModal returns only after
// the box has closed. A null button text keeps the template's caption. Note the order: bttn2
// (IDCANCEL) comes before bttn1 (IDOK).
INT_PTR RunBox(UINT idd, INT kind, const WCHAR* caption, const WCHAR* text, const WCHAR* hint, const WCHAR* bttn2,
               const WCHAR* bttn1, const char* logPrefix, bool logBefore, bool logLineEnd) {
  // The bar's own window is topmost, so it is hidden before the box appears. The inner block
  // destroys the box before PrgResume brings the bar back.
  PrgPause();
  INT_PTR r;
  {
    cDlg_Info box(idd, kind);
    box.m_pCaption = caption;
    box.m_pText = text;
    box.m_pHint = hint;
    box.m_pTxtBttn2 = bttn2;
    box.m_pTxtBttn1 = bttn1;
    if (logBefore) LogBoxText(logPrefix, text, logLineEnd);
    r = box.DoModal();
  }
  PrgResume();
  return r;
}

}  // namespace

void LoadInfoIcons() {
  for (int k = 1; k <= 4; ++k) {
    // The Img folder beside the program, whatever the current folder is.
    std::u16string path = std::u16string(Layout.ProgDir) + InfoIcon[k].Path;
    for (char16_t& c : path)
      if (c == u'\\') c = u'/';
    // Deleting the old image first lets the function be called again without leaking; on the first
    // call the pointer is null and delete does nothing.
    delete InfoIcon[k].pImg;
    InfoIcon[k].pImg = new Bitmap(path.c_str());
    // A Bitmap that failed to load is still an object, but its width is 0. It stays in the table,
    // and DoLayout then gets an icon size of 0, so the box appears without an icon.
    if (InfoIcon[k].pImg->GetWidth() == 0) LOG_TXTW(InfoIcon[k].Path, "Err. Load Img: ");
  }
}

namespace {
bool AssertBox(const WCHAR* text, const WCHAR* caption, bool yesNo) {
  // With only an OK button the answer is IDOK, so the result is false; true comes only from Yes.
  return MessageBoxW(0, text, caption, MB_ICONWARNING | (yesNo ? MB_YESNO : MB_OK)) == IDYES;
}
}  // namespace

void InstallAssertBox() { DbgSetAssertBox(&AssertBox); }

namespace {
// The list that collects this thread's boxes, or null when boxes are shown at once. It is not
// owned, so the cHeldBoxes must outlive the cHoldBoxes that points to it.
thread_local cHeldBoxes* t_pHeldBoxes = nullptr;

// Copies the text, since the caller's buffer may be gone when Show runs. Null stays distinct from
// an empty string: a null hint takes no room in the layout, and a null detail changes what
// MsgBoxDataExch shows.
std::optional<std::u16string> Kept(const WCHAR* t) {
  return t ? std::optional<std::u16string>(t) : std::nullopt;
}
const WCHAR* Text(const std::optional<std::u16string>& t) { return t ? t->c_str() : nullptr; }
}  // namespace

// Scopes can nest: each one remembers the previous list and puts it back, so they must end in
// reverse order and on the thread that created them.
cHoldBoxes::cHoldBoxes(cHeldBoxes* into) : prev_(t_pHeldBoxes) { t_pHeldBoxes = into; }
cHoldBoxes::~cHoldBoxes() { t_pHeldBoxes = prev_; }

void cHeldBoxes::Show() {
  std::vector<Box> boxes;
  // The list is emptied before the first box opens. Boxes run a message loop, and one queued
  // meanwhile goes into the fresh list without disturbing this iteration.
  boxes.swap(boxes_);
  for (const Box& b : boxes) {
    if (b.dataExch) MsgBoxDataExch(Text(b.caption), b.kind, Text(b.text));
    else MsgBox(b.kind, Text(b.caption), Text(b.text), Text(b.hint));
  }
}

void MsgBox(INT kind, const WCHAR* caption, const WCHAR* text, const WCHAR* hint) {
  // A held box is neither shown nor logged here; both happen when Show calls this function again.
  if (t_pHeldBoxes) {
    t_pHeldBoxes->boxes_.push_back({false, kind, Kept(caption), Kept(text), Kept(hint)});
    return;
  }
  RunBox(IDD_DLG_INFO, kind, caption, text, hint, nullptr, nullptr, nullptr, true, true);
}

// The kind argument is ignored. INFO_KIND_WARNING is what makes OnInitDialog start the closing
// timer, so MsgBox called with that kind closes itself too.
void MsgBoxWarning(INT, const WCHAR* caption, const WCHAR* text, const WCHAR* hint) {
  RunBox(IDD_DLG_INFO, INFO_KIND_WARNING, caption, text, hint, nullptr, nullptr, nullptr, false, false);
}

// Returns IDOK for yes and IDCANCEL for no. The caller needs the answer at once, so the question
// is never queued, even under a cHoldBoxes. Only a yes is logged, after the box has closed.
INT_PTR MsgBoxYesNo(const WCHAR* caption, const WCHAR* text, const WCHAR* hint, const WCHAR* textNo,
                    const WCHAR* textYes) {
  const INT_PTR r =
      RunBox(IDD_DLG_INFO_YESNO, INFO_KIND_QUESTION, caption, text, hint, textNo, textYes, nullptr, false, false);
  if (r == IDOK) LogBoxText("_____ ", text, false);
  return r;
}

INT_PTR MsgBoxDel(const WCHAR* caption, const WCHAR* text, const WCHAR* hint) {
  return RunBox(IDD_DLG_INFO_DEL, INFO_KIND_QUESTION, caption, text, hint, nullptr, nullptr, nullptr, false, false);
}

// With a detail, the detail becomes the main text and the code's text moves to the hint; without
// one, the code's text stands alone. Codes outside 1 to DATA_EXCH_RSLT_COUNT - 1, including 0,
// give TXT_UNKNOWN_ERROR.
void DataExchBoxTexts(int code, const WCHAR* detail, std::u16string* text, std::u16string* hint) {
  std::u16string codeText = (code >= 1 && code < DATA_EXCH_RSLT_COUNT) ? TXT_DATA_EXCH_RSLT[code] : TXT_UNKNOWN_ERROR;
  // As a hint the code's text is closed with a full stop unless it already ends in a full stop, an
  // exclamation or a question mark. The empty check must come first because back() needs at least
  // one character.
  if (detail && !codeText.empty() && codeText.size() < 255) {
    const char16_t last = codeText.back();
    if (last != u'.' && last != u'!' && last != u'?') codeText += u'.';
  }
  if (detail) {
    *text = detail;
    *hint = codeText;
  } else {
    *text = codeText;
    hint->clear();
  }
}

void MsgBoxDataExch(const WCHAR* caption, int code, const WCHAR* detail) {
  if (t_pHeldBoxes) {
    t_pHeldBoxes->boxes_.push_back({true, code, Kept(caption), Kept(detail), std::nullopt});
    return;
  }
  std::u16string text, hint;
  DataExchBoxTexts(code, detail, &text, &hint);
  // The log gets the text of the code in both cases, not the caller's detail.
  const std::u16string shown = detail ? hint : text;
  PrgPause();
  {
    cDlg_Info box(IDD_DLG_INFO, INFO_KIND_ERR);
    box.m_pCaption = caption;
    box.m_pText = text.c_str();
    // Null rather than an empty string, because DoLayout takes any non-null hint as present and
    // reserves the gap for it.
    box.m_pHint = detail ? hint.c_str() : nullptr;
    LogBoxText("_____ ", shown.c_str(), false);
    box.DoModal();
  }
  PrgResume();
}

INFO_LAYOUT CalcInfoLayout(INT W, INT H, INT y0, INT c, INT I, INT tw, INT th, bool hasHint, INT hw, INT hh) {
  (void)H;
  INFO_LAYOUT o{};
  o.rcCaption = RECT{0, 0, W, c + 30};
  const INT m = hasHint ? std::max(tw, hw) : tw;
  // The width left beside the icon and the wider text is split in two around the text, with at
  // least 60 in all. For W 400, I 48 and tw 300, fw is 22, so dW becomes 38 and x 108; the text
  // ends at 408 in a box now 438 wide, leaving 30 at the right.
  INT fw = W - 30 - I - m;
  if (fw < 60) {
    o.dW = 60 - fw;
    fw = 60;
    o.rcCaption.right += o.dW;
  }
  const INT x = I + fw / 2 + 30;
  const INT b = hasHint ? th + hh + 25 : th;
  // The same split between the caption line and the OK button, with at least 50 in all. For y0
  // 150, c 16 and th 90 without a hint, fh is 14, so dH is 36; the text runs from 71 to 161 and
  // the button moves down to 186.
  INT fh = y0 - (c + 30) - b;
  if (fh < 50) {
    o.dH = 50 - fh;
    fh = 50;
  }
  o.rcText = RECT{x, c + 30 + fh / 2, x + tw, c + 30 + fh / 2 + th};
  o.rcHint = RECT{x, o.rcText.bottom + 25, x + hw, o.rcText.bottom + 25 + hh};
  // The icon is centred in the space left of the text, but never starts closer than 30 to the
  // edge: x 189 with I 48 gives 70, while the minimum x of 108 gives 30.
  o.icon.x = x > I + 60 ? (x - I) / 2 : 30;
  o.icon.y = o.rcText.top;
  if (!hasHint && th < I) o.icon.y = o.rcText.top - th / 2;
  return o;
}

// ---- cDlg_Info ---------------------------------------------------------------------------------
BEGIN_MESSAGE_MAP(cDlg_Info, CDialog)
  ON_WM_PAINT()
  ON_WM_TIMER()
  ON_WM_WINDOWPOSCHANGED()
  ON_WM_DESTROY()
END_MESSAGE_MAP()

cDlg_Info::cDlg_Info(UINT idd, INT kind) : CDialog(idd, nullptr), m_Kind(kind) {}
cDlg_Info::~cDlg_Info() = default;

void cDlg_Info::DoDataExchange(CDataExchange* pDX) {
  CDialog::DoDataExchange(pDX);
  // Only the two-button templates contain IDCANCEL, so INFO_KIND_QUESTION must be paired with one
  // of them.
  if (m_Kind == INFO_KIND_QUESTION) DDX_Control(pDX, IDCANCEL, m_Bttn2);
  if (m_Kind != INFO_KIND_NONE) DDX_Control(pDX, IDOK, m_Bttn1);
}

BOOL cDlg_Info::OnInitDialog() {
  CDialog::OnInitDialog();
  // Frame styles go before DoLayout, which takes the window's size as the area to paint.
  ModifyStyle(WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | DS_MODALFRAME | WS_CLIPCHILDREN, 0, SWP_FRAMECHANGED);
  if (m_pTxtBttn2 && m_Bttn2.m_hWnd) m_Bttn2.SetWindowText(m_pTxtBttn2);
  if (m_pTxtBttn1 && m_Bttn1.m_hWnd) m_Bttn1.SetWindowText(m_pTxtBttn1);
  DoLayout();
  if (m_Kind == INFO_KIND_WARNING) {
    // The window handle doubles as the timer id, and OnTimer and DestroyWindow must use the same
    // value.
    SetTimer(static_cast<UINT_PTR>(m_hWnd), 45000);
    m_bTimer = true;
  } else {
    m_bTimer = false;
  }
  return TRUE;
}

void cDlg_Info::DoLayout() {
  if (m_Kind == INFO_KIND_NONE) return;
  Image* icon = (m_Kind > 0 && m_Kind < 5) ? InfoIcon[m_Kind].pImg : nullptr;
  InfoIconSize = icon ? static_cast<INT>(icon->GetWidth()) : 0;
  const INT I = InfoIconSize;
  GetWindowRect(&m_rcWnd);
  const INT W = m_rcWnd.right - m_rcWnd.left, H = m_rcWnd.bottom - m_rcWnd.top;
  m_rcWnd = RECT{0, 0, W, H};
  CWnd* ok = GetDlgItem(IDOK);
  if (ok) {
    ok->GetWindowRect(&m_rcOk);
    ScreenToClient(&m_rcOk);
  }
  m_yOk = m_rcOk.top;
  HDC dc = ::GetDC(m_hWnd);
  HGDIOBJ old = SelectObject(dc, Layout.hFont);
  SIZE yy{};
  GetTextExtentPoint32W(dc, u"Yy", 2, &yy);
  const INT c = yy.cy;
  m_lenCaption = m_pCaption ? static_cast<INT>(wcslen16(m_pCaption)) : 0;
  m_lenText = m_pText ? static_cast<INT>(wcslen16(m_pText)) : 0;
  m_lenHint = m_pHint ? static_cast<INT>(wcslen16(m_pHint)) : 0;
  // The 90 are three margins of 30: left of the icon, between icon and text, and at the right.
  // Text that wraps within this width leaves fw at 60 or more, so the box widens only when the
  // measured width exceeds it.
  RECT t{0, 0, W - 90 - I, H};
  // Font and wrapping flags must match those in OnPaint, or the drawn text would not fit the
  // rectangle measured here.
  DrawTextW(dc, m_pText ? m_pText : u"", m_lenText, &t, DT_CALCRECT | DT_WORDBREAK | DT_EDITCONTROL);
  RECT h{0, 0, W - 90 - I, H};
  if (m_pHint) DrawTextW(dc, m_pHint, m_lenHint, &h, DT_CALCRECT | DT_WORDBREAK | DT_EDITCONTROL);
  const INFO_LAYOUT lay = CalcInfoLayout(W, H, m_yOk, c, I, t.right - t.left, t.bottom - t.top, m_pHint != nullptr,
                                         h.right - h.left, h.bottom - h.top);
  m_rcCaption = lay.rcCaption;
  m_rcText = lay.rcText;
  m_rcHint = lay.rcHint;
  m_xIcon = lay.icon.x;
  m_yIcon = lay.icon.y;
  if (lay.dW > 0 || lay.dH > 0) {
    // The buttons keep their distance to the right and bottom edges of the grown box.
    for (int id : {IDOK, IDCANCEL}) {
      CWnd* b = GetDlgItem(id);
      // The one-button template has no IDCANCEL.
      if (!b) continue;
      RECT br;
      b->GetWindowRect(&br);
      ScreenToClient(&br);
      b->SetWindowPos(nullptr, br.left + lay.dW, br.top + lay.dH, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
      if (id == IDOK) m_rcOk = RECT{br.left + lay.dW, br.top + lay.dH, br.right + lay.dW, br.bottom + lay.dH};
    }
    SetWindowPos(nullptr, 0, 0, W + lay.dW, H + lay.dH, SWP_NOMOVE | SWP_NOZORDER);
    m_rcWnd = RECT{0, 0, W + lay.dW, H + lay.dH};
  }
  SelectObject(dc, old);
  ::ReleaseDC(m_hWnd, dc);
}

void cDlg_Info::OnPaint() {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(m_hWnd, &ps);
  if (!IsIconic()) {
    const INT W = m_rcWnd.right, H = m_rcWnd.bottom;
    Graphics g(dc);
    g.SetSmoothingMode(SmoothingModeHighQuality);
    SolidBrush bk(GpColor(Layout.clr_Dlg_Info_bck));
    g.FillRectangle(&bk, 0, 0, W, H);
    // The pen is shared through Layout, so its colour is set before each use.
    Layout.pPen3->SetColor(GpColor(Layout.clr_Dlg_Info_bck_caption));
    g.DrawLine(Layout.pPen3, 30, m_rcCaption.bottom, W - 30, m_rcCaption.bottom);
    HGDIOBJ old = SelectObject(dc, Layout.hFont);
    SetBkColor(dc, Layout.clr_Dlg_Info_bck);
    SetBkMode(dc, OPAQUE);
    SetTextColor(dc, Layout.clr_Dlg_Info_txt_caption);
    RECT r = m_rcCaption;
    DrawTextW(dc, m_pCaption ? m_pCaption : u"", m_lenCaption, &r, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_EDITCONTROL);
    SetTextColor(dc, Layout.clr_Dlg_Info_txt);
    r = m_rcText;
    DrawTextW(dc, m_pText ? m_pText : u"", m_lenText, &r, DT_WORDBREAK | DT_EDITCONTROL);
    if (m_pHint) {
      r = m_rcHint;
      DrawTextW(dc, m_pHint, m_lenHint, &r, DT_WORDBREAK | DT_EDITCONTROL);
    }
    SelectObject(dc, old);
    Image* icon = (m_Kind > 0 && m_Kind < 5) ? InfoIcon[m_Kind].pImg : nullptr;
    if (icon && InfoIconSize > 0) g.DrawImage(icon, m_xIcon, m_yIcon, InfoIconSize, InfoIconSize);
  }
  EndPaint(m_hWnd, &ps);
}

void cDlg_Info::OnTimer(UINT_PTR id) {
  if (id == static_cast<UINT_PTR>(m_hWnd)) {
    m_bTimer = false;
    KillTimer(id);
    // A timeout ends the box with the same result as pressing OK.
    EndDialog(IDOK);
  }
  Default();
}

void cDlg_Info::OnWindowPosChanged(WINDOWPOS* pos) {
  CDialog::OnWindowPosChanged(pos);
  // Runs on every move, resize or change of visibility, so the underlay keeps up with the box,
  // including the growth in DoLayout.
  m_Underlay.Follow(m_hWnd, Layout.clr_Dlg_Info_bck, Layout.clr_Dlg_Info_bck_caption);
}

void cDlg_Info::OnDestroy() {
  m_Underlay.Destroy();
  CDialog::OnDestroy();
}

BOOL cDlg_Info::DestroyWindow() {
  // Covers a warning closed before its time ran out; after a timeout OnTimer has already cleared
  // m_bTimer.
  if (m_Kind == INFO_KIND_WARNING && m_bTimer && ::IsWindow(m_hWnd)) {
    KillTimer(static_cast<UINT_PTR>(m_hWnd));
    m_bTimer = false;
  }
  return CDialog::DestroyWindow();
}
