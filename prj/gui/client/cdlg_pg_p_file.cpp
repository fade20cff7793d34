// The departments page's person-list files (see cdlg_pg_p.h): the import of a list into the
// selected department (button 1055) with its report err.txt, and the CSV export of the
// department's staff (1329) or of its whole branch (1330).
#include <algorithm>
#include <array>
#include <cstdio>
#include <string_view>
#include <vector>

#include "platform/base/clock.h"
#include "platform/base/codepage.h"
#include "platform/base/msprintf.h"
#include "prj/client/client.h"
#include "prj/data/funct.h"
#include "prj/data/funct_dlg.h"
#include "prj/funct/log.h"
#include "prj/gui/client/cdlg_help.h"
#include "prj/gui/client/cdlg_pg_p.h"
#include "prj/gui/client/csv_write.h"
#include "prj/gui/client/page_util.h"
#include "prj/gui/client/pg_add.h"
#include "prj/gui/client/pg_p_import.h"
#include "prj/gui/cntrls/busy_bar.h"
#include "prj/gui/cntrls/dataexch_rslt.h"
#include "prj/gui/cntrls/msgbox.h"
#include "schema/wt/wt_curr_user.h"

namespace {

const WCHAR kNoPG[] = u"Подразделения не созданы.";
constexpr std::size_t PG_NAME_MAX = 99;  // characters of the department name in a CSV line

// The report file, written as the import goes.
struct ErrFile {
  // Null when the file could not be created: Put then writes nothing and the import runs on
  // without a report file.
  std::FILE* f = nullptr;
  std::string path;
  // Opening with "wb" empties the report of the previous import. WorkDir is taken by its stored
  // length and joined to the name as it is, so it has to end with a separator.
  ErrFile() {
    path = std::string(WorkDir, static_cast<std::size_t>(WorkDir_len)) + "err.txt";
    f = std::fopen(path.c_str(), "wb");
    if (!f) LOG_ERRNO("fopen err.txt");
  }
  ~ErrFile() {
    if (f) std::fclose(f);
  }
  void Put(const std::string& rec) {
    if (f && !rec.empty()) std::fwrite(rec.data(), 1, rec.size(), f);
  }
  // What the viewer shows of it: a bounded read, whatever the import wrote.
  std::string Shown() {
    // The file is opened a second time for reading while f is still open; without the flush,
    // records still in f's buffer would be missing from the text.
    if (f) std::fflush(f);
    // One byte above the limit, so a report longer than the limit differs from one that just fits.
    std::string head(IMPORT_REPORT_SHOWN + 1, '\0');
    std::size_t size = 0;
    if (std::FILE* in = std::fopen(path.c_str(), "rb")) {
      head.resize(std::fread(head.data(), 1, head.size(), in));
      // The position is tested before the cast: ftell returns -1 on failure, which would become a
      // huge unsigned size.
      if (std::fseek(in, 0, SEEK_END) == 0 && std::ftell(in) > 0) size = static_cast<std::size_t>(std::ftell(in));
      std::fclose(in);
    } else {
      head.clear();
    }
    // If the size could not be found, the number of bytes read stands in for it: 300 bytes read
    // and size 0 give 300.
    return ImportReportShown(head, std::max(size, head.size()), Cp1251FromUtf8(path));
  }
};

// Null when nothing is selected. The kind of the element is not checked here: the callers compare
// EDT themselves.
T_ELEM_PG* SelectedPG(cExTree& tree) {
  const HTREEITEM item = tree.GetSelectedItem();
  return item ? reinterpret_cast<T_ELEM_PG*>(tree.GetItemData(item)) : nullptr;
}

// The file's bytes, at most `max` + 1 of them: more than `max` means too big.
std::string FileBytes(const std::u16string& path, std::size_t max, bool* ok) {
  std::FILE* f = std::fopen(Utf8FromUtf16(path).c_str(), "rb");
  *ok = f != nullptr;
  std::string b;
  if (!f) return b;
  char buf[4096];
  // Stops on the first block that passes the limit, so a huge file is not read whole. With max
  // 10000 the string grows to 4096, 8192 and 12288 bytes, and the cut below leaves 10001. A zero
  // from fread ends the loop at the end of the file as well as on a read error.
  for (std::size_t n; b.size() <= max && (n = std::fread(buf, 1, sizeof buf, f)) > 0;) b.append(buf, n);
  std::fclose(f);
  if (b.size() > max + 1) b.resize(max + 1);
  return b;
}

// The advice shown for both UTF-16 files and files of mixed encodings.
const WCHAR kSaveAs[] = u"Сохраните список целиком в кодировке Windows-1251 или UTF-8.";

// The file as a whole refused (too big, or in no encoding the import reads): the box and
// the log line; false when the file can be read line by line.
bool RefusedFile(std::string_view bytes, IMPORT_ENCODING enc, std::size_t lines) {
  if (bytes.size() > IMPORT_FILE_MAX || lines > IMPORT_LINES_MAX) {
    LOG_MSSG("Load Persone List. File too big: %s%u bytes, %u lines", bytes.size() > IMPORT_FILE_MAX ? "over " : "",
             static_cast<unsigned>(bytes.size()), static_cast<unsigned>(lines));
    MsgBox(INFO_KIND_ERR, TXT_USER_ERR, u"Файл слишком большой для загрузки списка лиц",
           u"Допустимо не более 2 МБ и 20000 строк. Разделите список на несколько файлов.");
    return true;
  }
  switch (enc) {
    case IMP_ENC_UTF16:
      LOG_MSSG("Load Persone List. UTF-16 file refused");
      MsgBox(INFO_KIND_ERR, TXT_USER_ERR, u"Файл в кодировке UTF-16 не загружается", kSaveAs);
      return true;
    case IMP_ENC_MIXED:
      LOG_MSSG("Load Persone List. Mixed encodings refused");
      MsgBox(INFO_KIND_ERR, TXT_USER_ERR, u"В файле смешаны кодировки: строки UTF-8 среди строк Windows-1251", kSaveAs);
      return true;
    case IMP_ENC_NOT_TEXT: {
      // A result of zero or less leaves the line number out of the hint.
      const int line = ImportNotTextLine(bytes);
      LOG_MSSG("Load Persone List. Not a text file (line %i)", line);
      const std::u16string hint =
          std::u16string(u"В файле есть управляющие символы или коды вне его кодировки") +
          (line > 0 ? u" (первый - в строке " + Utf16FromUtf8(std::to_string(line)) + u")" : u"") +
          u". Выберите текстовый файл со списком лиц в кодировке Windows-1251 или UTF-8.";
      MsgBox(INFO_KIND_ERR, TXT_USER_ERR, u"Файл не является текстовым", hint.c_str());
      return true;
    }
    case IMP_ENC_CP1251:
    case IMP_ENC_UTF8: break;
  }
  return false;
}

// A fetched person row and its sort key: surname, name and patronymic (NULL as empty), each
// closed by a control character, so that the whole name is collated as one text.
struct SavedRow {
  // The columns in the order of the select in SavePersonsOf: 2 to 4 are the name parts, 5 the
  // card, 6 the status. WritePersoneLine reads them by these positions.
  std::array<T_DB_TBL_FIELD, 7> f;
  std::u16string key;
};

// The CSV line's file and department name, and the department's rows until they are written.
struct SaveCtx {
  // Not owned: the export method that created the file closes it, after the last department.
  std::FILE* f;
  std::u16string pgName;
  std::vector<SavedRow> rows = {};
};

// A name part as the database delivered it (Windows-1251), "-" for NULL.
std::u16string NamePart(const T_DB_TBL_FIELD& v) {
  // The dash keeps an absent part visible in the exported line. The sort key is built without it,
  // in GetRowData_SavePersone.
  if (v.Type == DB_TBL_FIELD_TYPE_UNDEFINED) return u"-";
  char buf[DB_TXT_SIZE + 8];
  v.ToTxt(buf, sizeof buf);
  return Utf16FromCp1251(buf);
}

// An absent status arrives as -1 and, like an unknown number, gives an empty field.
const char16_t* StatusWord(std::int32_t active) {
  switch (active) {
    case 0: return u"уволен";
    case 1: return u"сотрудник";
    case 2: return u"посетитель";
    default: return u"";
  }
}

// A null text gives an empty name; a longer one is cut to PG_NAME_MAX UTF-16 units.
std::u16string PgName(const WCHAR* txt) {
  std::u16string s = txt ? std::u16string(txt) : std::u16string();
  if (s.size() > PG_NAME_MAX) s.resize(PG_NAME_MAX);
  return s;
}

// Writes one department: the select fills ctx->rows through GetRowData_SavePersone, the rows are
// sorted by their keys, then written. Nothing reaches the file before the sort, so the whole
// department is in memory for that time.
void SavePersonsOf(DWORD idPG, SaveCtx* ctx) {
  char stmt[256];
  ms_snprintf(stmt, sizeof stmt,
              "select ID, ID_GROUP, SURNAME, NAME, PATRONYMIC, ID_CARD, ACTIVE         FROM STAFF         "
              "WHERE ID_GROUP=%u         ORDER by  SURNAME, NAME, PATRONYMIC",
              idPG);
  ctx->rows.clear();
  DB_Select(stmt, 7, GetRowData_SavePersone, ctx);
  // The engine orders Windows-1251 bytes (Ё before А, upper case before lower): the file
  // lists the names as a Russian reader looks them up; rows alike keep the engine's order.
  std::stable_sort(ctx->rows.begin(), ctx->rows.end(),
                   [](const SavedRow& a, const SavedRow& b) { return CollateRu16(a.key, b.key) < 0; });
  // A line that fails to be written is logged and the following ones are still tried.
  for (const SavedRow& r : ctx->rows)
    if (!WritePersoneLine(ctx->f, r.f.data(), ctx->pgName)) LOG_ERRNO("fwrite");
  // Emptied so that the field copies and keys are not kept after their lines are written.
  ctx->rows.clear();
}

}  // namespace

// Writes one line of six fields; false if one of them failed. Card 12345, status 1 and no
// patronymic give: surname;name;-;12345;сотрудник;department; and the line end.
bool WritePersoneLine(std::FILE* f, const T_DB_TBL_FIELD* row, const std::u16string& pgName) {
  bool ok = true;
  // The write stands to the left of "&& ok", so the later fields are written even after a failure
  // and the line keeps its columns. With ok first they would be skipped.
  for (int i = 2; i <= 4; ++i) ok = CSV_WriteField(f, NamePart(row[i]).c_str(), u";") && ok;
  // The card as the unsigned number it is: a signed image above 2^31 would not import back.
  const std::uint32_t card = row[5].ToU32();
  // Card 0 means none and leaves the field empty rather than writing a zero. A number such as
  // 3000000000 is written in full.
  const std::u16string cardTxt = card != 0 ? Utf16FromUtf8(std::to_string(card)) : std::u16string();
  ok = CSV_WriteField(f, cardTxt.c_str(), u";") && ok;
  // NULL is told apart from the stored 0, which means a dismissed person.
  const std::int32_t active = row[6].Type == DB_TBL_FIELD_TYPE_UNDEFINED ? -1 : static_cast<std::int32_t>(row[6].ToU32());
  ok = CSV_WriteField(f, StatusWord(active), u";") && ok;
  return CSV_WriteField(f, pgName.c_str(), u";\r\n") && ok;
}

// Row callback of SavePersonsOf's select. It builds the key from the three name parts and keeps
// the row, since the writing starts after the select has returned.
void GetRowData_SavePersone(T_DB_TBL_FIELD* first, void* user) {
  auto* ctx = static_cast<SaveCtx*>(user);
  SavedRow r;
  // Takes the first seven fields, so the select must deliver at least that many, in the order
  // SavedRow expects.
  std::copy_n(first, r.f.size(), r.f.begin());
  for (int i = 2; i <= 4; ++i) {
    if (first[i].Type != DB_TBL_FIELD_TYPE_UNDEFINED) r.key += NamePart(first[i]);
    // Added for an absent part too, so the parts stay in step. Surname AB, name C and no
    // patronymic give AB, 01, C, 01, 01; surname A with name BC gives a different key, though the
    // letters are the same.
    r.key += u'\x01';
  }
  ctx->rows.push_back(std::move(r));
}

// Imports in two passes. The first parses the file into m_lPersonesFromFile and reports lines it
// cannot take; the second inserts those persons into STAFF, binds their cards and shows them.
// Problems of both passes go to err.txt and add to one counter, which decides at the end whether
// the report opens.
void cDlg_PG_P::OnBnClickedButtonLoad() {
  ErrFile err;
  int errors = 0;
  if (!PG_Tree.GetFirst()) {
    MsgBox(INFO_KIND_ERR, TXT_USER_ERR, kNoPG, TXT_CALL_ADMIN);
    return;
  }
  T_ELEM_PG* sel = SelectedPG(m_tree_PG);
  if (!m_pPG || m_IdPG == 0 || !sel || sel->EDT < static_cast<DWORD>(PG_TYPE_PZ)) {
    MsgBox(INFO_KIND_ERR, TXT_USER_ERR, u"Выберите подразделение / группу для добавления списка лиц", nullptr);
    return;
  }
  // The target department is fixed before the file dialog; the persons get this identifier in the
  // second pass.
  const DWORD idPG = sel->Data.Id;
  m_lPersonesFromFile.Clear();
  WCHAR path[FILE_NAME_DLG_PATH] = {};
  GetFileNameDlg(m_hWnd, u"Выберите файл", u"csv, txt files\0*.csv;*.txt;\0", 0, path, true, nullptr);
  if (!path[0]) return;
  bool opened = false;
  const std::string bytes = FileBytes(path, IMPORT_FILE_MAX, &opened);
  if (!opened) {
    MsgBox(INFO_KIND_ERR, TXT_SYS_ERR, u"Ошибка открытия файла", nullptr);
    return;
  }
  LOG_MSSG(" _____ Load Persone List");
  // A file that was cut at the limit is neither examined for its encoding nor split into lines;
  // RefusedFile turns it away by its size.
  const bool tooBig = bytes.size() > IMPORT_FILE_MAX;
  const IMPORT_ENCODING enc = tooBig ? IMP_ENC_CP1251 : ImportFileEncoding(bytes);
  const std::vector<T_IMPORT_SRC_LINE> lines = tooBig ? std::vector<T_IMPORT_SRC_LINE>{} : SplitImportFile(bytes, enc);
  if (RefusedFile(bytes, enc, lines.size())) return;
  cBusyBar busy(this, cBusyBar::Over);

  // Counted from 1 over the lines of the file, so the numbers in the report match those in a text
  // editor. The parser is told which line is the first.
  int lineNo = 1;
  for (const T_IMPORT_SRC_LINE& src : lines) {
    const T_IMPORT_LINE p = ParseImportSrcLine(src, lineNo == 1);
    const std::string& line = src.Text;
    // A bad card number is an error of its own, yet the person may still be listed, without a
    // card.
    if (p.CardBad) {
      err.Put(ImportCardFieldRecord(lineNo, line, p.Field[IMP_CARD]));
      ++errors;
    }
    bool listed = false;
    if (p.Kind == IMP_LINE_PERSONE) {
      int changes = 0;
      err.Put(ImportChangeRecords(lineNo, line, p, &changes));
      // One line can add several errors, one for each change that ImportChangeRecords counts.
      errors += changes;
      T_ELEM_P e;
      e.F(STAFF_SURNAME).SetTxt(p.Field[IMP_SURNAME].c_str());
      e.F(STAFF_NAME).SetTxt(p.Field[IMP_NAME].c_str());
      // An empty patronymic is left unset, not stored as an empty text, so that the export later
      // shows a dash for it.
      if (!p.Field[IMP_PATRONYMIC].empty()) e.F(STAFF_PATRONYMIC).SetTxt(p.Field[IMP_PATRONYMIC].c_str());
      if (!p.Field[IMP_CARD].empty() && !p.CardBad) SetCard(e.F(STAFF_ID_CARD), p.Card);
      e.iE = static_cast<DWORD>(lineNo);
      // Carries the line number of the file into the second pass, where the report needs it; it is
      // reset to -1 once the person is in the database.
      e.iLine = lineNo;
      listed = m_lPersonesFromFile.Add(&e, sizeof e, true) != nullptr;
    }
    // Catches lines that are not persons and persons the list did not accept. A header line is
    // neither listed nor reported.
    if (!listed && p.Kind != IMP_LINE_HEADER) {
      err.Put(ImportLineRecord(lineNo, line, p));
      // A person the list did not accept counts as an error even when the line itself has none.
      if (ImportLineIsError(p) || p.Kind == IMP_LINE_PERSONE) ++errors;
      LOG_MSSG("Load Persone List. Line %i: %s | %s", lineNo, p.Field[IMP_SURNAME].c_str(), p.Field[IMP_CARD].c_str());
    }
    ++lineNo;
  }
  // With nothing to import, the list box keeps what it shows; the report still opens below if the
  // lines gave errors.
  if (!m_lPersonesFromFile.GetFirst()) {
    MsgBox(INFO_KIND_ERR, TXT_USER_ERR, u"В файле не найдено записей", nullptr);
  } else {
    m_lb_Persones.ResetContent();
    m_lb_Persones.SetHorizontalExtent(0);
    for (LIST_ELEM* next = m_lPersonesFromFile.GetFirst(); next;) {
      auto* e = static_cast<T_ELEM_P*>(next);
      // The next element is taken first, because the current one may be deleted from the list in
      // this pass.
      next = e->pNE;
      const int no = e->iLine;
      const std::string surname = e->F(STAFF_SURNAME).Bytes.Txt;
      e->F(STAFF_CREATED_BY).SetVal_32(CurrUserID);
      // The clock gives milliseconds and the column takes seconds: 5000 becomes 5.
      e->F(STAFF_CREATED_T).SetVal_64(static_cast<std::uint64_t>(SysClock().NowUtcMs() / 1000));
      e->F(STAFF_ID_GROUP).SetVal_32(static_cast<std::int32_t>(idPG));
      // The card is taken off the row before the insert and bound afterwards: AddCard needs the
      // person's new identifier, and a card that could not be bound must not stand in the row.
      const std::uint32_t card = IsSet(e->F(STAFF_ID_CARD)) ? CardOf(*e) : 0;
      e->F(STAFF_ID_CARD) = T_DB_TBL_FIELD{};
      LOG_MSSG("INSERT STAFF: %s", surname.c_str());
      const std::int32_t id = DB_Insert("STAFF", arr_FieldNames_STAFF, NUM_OF_FIELDS_STAFF, e->Data.arr_Fields_STAFF);
      // DB_Insert gives 0 on a database error and -1 when the person already exists; other values
      // are the new identifier.
      if (id == 0 || id == -1) {
        err.Put(ImportDbRecord(no, surname, id == -1));
        ++errors;
        if (id == 0) LOG_MSSG("DB err: %u %s ", static_cast<unsigned>(no), surname.c_str());
        else LOG_MSSG("already exists: %u %s ", static_cast<unsigned>(no), surname.c_str());
        next = m_lPersonesFromFile.Del(e);  // not a person of the department: never listed
        continue;
      }
      e->F(STAFF_ID).SetVal_32(id);
      if (card != 0) {
        e->F(STAFF_CARD_ASSIGN_T).SetVal_64(0);
        // A card is bound through the department's access objects. With none, the person stays in
        // the database without the card, and the report says so.
        if (m_pPG->Data.cnt_AO != 0) {
          std::uint64_t t = 0;
          const int r = AddCard(static_cast<DWORD>(id), idPG, card, &t);
          // The element gets the card and its binding time after AddCard has succeeded; otherwise
          // it goes into the list box without a card, and the reason goes to the report.
          if (r == DATA_EXCH_OK) {
            SetCard(e->F(STAFF_ID_CARD), card);
            e->F(STAFF_CARD_ASSIGN_T).SetVal_64(t);
          } else {
            const std::string reason = r == DATA_EXCH_ALREADY_EXISTS
                                           ? Cp1251FromUtf8("Карта с таким номером уже привязана к сотруднику")
                                           : DataExchRsltTextA(r);
            err.Put(ImportAddCardRecord(no, surname, card, reason));
            ++errors;
            LOG_MSSG("Add card err: %u %s \r\n%s", card, surname.c_str(), reason.c_str());
          }
        } else {
          err.Put(ImportNoPZRecord(no, surname, card));
          ++errors;
          LOG_MSSG("Add card err: %u %s \r\n%s", card, surname.c_str(), "no PZ");
        }
      }
      e->F(STAFF_ACTIVE).SetVal_16(1);
      e->iLine = -1;
      AddPersoneToList(e, false);
    }
    m_lb_Persones.SetCurSel(-1);
    m_cap_Persones.SetWindowText(u"Сотрудники из файла");
  }
  if (errors > 0) {
    MsgBoxWarning(INFO_KIND_WARNING, TXT_ATTENTION, u"Импорт сотрудников завершился с ошибкой", nullptr);
    cDlg_Help help(this);
    help.m_Text = err.Shown();
    // The busy bar would otherwise live to the end of the method and stay over the page while the
    // modal report is open.
    busy.Stop();
    help.DoModal();
  }
}

// The common start of both exports: the file, or empty after a box.
static std::u16string SaveFileName(CWnd* page, cExTree& tree, const WCHAR* noSel) {
  // Refuses without departments or without a selected one. A cancelled dialog gives an empty name
  // too, but without a message, so the callers simply return on empty.
  if (!PG_Tree.GetFirst()) {
    MsgBox(INFO_KIND_ERR, TXT_USER_ERR, kNoPG, TXT_CALL_ADMIN);
    return {};
  }
  T_ELEM_PG* sel = SelectedPG(tree);
  if (!sel || sel->EDT < static_cast<DWORD>(PG_TYPE_PZ)) {
    MsgBox(INFO_KIND_ERR, TXT_USER_ERR, noSel, nullptr);
    return {};
  }
  WCHAR path[FILE_NAME_DLG_PATH] = {};
  GetFileNameDlg(page->m_hWnd, u"Введите имя файла для записи отчета", u"csv files\0*.csv*;\0", 0, path, false, nullptr);
  if (!path[0]) return {};
  return NameWithExt(path, u".csv");
}

// Returns the open file, which the caller must close, or null after a message. The header's
// columns must keep the order in which WritePersoneLine writes its fields.
static std::FILE* CreateCsv(const std::u16string& name) {
  std::FILE* f = std::fopen(Utf8FromUtf16(name).c_str(), "wb");
  if (!f) {
    LOG_ERRNO("fopen");
    MsgBoxDataExch(TXT_SYS_ERR, DATA_EXCH_LOAD_CNFG, nullptr);
    return nullptr;
  }
  CSV_WriteStr(f, u"Фамилия;Имя;Отчество;Карта;Статус;Подразделение;\r\n", -1);
  return f;
}

// Exports the persons of the selected department alone, without its subgroups.
void cDlg_PG_P::OnBnClickedButtonSaveToFile() {
  const std::u16string name =
      SaveFileName(this, m_tree_PG, u"Выберите подразделение, список сотрудников которого нужно сохранить в файл");
  if (name.empty()) return;
  LOG_MSSG(" _____ Save Persone List");
  std::FILE* f = CreateCsv(name);
  if (!f) return;
  cBusyBar busy(this, cBusyBar::Over);
  T_ELEM_PG* sel = SelectedPG(m_tree_PG);
  SaveCtx ctx{f, PgName(sel->Txt)};
  sel->Sel = 0;
  SavePersonsOf(sel->Data.Id, &ctx);
  std::fclose(f);
}

// Exports the selected department and its subgroups into one file, department by department, so
// names are sorted within a department and not across the file.
void cDlg_PG_P::OnBnClickedButtonSaveToFile1() {
  const std::u16string name = SaveFileName(
      this, m_tree_PG,
      u"Выберите подразделение: в файл будут сохранены его сотрудники и сотрудники всех вложенных подразделений");
  if (name.empty()) return;
  LOG_MSSG(" _____ Save Full Persone List");
  std::FILE* f = CreateCsv(name);
  if (!f) return;
  cBusyBar busy(this, cBusyBar::Over);
  T_ELEM_PG* sel = SelectedPG(m_tree_PG);
  // Marks the branch in the elements themselves: the loop below takes those whose Sel is -2 and
  // passes over the rest.
  PG_Tree.SelBranch(sel);
  for (T_TREE_ELEM* e = sel; e; e = static_cast<T_TREE_ELEM*>(e->pNE.get())) {
    auto* pg = static_cast<T_ELEM_PG*>(e);
    if (pg->Sel != -2) continue;
    // A context of its own for each department, so that its lines carry its own name and not that
    // of the selected one.
    SaveCtx ctx{f, PgName(pg->Txt)};
    // The mark is removed as the department is taken, so that it does not leak into a later export
    // of another branch.
    pg->Sel = 0;
    SavePersonsOf(pg->Data.Id, &ctx);
  }
  std::fclose(f);
}
