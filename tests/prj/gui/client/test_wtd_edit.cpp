// The deviation and correction editors, their change history and the day-list popup,
// offscreen against the real engine (the main schema's ten deviation types, one person):
// the check tables in their order with the field each refusal focuses, "Данные не
// изменялись" before any database access, the overlap question, read-only mode, the history
// texts, and the popup's lines, preselection, activation and closing.
#include <gtest/gtest.h>

#include <functional>

#include "fb_test_engine.h"
#include "platform/base/codepage.h"
#include "platform/ui/ui_app.h"
#include "prj/funct/u_db.h"
#include "prj/gui/client/cdlg_wt_fix.h"
#include "prj/gui/client/cdlg_wtd_edit.h"
#include "prj/gui/client/cdlg_wtd_hist.h"
#include "prj/gui/client/wtd_daylist.h"
#include "prj/gui/cntrls/layout.h"
#include "schema/wt/wt_curr_user.h"
#include "schema/wt/wt_dates.h"
#include "schema/wt/wt_fix_store.h"
#include "schema/wt/wt_settings_store.h"
#include "schema/wt/wtd_store.h"
#include "schema/wt/wtd_type_store.h"
#include "tests/prj/gui/client/client_db_test.h"
#include "tests/prj/gui/cntrls/toolkit_test.h"

namespace {

// Drives modal editors and a popup list through scripted user actions and compares texts, focus,
// window state and stored rows with fixed expectations. One fixture gives a test a database with
// one person and runs a dialog by handing a body to the next modal loop; the body fills controls,
// calls the handlers directly, and the dialog's result comes back to the test. The other fixture
// needs no database: it puts one made-up type in the global type list and shows the popup over its
// own window, with activations arriving in two globals. The toolkit environment is registered
// during static initialisation, before the tests run.
const auto* kEnv = ::testing::AddGlobalTestEnvironment(new toolkit_test::Env);

// The value differs from IDOK and IDCANCEL, so a test that compares the result with either one
// fails when its body stopped early.
constexpr int kLeftOpen = -2;  // the result of a dialog the test body did not close

// Fixture for the editor and history tests. Its static helpers set and read controls by their id,
// so a test can put in text that a user could not type into a disabled field.
class WtdEdit : public cltest::DbTest {
 protected:
  void SetUp() override {
    cltest::DbTest::SetUp();
    // A fatal assertion in the base SetUp only returns from that function, so the failure has to
    // be looked for here before the database is used.
    if (HasFatalFailure()) return;
    // NewDoc and the correction tests refer to this row as person 1.
    ASSERT_TRUE(DB_Exe("INSERT INTO STAFF (ID, ID_GROUP, SURNAME, NAME, PATRONYMIC, ACTIVE) "
                       "VALUES (1, 0, 'Orlova', 'Anna', 'Petrovna', 1)"));
    // TypeId and the expected type names read the loaded list, so it has to be filled before a
    // test body starts.
    ASSERT_TRUE(WTD_Types_Load());
    // CurrUserID is a global, so it is set for each test and not inherited from whatever ran
    // before.
    CurrUserID = 0;
  }

  // Builds an unsaved deviation of person 1 with both end dates included, so d0 equal to d1 means
  // one day. The type is left unset: callers that save directly set ID_TYPE first, while the check
  // test relies on the gap for its first refusal.
  static T_WTD_DOC NewDoc(std::int64_t d0, std::int64_t d1) {
    T_WTD_DOC d;
    d.ID_P = 1;
    d.SURNAME = u"Orlova";
    d.NAME = u"Anna";
    d.PATRONYMIC = u"Petrovna";
    d.D0 = d0;
    d.D1 = d1;
    return d;
  }
  // Takes a position in the loaded list, not an id, and does not check the range; the largest
  // position used here is 5.
  static std::int32_t TypeId(size_t i) { return WTD_GetTypes()[i].ID; }
  // The stored deviations of the person, oldest first.
  static std::vector<T_WTD_DOC> Stored() {
    std::vector<T_WTD_DOC> v;
    // The wide date range takes in the dates these tests store. EXPECT is used because a fatal
    // assertion cannot return from a function that has a result; after a failed load the caller
    // gets whatever is in the vector.
    EXPECT_TRUE(WTD_Load(WTD_SCOPE_PERSONS, {1}, WT_MakeDate(1, 1, 2000), WT_MakeDate(1, 1, 2100), true, v));
    // Sorting by ID gives the order of insertion, which lets tests address rows as s[0] and s[1]
    // without relying on the order of the load.
    std::sort(v.begin(), v.end(), [](const T_WTD_DOC& a, const T_WTD_DOC& b) { return a.ID < b.ID; });
    return v;
  }
  static void Text(CDialog& d, UINT id, const std::u16string& t) { d.SetDlgItemTextW(static_cast<int>(id), t.c_str()); }
  static std::u16string TextOf(CDialog& d, UINT id) { return d.GetDlgItem(static_cast<int>(id))->GetWindowTextW(); }
  // BM_SETCHECK changes the state without a click notification, so tests call OnBnClickedPart or
  // EnableTimes themselves where the dependent fields must follow.
  static void Check(CDialog& d, UINT id, bool on) {
    d.GetDlgItem(static_cast<int>(id))->SendMessage(BM_SETCHECK, on ? BST_CHECKED : BST_UNCHECKED);
  }
  // Returns 0 when no window has the focus, so a lost focus shows up as a plain mismatch and not
  // as a crash.
  static int FocusId() {
    CWnd* f = CWnd::GetFocus();
    return f ? f->GetDlgCtrlID() : 0;
  }
  // Finds the entry by its item data, so the order of the combo box does not matter. If the id is
  // not there, the selection stays as it was.
  static void SelectType(cDlg_WTD_Edit& e, std::int32_t typeId) {
    for (int i = 0; i < e.m_CbType.GetCount(); ++i)
      if (static_cast<std::int32_t>(e.m_CbType.GetItemData(i)) == typeId) e.m_CbType.SetCurSel(i);
  }
  // The body is registered before DoModal because DoModal blocks until the dialog ends. Capturing
  // it by reference is enough, as the dialog has finished before this function returns.
  INT_PTR RunEdit(cDlg_WTD_Edit& e, const std::function<void(cDlg_WTD_Edit&)>& body) {
    // A body that stops early (a failed assertion) must not leave the dialog running.
    ui_test::OnNextModal([&](CDialog* d) {
      body(*static_cast<cDlg_WTD_Edit*>(d));
      // A dialog already ended by the body keeps its own result; a second EndDialog would put
      // kLeftOpen in place of IDOK or IDCANCEL.
      if (!d->IsEnding()) d->EndDialog(kLeftOpen);
    });
    return e.DoModal();
  }
  // The same arrangement as RunEdit for the correction dialog. The cast holds because e is the
  // dialog that the following DoModal opens.
  INT_PTR RunFix(cDlg_WT_Fix& e, const std::function<void(cDlg_WT_Fix&)>& body) {
    ui_test::OnNextModal([&](CDialog* d) {
      body(*static_cast<cDlg_WT_Fix*>(d));
      if (!d->IsEnding()) d->EndDialog(kLeftOpen);
    });
    return e.DoModal();
  }
};

// The checks run in their order, each refusal naming its field and focusing it; the first
// passing set of fields is saved with the trimmed texts and the packed time range.
TEST_F(WtdEdit, DeviationChecksInOrder) {
  ui_test::MessageBoxRecorder rec(toolkit_test::ReadInfo);
  cDlg_WTD_Edit e(nullptr);
  e.Doc = NewDoc(WT_MakeDate(4, 3, 2024), WT_MakeDate(4, 3, 2024));
  const std::int32_t type = TypeId(0);
  // One refusal: the edit that provokes it, then the expected message, hint and focused control.
  struct Step {
    std::function<void(cDlg_WTD_Edit&)> set;
    const char16_t* text;
    const char16_t* hint;
    UINT focus;
  };
  // The steps build on each other: each one corrects what the previous refusal named and breaks
  // the next field in the checking order. Moving or removing a step changes the starting state of
  // those after it.
  const std::vector<Step> steps = {
      {[](cDlg_WTD_Edit&) {}, u"Выберите вид отклонения", u"", IDC_WTDE_TYPE},
      {[&](cDlg_WTD_Edit& d) { SelectType(d, type), Text(d, IDC_WTDE_D0, u"32.3.2024"); },
       u"Неправильно введена дата «с»", u"Введите дату в формате д.м или д.м.г", IDC_WTDE_D0},
      {[](cDlg_WTD_Edit& d) { Text(d, IDC_WTDE_D0, u"5.3.2024"), Text(d, IDC_WTDE_D1, u"x"); },
       u"Неправильно введена дата «по»", u"Введите дату в формате д.м или д.м.г", IDC_WTDE_D1},
      {[](cDlg_WTD_Edit& d) { Text(d, IDC_WTDE_D1, u"4.3.2024"); }, u"Неправильно введён период",
       u"Дата «по» не может быть раньше даты «с»", IDC_WTDE_D1},
      {[](cDlg_WTD_Edit& d) {
         // Surrounding spaces and a two-digit year are accepted: this text is stored as 7 March
         // 2024.
         Text(d, IDC_WTDE_D1, u" 7.3.24 ");
         Check(d, IDC_WTDE_PART, true);
         d.OnBnClickedPart();
         // An hour alone is a valid form, since "9" in the next step is stored as 9:00, so 25 is
         // refused for its range and not for its shape.
         Text(d, IDC_WTDE_T0, u"25");
       },
       u"Неправильно введено время «с»", u"Введите время в формате ч:мм", IDC_WTDE_T0},
      {[](cDlg_WTD_Edit& d) { Text(d, IDC_WTDE_T0, u"9"), Text(d, IDC_WTDE_T1, u"9:60"); },
       u"Неправильно введено время «по»", u"Введите время в формате ч:мм", IDC_WTDE_T1},
      {[](cDlg_WTD_Edit& d) { Text(d, IDC_WTDE_T1, u"09:00"); }, u"Неправильно введено время",
       u"Время «по» должно быть позже времени «с»", IDC_WTDE_T1},
      {[](cDlg_WTD_Edit& d) { Text(d, IDC_WTDE_T1, u"11"), Text(d, IDC_WTDE_DOCDATE, u"31.2.2024"); },
       u"Неправильно введена дата документа", u"Введите дату в формате д.м или д.м.г", IDC_WTDE_DOCDATE},
  };
  const INT_PTR r = RunEdit(e, [&](cDlg_WTD_Edit& d) {
    EXPECT_EQ(TextOf(d, IDC_WTDE_TITLE), u"Новое отклонение");
    EXPECT_EQ(TextOf(d, IDC_WTDE_PERSON), u"Orlova Anna Petrovna");
    EXPECT_EQ(TextOf(d, IDC_WTDE_HINT), u"");
    EXPECT_EQ(TextOf(d, IDC_WTDE_INFO), u"1 день; графика нет — в расчёт не попадёт");
    for (size_t i = 0; i < steps.size(); ++i) {
      steps[i].set(d);
      d.OnOK();
      // This assertion leaves only the lambda, after which RunEdit closes the dialog. It also
      // guards the indexing of Records() below, and proves that the step raised exactly one box.
      ASSERT_EQ(rec.Records().size(), i + 1) << i;
      EXPECT_EQ(rec.Records()[i].caption, u"Ошибка пользователя") << i;
      EXPECT_EQ(rec.Records()[i].text, steps[i].text) << i;
      EXPECT_EQ(rec.Records()[i].hint, steps[i].hint) << i;
      EXPECT_EQ(FocusId(), static_cast<int>(steps[i].focus)) << i;
    }
    // Both ends count, so 5 to 7 March is 3 days, and 9:00 to 11:00 is 2 hours a day, which makes
    // 6:00.
    EXPECT_EQ(TextOf(d, IDC_WTDE_INFO), u"3 дня; графика нет — в расчёт не попадёт; по часам 6:00");
    // A blank document date means no date and is stored as 0, unlike the impossible 31.2.2024,
    // which was refused. The tab before the number is trimmed like a space.
    Text(d, IDC_WTDE_DOCDATE, u"  ");
    Text(d, IDC_WTDE_DOCNUM, u"\t12-к ");
    Text(d, IDC_WTDE_NOTE, u" a;b ");
    d.OnOK();
    if (!d.IsEnding()) d.OnBnClickedCancel();
  });
  EXPECT_EQ(r, IDOK);
  // No box beyond the expected refusals: the final save went through without a question.
  EXPECT_EQ(rec.Records().size(), steps.size());
  const std::vector<T_WTD_DOC> s = Stored();
  ASSERT_EQ(s.size(), 1u);
  EXPECT_EQ(s[0].ID_TYPE, type);
  EXPECT_EQ(s[0].D0, WT_MakeDate(5, 3, 2024));
  EXPECT_EQ(s[0].D1, WT_MakeDate(7, 3, 2024));
  // The typed "9" and "11" arrive as whole hours with zero minutes.
  EXPECT_EQ(s[0].T0, WTD_PackTime(9, 0, 11, 0));
  EXPECT_EQ(s[0].DOC_NUM, u"12-к");
  EXPECT_EQ(s[0].DOC_T, 0);
  EXPECT_EQ(s[0].NOTE, u"a;b");
}

// An unchanged existing deviation is refused before the database is asked (no connection
// needed); read-only mode hides the save, and Enter closes it with IDCANCEL.
TEST_F(WtdEdit, UnchangedAndReadOnly) {
  T_WTD_DOC d = NewDoc(WT_MakeDate(4, 3, 2024), WT_MakeDate(6, 3, 2024));
  d.ID_TYPE = TypeId(1);
  d.NOTE = u"n";
  ASSERT_TRUE(WTD_Save(d));
  // The row is read back so that the dialogs get it with its database ID and the values as stored;
  // the dialog then treats it as existing, which its title shows.
  const T_WTD_DOC stored = Stored().at(0);
  ui_test::MessageBoxRecorder rec(toolkit_test::ReadInfo);
  {
    cDlg_WTD_Edit e(nullptr);
    e.Doc = stored;
    EXPECT_EQ(RunEdit(e,
                      [&](cDlg_WTD_Edit& dlg) {
                        EXPECT_EQ(TextOf(dlg, IDC_WTDE_TITLE), u"Отклонение");
                        EXPECT_EQ(dlg.m_List.GetItemCount(), 1);
                        EXPECT_EQ(dlg.m_List.GetItemText(0, 2).substr(0, 9), u"Создано: ");
                        // With the connection gone, a check that queried the database first could
                        // not end in the plain "not changed" message. The connection is restored
                        // before the dialog is closed, because the second half of the test needs
                        // it.
                        DB_Disconnect();
                        dlg.OnOK();
                        ASSERT_EQ(rec.Records().size(), 1u);
                        EXPECT_EQ(rec.Records()[0].text, u"Данные не изменялись");
                        ASSERT_TRUE(DB_Connect());
                        dlg.OnBnClickedCancel();
                      }),
              IDCANCEL);
  }
  cDlg_WTD_Edit e(nullptr);
  e.Doc = stored;
  e.ReadOnly = true;
  EXPECT_EQ(RunEdit(e,
                    [&](cDlg_WTD_Edit& dlg) {
                      EXPECT_FALSE(dlg.m_BttnSave.IsWindowVisible());
                      EXPECT_EQ(TextOf(dlg, IDC_WTDE_CANCEL), u"Закрыть");
                      EXPECT_FALSE(dlg.m_CbType.IsWindowEnabled());
                      EXPECT_EQ(FocusId(), static_cast<int>(IDC_WTDE_CANCEL));
                      // The text is set by code, whatever the state of the field, so that a save
                      // slipping through would leave a trace in the stored comment.
                      Text(dlg, IDC_WTDE_NOTE, u"changed");
                      // The save handler is called although its button is hidden; it must do
                      // nothing, leaving OnOK to close the dialog with IDCANCEL.
                      dlg.OnBnClickedSave();
                      dlg.OnOK();
                    }),
            IDCANCEL);
  // The one box is still that of the first dialog, so read-only mode raised none.
  EXPECT_EQ(rec.Records().size(), 1u);
  EXPECT_EQ(Stored().at(0).NOTE, u"n");
}

// Four of the person's deviations on the same days: the question lists three with the
// deviation that counts there, then "И ещё 1."; "Отмена" saves nothing, "Сохранить" does.
TEST_F(WtdEdit, OverlapQuestion) {
  for (int i = 0; i < 4; ++i) {
    // The periods start on 1, 2, 3 and 4 March and all end on the 10th, so each of them covers 5
    // March, the day of the new deviation.
    T_WTD_DOC d = NewDoc(WT_MakeDate(1 + i, 3, 2024), WT_MakeDate(10, 3, 2024));
    d.ID_TYPE = TypeId(static_cast<size_t>(i));
    ASSERT_TRUE(WTD_Save(d));
  }
  ui_test::MessageBoxRecorder rec(toolkit_test::ReadInfo);
  // Opens a fresh copy of the same new deviation and gives the recorder the reply for the
  // question. The first run must leave four rows, otherwise the second would start from different
  // overlaps.
  const auto run = [&](int answer) {
    cDlg_WTD_Edit e(nullptr);
    e.Doc = NewDoc(WT_MakeDate(5, 3, 2024), WT_MakeDate(5, 3, 2024));
    e.Doc.ID_TYPE = TypeId(5);
    rec.Answer(answer);
    return RunEdit(e, [](cDlg_WTD_Edit& d) {
      d.OnOK();
      // After "Отмена" the dialog is still open and the body has to close it; after "Сохранить" it
      // is already ending.
      if (!d.IsEnding()) d.OnBnClickedCancel();
    });
  };
  EXPECT_EQ(run(IDCANCEL), IDCANCEL) << "the dialog stays until closed";
  ASSERT_EQ(rec.Records().size(), 1u);
  EXPECT_EQ(rec.Records()[0].caption, u"Внимание");
  EXPECT_EQ(rec.Records()[0].text, u"У сотрудника уже есть отклонение на эти дни.");
  const std::u16string hint = rec.Records()[0].hint;
  // The expected text stops at the opening quote, so the test does not fix which type counts on
  // the shared day.
  const std::u16string first = WTD_GetTypes()[0].NAME + u", 01.03 – 10.03.2024: на пересечении будет действовать «";
  EXPECT_EQ(hint.substr(0, first.size()), first) << Utf8FromUtf16(hint);
  size_t lines = 0;
  // Counts sentence ends and steps over the three characters of each match. Three deviations and
  // the "И ещё 1." line give at least 4.
  for (size_t p = 0; (p = hint.find(u".\r\n", p)) != std::u16string::npos; p += 3) ++lines;
  EXPECT_GE(lines, 4u);
  EXPECT_NE(hint.find(u"И ещё 1.\r\n"), std::u16string::npos);
  // The question is 20 characters long and must close the hint.
  EXPECT_EQ(hint.substr(hint.size() - 20), u"Сохранить всё равно?");
  EXPECT_EQ(Stored().size(), 4u);
  EXPECT_EQ(run(IDOK), IDOK);
  EXPECT_EQ(Stored().size(), 5u);
}

// The history texts: a creation, a change of the comment from empty, a change of ACTIVE only,
// a deletion, a first row that is a change; the author by login, number or dash.
TEST_F(WtdEdit, HistoryTexts) {
  // Each row holds the whole state after its action, where ACTION is 1 for a creation, 2 for a
  // change and 3 for a deletion. A change is described by comparing the row with the one before
  // it.
  T_WTD_HIST a, b, c, d;
  a.ACTION = 1;
  a.Doc = NewDoc(WT_MakeDate(4, 3, 2024), WT_MakeDate(6, 3, 2024));
  a.Doc.ID_TYPE = TypeId(0);
  a.Doc.DOC_NUM = u"7";
  a.Doc.DOC_T = WT_MakeDate(1, 3, 2024);
  b = a;
  b.ACTION = 2;
  b.Doc.NOTE = u"text";
  // Two fields differ in this row, which checks that the parts are joined with "; ". The document
  // keeps its date, so its new text begins with "от".
  b.Doc.DOC_NUM.clear();
  c = b;
  // ACTIVE has no text of its own, so a change in it alone reads "Без изменений".
  c.Doc.ACTIVE = false;
  d = c;
  d.ACTION = 3;
  const std::u16string name = WTD_GetTypes()[0].NAME;
  const std::vector<std::u16string> what = WTD_HistWhat({a, b, c, d});
  ASSERT_EQ(what.size(), 4u);
  EXPECT_EQ(what[0], u"Создано: " + name + u", 04.03 – 06.03.2024, № 7 от 01.03.2024");
  EXPECT_EQ(what[1], u"Документ: № 7 от 01.03.2024 → от 01.03.2024; Комментарий: — → «text»");
  EXPECT_EQ(what[2], u"Без изменений");
  EXPECT_EQ(what[3], u"Удалено");
  // With no row before it there is nothing to compare with, so the change lists its full contents
  // as a creation does.
  EXPECT_EQ(WTD_HistWhat({b})[0], u"Изменено: " + name + u", 04.03 – 06.03.2024, от 01.03.2024, «text»");

  // A day whose first correction was deleted and a new one made: the new one's change is
  // compared with its own creation row.
  T_WT_FIX_HIST f1, f2, g1, g2;
  // Times are seconds from midnight: 9 * 3600 prints as 09:00. T_OUT is left unset and does not
  // appear in the text.
  f1.ACTION = 1;
  f1.Fix.ID = 10;
  f1.Fix.T_IN = 9 * 3600;
  f1.Fix.REASON = 1;
  f2 = f1;
  f2.ACTION = 3;
  g1.ACTION = 1;
  // The new ID sets this correction apart from the deleted one. Compared with f2, the next change
  // would also report arrival, reason and comment; compared with g1 it is only the departure.
  g1.Fix.ID = 11;
  g1.Fix.T_OUT = 18 * 3600;
  g1.Fix.REASON = 4;
  g1.Fix.NOTE = u"x";
  g2 = g1;
  g2.ACTION = 2;
  g2.Fix.T_OUT = 19 * 3600 + 30 * 60;
  const std::vector<std::u16string> fw = WTFix_HistWhat({f1, f2, g1, g2});
  EXPECT_EQ(fw[0], u"Создано: приход 09:00, «Забыл отметиться»");
  EXPECT_EQ(fw[1], u"Удалено");
  EXPECT_EQ(fw[2], u"Создано: уход 18:00, «Другое», «x»");
  EXPECT_EQ(fw[3], u"Уход: 18:00 → 19:30");
  EXPECT_EQ(WT_HistWho(0), u"—");
  // No user has this number in the test database, so the number itself is shown.
  EXPECT_EQ(WT_HistWho(777), u"#777");
  EXPECT_EQ(WT_HistWhen(0), u"");
  // 9 * 3600 + 5 * 60 is 32700 seconds after midnight, printed as 09:05.
  EXPECT_EQ(WT_HistWhen(WT_MakeDate(2, 3, 2024) + 9 * 3600 + 5 * 60), u"02.03.2024 09:05");
}

// The correction editor's checks in order (a day without passes), then a save with a reason;
// the saved correction opens with its delete button and its history.
TEST_F(WtdEdit, CorrectionChecksAndSave) {
  ui_test::MessageBoxRecorder rec(toolkit_test::ReadInfo);
  const std::int64_t day = WT_MakeDate(4, 3, 2024);  // a Monday
  struct Step {
    std::function<void(cDlg_WT_Fix&)> set;
    const char16_t* text;
    UINT focus;
  };
  // These steps also build on each other. With both boxes cleared, the bad "24:00" still in the
  // departure field is ignored, and the refusal is about the unmarked boxes. On a day without
  // passes an arrival alone is refused, and the focus goes to the departure box. The reason at
  // index 3 does not accept a blank comment.
  const std::vector<Step> steps = {
      {[](cDlg_WT_Fix& d) { Check(d, IDC_WTF_IN_ON, true), d.EnableTimes(), Text(d, IDC_WTF_IN, u"x"); },
       u"Неправильно введено время прихода", IDC_WTF_IN},
      {[](cDlg_WT_Fix& d) {
         Text(d, IDC_WTF_IN, u"9");
         Check(d, IDC_WTF_OUT_ON, true);
         d.EnableTimes();
         // 24:00 is already past the last valid time of the day.
         Text(d, IDC_WTF_OUT, u"24:00");
       },
       u"Неправильно введено время ухода", IDC_WTF_OUT},
      {[](cDlg_WT_Fix& d) { Check(d, IDC_WTF_IN_ON, false), Check(d, IDC_WTF_OUT_ON, false); },
       u"Отметьте приход или уход", IDC_WTF_IN_ON},
      {[](cDlg_WT_Fix& d) {
         // The arrival field still holds "9", so a departure at 9:00 is equal to it; equal times
         // are refused just as reversed ones would be.
         Check(d, IDC_WTF_IN_ON, true), Check(d, IDC_WTF_OUT_ON, true), d.EnableTimes(), Text(d, IDC_WTF_OUT, u"9:00");
       },
       u"Неправильно введено время", IDC_WTF_OUT},
      {[](cDlg_WT_Fix& d) { Check(d, IDC_WTF_OUT_ON, false); }, u"За этот день проходов нет", IDC_WTF_OUT_ON},
      {[](cDlg_WT_Fix& d) { Check(d, IDC_WTF_OUT_ON, true), Text(d, IDC_WTF_OUT, u"18"); }, u"Выберите причину",
       IDC_WTF_REASON},
      {[](cDlg_WT_Fix& d) { d.m_CbReason.SetCurSel(3), Text(d, IDC_WTF_NOTE, u"  "); }, u"Напишите комментарий",
       IDC_WTF_NOTE},
  };
  cDlg_WT_Fix e(nullptr);
  e.Fix.ID_P = 1;
  e.Fix.D = day;
  // Loading succeeds for a day without a correction too; its ID is then 0, as the end of this test
  // shows.
  ASSERT_TRUE(WTFix_LoadDay(1, day, e.Fix));
  e.PersonName = u"Orlova Anna Petrovna";
  EXPECT_EQ(RunFix(e,
                   [&](cDlg_WT_Fix& d) {
                     EXPECT_EQ(TextOf(d, IDC_WTF_DATE), u"04.03.2024, понедельник");
                     EXPECT_EQ(TextOf(d, IDC_WTF_DEVICE), u"проходов нет");
                     // Nothing is stored for the day yet, so there is nothing to delete.
                     EXPECT_FALSE(d.m_BttnDelete.IsWindowVisible());
                     for (size_t i = 0; i < steps.size(); ++i) {
                       steps[i].set(d);
                       d.OnOK();
                       ASSERT_EQ(rec.Records().size(), i + 1) << i;
                       EXPECT_EQ(rec.Records()[i].text, steps[i].text) << i;
                       EXPECT_EQ(FocusId(), static_cast<int>(steps[i].focus)) << i;
                     }
                     Text(d, IDC_WTF_NOTE, u" remote ");
                     d.OnOK();
                     if (!d.IsEnding()) d.OnBnClickedCancel();
                   }),
            IDOK);
  EXPECT_EQ(rec.Records().size(), steps.size());
  cDlg_WT_Fix again(nullptr);
  again.Fix.ID_P = 1;
  again.Fix.D = day;
  ASSERT_TRUE(WTFix_LoadDay(1, day, again.Fix));
  // A nonzero ID shows that the first dialog stored a row.
  ASSERT_NE(again.Fix.ID, 0);
  EXPECT_EQ(again.Fix.T_IN, 9 * 3600);
  EXPECT_EQ(again.Fix.T_OUT, 18 * 3600);
  EXPECT_EQ(again.Fix.NOTE, u"remote");
  again.HasPasses = true;
  // The caller supplies the device times: 8 * 3600 + 59 * 60 + 1 is 32341 seconds, shown as
  // 08:59:01. The departure is left unset and reads "ухода нет".
  again.DevIn = 8 * 3600 + 59 * 60 + 1;
  EXPECT_EQ(RunFix(again,
                   [&](cDlg_WT_Fix& d) {
                     EXPECT_EQ(TextOf(d, IDC_WTF_DEVICE), u"приход 08:59:01 · ухода нет");
                     EXPECT_TRUE(d.m_BttnDelete.IsWindowVisible());
                     EXPECT_EQ(d.m_List.GetItemCount(), 1);
                     d.OnOK();
                     EXPECT_EQ(rec.Records().back().text, u"Данные не изменялись");
                     // The reply has to be set first, because the question is asked and answered
                     // inside OnBnClickedDelete. A confirmed deletion ends the dialog with IDOK,
                     // like a save.
                     rec.Answer(IDOK);
                     d.OnBnClickedDelete();
                     if (!d.IsEnding()) d.OnBnClickedCancel();
                   }),
            IDOK);
  EXPECT_EQ(rec.Records().back().text, u"Удалить правку?");
  T_WT_FIX none;
  ASSERT_TRUE(WTFix_LoadDay(1, day, none));
  EXPECT_EQ(none.ID, 0);
}

// Closed months: a deviation wholly in them keeps only the document and the comment open and
// saves a changed comment; one that starts in them keeps its end date open; a new one that
// starts before the first open month is refused at saving with the store's explanation.
TEST_F(WtdEdit, ClosedMonthModes) {
  // The setting decides the first open date, so it is saved before that date is asked for.
  ASSERT_TRUE(WT_EditMonths_Save(0));
  std::int64_t first = 0;
  ASSERT_TRUE(WT_FirstEditableDate(first));
  ASSERT_NE(first, 0);
  T_WTD_DOC a = NewDoc(WT_MakeDate(1, 3, 2024), WT_MakeDate(5, 3, 2024));
  a.ID_TYPE = TypeId(0);
  // A direct WTD_Save is expected to accept dates in closed months, which makes the setup
  // possible; the refusal further down comes through the dialog's OnOK.
  ASSERT_TRUE(WTD_Save(a));
  // The dates are counted from the first open day, five days of 86400 seconds either way, so the
  // period crosses the limit whenever the test is run.
  T_WTD_DOC b = NewDoc(first - 5 * 86400, first + 5 * 86400);
  b.ID_TYPE = TypeId(0);
  ASSERT_TRUE(WTD_Save(b));
  const std::vector<T_WTD_DOC> s = Stored();
  ASSERT_EQ(s.size(), 2u);
  ui_test::MessageBoxRecorder rec(toolkit_test::ReadInfo);
  const auto enabled = [](cDlg_WTD_Edit& d, UINT id) { return d.GetDlgItem(static_cast<int>(id))->IsWindowEnabled(); };
  cDlg_WTD_Edit wholly(nullptr);
  wholly.Doc = s[0];
  EXPECT_EQ(RunEdit(wholly,
                    [&](cDlg_WTD_Edit& d) {
                      // m_Closed is 2 for a deviation wholly in closed months, 1 for one that only
                      // starts there and 0 when no limit is marked.
                      EXPECT_EQ(d.m_Closed, 2);
                      EXPECT_EQ(TextOf(d, IDC_WTDE_TITLE), u"Отклонение — месяц закрыт для правки");
                      for (UINT id : {IDC_WTDE_TYPE, IDC_WTDE_PART, IDC_WTDE_D0, IDC_WTDE_D1, IDC_WTDE_T0})
                        EXPECT_FALSE(enabled(d, id)) << id;
                      for (UINT id : {IDC_WTDE_DOCNUM, IDC_WTDE_DOCDATE, IDC_WTDE_NOTE}) EXPECT_TRUE(enabled(d, id)) << id;
                      // The focus goes to the first field that is still open.
                      EXPECT_EQ(FocusId(), static_cast<int>(IDC_WTDE_DOCNUM));
                      Text(d, IDC_WTDE_NOTE, u"late note");
                      d.OnOK();
                    }),
            IDOK);
  EXPECT_EQ(Stored()[0].NOTE, u"late note");
  cDlg_WTD_Edit starts(nullptr);
  starts.Doc = s[1];
  RunEdit(starts, [&](cDlg_WTD_Edit& d) {
    EXPECT_EQ(d.m_Closed, 1);
    EXPECT_EQ(TextOf(d, IDC_WTDE_TITLE), u"Отклонение — начинается в закрытом месяце");
    EXPECT_FALSE(enabled(d, IDC_WTDE_D0));
    EXPECT_TRUE(enabled(d, IDC_WTDE_D1));
    EXPECT_EQ(FocusId(), static_cast<int>(IDC_WTDE_D1));
    d.OnBnClickedCancel();
  });
  cDlg_WTD_Edit fresh(nullptr);
  fresh.Doc = NewDoc(WT_MakeDate(4, 3, 2024), WT_MakeDate(4, 3, 2024));
  fresh.Doc.ID_TYPE = TypeId(1);
  EXPECT_EQ(RunEdit(fresh,
                    [&](cDlg_WTD_Edit& d) {
                      EXPECT_EQ(d.m_Closed, 0) << "no marking for a new deviation";
                      EXPECT_TRUE(enabled(d, IDC_WTDE_D0));
                      // The refusal leaves the dialog open, so the cancel below is what ends it.
                      d.OnOK();
                      d.OnBnClickedCancel();
                    }),
            IDCANCEL);
  // The only box so far: saving the comment in a closed month raised none.
  ASSERT_EQ(rec.Records().size(), 1u);
  EXPECT_EQ(rec.Records()[0].text, u"Месяц закрыт для правки.");
  // The compared part is 26 characters long; the date after it depends on the day of the run.
  EXPECT_EQ(rec.Records()[0].hint.substr(0, 26), u"Отклонение можно внести с ");
  EXPECT_EQ(Stored().size(), 2u);
}

// ---- The day-list popup -------------------------------------------------------------------------

int g_activated = -1;
DWORD g_selId = 0;
// Reads the id while the callback is running, which checks that the selection is still available
// at that moment.
void OnLine(int kind) {
  g_activated = kind;
  g_selId = WTD_DayListSelId();
}

// Fixture for the popup. Its owner's top left corner is at screen point (100, 100), which the
// position checks below add to the cell's coordinates.
class DayList : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(owner.CreateEx(0, "Static", u"", WS_POPUP | WS_VISIBLE, RECT{100, 100, 700, 500}, nullptr, 0));
    g_activated = -1;
    g_selId = 0;
    WTD_TypeList.clear();
    T_WTD_TYPE t;
    t.ID = 5;
    t.CODE = u"ОТ";
    t.NAME = u"Отпуск";
    t.CLR = RGB(250, 220, 40);  // light: black code text
    WTD_TypeList.push_back(t);
  }
  void TearDown() override {
    // A test may leave the popup open, so it is destroyed before its owner. The type list is
    // global and is emptied for the tests that follow.
    if (WT_DayList.m_hWnd) WT_DayList.DestroyWindow();
    owner.DestroyWindow();
    WTD_TypeList.clear();
  }
  static std::vector<WTD_POPUP_LINE> Lines() {
    return {{WTD_LINE_HEAD, u"04.03.2024   Orlova Anna P.", 0, 0},
            {WTD_LINE_INFO, u"09:00:00\tвход", 0, 0},
            {WTD_LINE_WTD, u"Отклонение 04.03…", 7, 5},
            {WTD_LINE_WTD, u"Отклонение 01.03–05.03…", 8, 5},
            {WTD_LINE_WTD, u"Отклонение…", 0, 0},
            {WTD_LINE_FIX, u"Исправить приход и уход…", 0, 0}};
  }
  CWnd owner;
};

// Preselection prefers the requested deviation's line, else the first command; Enter reports
// the kind, and the callback reads the line's id. A popup without selection reports nothing.
TEST_F(DayList, PreselectionAndActivation) {
  const RECT cell{300, 40, 330, 60};
  ASSERT_TRUE(WTD_DayListShow(owner.m_hWnd, owner.m_hWnd, cell, Lines(), true, 8, OnLine));
  EXPECT_TRUE(WTD_DayListIsShown());
  EXPECT_EQ(WT_DayList.GetCurSel(), 3);
  EXPECT_EQ(WTD_DayListSelId(), 8u);
  RECT wr{};
  WT_DayList.GetWindowRect(&wr);
  EXPECT_EQ(wr.bottom - wr.top, 6 * static_cast<LONG>(WT_DayList.GetItemHeight(0)));
  // The cell's left edge is at 100 + 300 = 400 on the screen, and 5 pixels of tolerance are
  // allowed.
  EXPECT_LE(wr.right, 100 + 300 + 5) << "opens to the left of the cell";
  ui_test::Key(WT_DayList.m_hWnd, Qt::Key_Return);
  EXPECT_EQ(g_activated, WTD_LINE_WTD);
  EXPECT_EQ(g_selId, 8u);

  ASSERT_TRUE(WTD_DayListShow(owner.m_hWnd, owner.m_hWnd, cell, Lines(), true, 99, OnLine));
  EXPECT_EQ(WT_DayList.GetCurSel(), 2) << "the first command line";
  // Without deviation lines, the correction is the first command.
  std::vector<WTD_POPUP_LINE> fixOnly{{WTD_LINE_HEAD, u"h", 0, 0}, {WTD_LINE_FIX, u"Исправить…", 0, 0}};
  ASSERT_TRUE(WTD_DayListShow(owner.m_hWnd, owner.m_hWnd, cell, fixOnly, true, 0, OnLine));
  EXPECT_EQ(WT_DayList.GetCurSel(), 1);
  EXPECT_FALSE(WTD_DayListShow(owner.m_hWnd, owner.m_hWnd, cell, {}, true, 0, OnLine));
  EXPECT_TRUE(WTD_DayListIsShown()) << "an empty list leaves the open popup";
  EXPECT_EQ(WT_DayList.GetCount(), 2);

  // Clears the result of the earlier Enter, so that -1 at the end proves no call was made.
  g_activated = -1;
  // With selection turned off, the requested id 8 is ignored. The cell is at screen x 102, too
  // near the edge for the popup to fit on its left, so its position is held at 5.
  ASSERT_TRUE(WTD_DayListShow(owner.m_hWnd, owner.m_hWnd, RECT{2, 0, 20, 20}, Lines(), false, 8, OnLine));
  EXPECT_EQ(WT_DayList.GetCurSel(), -1);
  WT_DayList.GetWindowRect(&wr);
  EXPECT_EQ(wr.left, 5) << "never left of the screen's edge";
  ui_test::Key(WT_DayList.m_hWnd, Qt::Key_Return);
  ui_test::DoubleClick(WT_DayList.m_hWnd, 20, 5 + static_cast<int>(WT_DayList.GetItemHeight(0)) * 2);
  EXPECT_EQ(g_activated, -1);
  ui_test::Key(WT_DayList.m_hWnd, Qt::Key_Escape);
  EXPECT_FALSE(WTD_DayListIsShown());
}

// The popup closes when the focus goes to no window, and after its owner is minimised (the
// close is posted, so it happens after the current handling).
TEST_F(DayList, ClosesOnFocusLossAndOwnerMinimised) {
  ASSERT_TRUE(WTD_DayListShow(owner.m_hWnd, owner.m_hWnd, RECT{300, 40, 330, 60}, Lines(), true, 0, OnLine));
  ::SetFocus(0);
  EXPECT_FALSE(WTD_DayListIsShown());
  ASSERT_TRUE(WTD_DayListShow(owner.m_hWnd, owner.m_hWnd, RECT{300, 40, 330, 60}, Lines(), true, 0, OnLine));
  // The handle is copied because the window object may no longer hold it once the popup is
  // destroyed.
  const HWND h = WT_DayList.m_hWnd;
  owner.ShowWindow(SW_MINIMIZE);
  EXPECT_TRUE(::IsWindow(h)) << "destroyed only when the posted message runs";
  ui_test::Pump();
  EXPECT_FALSE(::IsWindow(h));
  owner.ShowWindow(SW_RESTORE);
}

// Drawn lines: the heading in the header colours, a command in the menu-button colours, the
// selected command in the hover colours, the type's swatch at the right with its code.
TEST_F(DayList, DrawnColours) {
  ASSERT_TRUE(WTD_DayListShow(owner.m_hWnd, owner.m_hWnd, RECT{500, 40, 530, 60}, Lines(), true, 7, OnLine));
  ui_test::Pump();
  const QImage img = ui_test::Grab(WT_DayList.m_hWnd);
  ui_test::SavePng(img, "wtd_daylist");
  const int h = static_cast<int>(WT_DayList.GetItemHeight(0));
  // Samples 2 pixels below the top of a line, and x 5 lies near the left edge, so that the
  // background is read and not the text. The mask drops the alpha byte.
  const auto at = [&](int x, int line) { return img.pixelColor(x, line * h + 2).rgb() & 0xFFFFFF; };
  // COLORREF keeps red in the low byte while the image has it in the high one, so the channels are
  // put in the image's order.
  const auto rgb = [](COLORREF c) { return static_cast<unsigned>(GetRValue(c) << 16 | GetGValue(c) << 8 | GetBValue(c)); };
  EXPECT_EQ(at(5, 0), rgb(Layout.clr_List_hdr_bck));
  EXPECT_EQ(at(5, 1), 0xFFFFFFu);
  EXPECT_EQ(at(5, 2), rgb(Layout.clr_MenuBttn_Hover_bck)) << "the preselected line";
  EXPECT_EQ(at(5, 3), rgb(Layout.clr_MenuBttn_bck));
  // The swatch of line 3 sits left of the right inset, on the type's colour.
  const int y = 3 * h + h / 2;
  bool swatch = false;
  for (int x = img.width() - 12; x > img.width() - 40 && !swatch; --x)
    swatch = (img.pixelColor(x, y - h / 2 + 5).rgb() & 0xFFFFFF) == 0xFADC28u;
  EXPECT_TRUE(swatch);
  // The limit itself counts as light: grey 150 gets black text, dark blue gets white.
  EXPECT_EQ(WTD_CodeTextColor(RGB(150, 150, 150)), RGB(0, 0, 0)) << "brightness exactly 150";
  EXPECT_EQ(WTD_CodeTextColor(RGB(0, 0, 139)), RGB(255, 255, 255));
}

// The short period texts of the lines.
TEST(DayListText, ShortPeriod) {
  T_WTD_DOC d;
  // Equal dates are printed once, and the year is left out.
  d.D0 = d.D1 = WT_MakeDate(4, 3, 2024);
  EXPECT_EQ(WTD_ShortPeriodText(d), u"04.03");
  d.D1 = WT_MakeDate(12, 4, 2024);
  EXPECT_EQ(WTD_ShortPeriodText(d), u"04.03–12.04");
  // A time range takes the place of the dates, even though the period still runs from 4 March to
  // 12 April.
  d.T0 = WTD_PackTime(9, 0, 11, 30);
  EXPECT_EQ(WTD_ShortPeriodText(d), u"09:00–11:30");
}

}  // namespace
