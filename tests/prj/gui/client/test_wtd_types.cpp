// The deviation types editor offscreen against the real engine (the main schema's ten
// types): the code clash that ignores letter case (Cyrillic too), the changed test, the
// unsaved-edits questions and the dialog's result, which is IDOK only after a save.
#include <gtest/gtest.h>

#include <functional>

#include "fb_test_engine.h"
#include "platform/base/codepage.h"
#include "platform/ui/commdlg.h"
#include "prj/funct/u_db.h"
#include "prj/gui/client/cdlg_wtd_types.h"
#include "schema/wt/wtd_type_store.h"
#include "tests/prj/gui/client/client_db_test.h"
#include "tests/prj/gui/cntrls/toolkit_test.h"

namespace {

const auto* kEnv = ::testing::AddGlobalTestEnvironment(new toolkit_test::Env);

class WtdTypes : public cltest::DbTest {
 protected:
  void TearDown() override {
    ui::SetChooseColorHook(nullptr);
    cltest::DbTest::TearDown();
  }
  // Runs the dialog with `body` inside it; its result.
  INT_PTR Run(const std::function<void(cDlg_WTD_Types&)>& body) {
    cDlg_WTD_Types dlg(nullptr);
    ui_test::OnNextModal([&](CDialog* d) { body(*static_cast<cDlg_WTD_Types*>(d)); });
    return dlg.DoModal();
  }
  static void Text(cDlg_WTD_Types& d, UINT id, const std::u16string& t) {
    d.SetDlgItemTextW(static_cast<int>(id), t.c_str());
  }
  static std::u16string TextOf(cDlg_WTD_Types& d, UINT id) {
    return d.GetDlgItem(static_cast<int>(id))->GetWindowTextW();
  }
  static void Pick(COLORREF c) {
    ui::SetChooseColorHook([c](CHOOSECOLORW* cc) {
      cc->rgbResult = c;
      return TRUE;
    });
  }
};

// A code equal to another type's in any letter case is refused, naming that type; the
// selected type's own code is no clash. Empty fields are refused first.
TEST_F(WtdTypes, CodeClashIgnoresCase) {
  ui_test::MessageBoxRecorder rec(toolkit_test::ReadInfo);
  const INT_PTR r = Run([&](cDlg_WTD_Types& d) {
    ASSERT_EQ(d.m_iSel, 0);
    ASSERT_EQ(d.m_Types[0].CODE, u"ОТ");
    d.OnBnClickedAdd();
    EXPECT_EQ(TextOf(d, IDC_WTD_TITLE), u"Виды отклонений — новый вид");
    d.OnOK();
    ASSERT_EQ(rec.Records().size(), 1u);
    EXPECT_EQ(rec.Records()[0].text, u"Введите код.");
    Text(d, IDC_WTD_CODE, u" от ");
    d.OnOK();
    EXPECT_EQ(rec.Records().back().text, u"Введите название");
    Text(d, IDC_WTD_NAME, u"Отработка");
    d.OnOK();
    EXPECT_EQ(rec.Records().back().text, u"Код занят.");
    EXPECT_EQ(rec.Records().back().hint, u"Такой код уже у вида «Отпуск»");
    Text(d, IDC_WTD_CODE, u"Пр");  // "ПР" of the truancy type
    d.OnOK();
    EXPECT_EQ(rec.Records().back().hint, u"Такой код уже у вида «Прогул»");
    EXPECT_FALSE(d.Saved);
    // The first type renamed in lower case keeps its own code.
    const size_t boxes = rec.Records().size();
    rec.Answer(IDCANCEL);  // the new type's edits: "Не сохранять"
    d.m_List.SetItemState(0, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
    EXPECT_EQ(d.m_iSel, 0);
    Text(d, IDC_WTD_CODE, u"от");
    d.OnOK();
    EXPECT_EQ(rec.Records().size(), boxes + 1) << "the question about the dropped new type's edits";
    EXPECT_TRUE(d.Saved);
    d.OnCancel();
  });
  EXPECT_EQ(r, IDOK);
  ASSERT_TRUE(WTD_Types_Load());
  EXPECT_EQ(WTD_GetTypes()[0].CODE, u"от");
}

// What counts as changed: any field of a selected type, the colour alone too; for a new type
// only a code or a name. An unchanged type is not saved.
TEST_F(WtdTypes, ChangedTest) {
  ui_test::MessageBoxRecorder rec(toolkit_test::ReadInfo);
  Run([&](cDlg_WTD_Types& d) {
    EXPECT_FALSE(d.IsChanged());
    d.OnOK();
    ASSERT_EQ(rec.Records().size(), 1u);
    EXPECT_EQ(rec.Records()[0].text, u"Данные не изменялись");
    Pick(RGB(1, 2, 3));
    d.OnBnClickedPick();
    EXPECT_EQ(d.m_Clr, RGB(1, 2, 3));
    EXPECT_TRUE(d.IsChanged()) << "the colour alone";
    Pick(d.m_Types[0].CLR);
    d.OnBnClickedPick();
    EXPECT_FALSE(d.IsChanged());
    d.GetDlgItem(IDC_WTD_ACTIVE)->SendMessage(BM_SETCHECK, BST_UNCHECKED);
    EXPECT_TRUE(d.IsChanged());
    d.GetDlgItem(IDC_WTD_ACTIVE)->SendMessage(BM_SETCHECK, BST_CHECKED);
    Text(d, IDC_WTD_NAME, d.m_Types[0].NAME + u"  ");
    EXPECT_FALSE(d.IsChanged()) << "blanks around are not part of the name";
    d.OnBnClickedAdd();
    EXPECT_EQ(rec.Records().size(), 1u) << "nothing to ask";
    Pick(RGB(9, 9, 9));
    d.OnBnClickedPick();
    EXPECT_FALSE(d.IsChanged()) << "a colour alone makes no new type";
    Text(d, IDC_WTD_NAME, u"x");
    EXPECT_TRUE(d.IsChanged());
    rec.Answer(IDOK);  // close without saving
    d.OnCancel();
  });
  EXPECT_EQ(rec.Records().back().text, u"Изменения вида не сохранены.");
}

// The result: IDCANCEL without a save; after a save IDOK, even when later edits are dropped.
// A new type is selected as the last row with its rules key; a retired type stays listed.
TEST_F(WtdTypes, OkOnlyAfterASave) {
  {
    ui_test::MessageBoxRecorder rec(toolkit_test::ReadInfo);
    EXPECT_EQ(Run([](cDlg_WTD_Types& d) { d.OnCancel(); }), IDCANCEL);
    EXPECT_TRUE(rec.Records().empty());
  }
  ui_test::MessageBoxRecorder rec(toolkit_test::ReadInfo);
  const INT_PTR r = Run([&](cDlg_WTD_Types& d) {
    const int n = static_cast<int>(d.m_Types.size());
    d.OnBnClickedAdd();
    Text(d, IDC_WTD_CODE, u"ТСТ");
    Text(d, IDC_WTD_NAME, u"Тестовый");
    d.GetDlgItem(IDC_WTD_VIOLATION)->SendMessage(BM_SETCHECK, BST_CHECKED);
    d.OnOK();
    ASSERT_TRUE(rec.Records().empty()) << Utf8FromUtf16(rec.Records()[0].text);
    ASSERT_EQ(static_cast<int>(d.m_Types.size()), n + 1);
    EXPECT_EQ(d.m_iSel, n);
    EXPECT_EQ(d.m_List.GetNextItem(-1, LVNI_SELECTED), n);
    const T_WTD_TYPE& t = d.m_Types.back();
    EXPECT_FALSE(t.IS_EXCUSED);
    EXPECT_EQ(TextOf(d, IDC_WTD_KEY), u"Ключ в правилах пересечения: USER_" + Utf16FromUtf8(std::to_string(t.ID)));
    EXPECT_EQ(d.m_List.GetItemText(n, 3), u"да");
    d.GetDlgItem(IDC_WTD_ACTIVE)->SendMessage(BM_SETCHECK, BST_UNCHECKED);
    d.OnOK();
    EXPECT_EQ(static_cast<int>(d.m_Types.size()), n + 1) << "a retired type stays in the list";
    EXPECT_EQ(d.m_List.GetItemText(n, 4), u"—");
    EXPECT_EQ(d.m_iSel, n);
    Text(d, IDC_WTD_NAME, u"Передумал");
    rec.Answer(IDCANCEL);  // "Отмена": the dialog stays
    d.OnCancel();
    EXPECT_EQ(rec.Records().size(), 1u);
    EXPECT_EQ(TextOf(d, IDC_WTD_NAME), u"Передумал");
    d.OnCancel();  // answered "Закрыть"
  });
  EXPECT_EQ(r, IDOK);
  EXPECT_EQ(rec.Records().size(), 2u);
}

// Another row chosen while the fields are edited: the question; "Не сохранять" drops the edits
// and shows the chosen row; "Сохранить" with a refused field keeps the row and the edits.
TEST_F(WtdTypes, RowChangeAsksAboutEdits) {
  ui_test::MessageBoxRecorder rec(toolkit_test::ReadInfo);
  Run([&](cDlg_WTD_Types& d) {
    Text(d, IDC_WTD_NAME, u"Отпуск ежегодный");
    rec.Answer(IDCANCEL);
    d.m_List.SetItemState(1, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
    ASSERT_EQ(rec.Records().size(), 1u);
    EXPECT_EQ(rec.Records()[0].text, u"Сохранить изменения вида?");
    EXPECT_EQ(d.m_iSel, 1);
    EXPECT_EQ(TextOf(d, IDC_WTD_CODE), d.m_Types[1].CODE);
    Text(d, IDC_WTD_CODE, u"");
    rec.Answer(IDOK);  // save: refused for the empty code
    d.m_List.SetItemState(2, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
    EXPECT_EQ(rec.Records().back().text, u"Введите код.");
    EXPECT_EQ(d.m_iSel, 1);
    EXPECT_EQ(d.m_List.GetNextItem(-1, LVNI_SELECTED), 1) << "back on the edited row";
    EXPECT_EQ(TextOf(d, IDC_WTD_CODE), u"");
    EXPECT_FALSE(d.Saved);
    rec.Answer(IDOK);
    d.OnCancel();
  });
}

}  // namespace
