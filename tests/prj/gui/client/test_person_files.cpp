// The departments page's person-list files: the import's line parser and source decoding,
// the report records byte for byte, the CSV line and the file-name completion; then, offscreen
// against the real engine, a fixture file imported into a department without permissions
// (err.txt equal to its fixture, the persons in STAFF and in the list, the report shown) and
// the CSV export of a department and of its branch.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>
#include <fstream>
#include <iterator>

#include "fb_test_engine.h"
#include "tests/prj/gui/client/client_db_test.h"
#include "platform/base/codepage.h"
#include "prj/data/funct.h"
#include "prj/data/funct_dlg.h"
#include "prj/data/pg_tree.h"
#include "prj/gui/client/appl.h"
#include "prj/gui/client/cdlg_help.h"
#include "prj/gui/client/cdlg_p_info.h"
#include "prj/gui/client/cdlg_persone.h"
#include "prj/gui/client/cdlg_pg_p.h"
#include "prj/gui/client/page_util.h"
#include "prj/gui/client/pg_p_import.h"
#include "schema/wt/wt_curr_user.h"
#include "tests/prj/gui/client/appl_test.h"
#include "tests/prj/gui/cntrls/toolkit_test.h"

namespace fs = std::filesystem;

namespace {

const auto* kEnv = ::testing::AddGlobalTestEnvironment(new cltest::ApplEnv());

std::string A(const char* utf8) { return Cp1251FromUtf8(utf8); }
std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}
std::string Fixture(const char* name) { return ReadAll(std::string(VESTRAL_FIXTURES) + "/" + name); }

// ---- the line parser ----------------------------------------------------------------------

TEST(PersonImport, LineFields) {
  const std::string f40(40, 'x');
  struct Case {
    const char* line;
    IMPORT_LINE_KIND kind;
    const char* sur;
    const char* name;
    const char* patr;
    const char* card;
    bool cardBad;
    std::uint32_t cardVal;
  } cases[] = {
      {"Иванов;Иван;Иванович;1001;T-1", IMP_LINE_PERSONE, "Иванов", "Иван", "Иванович", "1001", false, 1001},
      {"Иванов;Иван", IMP_LINE_PERSONE, "Иванов", "Иван", "", "", false, 0},
      {"  Иванов ; Иван", IMP_LINE_PERSONE, "Иванов ", "Иван", "", "", false, 0},
      {"  Иванов ;\t Иван", IMP_LINE_NO_NAME, "Иванов ", "", "Иван", "", false, 0},
      {"Иванов\tИван\tИванович", IMP_LINE_SHORT, "Иванов\tИван\tИванович", "", "", "", false, 0},
      {"\tИванов\tИван", IMP_LINE_NO_SURNAME, "", "Иванов\tИван", "", "", false, 0},
      {"Иванов", IMP_LINE_SHORT, "Иванов", "", "", "", false, 0},
      {"Иванов;", IMP_LINE_SHORT, "Иванов", "", "", "", false, 0},
      {"", IMP_LINE_SHORT, "", "", "", "", false, 0},
      {";Олег", IMP_LINE_NO_SURNAME, "", "Олег", "", "", false, 0},
      {"Кузнецов;;Ильич", IMP_LINE_NO_NAME, "Кузнецов", "", "Ильич", "", false, 0},
      {"Смирнов;Пётр;;12A4", IMP_LINE_PERSONE, "Смирнов", "Пётр", "", "12A4", true, 0},
      {"Смирнов;Пётр;;-5", IMP_LINE_PERSONE, "Смирнов", "Пётр", "", "-5", true, 0},
      {"Орлов;Юрий;;4294967295", IMP_LINE_PERSONE, "Орлов", "Юрий", "", "4294967295", false, 4294967295u},
      {"Орлов;Юрий;;4294967296", IMP_LINE_PERSONE, "Орлов", "Юрий", "", "4294967296", true, 0},
      {"Орлов;Юрий;;3000000000", IMP_LINE_PERSONE, "Орлов", "Юрий", "", "3000000000", false, 3000000000u},
      {"Орлов;Юрий;;0000000000000000000000000000017", IMP_LINE_PERSONE, "Орлов", "Юрий", "",
       "000000000000000000000000000001", false, 1},
      {"Волков;Илья;Сергеевич;;T-9;лишнее;поле", IMP_LINE_PERSONE, "Волков", "Илья", "Сергеевич", "", false, 0},
      {"Фамилия;Имя;Отчество;Карта;Статус;Подразделение;", IMP_LINE_HEADER, "", "", "", "", false, 0},
      {";Фамилия;Имя", IMP_LINE_NO_SURNAME, "", "Фамилия", "Имя", "", false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    const T_IMPORT_LINE p = ParseImportLine(A(c.line));
    EXPECT_EQ(p.Kind, c.kind);
    EXPECT_EQ(p.Field[IMP_SURNAME], A(c.sur));
    EXPECT_EQ(p.Field[IMP_NAME], A(c.name));
    EXPECT_EQ(p.Field[IMP_PATRONYMIC], A(c.patr));
    EXPECT_EQ(p.Field[IMP_CARD], A(c.card));
    EXPECT_EQ(p.CardBad, c.cardBad);
    EXPECT_EQ(p.Card, c.cardVal);
  }
  // A field keeps its first 30 bytes, and the next field is read after the rest.
  const T_IMPORT_LINE p = ParseImportLine(f40 + ";" + A("Иван"));
  EXPECT_EQ(p.Field[IMP_SURNAME], std::string(30, 'x'));
  EXPECT_EQ(p.Field[IMP_NAME], A("Иван"));
  // Blank lines are recorded but lose nothing; other refused lines are errors.
  EXPECT_FALSE(ImportLineIsError(ParseImportLine("  \x01")));
  EXPECT_TRUE(ImportLineIsError(ParseImportLine(A("Иванов"))));
  EXPECT_FALSE(ImportLineIsError(ParseImportLine(A("Фамилия;Имя"))));
}

// Line ends of every kind, the last line without one; UTF-8 sources taken over.
TEST(PersonImport, SourceLines) {
  auto texts = [](const std::vector<T_IMPORT_SRC_LINE>& v) {
    std::vector<std::string> t;
    for (const auto& l : v) t.push_back(l.Text + (l.Unmappable ? "!" : ""));
    return t;
  };
  bool utf8 = true;
  const std::string cp = A("Иванов;Иван\r\nПетров;Пётр\nа;б\rв;г");
  EXPECT_EQ(texts(SplitImportFile(cp, &utf8)),
            (std::vector<std::string>{A("Иванов;Иван"), A("Петров;Пётр"), A("а;б"), A("в;г")}));
  EXPECT_FALSE(utf8);
  EXPECT_EQ(texts(SplitImportFile("a;b\r\n\r\nc;d\r\n")), (std::vector<std::string>{"a;b", "", "c;d"}));
  // UTF-8 with and without its mark; a character 1251 lacks marks its line.
  for (const std::string& src : {std::string("\xEF\xBB\xBF") + "Иванов;Иван\r\nЖук;Ян ✓\r\n",
                                 std::string("Иванов;Иван\r\nЖук;Ян ✓\r\n")}) {
    EXPECT_EQ(texts(SplitImportFile(src, &utf8)), (std::vector<std::string>{A("Иванов;Иван"), A("Жук;Ян ?!")}));
    EXPECT_TRUE(utf8);
  }
  // Plain ASCII stays as it is.
  EXPECT_EQ(texts(SplitImportFile("Ivanov;Ivan", &utf8)), std::vector<std::string>{"Ivanov;Ivan"});
  EXPECT_FALSE(utf8);
  // A line beyond 999 bytes is refused whole; one of 999 is read.
  T_IMPORT_SRC_LINE l;
  l.Text = A("Иванов;") + std::string(1000, 'x');
  EXPECT_EQ(ParseImportSrcLine(l).Kind, IMP_LINE_TOO_LONG);
  l.Text = A("Иванов;") + std::string(999 - 7, 'x');
  EXPECT_EQ(ParseImportSrcLine(l).Kind, IMP_LINE_PERSONE);
  l.Unmappable = true;
  EXPECT_EQ(ParseImportSrcLine(l).Kind, IMP_LINE_BAD_CHAR);
}

// The report's records, byte for byte.
TEST(PersonImport, ReportRecords) {
  const std::string pad = "\r\n               ";
  EXPECT_EQ(ImportLineRecord(4, A("Сидоров"), ParseImportLine(A("Сидоров"))),
            "    4   " + A("Сидоров") + "\r\n " + pad + A("Недостаточно данных") + "\r\n");
  EXPECT_EQ(ImportLineRecord(12345, ";a", ParseImportLine(";a")), "12345   ;a\r\n " + pad + A("Нет фамилии") + "\r\n");
  EXPECT_EQ(ImportLineRecord(1, A("Фамилия;Имя"), ParseImportLine(A("Фамилия;Имя"))), "");
  EXPECT_EQ(ImportCardFieldRecord(7, "S;P;;12A4", "12A4"),
            "    7   S;P;;12A4\r\n " + pad + A("Неправильный номер карты: 12A4") + "\r\n");
  EXPECT_EQ(ImportDbRecord(3, "Ivanov", false), "    3   Ivanov " + pad + A("Ошибка БД") + "\r\n");
  EXPECT_EQ(ImportDbRecord(3, "Ivanov", true),
            "    3   Ivanov " + pad + A("Сотрудник с таким именем уже есть в БД ") + "\r\n");
  EXPECT_EQ(ImportNoPZRecord(2, "Ivanov", 3000000000u),
            "    2   Ivanov   3000000000" + pad + A("Карта не привязана. Для группы не определены разрешения прохода") +
                "\r\n");
  EXPECT_EQ(ImportAddCardRecord(2, "Ivanov", 1001, "why"),
            "    2   Ivanov   1001" + pad + A("Ошибка добавления карты в устройство") + "\r\nwhy\r\n");
}

// ---- the CSV line and the name ------------------------------------------------------------

TEST(PersonExport, LineAndName) {
  auto txt = [](const char* s) {
    T_DB_TBL_FIELD f{};
    f.SetTxt(Cp1251FromUtf8(s).c_str());
    return f;
  };
  auto i32 = [](std::int64_t v) {
    T_DB_TBL_FIELD f{};
    f.SetVal_64(static_cast<std::uint64_t>(v));  // a select delivers INTEGER sign-extended
    f.Type = DB_TBL_FIELD_TYPE_32;
    f.Bytes.Val_32 = static_cast<std::int32_t>(v);
    return f;
  };
  const T_DB_TBL_FIELD none{};
  struct Case {
    T_DB_TBL_FIELD row[7];
    const char* line;
  } cases[] = {
      {{i32(1), i32(5), txt("О'Нил"), txt("Анна"), none, i32(-1294967296), i32(1)},
       "О'Нил;Анна;-;3000000000;сотрудник;Склад;\r\n"},
      {{i32(1), i32(5), txt("Петров"), none, txt(""), i32(0), i32(0)}, "Петров;-;;;уволен;Склад;\r\n"},
      {{i32(1), i32(5), txt("Гость"), txt("Иван"), txt("И"), none, i32(2)}, "Гость;Иван;И;;посетитель;Склад;\r\n"},
      {{i32(1), i32(5), txt("Кто"), txt("Он"), txt("Н"), i32(7), i32(5)}, "Кто;Он;Н;7;;Склад;\r\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(SavePersoneLine(c.row, A("Склад")), A(c.line)) << c.line;
  // The name made to end in ".csv".
  for (auto [in, out] : std::initializer_list<std::pair<const char16_t*, const char16_t*>>{
           {u"list", u"list.csv"}, {u"list.txt", u"list.csv"}, {u"list.CSV", u"list.csv"},
           {u"list.", u"list.csv"}, {u"list.csv", u"list.csv"}, {u"a.b/list", u"a.b/list.csv"}})
    EXPECT_EQ(NameWithExt(in, u".csv"), out);
}

// ---- the page against the engine ----------------------------------------------------------

std::u16string g_Path;
bool FileDlg(const FILE_NAME_DLG_RQST&, std::u16string* path, DWORD* err) {
  *err = 0;
  *path = g_Path;
  return !g_Path.empty();
}

class PersonFiles : public cltest::StaffPageDb {
 protected:
  void SetUp() override {
    cltest::StaffPageDb::SetUp();
    if (HasFatalFailure()) return;
    dir_ = fs::path(fb_->Work()) / "person_files";
    fs::create_directories(dir_);
    std::snprintf(WorkDir, sizeof WorkDir, "%s/", dir_.string().c_str());
    WorkDir_len = static_cast<std::int32_t>(std::strlen(WorkDir));
    SetFileNameDlgHooks(FileDlg, nullptr);
    for (const char* sql : {"INSERT INTO PG (ID, ID_PARENT, NAME, TYPE) VALUES (10, 0, 'Group 10', 3)",
                            "INSERT INTO PG (ID, ID_PARENT, NAME, TYPE) VALUES (11, 10, 'Склад', 3)",
                            "INSERT INTO PG (ID, ID_PARENT, NAME, TYPE) VALUES (12, 11, 'Полка', 3)",
                            "INSERT INTO PG (ID, ID_PARENT, NAME, TYPE) VALUES (13, 0, 'Охрана', 3)",
                            "INSERT INTO STAFF (ID, ID_GROUP, SURNAME, ACTIVE) VALUES (1001, 10, 'Petrova', 1)",
                            "INSERT INTO STAFF (ID, ID_GROUP, SURNAME, NAME, ID_CARD, ACTIVE) "
                            "VALUES (1002, 12, 'Жуков', 'Ян', -1, 0)",
                            "INSERT INTO STAFF (ID, ID_GROUP, SURNAME, NAME, ACTIVE) VALUES (1003, 13, 'Орлов', 'Лев', 1)"})
      ASSERT_TRUE(DB_Exe(Cp1251FromUtf8(sql).c_str())) << sql;
    ASSERT_TRUE(cltest::OpenStaffPage(&host_));
  }
  void TearDown() override {
    cltest::StaffPageDb::TearDown();
    g_Path.clear();
  }
  void Select(DWORD id) {
    Dlg_PG_P.m_tree_PG.SelectItem(static_cast<HTREEITEM>(FindPG(id)->TreeItemData.hItem));
    ui_test::Pump(1);
  }
  std::vector<std::string> Column(const std::string& sql) {
    std::vector<std::string> v;
    DB_Select(Cp1251FromUtf8(sql).c_str(), 1,
              [](T_DB_TBL_FIELD* f, void* u) {
                char b[300] = {};
                if (f->Type != DB_TBL_FIELD_TYPE_UNDEFINED) f->ToTxt(b, sizeof b);
                static_cast<std::vector<std::string>*>(u)->push_back(Utf8FromCp1251(b));
              },
              &v);
    return v;
  }
  fs::path dir_;
  cltest::Host host_;
};

// The fixture file into a department without permissions: every line that gives no person
// has its record, the cards are refused for want of permissions, the report is shown.
TEST_F(PersonFiles, ImportReportsEveryRefusedLine) {
  ui_test::MessageBoxRecorder boxes(toolkit_test::ReadInfo);
  Select(10);
  g_Path = Utf16FromUtf8(std::string(VESTRAL_FIXTURES) + "/person_import.txt");
  std::string shown;
  std::vector<std::u16string> texts;
  // The report viewer's text, and the texts of the boxes before it.
  std::function<void(CDialog*)> watch = [&](CDialog* d) {
    if (auto* h = dynamic_cast<cDlg_Help*>(d)) {
      shown = h->m_Text;
    } else {
      texts.push_back(toolkit_test::ReadInfo(d).text);
      ui_test::OnNextModal(watch);
    }
    d->EndDialog(IDOK);
  };
  ui_test::OnNextModal(watch);
  Dlg_PG_P.OnBnClickedButtonLoad();
  const std::string err = ReadAll((dir_ / "err.txt").string());
  EXPECT_EQ(err, Fixture("person_import_err_nopz.txt"));
  EXPECT_EQ(shown, err);
  EXPECT_NE(std::find(texts.begin(), texts.end(), u"Импорт сотрудников завершился с ошибкой"), texts.end());
  EXPECT_EQ(Column("SELECT SURNAME FROM STAFF WHERE ID_GROUP=10 ORDER BY SURNAME"),
            (std::vector<std::string>{"Petrova", "Абрамов", "Волков", "Иванов", "Орлов", "Петрова", "Смирнов",
                                      "Яковлев"}));
  EXPECT_EQ(Column("SELECT COUNT(*) FROM STAFF WHERE ID_CARD IS NOT NULL AND ID_GROUP=10"),
            std::vector<std::string>{"0"});
  EXPECT_EQ(Column("SELECT CREATED_BY FROM STAFF WHERE SURNAME='Волков'"), std::vector<std::string>{"7"});
  EXPECT_EQ(Dlg_PG_P.m_cap_Persones.GetWindowTextW(), u"Сотрудники из файла");
  EXPECT_EQ(Dlg_PG_P.m_lb_Persones.GetCount(), 7);
  EXPECT_EQ(Dlg_PG_P.m_lPersonesFromFile.GetCnt(), 7u);

  // A file whose lines all fail: nothing listed, the user told, the report still shown.
  std::ofstream(dir_ / "bad.txt", std::ios::binary) << A("Сидоров\r\n;Олег\r\n");
  g_Path = Utf16FromUtf8((dir_ / "bad.txt").string());
  shown.clear();
  texts.clear();
  ui_test::OnNextModal(watch);
  Dlg_PG_P.OnBnClickedButtonLoad();
  EXPECT_EQ(texts, (std::vector<std::u16string>{u"В файле не найдено записей", u"Импорт сотрудников завершился с ошибкой"}));
  EXPECT_EQ(shown, A("    1   Сидоров\r\n \r\n               Недостаточно данных\r\n"
                     "    2   ;Олег\r\n \r\n               Нет фамилии\r\n"));
  EXPECT_TRUE(Dlg_PG_P.m_lPersonesFromFile.GetCnt() == 0);
}

TEST_F(PersonFiles, ImportNeedsADepartment) {
  ui_test::MessageBoxRecorder boxes(toolkit_test::ReadInfo);
  Dlg_PG_P.OnBnClickedButtonLoad();
  ASSERT_EQ(boxes.Records().size(), 1u);
  EXPECT_EQ(boxes.Records()[0].text, u"Выберите подразделение / группу для добавления списка лиц");
  EXPECT_EQ(ReadAll((dir_ / "err.txt").string()), "");
}

// One department's staff by name; the branch: the department, then those below it.
TEST_F(PersonFiles, ExportOfADepartmentAndItsBranch) {
  ui_test::MessageBoxRecorder boxes(toolkit_test::ReadInfo);
  boxes.Answer(IDOK);
  Select(11);
  g_Path = Utf16FromUtf8((dir_ / "one").string());
  Dlg_PG_P.OnBnClickedButtonSaveToFile();
  const std::string head = A("Фамилия;Имя;Отчество;Карта;Статус;Подразделение;\r\n");
  EXPECT_EQ(ReadAll((dir_ / "one.csv").string()), head);
  g_Path = Utf16FromUtf8((dir_ / "all.txt").string());
  Select(10);
  Dlg_PG_P.OnBnClickedButtonSaveToFile1();
  EXPECT_EQ(ReadAll((dir_ / "all.csv").string()),
            head + "Petrova;-;-;;" + A("сотрудник;Group 10;\r\nЖуков;Ян;-;4294967295;уволен;Полка;\r\n"));
  for (const T_ELEM_PG* p = static_cast<T_ELEM_PG*>(PG_Tree.GetFirst()); p;
       p = static_cast<T_ELEM_PG*>(static_cast<LIST_ELEM*>(p->pNE)))
    EXPECT_EQ(p->Sel, 0) << p->Data.Id;
  for (const auto& b : boxes.Records())
    if (b.text.rfind(u"Для выбранной группы", 0) != 0) ADD_FAILURE() << Utf8FromUtf16(b.text);
}

}  // namespace
