// The person search (see find_persone.h).
#include "prj/gui/client/find_persone.h"

#include <algorithm>
#include <cstring>

#include "platform/base/codepage.h"
#include "platform/ui/ui_app.h"
#include "prj/data/upload/pg_data.h"
#include "prj/funct/dbg_assert.h"
#include "prj/funct/log.h"
#include "prj/gui/client/cdlg_persone.h"
#include "prj/gui/client/cdlg_pg_p.h"
#include "prj/gui/cntrls/msgbox.h"

// Searches a person table by card number or surname beginning and offers the hits in a popup list
// box. FindPersone drops the old hits, has ParseFindText classify the text and FindStatement build
// the query, and DB_Select hands the rows to GetRowData_FindPersone, which fills ListFindPersone
// and the two width maxima. Those maxima set the popup's width and the padding in FindLine. Each
// popup line points at its hit in the list, which OnFindPersoneSel uses to select the department
// and then the person.
C_LIST ListFindPersone;
cPickListBox AdjLB_FindPersone;
int FindP_NameW = 0, FindP_PG_W = 0;

T_ELEM_FIND_P::T_ELEM_FIND_P() : ID_P(0), ID_PG(0), FIO{}, PG{} { ZeroHead(); }

namespace {

// The full name: the parts that are set, a blank between them (a missing part leaves its
// blank, so that the hits of one person read alike).
const char kSelect[] =
    "SELECT s.ID, ID_GROUP, COALESCE(SURNAME, '') || ' ' || COALESCE(s.NAME, '') || ' ' || COALESCE(PATRONYMIC, '') "
    "AS FIO, j.NAME FROM %s s LEFT JOIN PG j ON ID_GROUP=j.ID ";

T_DB_TBL_FIELD Txt(const std::string& s) {
  T_DB_TBL_FIELD f{};
  f.SetTxt(s.c_str());
  return f;
}

void CopyTxt(WCHAR* dst, const std::u16string& src) { wcsncpy16(dst, FIND_P_TXT_LEN, src); }

}  // namespace

FIND_P_QUERY ParseFindText(char* text, int len) {
  FIND_P_QUERY q;
  int n = len;
  // An empty text is not a card number and goes on as a surname search.
  q.byCard = n > 0;
  for (int i = 0; i < len; ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c >= '0' && c <= '9') continue;
    q.byCard = false;
    if (c == ' ') n = i;
    break;
  }
  if (q.byCard) {
    std::uint64_t v = 0;
    // The loop ends as soon as the value passes 32 bits, so the 64-bit sum cannot overflow however
    // many digits follow. 4294967295 is still accepted; 4294967296 clears cardValid.
    for (int i = 0; i < len && q.cardValid; ++i) {
      v = v * 10 + static_cast<unsigned>(text[i] - '0');
      if (v > 0xFFFFFFFFull) q.cardValid = false;
    }
    q.card = static_cast<std::uint32_t>(v);
    return q;
  }
  q.surname.assign(text, static_cast<std::size_t>(n));
  if (q.surname.empty()) return q;
  // The first letter made capital, by character (ё and Latin letters included).
  const std::u16string first = Utf16FromCp1251(q.surname.substr(0, 1));
  const std::u16string upper = ToUpper16(first);
  // A first letter that is already capital, or has no case, leaves `capital` empty, and the
  // statement then needs only one condition.
  if (upper != first) {
    const std::string cap = Cp1251FromUtf16(upper);
    // The letter is replaced in place, so its capital must also be a single byte in Windows-1251.
    if (cap.size() == 1) {
      q.capital = q.surname;
      q.capital[0] = cap[0];
      text[0] = cap[0];
    }
  }
  return q;
}

std::string FindStatement(const char* tbl, const FIND_P_QUERY& q, std::vector<T_DB_TBL_FIELD>* params) {
  // A table name cannot be a bound parameter, so it is formatted in. It replaces the two
  // characters of "%s", which leaves room for names of up to 34 characters.
  char head[sizeof kSelect + 32];
  std::snprintf(head, sizeof head, kSelect, tbl);
  std::string s = head;
  params->clear();
  if (q.byCard) {
    s += "WHERE ID_CARD=? ORDER BY ID_GROUP, FIO";
    T_DB_TBL_FIELD f{};
    // ID_CARD is a signed column, so a number from 2147483648 up is bound as its negative image:
    // 4294967295 becomes -1.
    f.SetVal_32(static_cast<std::int32_t>(q.card));
    params->push_back(f);
    return s;
  }
  s += "WHERE (SURNAME STARTING WITH ?)";
  params->push_back(Txt(q.surname));
  // Both spellings are searched, as typed and with a capital. The parameters must be pushed in the
  // order of the question marks.
  if (!q.capital.empty()) {
    s += " OR (SURNAME STARTING WITH ?)";
    params->push_back(Txt(q.capital));
  }
  s += " ORDER BY ID_GROUP, FIO";
  return s;
}

std::u16string FindLine(const T_ELEM_FIND_P& hit, int nameW) {
  std::u16string line(hit.FIO, wcslen16(hit.FIO));
  // Pads so that the separators line up: with nameW 8 a name of 5 characters gets 3 blanks. The
  // comparison also keeps the unsigned subtraction from wrapping for longer names.
  if (static_cast<int>(line.size()) < nameW) line.append(static_cast<std::size_t>(nameW) - line.size(), u' ');
  line += u" | ";
  line += std::u16string(hit.PG, wcslen16(hit.PG));
  return line;
}

// Called with one row in the column order of kSelect: person, department, full name, department
// name. The last is NULL when the join finds no department, and an empty text is stored then.
void GetRowData_FindPersone(T_DB_TBL_FIELD* row, void*) {
  if (!row) return;
  T_ELEM_FIND_P hit;
  hit.ID_P = row[0].ToU32();
  hit.ID_PG = row[1].ToU32();
  CopyTxt(hit.FIO, u" " + (row[2].Type == DB_TBL_FIELD_TYPE_TEXT ? Utf16FromCp1251(row[2].Bytes.Txt) : u""));
  CopyTxt(hit.PG, row[3].Type == DB_TBL_FIELD_TYPE_TEXT ? Utf16FromCp1251(row[3].Bytes.Txt) : u"");
  // Measured on the stored text, with its leading blank, because FindLine pads that same text.
  FindP_NameW = std::max<int>(FindP_NameW, static_cast<int>(wcslen16(hit.FIO)));
  FindP_PG_W = std::max<int>(FindP_PG_W, static_cast<int>(wcslen16(hit.PG)));
  ListFindPersone.Add(&hit, sizeof hit);
}

void ClearFindPersone() {
  ListFindPersone.Clear();
  FindP_NameW = FindP_PG_W = 0;
  if (AdjLB_FindPersone.m_hWnd) AdjLB_FindPersone.DestroyWindow();
}

void FindPersone(char* text, int len, int x, int y) {
  const HWND owner = AdjLB_FindPersone.OwnerWnd;
  ClearFindPersone();
  const FIND_P_QUERY q = ParseFindText(text, len);
  // Searches the table the open person editor works on, or the staff table when there is none.
  const char* tbl = pDlg_PG_P && pDlg_PG_P->m_pDlg_Persone ? pDlg_PG_P->m_pDlg_Persone->Tbl() : TblNames_P[1];
  if (q.byCard && !q.cardValid) return;  // no card has that number
  std::vector<T_DB_TBL_FIELD> params;
  const std::string stmt = FindStatement(tbl, q, &params);
  if (!DB_Select(stmt.c_str(), 4, GetRowData_FindPersone, nullptr, params.data(), static_cast<int>(params.size()))) {
    LOG_MSSG("%s", stmt.c_str());
    MsgBox(INFO_KIND_ERR, TXT_SYS_ERR, TXT_DB_ERR, TXT_CALL_ADMIN);
    return;
  }
  const int hits = static_cast<int>(ListFindPersone.GetCnt());
  if (hits == 0) return;
  // The sum allows for the three characters of " | " and one to spare: a name of 21 and a
  // department of 10 give a run of 35.
  const int run = std::min(FindP_NameW + FindP_PG_W + 4, FIND_P_RUN_MAX);
  SIZE cell{};
  HWND pageWnd = pDlg_PG_P && pDlg_PG_P->IsWindow() ? pDlg_PG_P->m_hWnd : owner;
  HDC dc = ::GetDC(pageWnd);
  // The width has to be measured in the font the list box will use. The previous font goes back
  // into the context before it is released.
  HGDIOBJ old = SelectObject(dc, PersoneFont);
  const std::u16string ws(static_cast<std::size_t>(run), u'W');
  GetTextExtentPoint32W(dc, ws.c_str(), run, &cell);
  SelectObject(dc, old);
  ::ReleaseDC(pageWnd, dc);
  const DWORD ex = WS_EX_TOOLWINDOW;
  const DWORD style = WS_POPUP | WS_VISIBLE | WS_VSCROLL | LBS_NOTIFY | LBS_WANTKEYBOARDINPUT;
  RECT r{0, 0, cell.cx, (hits + 1) * cell.cy};
  // The rectangle so far is the client area for the text, with one line to spare. This enlarges it
  // by borders and scroll bar and may move its left and top below zero, hence the subtractions.
  AdjustWindowRectEx(&r, style, FALSE, ex);
  const int w = r.right - r.left, h = r.bottom - r.top;
  // `x` is the popup's right edge, so the window starts at x - w.
  HWND hw = CreateWindowExW(ex, u"LISTBOX", u"", style, x - w, y, w, h, owner, 0, AfxGetInstanceHandle(), nullptr);
  if (!hw) {
    LOG_ERR("CreateWindow");
    return;
  }
  if (!AdjLB_FindPersone.SubclassWindow(hw)) {
    ::DestroyWindow(hw);
    return;
  }
  AdjLB_FindPersone.Type = AdjListBox_TYPE_POPUP;
  AdjLB_FindPersone.OnChoose = OnFindPersoneSel;
  AdjLB_FindPersone.OwnerWnd = owner;
  AdjLB_FindPersone.WndWidth = w;
  AdjLB_FindPersone.PosX = x - w;
  AdjLB_FindPersone.PosY = y;
  AdjLB_FindPersone.Font = PersoneFont;
  AdjLB_FindPersone.SetFont(PersoneFont);
  for (LIST_ELEM* p = ListFindPersone.GetFirst(); p; p = p->pNE) {
    auto* hit = static_cast<T_ELEM_FIND_P*>(p);
    const std::u16string line = FindLine(*hit, FindP_NameW);
    DBG_ASSERT(static_cast<int>(line.size()) <= run);
    // The item data is the list element itself, not a copy, so ListFindPersone must not be cleared
    // while lines can still be chosen.
    AdjLB_FindPersone.SetItemDataPtr(AdjLB_FindPersone.AddString(line.c_str()), hit);
  }
  AdjLB_FindPersone.UpdateWindow();
  // Shows the popup without activating it.
  AdjLB_FindPersone.ShowWindow(SW_SHOWNOACTIVATE);
}

void OnFindPersoneSel(void* pItemData) {
  auto* hit = static_cast<T_ELEM_FIND_P*>(pItemData);
  cDlg_PG_P* page = pDlg_PG_P;
  if (hit && page && page->IsWindow()) {
    bool found = false;
    for (T_TREE_ELEM* e = PG_Tree.GetFirst(); e; e = static_cast<T_TREE_ELEM*>(static_cast<LIST_ELEM*>(e->pNE))) {
      auto* pPG = static_cast<T_ELEM_PG*>(e);
      // A department without a tree item cannot be selected and is passed over.
      if (pPG->Data.Id != hit->ID_PG || !pPG->TreeItemData.hItem) continue;
      page->m_tree_PG.SelectItem(static_cast<HTREEITEM>(pPG->TreeItemData.hItem));
      found = true;
    }
    if (found) {
      // Reads the persons list right after SelectItem, so it relies on the list already holding
      // that department's persons.
      const int n = page->m_lb_Persones.GetCount();
      for (int i = 0; i < n; ++i) {
        auto* pP = static_cast<T_ELEM_P*>(page->m_lb_Persones.GetItemDataPtr(i));
        if (!pP || U32Of(pP->F(STAFF_ID)) != hit->ID_P) continue;
        page->m_lb_Persones.SetCurSel(i);
        page->OnSelPersone();
      }
    }
  }
  // The popup is only hidden; the window and its hits stay until the next search or
  // ClearFindPersone.
  if (AdjLB_FindPersone.m_hWnd) AdjLB_FindPersone.ShowWindow(SW_HIDE);
}
