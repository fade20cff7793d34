// The departments page's person-list files: the import's line parser and source decoding,
// the report records byte for byte, the CSV line and the file-name completion; then, offscreen
// against the real engine, a fixture file imported into a department without permissions
// (err.txt equal to its fixture, the persons in STAFF and in the list, the report shown) and
// the CSV export of a department and of its branch.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string_view>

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
      // A card is never read from part of its field.
      {"Орлов;Юрий;;0000000000000000000000000000017", IMP_LINE_PERSONE, "Орлов", "Юрий", "",
       "000000000000000000000000000001", true, 0},
      {"Волков;Илья;Сергеевич;;T-9;лишнее;поле", IMP_LINE_PERSONE, "Волков", "Илья", "Сергеевич", "", false, 0},
      {";Фамилия;Имя", IMP_LINE_NO_SURNAME, "", "Фамилия", "Имя", "", false, 0},
      // Only a line that is not the first can hold the header word: it is a person.
      {"Фамилия;Имя;Отчество;Карта;Статус;Подразделение;", IMP_LINE_PERSONE, "Фамилия", "Имя", "Отчество", "Карта",
       true, 0},
      // Quoted fields as the export writes them; an unclosed quote is text.
      {"\"О'Брайен; \"\"Тест\"\"\";Иван;\"\";\"12\"", IMP_LINE_PERSONE, "О'Брайен; \"Тест\"", "Иван", "", "12", false,
       12},
      {"\"Рога;Копыта", IMP_LINE_PERSONE, "\"Рога", "Копыта", "", "", false, 0},
      {"Ива\"нов\";Иван", IMP_LINE_PERSONE, "Ива\"нов\"", "Иван", "", "", false, 0},
      {"\"Ли;\"", IMP_LINE_SHORT, "Ли;", "", "", "", false, 0},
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
  // A field keeps its first 30 bytes, and the next field is read after the rest; the cut is
  // marked for the report.
  const T_IMPORT_LINE p = ParseImportLine(f40 + ";" + A("Иван;") + std::string(31, 'y'));
  EXPECT_EQ(p.Field[IMP_SURNAME], std::string(30, 'x'));
  EXPECT_EQ(p.Field[IMP_NAME], A("Иван"));
  EXPECT_EQ(p.Field[IMP_PATRONYMIC], std::string(30, 'y'));
  EXPECT_TRUE(p.Cut[IMP_SURNAME] && !p.Cut[IMP_NAME] && p.Cut[IMP_PATRONYMIC]);
  const T_IMPORT_LINE p30 = ParseImportLine(std::string(30, 'x') + ";" + A("Иван"));
  EXPECT_FALSE(p30.Cut[IMP_SURNAME]);
  // The header: the first line only, with its first field not empty.
  const std::string head = A("Фамилия;Имя;Отчество;Карта;Статус;Подразделение;");
  EXPECT_EQ(ParseImportLine(head, true).Kind, IMP_LINE_HEADER);
  EXPECT_EQ(ParseImportLine(A("Список: Фамилия, Имя"), true).Kind, IMP_LINE_HEADER);
  EXPECT_EQ(ParseImportLine(A(";Фамилия;Имя"), true).Kind, IMP_LINE_NO_SURNAME);
  EXPECT_EQ(ParseImportLine(A("Фамилиянов;Пётр"), false).Kind, IMP_LINE_PERSONE);
  // Control characters, a zero byte included, are dropped wherever they stand: a zero byte no
  // longer ends its field, and each code is noted once.
  const T_IMPORT_LINE c = ParseImportLine(A("\x01Ива") + std::string(1, '\0') +
                                          A("нов;Ив\x07ан;\x1B;12\x7F"
                                            "3\x07"));
  EXPECT_EQ(c.Kind, IMP_LINE_PERSONE);
  EXPECT_EQ(c.Field[IMP_SURNAME], A("Иванов"));
  EXPECT_EQ(c.Field[IMP_NAME], A("Иван"));
  EXPECT_EQ(c.Field[IMP_PATRONYMIC], "");
  EXPECT_EQ(c.Card, 123u);
  EXPECT_EQ(c.Dropped, std::string("\x01\0\x07\x1B\x7F", 5));
  EXPECT_EQ(ParseImportLine(A("Иванов;Иван\tИльич")).Dropped, "");  // a TAB inside a field is text
  // Blank lines are recorded but lose nothing; other refused lines are errors.
  EXPECT_FALSE(ImportLineIsError(ParseImportLine("  \x01")));
  EXPECT_TRUE(ImportLineIsError(ParseImportLine(A("Иванов"))));
  EXPECT_FALSE(ImportLineIsError(ParseImportLine(A("Фамилия;Имя"), true)));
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

// The file's encoding is decided for the whole file; UTF-16 and mixed files are refused.
TEST(PersonImport, FileEncoding) {
  const std::string cp = A("Иванов;Иван\r\nПетров;Пётр\r\n");
  auto u16 = [](const char16_t* t, bool be) {
    std::string b;
    for (const char16_t* p = t; *p; ++p) {
      const char lo = static_cast<char>(*p & 0xFF), hi = static_cast<char>(*p >> 8);
      b += be ? hi : lo;
      b += be ? lo : hi;
    }
    return b;
  };
  struct Case {
    std::string bytes;
    IMPORT_ENCODING enc;
    const char* what;
  } cases[] = {
      {cp, IMP_ENC_CP1251, "Windows-1251"},
      {"Ivanov;Ivan\r\n", IMP_ENC_CP1251, "ASCII"},
      {"", IMP_ENC_CP1251, "empty"},
      {"Иванов;Иван\r\n", IMP_ENC_UTF8, "UTF-8"},
      {"\xEF\xBB\xBFIvanov;Ivan\r\n", IMP_ENC_UTF8, "UTF-8 mark, ASCII after it"},
      {"\xFF\xFE" + u16(u"Иванов;Иван\r\n", false), IMP_ENC_UTF16, "UTF-16LE with mark"},
      {"\xFE\xFF" + u16(u"Иванов;Иван\r\n", true), IMP_ENC_UTF16, "UTF-16BE with mark"},
      {std::string("\xFF\xFE\0\0I\0\0\0", 8), IMP_ENC_UTF16, "UTF-32LE with mark"},
      {u16(u"Ivanov;Ivan\r\nPetrov;Petr\r\n", false), IMP_ENC_UTF16, "UTF-16LE without mark"},
      {u16(u"Иванов;Иван\r\nПетров;Пётр", false), IMP_ENC_UTF16, "UTF-16LE Cyrillic without mark"},
      {cp + "Жуков;Ян\r\n", IMP_ENC_MIXED, "a UTF-8 line among Windows-1251 lines"},
      {"\xEF\xBB\xBF" + cp, IMP_ENC_MIXED, "UTF-8 mark on Windows-1251 bytes"},
      {cp + A("Сидоров;Олег") + std::string(1, '\0') + "\r\n" + cp, IMP_ENC_NOT_TEXT, "a zero byte in a line"},
      {cp + A("Сидоров;Олег\x1B") + "\r\n", IMP_ENC_NOT_TEXT, "an escape"},
      {"Ivanov;Ivan\x7F\r\n", IMP_ENC_NOT_TEXT, "a DEL"},
      {"Ivanov;Ivan\x0C\r\n", IMP_ENC_NOT_TEXT, "a form feed"},
      {cp + "\x98", IMP_ENC_NOT_TEXT, "the code Windows-1251 lacks"},
      {"Иванов;Иван\u0085\r\n", IMP_ENC_NOT_TEXT, "a C1 control in UTF-8"},
      {"\xEF\xBB\xBFIvanov;\x01\r\n", IMP_ENC_NOT_TEXT, "a control character after the UTF-8 mark"},
      {"\xFF\xFE" + u16(u"Иванов;Иван\x01\r\n", false), IMP_ENC_NOT_TEXT, "UTF-16 mark on a control character"},
      {std::string("\xFF\xFEI\0\0\xD8", 6), IMP_ENC_NOT_TEXT, "UTF-16 mark on a lone surrogate"},
      {std::string("a\0b\0\0\0", 6), IMP_ENC_NOT_TEXT, "zero bytes that are no wide text"},
      {"Ivanov;Ivan\tIvanovich\r\nPetrov\rSidorov\n", IMP_ENC_CP1251, "TAB, CR and LF are text"},
      {"Ёжиков;Иван №1 «Ъ»\r\n", IMP_ENC_UTF8, "letters and signs above U+00A0"},
  };
  for (const Case& c : cases) EXPECT_EQ(ImportFileEncoding(c.bytes), c.enc) << c.what;
  // Bytes 1 to 255 at random, no zero among them: never text, however many lines they make.
  std::string noise;
  std::uint32_t x = 12345;
  for (int i = 0; i < 16384; ++i) {
    x = x * 1103515245u + 12345u;
    noise += static_cast<char>(1 + (x >> 16) % 255);
  }
  EXPECT_EQ(ImportFileEncoding(noise), IMP_ENC_NOT_TEXT);
  // The line that holds the first such byte, counted over every kind of line end.
  EXPECT_EQ(ImportNotTextLine("a;b\r\nc;d\re;f\ng\x01;h\r\n\x02"), 4);
  EXPECT_EQ(ImportNotTextLine(std::string("\0a", 2)), 1);
  EXPECT_EQ(ImportNotTextLine(A("Ива") + "\x98" + A("нов")), 1);
  EXPECT_EQ(ImportNotTextLine("a;b\r\n"), 0);
}

// The report's records, byte for byte.
TEST(PersonImport, ReportRecords) {
  const std::string pad = "\r\n               ";
  EXPECT_EQ(ImportLineRecord(4, A("Сидоров"), ParseImportLine(A("Сидоров"))),
            "    4   " + A("Сидоров") + "\r\n " + pad + A("Недостаточно данных") + "\r\n");
  EXPECT_EQ(ImportLineRecord(12345, ";a", ParseImportLine(";a")), "12345   ;a\r\n " + pad + A("Нет фамилии") + "\r\n");
  EXPECT_EQ(ImportLineRecord(1, A("Фамилия;Имя"), ParseImportLine(A("Фамилия;Имя"), true)), "");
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
  // What was changed on a person's line, each change its record; the line shown with '?' for
  // every control character.
  const std::string line = std::string("Iv\0an\x1B;", 7) + std::string(35, 'n') + ";P";
  int changes = -1;
  EXPECT_EQ(ImportChangeRecords(9, line, ParseImportLine(line), &changes),
            "    9   Iv?an?;" + std::string(35, 'n') + ";P\r\n " + pad +
                A("Удалены управляющие символы (коды: 0, 27)") + "\r\n" + "    9   Iv?an?;" + std::string(35, 'n') +
                ";P\r\n " + pad + A("Имя длиннее 30 символов, сохранено: ") + std::string(30, 'n') + "\r\n");
  EXPECT_EQ(changes, 2);
  EXPECT_EQ(ImportChangeRecords(9, "a;b", ParseImportLine("a;b"), &changes), "");
  EXPECT_EQ(changes, 0);
  EXPECT_EQ(ImportLineRecord(5, std::string("\0;a", 3), ParseImportLine(std::string("\0;a", 3))),
            "    5   ?;a\r\n " + pad + A("Нет фамилии") + "\r\n");
  // A line shows its first IMPORT_REPORT_LINE bytes, whatever its length; one that long is whole.
  const std::string exact(IMPORT_REPORT_LINE, 'x');
  EXPECT_EQ(ImportLineRecord(6, exact, ParseImportLine(exact)), "    6   " + exact + "\r\n " + pad +
                                                                    A("Недостаточно данных") + "\r\n");
  T_IMPORT_SRC_LINE huge{std::string(1500000, 'A'), false};
  EXPECT_EQ(ImportLineRecord(2, huge.Text, ParseImportSrcLine(huge)),
            "    2   " + std::string(IMPORT_REPORT_LINE, 'A') + A("…") + "\r\n " + pad +
                A("Строка длиннее 999 символов") + "\r\n");
  const std::string cardLine = A("Иванов;Иван;;") + std::string(900, '7') + "x";
  EXPECT_EQ(ImportCardFieldRecord(8, cardLine, "777"),
            "    8   " + cardLine.substr(0, IMPORT_REPORT_LINE) + A("…") + "\r\n " + pad +
                A("Неправильный номер карты: 777") + "\r\n");
}

// What the viewer is given of the report: the report itself up to its bound, else its whole
// lines up to the bound and a note naming the file.
TEST(PersonImport, ReportShown) {
  const std::string rec = "    1   a\r\n \r\n               " + A("Недостаточно данных") + "\r\n";
  EXPECT_EQ(ImportReportShown(rec, rec.size(), "/w/err.txt"), rec);
  EXPECT_EQ(ImportReportShown("", 0, "/w/err.txt"), "");
  std::string big;
  while (big.size() <= IMPORT_REPORT_SHOWN) big += rec;
  const std::string head = big.substr(0, IMPORT_REPORT_SHOWN + 1);
  const std::string shown = ImportReportShown(head, big.size() + 12345, "/w/err.txt");
  ASSERT_LE(shown.size(), IMPORT_REPORT_SHOWN + 200);
  const std::size_t cut = shown.find(A("\r\n. . .\r\n"));
  ASSERT_NE(cut, std::string::npos);
  EXPECT_EQ(shown.substr(0, cut), big.substr(0, cut));
  EXPECT_EQ(shown.substr(cut - 2, 2), "\r\n");  // whole lines only
  EXPECT_NE(shown.find(std::to_string(big.size() + 12345) + A(" байт). Отчет целиком: /w/err.txt")), std::string::npos);
}

// ---- the CSV line and the name ------------------------------------------------------------

// The export's line for one row, as the file gets it.
std::string ExportLine(const T_DB_TBL_FIELD* row, const std::u16string& pg) {
  std::FILE* f = std::tmpfile();
  EXPECT_TRUE(WritePersoneLine(f, row, pg));
  std::string b(static_cast<std::size_t>(std::ftell(f)), '\0');
  std::rewind(f);
  EXPECT_EQ(std::fread(b.data(), 1, b.size(), f), b.size());
  std::fclose(f);
  return b;
}

// A plain CSV reader (quotes, doubled quotes, ";") for one line without its CR LF.
std::vector<std::string> CsvFields(std::string_view line) {
  std::vector<std::string> v(1);
  bool quoted = false;
  for (std::size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    if (quoted && c == '"' && i + 1 < line.size() && line[i + 1] == '"')
      v.back() += line[++i];
    else if (c == '"')
      quoted = !quoted;
    else if (c == ';' && !quoted)
      v.emplace_back();
    else
      v.back() += c;
  }
  return v;
}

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
  for (const Case& c : cases) EXPECT_EQ(ExportLine(c.row, u"Склад"), A(c.line)) << c.line;

  // Texts with ";" and quotes are quoted: a CSV reader and the import read them back intact.
  const T_DB_TBL_FIELD row[7] = {i32(1), i32(5), txt("О'Брайен; \"Тест\""), txt("Анна"), txt("\"М\""), i32(77), i32(1)};
  const std::string line = ExportLine(row, u"Склад \"Юг\"; 1");
  EXPECT_EQ(line, A("\"О'Брайен; \"\"Тест\"\"\";Анна;\"\"\"М\"\"\";77;сотрудник;\"Склад \"\"Юг\"\"; 1\";\r\n"));
  ASSERT_GE(line.size(), 2u);
  EXPECT_EQ(CsvFields(std::string_view(line).substr(0, line.size() - 2)),
            (std::vector<std::string>{A("О'Брайен; \"Тест\""), A("Анна"), A("\"М\""), "77", A("сотрудник"),
                                      A("Склад \"Юг\"; 1"), ""}));
  const T_IMPORT_LINE back = ParseImportSrcLine(SplitImportFile(line)[0]);
  EXPECT_EQ(back.Kind, IMP_LINE_PERSONE);
  EXPECT_EQ(back.Field[IMP_SURNAME], A("О'Брайен; \"Тест\""));
  EXPECT_EQ(back.Field[IMP_NAME], A("Анна"));
  EXPECT_EQ(back.Field[IMP_PATRONYMIC], A("\"М\""));
  EXPECT_EQ(back.Card, 77u);
  // A file that refuses the bytes is reported.
  std::FILE* ro = std::fopen("/dev/full", "wb");
  ASSERT_NE(ro, nullptr);
  std::setvbuf(ro, nullptr, _IONBF, 0);
  EXPECT_FALSE(WritePersoneLine(ro, row, u"Склад"));
  std::fclose(ro);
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

// Damaged lines: each change to a person's line and each refused line stands in the report
// with its reason; the header is the first line only. (Control characters make the file no
// text: see ImportRefusesWholeFiles.)
TEST_F(PersonFiles, ImportReportsEveryChangedLine) {
  ui_test::MessageBoxRecorder boxes(toolkit_test::ReadInfo);
  Select(10);
  const std::string longName = A("ЩЩЩЩЩЩЩЩЩЩЩЩЩЩЩЩЩЩЩЩЩЩЩЩЩЩЩЩЩЩЩЩЩЩЩЩЩЩЩЩ");  // 40
  std::ofstream(dir_ / "hostile.txt", std::ios::binary)
      << A("Фамилия;Имя;Отчество;Карта\r\n") << A("Иванов;Иван\r\n") << A("Фамилия;Пётр\r\n")
      << A("Петров;Пётр;;\r\n") << longName << A(";Иван\r\n") << A("\"О'Брайен; \"\"Тест\"\"\";Иван\r\n")
      << "  \t\r\n";
  g_Path = Utf16FromUtf8((dir_ / "hostile.txt").string());
  std::string shown;
  ui_test::OnNextModal([&](CDialog* d) {
    ui_test::OnNextModal([&](CDialog* h) {
      if (auto* help = dynamic_cast<cDlg_Help*>(h)) shown = help->m_Text;
      h->EndDialog(IDOK);
    });
    EXPECT_EQ(toolkit_test::ReadInfo(d).text, u"Импорт сотрудников завершился с ошибкой");
    d->EndDialog(IDOK);
  });
  Dlg_PG_P.OnBnClickedButtonLoad();
  const std::string pad = "\r\n \r\n               ";
  const std::string want = "    5   " + longName + A(";Иван") + pad + A("Фамилия длиннее 30 символов, сохранено: ") +
                           longName.substr(0, 30) + "\r\n" + "    7     \t" + pad + A("Недостаточно данных") + "\r\n";
  EXPECT_EQ(ReadAll((dir_ / "err.txt").string()), want);
  EXPECT_EQ(shown, want);
  std::vector<std::string> names = Column("SELECT SURNAME || '|' || COALESCE(NAME, '') FROM STAFF WHERE ID_GROUP=10");
  std::sort(names.begin(), names.end());
  std::vector<std::string> expected = {"Petrova|",
                                       "Иванов|Иван",
                                       "Фамилия|Пётр",
                                       "Петров|Пётр",
                                       Utf8FromCp1251(longName.substr(0, 30)) + "|Иван",
                                       "О'Брайен; \"Тест\"|Иван"};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(names, expected);
  EXPECT_EQ(Dlg_PG_P.m_lPersonesFromFile.GetCnt(), 5u);
}

// Files the import does not read at all: a box says why, nothing is stored, the report stays
// empty. The 100 MB file is sparse: it is refused by its size without being read whole.
TEST_F(PersonFiles, ImportRefusesWholeFiles) {
  auto u16le = [](const char16_t* t) {
    std::string b = "\xFF\xFE";
    for (const char16_t* p = t; *p; ++p) b += {static_cast<char>(*p & 0xFF), static_cast<char>(*p >> 8)};
    return b;
  };
  std::string manyLines;
  for (std::size_t i = 0; i <= IMPORT_LINES_MAX; ++i) manyLines += "a;b\n";
  const std::u16string big = u"Файл слишком большой для загрузки списка лиц";
  // A binary file: bytes 1 to 255 at random, lines and ";" among them, no zero byte.
  std::string noise;
  std::uint32_t x = 777;
  for (int i = 0; i < 16384; ++i) {
    x = x * 1103515245u + 12345u;
    noise += static_cast<char>(1 + (x >> 16) % 255);
  }
  std::string zeros = noise;  // and the same with zero bytes among them
  for (std::size_t i = 0; i < zeros.size(); i += 97) zeros[i] = '\0';
  const std::u16string notText = u"Файл не является текстовым";
  struct Case {
    const char* name;
    std::string bytes;
    std::uintmax_t sparse;
    std::u16string text;
  } cases[] = {
      {"utf16.txt", u16le(u"Иванов;Иван\r\nПетров;Пётр\r\n"), 0, u"Файл в кодировке UTF-16 не загружается"},
      {"mixed.txt", A("Иванов;Иван\r\n") + "Петров;Пётр\r\n", 0,
       u"В файле смешаны кодировки: строки UTF-8 среди строк Windows-1251"},
      {"noise.txt", noise, 0, notText},
      {"zeros.txt", zeros, 0, notText},
      {"control.txt", A("Иванов;Иван\r\nПет\x1Bров;Пётр\r\n"), 0, notText},
      {"lines.txt", manyLines, 0, big},
      {"over.txt", std::string(IMPORT_FILE_MAX + 1, 'a'), 0, big},
      {"huge.txt", "", 100u << 20, big},
  };
  Select(10);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ui_test::MessageBoxRecorder boxes(toolkit_test::ReadInfo);
    const fs::path f = dir_ / c.name;
    std::ofstream(f, std::ios::binary) << c.bytes;
    if (c.sparse) fs::resize_file(f, c.sparse);
    g_Path = Utf16FromUtf8(f.string());
    Dlg_PG_P.OnBnClickedButtonLoad();
    ASSERT_EQ(boxes.Records().size(), 1u);
    EXPECT_EQ(boxes.Records()[0].text, c.text);
    EXPECT_FALSE(boxes.Records()[0].hint.empty());
    if (std::string_view(c.name) == "control.txt") {
      EXPECT_NE(boxes.Records()[0].hint.find(u"в строке 2"), std::u16string::npos);
    }
    EXPECT_EQ(Column("SELECT COUNT(*) FROM STAFF WHERE ID_GROUP=10"), std::vector<std::string>{"1"});
    EXPECT_EQ(ReadAll((dir_ / "err.txt").string()), "");
    EXPECT_EQ(Dlg_PG_P.m_lPersonesFromFile.GetCnt(), 0u);
  }
}

// A line of a megabyte among persons and a thousand short refused lines: the persons are
// stored, every record of the report is short, and the viewer gets no more than its bound
// (the cost of showing the report is bounded by its size, not by the file's).
TEST_F(PersonFiles, ImportReportIsBoundedWhateverTheFileHolds) {
  ui_test::MessageBoxRecorder boxes(toolkit_test::ReadInfo);
  Select(10);
  std::string file = A("Иванов;Иван\r\nПетров;Пётр\r\nСидоров;Олег\r\n") + std::string(1000000, 'A') + "\r\n";
  for (int i = 0; i < 1000; ++i) file += std::string(900, 'x') + "\r\n";
  ASSERT_LE(file.size(), IMPORT_FILE_MAX);
  std::ofstream(dir_ / "long.txt", std::ios::binary) << file;
  g_Path = Utf16FromUtf8((dir_ / "long.txt").string());
  std::string shown;
  bool viewer = false;
  ui_test::OnNextModal([&](CDialog* d) {
    ui_test::OnNextModal([&](CDialog* h) {
      if (auto* help = dynamic_cast<cDlg_Help*>(h)) {
        viewer = true;
        shown = help->m_Text;
      }
      h->EndDialog(IDOK);
    });
    EXPECT_EQ(toolkit_test::ReadInfo(d).text, u"Импорт сотрудников завершился с ошибкой");
    d->EndDialog(IDOK);
  });
  Dlg_PG_P.OnBnClickedButtonLoad();
  EXPECT_EQ(Column("SELECT COUNT(*) FROM STAFF WHERE ID_GROUP=10"), std::vector<std::string>{"4"});
  const std::string err = ReadAll((dir_ / "err.txt").string());
  EXPECT_NE(err.find("    4   " + std::string(IMPORT_REPORT_LINE, 'A') + A("…") + "\r\n"), std::string::npos);
  std::size_t longest = 0;
  for (std::size_t i = 0; i < err.size();) {
    std::size_t e = err.find("\r\n", i);
    if (e == std::string::npos) e = err.size();
    longest = std::max(longest, e - i);
    i = e + 2;
  }
  EXPECT_LE(longest, IMPORT_REPORT_LINE + 16);
  EXPECT_LE(err.size(), 1001u * (IMPORT_REPORT_LINE + 64));
  ASSERT_TRUE(viewer);
  EXPECT_GT(err.size(), IMPORT_REPORT_SHOWN);
  EXPECT_LE(shown.size(), IMPORT_REPORT_SHOWN + 200 + (dir_ / "err.txt").string().size());
  EXPECT_EQ(shown.substr(0, 1000), err.substr(0, 1000));
  EXPECT_NE(shown.find(A("Отчет целиком: ") + (dir_ / "err.txt").string()), std::string::npos);
}

// A department named with ";" and quotes and a surname with both: the export's file reads
// back intact through a CSV reader and through the import.
TEST_F(PersonFiles, ExportReadsBackThroughTheImport) {
  ui_test::MessageBoxRecorder boxes(toolkit_test::ReadInfo);
  ASSERT_TRUE(DB_Exe(Cp1251FromUtf8("INSERT INTO STAFF (ID, ID_GROUP, SURNAME, NAME, PATRONYMIC, ACTIVE) "
                                    "VALUES (1004, 13, 'О''Брайен; \"Тест\"', 'Ян', ';', 1)")
                         .c_str()));
  T_ELEM_PG* pg = FindPG(13);
  const std::u16string pgName = u"Склад \"Юг\"; 1";
  std::copy_n(pgName.c_str(), pgName.size() + 1, pg->Txt);
  Select(13);
  g_Path = Utf16FromUtf8((dir_ / "out.csv").string());
  Dlg_PG_P.OnBnClickedButtonSaveToFile();
  const std::string csv = ReadAll((dir_ / "out.csv").string());
  std::vector<std::vector<std::string>> rows;
  for (std::size_t i = 0, e; (e = csv.find("\r\n", i)) != std::string::npos; i = e + 2) {
    rows.push_back(CsvFields(std::string_view(csv).substr(i, e - i)));
    for (std::string& f : rows.back()) f = Utf8FromCp1251(f);
  }
  EXPECT_EQ(rows, (std::vector<std::vector<std::string>>{
                      {"Фамилия", "Имя", "Отчество", "Карта", "Статус", "Подразделение", ""},
                      {"О'Брайен; \"Тест\"", "Ян", ";", "", "сотрудник", "Склад \"Юг\"; 1", ""},
                      {"Орлов", "Лев", "-", "", "сотрудник", "Склад \"Юг\"; 1", ""}}));

  ASSERT_TRUE(DB_Exe("DELETE FROM STAFF WHERE ID_GROUP=13"));
  g_Path = Utf16FromUtf8((dir_ / "out.csv").string());
  Dlg_PG_P.OnBnClickedButtonLoad();
  std::vector<std::string> names =
      Column("SELECT SURNAME || '|' || NAME || '|' || COALESCE(PATRONYMIC, 'NULL') FROM STAFF WHERE ID_GROUP=13");
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"О'Брайен; \"Тест\"|Ян|;", "Орлов|Лев|-"}));
  EXPECT_EQ(ReadAll((dir_ / "err.txt").string()), "");
  for (const auto& b : boxes.Records())
    if (b.text.rfind(u"Для выбранной группы", 0) != 0) ADD_FAILURE() << Utf8FromUtf16(b.text);
}

// The engine orders the bytes of Windows-1251 (Ё and ё before А, capitals before small
// letters); the file lists the names as a Russian reader looks them up: Ё with Е, case aside,
// then by name and patronymic, a missing name first.
TEST_F(PersonFiles, ExportListsNamesInRussianOrder) {
  ui_test::MessageBoxRecorder boxes(toolkit_test::ReadInfo);
  ASSERT_TRUE(DB_Exe("DELETE FROM STAFF WHERE ID_GROUP=13"));
  int id = 2000;
  for (const char* sn : {"Жуков|Ян", "ёлкин|Иван", "Ёлкин|Борис", "Елов|Пётр", "ежов|Ян", "Ежов|Ян",
                         "алов|Ян", "Ёлкин|", "Абрамов|Ян", "Яшин|Ян", "Ёж|Ян", "Еж|Ян", "Орлов|Лев"}) {
    const std::string v = sn, s = v.substr(0, v.find('|')), n = v.substr(v.find('|') + 1);
    const std::string sql = "INSERT INTO STAFF (ID, ID_GROUP, SURNAME, NAME, ACTIVE) VALUES (" +
                            std::to_string(id++) + ", 13, '" + s + "', " + (n.empty() ? "NULL" : "'" + n + "'") + ", 1)";
    ASSERT_TRUE(DB_Exe(Cp1251FromUtf8(sql).c_str())) << sql;
  }
  Select(13);
  g_Path = Utf16FromUtf8((dir_ / "ru.csv").string());
  Dlg_PG_P.OnBnClickedButtonSaveToFile();
  const std::string csv = Utf8FromCp1251(ReadAll((dir_ / "ru.csv").string()));
  std::vector<std::string> names;
  for (std::size_t i = csv.find("\r\n") + 2, e; (e = csv.find("\r\n", i)) != std::string::npos; i = e + 2) {
    const std::vector<std::string> f = CsvFields(std::string_view(csv).substr(i, e - i));
    ASSERT_EQ(f.size(), 7u);
    EXPECT_EQ(f[5], "Охрана");
    names.push_back(f[0] + " " + f[1]);
  }
  EXPECT_EQ(names, (std::vector<std::string>{"Абрамов Ян", "алов Ян", "Еж Ян", "Ёж Ян", "ежов Ян", "Ежов Ян",
                                             "Ёлкин -", "Ёлкин Борис", "ёлкин Иван", "Елов Пётр", "Жуков Ян",
                                             "Орлов Лев", "Яшин Ян"}));
  for (const auto& b : boxes.Records())
    if (b.text.rfind(u"Для выбранной группы", 0) != 0) ADD_FAILURE() << Utf8FromUtf16(b.text);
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
