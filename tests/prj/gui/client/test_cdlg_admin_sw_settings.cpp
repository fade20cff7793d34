// The general settings page offscreen against the real engine: its controls and their state
// with and without the database, the back-dated edits combo stored in SYS_PARAM, the report
// times box, the workstation's scanner flag in Client\ccnfg (a failed write puts it back), the
// deviation types editor opened from it, and the overlap rules file: the export byte for byte, the import's
// limits and encodings.
#include <gtest/gtest.h>

#include <cstring>

#include "prj/gui/client/cdlg_admin_sw_settings.h"
#include "prj/gui/client/cdlg_persone.h"
#include "prj/gui/client/cdlg_wtd_types.h"
#include "schema/migr_main.h"
#include "schema/wt/wt_settings_store.h"
#include "schema/wt/wtd_type_store.h"
#include "tests/prj/gui/client/admin_page_test.h"

namespace fs = std::filesystem;

namespace {

const auto* kEnv = ::testing::AddGlobalTestEnvironment(new toolkit_test::Env);

using admintest::Cells;

const std::string kDefault = WTD_RULES_DEFAULT_TEXT;

class SwSettings : public admintest::AdminPage {
 protected:
  void TearDown() override {
    if (Dlg_Persone.IsWindow()) CloseForm(&Dlg_Persone);
    AdminPage::TearDown();
  }
  cDlg_Admin_SW_Settings& P() { return Dlg_Admin_SW_Settings; }
  void OpenPage() { Open(P(), IDD_DLG_ADMIN_SW_SETTINGS); }
  CWnd* Item(int id) { return P().GetDlgItem(id); }
  bool Checked(int id) { return Item(id)->SendMessage(BM_GETCHECK) == BST_CHECKED; }
  std::vector<std::string> Param(const char* name) {
    return Cells(std::string("SELECT CAST(VAL AS VARCHAR(64)) FROM SYS_PARAM WHERE NAME = '") + name + "'");
  }
  std::string StoredRules() {
    std::string text;
    EXPECT_TRUE(WTD_Rules_ReadText(text));
    return text;
  }
  std::vector<std::u16string> Texts(std::size_t from) {
    std::vector<std::u16string> t;
    for (std::size_t i = from; i < boxes_.Records().size(); ++i) t.push_back(boxes_.Records()[i].text);
    return t;
  }
  std::u16string LastHint() { return boxes_.Records().empty() ? u"" : boxes_.Records().back().hint; }

  ui_test::MessageBoxRecorder boxes_{toolkit_test::ReadInfo};
};

TEST_F(SwSettings, ControlTableAndStateFromTheDatabase) {
  ASSERT_TRUE(WT_EditMonths_Save(1));
  ASSERT_TRUE(WT_WtdTime_Save(true));
  clCnfg.UseFP = 1;
  OpenPage();
  admintest::ExpectControls(P().m_hWnd, admintest::kSwSettingsCtrls);
  admintest::ExpectLabels(P().m_hWnd, admintest::kSwSettingsLabels);
  ASSERT_EQ(P().m_ComboMonths.GetCount(), 4);
  const char16_t* entries[] = {u"Без ограничения", u"Только текущий месяц", u"Текущий и предыдущий месяц",
                               u"Текущий и два предыдущих месяца"};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(P().m_ComboMonths.GetLBText(i), entries[i]) << i;
  EXPECT_EQ(P().m_ComboMonths.GetCurSel(), 2);
  EXPECT_TRUE(::GetWindowLongPtrW(P().m_ComboMonths.m_hEdit, GWL_STYLE) & ES_READONLY);
  EXPECT_TRUE(Checked(IDC_SET_WTD_TIME));
  EXPECT_TRUE(Checked(IDC_SET_USE_FP));
  for (int id : {IDC_SET_WTD_TYPES, IDC_SET_RULES_EXPORT, IDC_SET_RULES_IMPORT, IDC_SET_EDIT_MONTHS, IDC_SET_WTD_TIME,
                 IDC_SET_USE_FP})
    EXPECT_TRUE(Item(id)->IsWindowEnabled()) << id;
  CloseForm(&P());

  // Without the database only the scanner flag works.
  bDB_Connected = false;
  clCnfg.UseFP = 0;
  OpenPage();
  for (int id : {IDC_SET_WTD_TYPES, IDC_SET_RULES_EXPORT, IDC_SET_RULES_IMPORT, IDC_SET_EDIT_MONTHS, IDC_SET_WTD_TIME})
    EXPECT_FALSE(Item(id)->IsWindowEnabled()) << id;
  EXPECT_TRUE(Item(IDC_SET_USE_FP)->IsWindowEnabled());
  EXPECT_FALSE(Checked(IDC_SET_USE_FP));
  EXPECT_TRUE(boxes_.Records().empty());
}

// Each entry of "Правка задним числом" and the SYS_PARAM row it leaves; choosing the entry
// already stored writes nothing; a failed store says so and selects the stored entry again.
TEST_F(SwSettings, EditMonthsAndReportTimesInSysParam) {
  OpenPage();
  EXPECT_EQ(P().m_ComboMonths.GetCurSel(), 0);  // no row: no limit
  const struct {
    int entry;
    std::vector<std::string> row;
  } cases[] = {{2, {"1"}}, {1, {"0"}}, {3, {"2"}}, {0, {}}, {3, {"2"}}};
  for (const auto& c : cases) {
    P().m_ComboMonths.SetCurSel(c.entry);
    P().OnSelChangeEditMonths();
    EXPECT_EQ(Param("WT_EDIT_MONTHS"), c.row) << c.entry;
    EXPECT_EQ(P().m_EditMonths, EditMonthsValue(c.entry));
  }
  // The same entry again: the row another workstation changed meanwhile stays as it is.
  ASSERT_TRUE(DB_Exe("UPDATE SYS_PARAM SET VAL = '0' WHERE NAME = 'WT_EDIT_MONTHS'"));
  P().OnSelChangeEditMonths();
  EXPECT_EQ(Param("WT_EDIT_MONTHS"), std::vector<std::string>{"0"});

  // The report times: checked stores '1', unchecked removes the row.
  ui_test::Click(Item(IDC_SET_WTD_TIME)->m_hWnd);
  EXPECT_EQ(Param("WT_WTD_TIME"), std::vector<std::string>{"1"});
  ui_test::Click(Item(IDC_SET_WTD_TIME)->m_hWnd);
  EXPECT_EQ(Param("WT_WTD_TIME"), std::vector<std::string>{});
  EXPECT_TRUE(boxes_.Records().empty());

  // Without the database: the box, and the controls back at the stored state.
  DB_Disconnect();
  P().m_ComboMonths.SetCurSel(1);
  P().OnSelChangeEditMonths();
  EXPECT_EQ(P().m_ComboMonths.GetCurSel(), 3);
  ui_test::Click(Item(IDC_SET_WTD_TIME)->m_hWnd);
  EXPECT_FALSE(Checked(IDC_SET_WTD_TIME));
  EXPECT_EQ(Texts(0), (std::vector<std::u16string>{u"Настройка не сохранена: нет связи с базой данных",
                                                    u"Настройка не сохранена: нет связи с базой данных"}));
  ASSERT_TRUE(DB_Connect());
  EXPECT_EQ(Param("WT_EDIT_MONTHS"), std::vector<std::string>{"0"});
}

// The scanner flag: saved whole in Client\ccnfg; on asks for a restart, off hides the person
// editor's fingerprint controls at once; a file that cannot be written keeps flag and box.
TEST_F(SwSettings, ScannerFlagInClientConfig) {
  clCnfg.ServerIP = 0x0100007F;
  clCnfg.UseFP = 1;
  ASSERT_TRUE(Dlg_Persone.Create(5, 0, 0, 400, 700, IDD_DLG_PERSONE, &main_));
  Dlg_Persone.ShowWindow(SW_SHOWNORMAL);
  Dlg_Persone.ShowFP();
  const int fpIds[] = {IDC_P_ADD_FP, IDC_P_DEL_FP, IDC_P_FP, IDC_P_LBL_FP};
  auto fpShown = [&] {
    std::vector<bool> v;
    for (int id : fpIds) v.push_back((Dlg_Persone.GetDlgItem(id)->GetStyle() & WS_VISIBLE) != 0);
    return v;
  };
  ASSERT_EQ(fpShown(), std::vector<bool>(4, true));
  clCnfg.UseFP = 0;
  OpenPage();
  ui_test::Click(Item(IDC_SET_USE_FP)->m_hWnd);
  EXPECT_EQ(clCnfg.UseFP, 1);
  EXPECT_EQ(ReadAll(work_ + "Client/ccnfg"), std::string("\x7F\0\0\x01\0\0\0\0\x01\0\0\0", 12));
  EXPECT_EQ(Texts(0), std::vector<std::u16string>{u"Для использования сканера отпечатка пальца перезапустите приложение"});
  EXPECT_EQ(fpShown(), std::vector<bool>(4, true));
  ui_test::Click(Item(IDC_SET_USE_FP)->m_hWnd);
  EXPECT_EQ(clCnfg.UseFP, 0);
  EXPECT_FALSE(Checked(IDC_SET_USE_FP));
  EXPECT_EQ(ReadAll(work_ + "Client/ccnfg"), std::string("\x7F\0\0\x01\0\0\0\0\0\0\0\0", 12));
  EXPECT_EQ(fpShown(), std::vector<bool>(4, false)) << "the person editor hides its fingerprint controls at once";
  EXPECT_EQ(Texts(1), std::vector<std::u16string>{});

  // Client is no folder: nothing can be written there.
  fs::remove_all(work_ + "Client");
  WriteAll(work_ + "Client", "x");
  ui_test::Click(Item(IDC_SET_USE_FP)->m_hWnd);
  EXPECT_EQ(clCnfg.UseFP, 0);
  EXPECT_FALSE(Checked(IDC_SET_USE_FP));
  EXPECT_EQ(Texts(1), std::vector<std::u16string>{u"Настройка не сохранена."});
}

// "Справочник…" opens the deviation types editor modally; a type saved there
// is in the types the program holds once the editor is closed, one only looked at changes
// nothing.
TEST_F(SwSettings, DeviationTypesEditorFromThePage) {
  ASSERT_TRUE(WTD_Types_Load());
  const std::size_t before = WTD_TypeList.size();
  OpenPage();
  int opened = 0;
  ui_test::OnNextModal([&](CDialog* d) {
    ++opened;
    auto* t = dynamic_cast<cDlg_WTD_Types*>(d);
    ASSERT_NE(t, nullptr) << "the deviation types editor";
    t->OnBnClickedClose();
  });
  ui_test::Click(P().m_BttnTypes.m_hWnd);
  EXPECT_EQ(opened, 1);
  EXPECT_EQ(WTD_TypeList.size(), before);

  ui_test::OnNextModal([&](CDialog* d) {
    ++opened;
    auto& t = *static_cast<cDlg_WTD_Types*>(d);
    t.OnBnClickedAdd();
    t.SetDlgItemTextW(IDC_WTD_CODE, u"ЗЗ");
    t.SetDlgItemTextW(IDC_WTD_NAME, u"Занятия");
    t.OnOK();
    EXPECT_TRUE(t.Saved);
    t.OnCancel();
  });
  ui_test::Click(P().m_BttnTypes.m_hWnd);
  EXPECT_EQ(opened, 2);
  ASSERT_EQ(WTD_TypeList.size(), before + 1) << "the types are loaded again after a save";
  EXPECT_TRUE(boxes_.Records().empty());
}

TEST(RulesFile, StrictUtf8) {
  const struct {
    std::string bytes;
    bool ok;
  } cases[] = {
      {"", true},
      {"plain ascii", true},
      {"\xD0\x9F\xD1\x80\xD0\xB0\xD0\xB2\xD0\xB8\xD0\xBB\xD0\xB0", true},  // "Правила"
      {"\xF0\x9F\x98\x80", true},                                         // U+1F600
      {"\xEF\xBF\xBF", true},                                             // U+FFFF
      {"\xCF\xF0\xE0\xE2\xE8\xEB\xE0", false},                            // "Правила" in Windows-1251
      {"\xC0\x80", false},                                                // overlong NUL
      {"\xE0\x80\xAF", false},                                            // overlong '/'
      {"\xED\xA0\x80", false},                                            // a surrogate
      {"\xF4\x90\x80\x80", false},                                        // above U+10FFFF
      {"\xD0", false},                                                    // cut
      {"\xE2\x82", false},                                                // cut
      {"\x80", false},                                                    // a lone continuation
      {"\xFE", false},
  };
  for (const auto& c : cases) EXPECT_EQ(IsStrictUtf8(c.bytes), c.ok) << c.bytes;
}

TEST(RulesFile, Names) {
  const struct {
    const char16_t *in, *out;
  } cases[] = {{u"rules", u"rules.json"},       {u"rules.json", u"rules.json"}, {u"rules.JSON", u"rules.JSON"},
               {u"rules.Json", u"rules.Json"}, {u"rules.txt", u"rules.txt.json"}, {u".json", u".json"},
               {u"json", u"json.json"},         {u"a.", u"a..json"}};
  for (const auto& c : cases) EXPECT_EQ(RulesJsonName(c.in), c.out) << Utf8FromUtf16(c.in);
}

// The rules file byte for byte: the default set (which the migrations store) equals its
// fixture; a stored text is written as it is; the dialog's name gets ".json".
TEST_F(SwSettings, RulesExportByteForByte) {
  const std::string fixture = ReadAll(std::string(VESTRAL_FIXTURES) + "/wtd_rules_default.json");
  ASSERT_EQ(fixture, kDefault);
  OpenPage();
  ChooseFile(work_ + "rules");
  ui_test::Click(P().m_BttnExport.m_hWnd);
  EXPECT_EQ(g_Rqst.title, u"Выгрузить правила пересечения отклонений");
  EXPECT_FALSE(g_Rqst.open);
  ASSERT_EQ(g_Rqst.filters.size(), 1u);
  EXPECT_EQ(g_Rqst.filters[0].text, u"Правила пересечения (*.json)");
  EXPECT_EQ(ReadAll(work_ + "rules.json"), fixture);
  EXPECT_EQ(Texts(0), std::vector<std::u16string>{u"Правила пересечения выгружены."});
  EXPECT_EQ(LastHint(), Utf16FromUtf8(work_ + "rules.json"));

  // No text stored: the default set all the same.
  ASSERT_TRUE(DB_Exe("DELETE FROM SYS_PARAM WHERE NAME = 'WTD_RULES'"));
  ASSERT_TRUE(P().ExportRulesTo(Utf16FromUtf8(work_ + "empty.JSON")));
  EXPECT_EQ(ReadAll(work_ + "empty.JSON"), fixture);
  // A stored text exactly, without a byte-order mark.
  const std::string own = "{\"_format\": \"vestral-wtd-rules-1\", \"default\": \"later\"}";
  ASSERT_TRUE(WTD_Rules_Save(own));
  ASSERT_TRUE(P().ExportRulesTo(Utf16FromUtf8(work_ + "own.json")));
  EXPECT_EQ(ReadAll(work_ + "own.json"), own);
  // A folder that does not exist.
  const std::size_t before = boxes_.Records().size();
  EXPECT_FALSE(P().ExportRulesTo(Utf16FromUtf8(work_ + "none/x.json")));
  EXPECT_EQ(Texts(before), std::vector<std::u16string>{u"Файл не записан."});
}

// The import's limits: exactly 30 000 bytes pass and 30 001 do not; a byte-order mark is
// dropped; Windows-1251 text and a NUL are not UTF-8; the checker's message is the detail;
// declining the question stores nothing; a stored file is exported back unchanged.
TEST_F(SwSettings, RulesImportLimitsAndEncodings) {
  OpenPage();
  const std::string head = "{\n  \"_format\": \"vestral-wtd-rules-1\",\n  \"default\": \"later\"";
  auto padded = [&](std::size_t size) { return head + std::string(size - head.size() - 3, ' ') + "\n}\n"; };
  const std::string exact = padded(30000);
  ASSERT_EQ(exact.size(), 30000u);
  const std::string bom = "\xEF\xBB\xBF" + kDefault;
  const struct {
    const char* name;
    std::string bytes;
    int answer;                  // to the question (0: no question expected)
    const char16_t* box;         // the last box
    const char16_t* hint;        // its hint (null: any)
    std::string stored;          // WTD_RULES afterwards
  } cases[] = {
      {"big", padded(30001), 0, u"Файл правил не принят.", u"Файл больше 30 000 байт.", kDefault},
      {"cp1251", "{\"_format\": \"vestral-wtd-rules-1\", \"default\": \"\xEF\xEE\xE7\xE6\xE5\"}", 0,
       u"Файл правил не принят.", u"Текст должен быть в кодировке UTF-8.", kDefault},
      {"nul", std::string("{\"_format\": \"vestral-wtd-rules-1\"}\0", 35), 0, u"Файл правил не принят.",
       u"Текст должен быть в кодировке UTF-8.", kDefault},
      {"format", "{\"_format\": \"vestral-wtd-rules-2\"}", 0, u"Файл правил не принят.",
       u"строка 1: метка формата «vestral-wtd-rules-2», нужна «vestral-wtd-rules-1»", kDefault},
      {"declined", exact, IDCANCEL, u"Загрузить правила пересечения отклонений?", nullptr, kDefault},
      {"exact", exact, IDOK, u"Правила пересечения загружены.", u"Они действуют в отчётах, построенных после загрузки.",
       exact},
      {"bom", bom, IDOK, u"Правила пересечения загружены.", nullptr, kDefault},
  };
  for (const auto& c : cases) {
    const std::string path = work_ + c.name + ".json";
    WriteAll(path, c.bytes);
    if (c.answer) boxes_.Answer(c.answer);
    ChooseFile(path);
    ui_test::Click(P().m_BttnImport.m_hWnd);
    EXPECT_EQ(g_Rqst.title, u"Загрузить правила пересечения отклонений") << c.name;
    EXPECT_TRUE(g_Rqst.open);
    ASSERT_FALSE(boxes_.Records().empty());
    EXPECT_EQ(boxes_.Records().back().text, c.box) << c.name;
    if (c.hint) {
      EXPECT_EQ(LastHint(), c.hint) << c.name;
    }
    EXPECT_EQ(StoredRules(), c.stored) << c.name;
  }
  // The file stored without its mark is exported back as the default set.
  ASSERT_TRUE(P().ExportRulesTo(Utf16FromUtf8(work_ + "back.json")));
  EXPECT_EQ(ReadAll(work_ + "back.json"), kDefault);
  // A file that does not open.
  const std::size_t before = boxes_.Records().size();
  EXPECT_FALSE(P().ImportRulesFrom(Utf16FromUtf8(work_ + "missing.json")));
  EXPECT_EQ(Texts(before), std::vector<std::u16string>{u"Файл не открылся."});
}

}  // namespace
