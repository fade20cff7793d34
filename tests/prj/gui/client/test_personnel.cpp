// The personnel pages offscreen against the real engine: the person element's texts and the
// card's signed image, the departments and persons page (its tree, the person list in text
// order, the editor fed from a line, the list kinds), the person card's additional data and
// its hand-over, the photo's fit, buffer and blob, the search statement, the department
// model (a new subgroup, the permission copy, the tick rules, the configuration check) and
// the deletion of a department with its persons.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>

#include <QImage>

#include "fb_test_engine.h"
#include "tests/prj/gui/client/client_db_test.h"
#include "platform/base/codepage.h"
#include "platform/ui/ui_app.h"
#include "prj/client/client.h"
#include "prj/client/init.h"
#include "prj/data/funct_dlg.h"
#include "prj/data/pg_tree.h"
#include "prj/gui/client/appl.h"
#include "prj/gui/client/cdlg_p_info.h"
#include "prj/gui/client/cdlg_persone.h"
#include "prj/gui/client/cdlg_pg_p.h"
#include "prj/gui/client/elem_p.h"
#include "prj/gui/client/find_persone.h"
#include "prj/gui/client/pg_add.h"
#include "prj/gui/cntrls/dataexch_rslt.h"
#include "schema/wt/wt_curr_user.h"
#include "tests/prj/gui/client/appl_test.h"
#include "tests/prj/gui/cntrls/toolkit_test.h"
#include "tests/support/ui/x_server.h"

namespace {

using cltest::Sql;

const auto* kEnv = ::testing::AddGlobalTestEnvironment(new cltest::ApplEnv());

// ---- The person element ---------------------------------------------------------------------

T_ELEM_P Persone(const char* sur, const char* name, const char* patr) {
  T_ELEM_P e;
  if (sur) e.F(STAFF_SURNAME).SetTxt(Cp1251FromUtf8(sur).c_str());
  if (name) e.F(STAFF_NAME).SetTxt(Cp1251FromUtf8(name).c_str());
  if (patr) e.F(STAFF_PATRONYMIC).SetTxt(Cp1251FromUtf8(patr).c_str());
  return e;
}

// The list line: each part only when it is a text, the patronymic as its first letter.
TEST(PersoneElem, LineTexts) {
  const struct {
    const char *sur, *name, *patr;
    const char16_t* line;
  } cases[] = {
      {"Иванов", "Иван", "Петрович", u"Иванов Иван П. "},
      {"Иванов", "Иван", nullptr, u"Иванов Иван"},
      {"Иванов", nullptr, "Петрович", u"Иванов П. "},
      {nullptr, "Иван", nullptr, u" Иван"},
      {"Ёлкина", "Анна", "", u"Ёлкина Анна . "},
  };
  for (const auto& c : cases) EXPECT_EQ(PersoneLineText(Persone(c.sur, c.name, c.patr)), c.line) << c.sur;
}

// A card is stored as the INTEGER column's signed image and read back unsigned, whatever
// width the select delivered it in.
TEST(PersoneElem, CardsAboveTheSignedRange) {
  for (std::uint32_t card : {1u, 2147483647u, 2147483648u, 3000000000u, 4294967295u}) {
    T_ELEM_P e;
    SetCard(e.F(STAFF_ID_CARD), card);
    EXPECT_EQ(e.F(STAFF_ID_CARD).Bytes.Val_32, static_cast<std::int32_t>(card));
    EXPECT_EQ(CardOf(e), card);
    e.F(STAFF_ID_CARD).SetVal_64(static_cast<std::uint64_t>(static_cast<std::int64_t>(static_cast<std::int32_t>(card))));
    EXPECT_EQ(CardOf(e), card);
  }
  T_ELEM_P none;
  EXPECT_EQ(CardOf(none), 0u);
  EXPECT_EQ(ActiveOf(none), 1);  // NULL: the column's default
}

// The fit of a picture into a box: the smaller scale, sizes truncated, small ones enlarged.
TEST(Photo, FitImgSize) {
  const struct {
    INT W, H, w, h;
    IMG_FIT fit;
  } cases[] = {
      {300, 400, 600, 800, {300, 400, 0, 0}},
      {300, 400, 300, 300, {300, 300, 0, 100}},
      {300, 400, 100, 100, {300, 300, 0, 100}},
      {300, 400, 1000, 100, {300, 30, 0, 370}},
      {184, 228, 300, 400, {171, 228, 13, 0}},
      {300, 400, 0, 10, {0, 0, 0, 0}},
  };
  for (const auto& c : cases) {
    const IMG_FIT f = FitImgSize(c.W, c.H, c.w, c.h);
    EXPECT_EQ(f.cx, c.fit.cx) << c.w << "x" << c.h;
    EXPECT_EQ(f.cy, c.fit.cy) << c.w << "x" << c.h;
    EXPECT_EQ(f.dx, c.fit.dx) << c.w << "x" << c.h;
    EXPECT_EQ(f.dy, c.fit.dy) << c.w << "x" << c.h;
  }
}

// ---- The search --------------------------------------------------------------------------

// Digits ask for a card (bound as the column's signed image, a number beyond 32 bits finds
// nothing); anything else for a surname beginning, its first letter made capital.
TEST(FindPersone, ParseAndStatement) {
  {
    char t[] = "3000000000";
    const FIND_P_QUERY q = ParseFindText(t, static_cast<int>(std::strlen(t)));
    EXPECT_TRUE(q.byCard);
    EXPECT_TRUE(q.cardValid);
    EXPECT_EQ(q.card, 3000000000u);
    std::vector<T_DB_TBL_FIELD> params;
    const std::string stmt = FindStatement("STAFF", q, &params);
    ASSERT_EQ(params.size(), 1u);
    EXPECT_EQ(params[0].Bytes.Val_32, static_cast<std::int32_t>(3000000000u));
    EXPECT_NE(stmt.find("ID_CARD=?"), std::string::npos) << stmt;
    EXPECT_NE(stmt.find("COALESCE"), std::string::npos) << stmt;
  }
  {
    char t[] = "99999999999";
    const FIND_P_QUERY q = ParseFindText(t, static_cast<int>(std::strlen(t)));
    EXPECT_TRUE(q.byCard);
    EXPECT_FALSE(q.cardValid);
  }
  {
    std::string s = Cp1251FromUtf8("иван");
    std::vector<char> t(s.begin(), s.end());
    t.push_back(0);
    const FIND_P_QUERY q = ParseFindText(t.data(), static_cast<int>(s.size()));
    EXPECT_FALSE(q.byCard);
    EXPECT_EQ(Utf8FromCp1251(q.capital), "Иван");
    EXPECT_EQ(Utf8FromCp1251(t.data()), "Иван");  // the text itself as well
    std::vector<T_DB_TBL_FIELD> params;
    const std::string stmt = FindStatement("VISITORS", q, &params);
    EXPECT_NE(stmt.find("FROM VISITORS"), std::string::npos) << stmt;
    for (const T_DB_TBL_FIELD& p : params) EXPECT_EQ(p.Type, DB_TBL_FIELD_TYPE_TEXT);  // no text in the SQL
    EXPECT_EQ(stmt.find(s), std::string::npos);
  }
}

// ---- Tick rules of the permission editor ----------------------------------------------------

// Either one department or any number of zone items are ticked, never both.
TEST(PermissionModel, TickRules) {
  ui_test::MessageBoxRecorder boxes(toolkit_test::ReadInfo);
  T_ELEM_PG d1, d2;
  d1.TreeItemData.Kind = d2.TreeItemData.Kind = TREE_ITEM_KIND;
  T_ELEM_PG_AO z1, z2, z3;
  for (T_ELEM_PG_AO* z : {&z1, &z2, &z3}) z->TreeItemData.Kind = TREE_SUBITEM_KIND;
  auto click = [](T_TREE_ELEM& e) {
    const bool ok = CanSelect_PG(&e);
    if (ok) e.TreeItemData.IsChecked = e.TreeItemData.IsChecked ? 0 : 1;
    return ok;
  };
  cnt_SelPG = cnt_SelPZ = 0;
  EXPECT_TRUE(click(z1));
  EXPECT_TRUE(click(z2));
  EXPECT_EQ(cnt_SelPZ, 2);
  EXPECT_FALSE(click(d1));  // two zones ticked: refused with the message
  ASSERT_EQ(boxes.Records().size(), 1u);
  EXPECT_EQ(boxes.Records()[0].hint, u"Отмените выборку зон прохода.");
  EXPECT_TRUE(click(z2));
  EXPECT_EQ(cnt_SelPZ, 1);
  EXPECT_EQ(cnt_SelPG, 0);
  cnt_SelPG = cnt_SelPZ = 0;
  EXPECT_TRUE(click(d1));
  EXPECT_EQ(cnt_SelPG, 1);
  EXPECT_TRUE(click(d1));  // the tick removed
  EXPECT_EQ(cnt_SelPG, 0);
  (void)d2;
  (void)z3;
  cnt_SelPG = cnt_SelPZ = 0;
}

// ---- The pages against the engine ---------------------------------------------------------------

class PersonnelPage : public cltest::StaffPageDb {
 protected:
  void SetUp() override {
    cltest::StaffPageDb::SetUp();
    if (HasFatalFailure()) return;
    AddDepartments();
  }
  // The staff page as the personnel bar opens it.
  void Open() {
    ASSERT_TRUE(cltest::OpenStaffPage(&host_));
    ASSERT_TRUE(Dlg_P_Info.IsWindow());
    ASSERT_TRUE(Dlg_Persone.IsWindow());
  }
  HTREEITEM Item(DWORD idPG) {
    T_ELEM_PG* e = FindPG(idPG);
    return e ? static_cast<HTREEITEM>(e->TreeItemData.hItem) : 0;
  }
  void SelectPG(DWORD idPG) {
    const HTREEITEM h = Item(idPG);
    ASSERT_NE(h, 0u);
    Dlg_PG_P.m_tree_PG.SelectItem(h);
    ui_test::Pump(1);
  }
  std::vector<std::u16string> Lines() {
    std::vector<std::u16string> v;
    CListBox& lb = Dlg_PG_P.m_lb_Persones;
    for (int i = 0; i < lb.GetCount(); ++i) v.push_back(lb.GetText(i));
    return v;
  }
  std::u16string Ed(int id) { return Dlg_Persone.GetDlgItem(id)->GetWindowTextW(); }
  void SelectLine(int i) {
    Dlg_PG_P.m_lb_Persones.SetCurSel(i);
    Dlg_PG_P.OnSelPersone();
  }

  cltest::Host host_;
};

// The tree holds the departments of PG (the schema's visitors group among them); a department's persons are listed in text order
// and the selected one fills the editor, its card read back as the unsigned number.
TEST_F(PersonnelPage, DepartmentsPersonsAndTheEditor) {
  Sql("INSERT INTO STAFF (ID, ID_GROUP, SURNAME, NAME, PATRONYMIC, ID_CARD, INT_NUM) "
      "VALUES (10, 102, 'Петров', 'Пётр', 'Ильич', -1294967296, 'T-5')");
  Sql("INSERT INTO STAFF (ID, ID_GROUP, SURNAME, NAME, PATRONYMIC) VALUES (11, 102, 'Иванова', 'Анна', NULL)");
  Sql("INSERT INTO STAFF (ID, ID_GROUP, SURNAME, NAME, PATRONYMIC, ACTIVE) VALUES (12, 103, 'Сидоров', 'Олег', 'Б', 0)");
  ui_test::MessageBoxRecorder boxes(toolkit_test::ReadInfo);
  Open();
  EXPECT_EQ(Dlg_PG_P.m_tree_PG.GetCount(), 4u);  // with the visitors group
  EXPECT_EQ(pDlg_PG_P, &Dlg_PG_P);
  SelectPG(102);
  // No permissions: the card controls are off, and the operator is told.
  ASSERT_EQ(boxes.Records().size(), 1u);
  EXPECT_EQ(boxes.Records()[0].text.substr(0, 20), u"Для выбранной группы");
  EXPECT_FALSE(Dlg_Persone.GetDlgItem(IDC_P_CARD)->IsWindowEnabled());
  EXPECT_EQ(Dlg_PG_P.m_IdPG, 102u);
  EXPECT_EQ(Lines(), (std::vector<std::u16string>{u"Иванова Анна", u"Петров Пётр И. "}));
  EXPECT_EQ(Ed(IDC_P_STATUS), u"Новый сотрудник");
  SelectLine(1);
  ASSERT_NE(Dlg_PG_P.m_pPE, nullptr);
  EXPECT_EQ(Ed(IDC_P_SURNAME), u"Петров");
  EXPECT_EQ(Ed(IDC_P_PATRONYMIC), u"Ильич");
  EXPECT_EQ(Ed(IDC_P_CARD), u"3000000000");
  EXPECT_EQ(Ed(IDC_P_INT_NUM), u"T-5");
  EXPECT_EQ(Dlg_Persone.m_Mode, 0);
  // The list kind "without cards" by one click in the popup of "▼", then all again.
  Dlg_PG_P.OnBnClickedButtonListType();
  ASSERT_TRUE(AdjLB_ListType.m_hWnd && AdjLB_ListType.IsWindowVisible());
  ASSERT_EQ(AdjLB_ListType.GetCount(), 2);
  const int lineH = AdjLB_ListType.GetItemHeight(0);
  ui_test::Click(AdjLB_ListType.m_hWnd, 10, lineH + lineH / 2);
  ui_test::Pump(2);
  EXPECT_EQ(Lines(), (std::vector<std::u16string>{u"Иванова Анна"}));
  EXPECT_EQ(Dlg_PG_P.m_cap_Persones.GetWindowTextW(), u"Сотрудники без карт ");
  EXPECT_FALSE(AdjLB_ListType.m_hWnd) << "the popup closes with the choice";
  Dlg_PG_P.OnBnClickedRadioAll();
  EXPECT_EQ(Lines().size(), 2u);
  // A dismissed person is marked in the status line and cannot be saved.
  boxes.Answer(IDOK);
  SelectPG(103);
  SelectLine(0);
  EXPECT_EQ(Ed(IDC_P_STATUS), u"Уволен");
  EXPECT_FALSE(Dlg_Persone.GetDlgItem(IDC_P_SAVE)->IsWindowEnabled());
}

// Persons held from an import belong to their department: after another department is
// chosen, the list kinds bring none of them back.
TEST_F(PersonnelPage, ImportedPersonsStayWithTheirDepartment) {
  Sql("INSERT INTO STAFF (ID, ID_GROUP, SURNAME, NAME) VALUES (20, 103, 'Кузнецов', 'Иван')");
  ui_test::MessageBoxRecorder boxes(toolkit_test::ReadInfo);
  Open();
  SelectPG(102);
  T_ELEM_P imported = Persone("Файлов", "Фёдор", nullptr);
  Dlg_PG_P.m_lPersonesFromFile.Add(&imported, sizeof imported);
  SelectPG(103);
  Dlg_PG_P.OnBnClickedRadioNoCards();
  Dlg_PG_P.OnBnClickedRadioAll();
  EXPECT_EQ(Lines(), (std::vector<std::u16string>{u"Кузнецов Иван"}));
}

// A new person without a card: the row with its author and department, listed and selected;
// the additional data typed on the card's second page go with the next save, and only what
// changed.
// The additional data on a real X server with the citizenship's list open: each entry, the
// longest ones too ("Кабардино-Балкарская Республика"), fits the open list whole.
class PersonnelPageOnX : public PersonnelPage {};
TEST_F(PersonnelPageOnX, CitizenshipEntriesWhole) {
  Open();
  SelectPG(103);
  Dlg_Persone.OnBnClickedButtonNew();
  Dlg_P_Info.OnBnClickedRadioAdditionalInfo();
  ASSERT_TRUE(Dlg_P_AddInfo.IsWindow());
  auto* cb = static_cast<CComboBox*>(CWnd::FromHandlePermanent(Dlg_P_AddInfo.GetDlgItem(IDC_PA_CITIZEN)->m_hWnd));
  ASSERT_NE(cb, nullptr);
  cb->ShowDropDown(TRUE);
  ui_test::Pump(2);
  COMBOBOXINFO info{};
  info.cbSize = sizeof(info);
  ASSERT_TRUE(cb->GetComboBoxInfo(&info));
  RECT lc{};
  ::GetClientRect(info.hwndList, &lc);
  HDC dc = ::GetDC(info.hwndList);
  const HGDIOBJ old = SelectObject(dc, reinterpret_cast<HGDIOBJ>(::SendMessage(info.hwndList, WM_GETFONT, 0, 0)));
  for (int i = 0; i < cb->GetCount(); ++i) {
    const std::u16string t = cb->GetLBText(i);
    SIZE sz{};
    GetTextExtentPoint32W(dc, t.c_str(), static_cast<int>(t.size()), &sz);
    EXPECT_LE(sz.cx + 4, lc.right) << Utf8FromUtf16(t);  // the client area is left of the scroll bar
  }
  SelectObject(dc, old);
  ::ReleaseDC(info.hwndList, dc);
  ui_test::ShotOnX(info.hwndList, "wardesk_person_citizenship_list");
  cb->ShowDropDown(FALSE);
}

// A name longer than the person list is wide (as imports bring them): the list scrolls
// sideways over its longest line, and scrolled to its end the line shows whole, with the
// list's blank margin after its last letter, where unscrolled its letters run to the edge.
TEST_F(PersonnelPageOnX, LongNameScrollsIntoView) {
  Sql("INSERT INTO STAFF (ID, ID_GROUP, SURNAME, NAME, PATRONYMIC) VALUES (30, 103, "
      "'Константинопольский-Голенищев-Кутузов', 'Александр', 'Вольдемарович')");
  Sql("INSERT INTO STAFF (ID, ID_GROUP, SURNAME, NAME) VALUES (31, 103, 'Лаптев', 'Ли')");
  Open();
  SelectPG(103);
  CListBox& lb = Dlg_PG_P.m_lb_Persones;
  ASSERT_EQ(lb.GetCount(), 2);
  lb.SetCurSel(-1);
  const std::u16string longLine = lb.GetText(0);
  ASSERT_EQ(longLine.rfind(u"Константинопольский", 0), 0u);
  RECT lc{};
  lb.GetClientRect(&lc);
  HDC dc = ::GetDC(lb.m_hWnd);
  const HGDIOBJ old = SelectObject(dc, reinterpret_cast<HGDIOBJ>(lb.SendMessage(WM_GETFONT, 0, 0)));
  SIZE sz{};
  GetTextExtentPoint32W(dc, longLine.c_str(), static_cast<int>(longLine.size()), &sz);
  SelectObject(dc, old);
  ::ReleaseDC(lb.m_hWnd, dc);
  ASSERT_GT(sz.cx + 2, lc.right) << "the line is longer than the list";
  EXPECT_GE(lb.GetHorizontalExtent(), sz.cx + 2);
  SCROLLINFO si{sizeof(SCROLLINFO), SIF_RANGE | SIF_PAGE, 0, 0, 0, 0, 0};
  ASSERT_TRUE(GetScrollInfo(lb.m_hWnd, SB_HORZ, &si));
  EXPECT_EQ(static_cast<int>(si.nPage), lc.right);
  EXPECT_EQ(si.nMax + 1, lb.GetHorizontalExtent());

  // The right-most dark pixel of the long line's band, in the list's client coordinates.
  RECT item{};
  lb.GetItemRect(0, &item);
  const auto lastInk = [&](const std::string& name) {
    ui_test::Pump(3);
    const QImage img = ui_test::ShotOnX(host_.m_hWnd, name);
    POINT o{0, 0};
    ::ClientToScreen(lb.m_hWnd, &o);
    RECT hr{};
    host_.GetWindowRect(&hr);
    int last = -1;
    for (int y = item.top; y < item.bottom; ++y)
      for (int x = 0; x < lc.right; ++x)
        if (qGray(img.pixel(o.x - hr.left + x, o.y - hr.top + y)) < 110) last = std::max(last, x);
    return last;
  };
  EXPECT_GE(lastInk("wardesk_person_list_long_name_cut"), lc.right - 8) << "unscrolled: cut at the edge";
  lb.SendMessage(WM_HSCROLL, SB_BOTTOM, 0);
  const int end = lastInk("wardesk_person_list_long_name");
  EXPECT_GT(end, lc.right / 2);
  EXPECT_LE(end, lc.right - 3) << "scrolled to its end the line ends inside the list";
}

TEST_F(PersonnelPage, NewPersonAndAdditionalData) {
  ui_test::MessageBoxRecorder boxes(toolkit_test::ReadInfo);
  Open();
  SelectPG(103);
  Dlg_Persone.OnBnClickedButtonNew();
  Dlg_Persone.SetDlgItemTextW(IDC_P_SURNAME, u"Смирнова");
  Dlg_Persone.SetDlgItemTextW(IDC_P_NAME, u"Ольга");
  Dlg_Persone.SetDlgItemTextW(IDC_P_PATRONYMIC, u"Игоревна");
  Dlg_Persone.OnBnClickedButtonSave();
  EXPECT_EQ(Lines(), (std::vector<std::u16string>{u"Смирнова Ольга И. "}));
  ASSERT_NE(Dlg_PG_P.m_pPE, nullptr);
  const DWORD id = U32Of(Dlg_PG_P.m_pPE->F(STAFF_ID));
  ASSERT_NE(id, 0u);
  struct Row {
    std::int32_t by = -1, group = -1, active = -1;
    std::string phone, citizen;
  } row;
  auto read = [&] {
    row = Row{};
    ASSERT_TRUE(DB_Select(("SELECT CREATED_BY, ID_GROUP, ACTIVE, PHONE, DOC_COUNTRY FROM STAFF WHERE ID=" +
                           std::to_string(id)).c_str(),
                          5,
                          [](T_DB_TBL_FIELD* f, void* u) {
                            auto* r = static_cast<Row*>(u);
                            r->by = static_cast<std::int32_t>(U32Of(f[0]));
                            r->group = static_cast<std::int32_t>(U32Of(f[1]));
                            r->active = static_cast<std::int32_t>(U32Of(f[2]));
                            r->phone = IsTxt(f[3]) ? f[3].Bytes.Txt : "";
                            r->citizen = IsTxt(f[4]) ? f[4].Bytes.Txt : "<null>";
                          },
                          &row));
  };
  read();
  EXPECT_EQ(row.by, 7);
  EXPECT_EQ(row.group, 103);
  EXPECT_EQ(row.active, 1);
  // The second page shows the stored values (empty citizenship instead of the default).
  Dlg_P_Info.OnBnClickedRadioAdditionalInfo();
  ASSERT_TRUE(Dlg_P_AddInfo.IsWindow());
  EXPECT_EQ(Dlg_P_AddInfo.GetDlgItem(IDC_PA_CITIZEN)->GetWindowTextW(), u"");
  EXPECT_EQ(Dlg_P_AddInfo.GetDlgItem(IDC_PA_COUNTRY)->GetWindowTextW(), u"");
  Dlg_P_AddInfo.SetDlgItemTextW(IDC_PA_PHONE, u"+7 999 000-00-00");
  Dlg_P_Info.OnBnClickedRadioMainInfo();
  EXPECT_FALSE(Dlg_P_AddInfo.IsWindow());
  EXPECT_EQ(Dlg_P_AddInfo.m_bChanged, 1);
  int set = 0;
  for (int i = 0; i < NUM_OF_FIELDS_STAFF; ++i) set += IsSet(ScratchPersone.F(i));
  EXPECT_EQ(set, 1);
  EXPECT_TRUE(IsTxt(ScratchPersone.F(STAFF_PHONE)));
  Dlg_Persone.OnBnClickedButtonSave();
  read();
  EXPECT_EQ(row.phone, "+7 999 000-00-00");
  EXPECT_EQ(row.citizen, "<null>");
  EXPECT_EQ(Dlg_P_AddInfo.m_bChanged, 0);
  // Nothing changed: said so, nothing written.
  const size_t before = boxes.Records().size();
  Dlg_Persone.OnBnClickedButtonSave();
  ASSERT_EQ(boxes.Records().size(), before + 1);
  EXPECT_EQ(boxes.Records().back().text, u"Данные не изменялись");
}

}  // namespace
