// Database layer against a real engine: attach, one transaction per operation, insert with
// the new ID, update and delete by ID, bound parameters, the value conversion of selects,
// blobs across segment boundaries, the error report in the log, the lock shared by threads,
// and the service reaching a database that the embedded engine holds open.
#include <sys/stat.h>
#include <unistd.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "fb_conn.h"
#include "fb_test_engine.h"
#include "log.h"
#include "platform/base/codepage.h"
#include "u_db.h"

namespace {

using Row = std::vector<T_DB_TBL_FIELD>;

void CollectRow(T_DB_TBL_FIELD* first, void* user) {
  auto* rows = static_cast<std::vector<Row>*>(user);
  rows->emplace_back(first, first + rows->front().size());
}

class DbLayer : public FbDbTest {
 protected:
  void SetUp() override {
    FbDbTest::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_TRUE(DB_SetPassword(fb_->Password().c_str()));
    Use(db_);
    ASSERT_TRUE(DB_Connect());
  }
  void TearDown() override {
    DB_Disconnect();
    LogResetState();
  }

  static void Use(const std::string& connect) {
    std::strncpy(DB_ConnectString, connect.c_str(), DB_CONNECT_STRING_SIZE - 1);
  }

  std::string LogText() const {
    std::ifstream f(Utf8FromUtf16(LogPath), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
  }

  // Every row of a statement as converted values.
  static std::vector<Row> Rows(const char* sql, int n, const T_DB_TBL_FIELD* params = nullptr,
                               int numParams = 0) {
    std::vector<Row> rows(1, Row(static_cast<std::size_t>(n)));
    const bool ok = numParams ? DB_Select(sql, n, CollectRow, &rows, params, numParams)
                              : DB_Select(sql, n, CollectRow, &rows);
    EXPECT_TRUE(ok) << sql;
    rows.erase(rows.begin());
    return rows;
  }
  static std::int64_t Int(const char* sql) {
    const std::vector<Row> r = Rows(sql, 1);
    if (r.size() != 1) return -999;
    const T_DB_TBL_FIELD& f = r[0][0];
    return f.Type == DB_TBL_FIELD_TYPE_32 ? f.Bytes.Val_32
                                          : static_cast<std::int64_t>(f.Bytes.Val_64);
  }

};

T_DB_TBL_FIELD Txt(const std::string& s) {
  T_DB_TBL_FIELD f{};
  f.SetTxt(s.c_str());
  return f;
}
T_DB_TBL_FIELD I32(std::int32_t v) {
  T_DB_TBL_FIELD f{};
  f.SetVal_32(v);
  return f;
}

// The text is in the log right after a time stamp " dd.mm.yyyy hh:mm:ss   ".
bool StampedBefore(const std::string& log, const std::string& text) {
  const std::size_t at = log.find(text);
  if (at == std::string::npos || at < 23) return false;
  const std::string stamp = log.substr(at - 23, 23);
  const char* shape = " 00.00.0000 00:00:00   ";
  for (std::size_t i = 0; i < stamp.size(); ++i) {
    const bool digit = stamp[i] >= '0' && stamp[i] <= '9';
    if (shape[i] == '0' ? !digit : stamp[i] != shape[i]) return false;
  }
  return true;
}

// Transactions the own attachment has open, the monitoring select's own included.
const char* const OPEN_TRANSACTIONS =
    "SELECT COUNT(*) FROM MON$TRANSACTIONS WHERE MON$ATTACHMENT_ID = CURRENT_CONNECTION";

}  // namespace

// ---- Insert, update, delete -------------------------------------------------------------

// The ID comes back from the identity (1 first, also on Firebird 3), a duplicate of a unique
// key gives -1 instead of 0, and nothing is left open after either.
TEST_F(DbLayer, InsertReturnsIdAndDuplicateGivesMinusOne) {
  T_DB_TBL_FIELD wt[NUM_OF_FIELDS_WT] = {};
  wt[2].SetVal_64(1700000000);
  wt[3] = Txt("Смена 1");
  EXPECT_EQ(1, DB_Insert("WT", arr_FieldNames_WT, NUM_OF_FIELDS_WT, wt));
  wt[3] = Txt("Смена 2");
  EXPECT_EQ(2, DB_Insert("WT", arr_FieldNames_WT, NUM_OF_FIELDS_WT, wt));
  EXPECT_EQ(-1, DB_Insert("WT", arr_FieldNames_WT, NUM_OF_FIELDS_WT, wt));
  EXPECT_EQ(1, Int(OPEN_TRANSACTIONS));

  // No typed value: the statement cannot be prepared.
  T_DB_TBL_FIELD none[NUM_OF_FIELDS_WT] = {};
  EXPECT_EQ(0, DB_Insert("WT", arr_FieldNames_WT, NUM_OF_FIELDS_WT, none));
  EXPECT_NE(LogText().find("DB_Insert. isc_dsql_prepare\r\nINSERT INTO WT () VALUES () returning ID;"),
            std::string::npos);
  EXPECT_EQ(1, Int(OPEN_TRANSACTIONS));
  EXPECT_EQ(2, Int("SELECT COUNT(*) FROM WT"));
}

// Texts with quotes, statement-like text and Cyrillic reach the columns exactly: the
// builders bind them instead of writing them into the statement.
TEST_F(DbLayer, ValuesAreBoundNotSpliced) {
  const std::string nasty = Cp1251FromUtf8("О'Нил'); DELETE FROM PG; --");
  T_DB_TBL_FIELD p[NUM_OF_FIELDS_STAFF] = {};
  p[STAFF_ID_GROUP] = I32(1);
  p[STAFF_SURNAME] = Txt(nasty);
  p[STAFF_NAME] = Txt(Cp1251FromUtf8("Пётр"));
  p[STAFF_ACTIVE].SetVal_16(1);
  p[STAFF_CREATED_T].SetVal_64(5000000000ull);
  const std::int32_t id = DB_Insert("STAFF", arr_FieldNames_STAFF, NUM_OF_FIELDS_STAFF, p);
  ASSERT_GT(id, 0);
  EXPECT_EQ(1, Int("SELECT COUNT(*) FROM PG"));  // the preset visitors group survived

  std::vector<Row> rows =
      Rows("SELECT SURNAME, NAME, ACTIVE, CREATED_T, PATRONYMIC FROM STAFF", 5);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_STREQ(rows[0][0].Bytes.Txt, nasty.c_str());
  EXPECT_STREQ(rows[0][1].Bytes.Txt, Cp1251FromUtf8("Пётр").c_str());
  EXPECT_EQ(rows[0][2].Type, DB_TBL_FIELD_TYPE_32);  // SMALLINT
  EXPECT_EQ(rows[0][2].Bytes.Val_32, 1);
  EXPECT_EQ(rows[0][3].Bytes.Val_64, 5000000000ull);
  EXPECT_EQ(rows[0][4].Type, DB_TBL_FIELD_TYPE_UNDEFINED);  // left out: NULL

  // DB_Exe and DB_Select with parameters: the same text as a value and as a filter.
  const T_DB_TBL_FIELD args[] = {Txt(nasty), I32(id)};
  EXPECT_TRUE(DB_Exe("UPDATE STAFF SET PATRONYMIC = ? WHERE ID = ?", args, 2));
  const T_DB_TBL_FIELD filter[] = {Txt(nasty)};
  EXPECT_EQ(1u, Rows("SELECT ID FROM STAFF WHERE PATRONYMIC = ?", 1, filter, 1).size());
  T_DB_TBL_FIELD nul[] = {T_DB_TBL_FIELD{}, I32(id)};
  EXPECT_TRUE(DB_Exe("UPDATE STAFF SET PATRONYMIC = ? WHERE ID = ?", nul, 2));
  EXPECT_EQ(1, Int("SELECT COUNT(*) FROM STAFF WHERE PATRONYMIC IS NULL"));
}

TEST_F(DbLayer, UpdateAndDeleteById) {
  T_DB_TBL_FIELD pg[NUM_OF_FIELDS_PG] = {};
  pg[1] = I32(0);
  pg[4] = Txt("Отдел");
  pg[5].SetVal_16(3);
  const std::int32_t parent = DB_Insert("PG", arr_FieldNames_PG, NUM_OF_FIELDS_PG, pg);
  ASSERT_GT(parent, 0);
  pg[1] = I32(parent);
  pg[4] = Txt("Группа");
  const std::int32_t child = DB_Insert("PG", arr_FieldNames_PG, NUM_OF_FIELDS_PG, pg);
  ASSERT_GT(child, 0);

  // Values form: only typed values change.
  T_DB_TBL_FIELD upd[NUM_OF_FIELDS_PG] = {};
  upd[7] = I32(4);
  EXPECT_TRUE(DB_Update("PG", arr_FieldNames_PG, NUM_OF_FIELDS_PG, upd, child));
  EXPECT_EQ(4, Int(("SELECT CNT_PZ FROM PG WHERE ID = " + std::to_string(child)).c_str()));
  EXPECT_EQ(1, Int(("SELECT COUNT(*) FROM PG WHERE NAME IS NOT NULL AND ID = " +
                    std::to_string(child)).c_str()));
  T_DB_TBL_FIELD nothing[NUM_OF_FIELDS_PG] = {};
  EXPECT_FALSE(DB_Update("PG", arr_FieldNames_PG, NUM_OF_FIELDS_PG, nothing, child));

  // Text form: the returned column of the updated row; a row that does not exist is no
  // value (-1), not whatever an earlier call left behind.
  const std::string where = "(ID=" + std::to_string(child) + ")";
  EXPECT_EQ(child, DB_Update("PG", "ID_WT_SCHEDULE=7", where.c_str(), "ID"));
  EXPECT_EQ(-1, DB_Update("PG", "ID_WT_SCHEDULE=7", "(ID=999)", "ID"));
  EXPECT_EQ(0, DB_Update("PG", "ID_WT_SCHEDULE=8", where.c_str(), nullptr));
  EXPECT_EQ(-1, DB_Update("PG", "NO_SUCH=1", where.c_str(), nullptr));

  // Delete with children takes the group under the department in one statement.
  EXPECT_TRUE(DB_Del("PG", parent, true));
  EXPECT_EQ(1, Int("SELECT COUNT(*) FROM PG"));
  EXPECT_TRUE(DB_Del("PG", 12345));  // nothing to delete is no failure
}

// ---- Failures -----------------------------------------------------------------------------

// A failed statement is reported (operation, call, statement, status lines with the
// engine's texts), its transaction is still ended, and the layer goes on working.
TEST_F(DbLayer, FailureIsReportedAndLayerStaysUsable) {
  EXPECT_FALSE(DB_Exe("INSERT INTO NO_SUCH_TABLE (A) VALUES (1)"));
  const std::string log = LogText();
  EXPECT_TRUE(StampedBefore(log,
                            "DB_Exe. isc_dsql_execute_immediate\r\nINSERT INTO NO_SUCH_TABLE (A) "
                            "VALUES (1)\r\n"
                            "\t 1   0x140000F9 | 335544569   Dynamic SQL Error\r\n"
                            "\t 1   0x14000074 | 335544436   SQL error code = -204\r\n"))
      << log;
  EXPECT_NE(log.find("NO_SUCH_TABLE\r\n"), std::string::npos);  // the status naming it
  EXPECT_EQ(1, Int(OPEN_TRANSACTIONS));
  EXPECT_TRUE(DB_Exe("INSERT INTO DEV_INFO (ID_DEV, NAME) VALUES (1, 'a')"));
  EXPECT_EQ(1, Int("SELECT COUNT(*) FROM DEV_INFO"));
}

// A blob step's own status vector is what its lines show, not the layer's last failure;
// the lines stop at the first pair that starts with 0.
TEST_F(DbLayer, StatusLinesShowTheCallersVector) {
  EXPECT_FALSE(DB_Exe("INSERT INTO NO_SUCH_TABLE (A) VALUES (1)"));  // fills the layer's own
  const std::size_t before = LogText().size();
  ISC_STATUS sv[ISC_STATUS_LENGTH] = {isc_arg_gds, isc_segstr_eof, isc_arg_end};
  {
    LogLocker hold;
    DB_LogStatusLines(sv);
  }
  const std::string lines = LogText().substr(before);
  EXPECT_EQ(lines.rfind("\t 1   0x1400002F | 335544367   ", 0), 0u) << lines;
  EXPECT_EQ(std::count(lines.begin(), lines.end(), '\n'), 1) << lines;
}

// A fetch that fails after some rows is a failed select: the rows came, the result says the
// list is incomplete.
TEST_F(DbLayer, FailedFetchFailsTheSelect) {
  for (int i = 1; i <= 3; ++i)
    ASSERT_TRUE(DB_Exe(("INSERT INTO DEV_INFO (ID_DEV, SN) VALUES (" + std::to_string(i) + ", " +
                        std::to_string(3 - i) + ")").c_str()));
  std::vector<Row> rows(1, Row(1));
  EXPECT_FALSE(DB_Select("SELECT 10 / SN FROM DEV_INFO", 1, CollectRow, &rows));
  EXPECT_EQ(rows.size(), 3u);  // the marker row and the two rows before the division by zero
  EXPECT_NE(LogText().find("DB_Select. isc_dsql_fetch\r\n"), std::string::npos);
  EXPECT_EQ(1, Int(OPEN_TRANSACTIONS));
}

// A wrong password over the service is refused and reported; the password is never logged.
TEST_F(DbLayer, ConnectFailureIsLoggedWithoutThePassword) {
  const std::string remote = fb_->Remote(db_);
  DB_Disconnect();
  ASSERT_TRUE(DB_SetPassword("Wr0ngSecret"));
  Use(remote);
  EXPECT_FALSE(DB_Connect());
  EXPECT_FALSE(DB_IsConnected());
  ASSERT_TRUE(DB_SetPassword(fb_->Password().c_str()));
  EXPECT_TRUE(DB_Connect());
  EXPECT_TRUE(DB_Connect());  // while attached: detaches and attaches again
  EXPECT_TRUE(DB_IsConnected());
  const std::string log = LogText();
  EXPECT_NE(log.find("DB_Connect. isc_attach_database: " + remote + "\r\n\t 1   0x"),
            std::string::npos)
      << log;
  EXPECT_EQ(log.find("Wr0ngSecret"), std::string::npos);
  EXPECT_EQ(log.find(fb_->Password()), std::string::npos);
  EXPECT_FALSE(DB_SetPassword(std::string(DB_PASSWORD_MAX + 1, 'p').c_str()));
}

TEST_F(DbLayer, PasswordFileIsReadFromItsFirstLine) {
  const std::string dir = fb_->Work() + "/pw";
  std::filesystem::create_directories(dir);
  struct Case {
    const char* bytes;
    std::size_t len;
    bool ok;
  } cases[] = {{"abc\r\nrest", 9, true}, {"abc", 3, true}, {"\n", 1, false}, {"", 0, false}};
  for (const Case& c : cases) {
    {
      std::ofstream f(dir + "/p", std::ios::binary | std::ios::trunc);
      f.write(c.bytes, static_cast<std::streamsize>(c.len));
    }
    EXPECT_EQ(c.ok, DB_LoadPassword((dir + "/p").c_str())) << c.bytes;
    if (c.ok) {
      EXPECT_STREQ(DB_Password(), "abc");
    }
  }
  EXPECT_FALSE(DB_LoadPassword((dir + "/missing").c_str()));
  EXPECT_TRUE(DB_LoadPassword(fb_->PasswordFile().c_str()));
  EXPECT_EQ(DB_Password(), fb_->Password());
}

// The password file's folder is the group's: a file a member put in its place (its own, or a
// link to it) or one others may change is not taken, and the password stays as it was.
TEST_F(DbLayer, PasswordFileOfAnotherUserOrChangeableByOthersIsNotTaken) {
  const std::string dir = fb_->Work() + "/pw-planted", p = dir + "/SYSDBA.password";
  std::filesystem::create_directories(dir);
  ASSERT_TRUE(DB_LoadPassword(fb_->PasswordFile().c_str()));
  struct CASE {
    const char* what;
    unsigned mode;
    bool otherOwner;  // the file of another user (nobody)
    bool link;        // a link to the file
    bool ok;
  };
  for (const CASE& c : {CASE{"own, 0640", 0640, false, false, true}, CASE{"own, 0600", 0600, false, false, true},
                        CASE{"group-writable", 0660, false, false, false},
                        CASE{"writable by others", 0646, false, false, false},
                        CASE{"another user's", 0640, true, false, false},
                        CASE{"a link to another user's", 0640, true, true, false}}) {
    SCOPED_TRACE(c.what);
    if (c.otherOwner && ::geteuid() != 0) continue;  // only root gives a file away
    std::error_code ec;
    std::filesystem::remove(p, ec);
    std::filesystem::remove(dir + "/linked", ec);
    const std::string file = c.link ? dir + "/linked" : p;
    std::ofstream(file, std::ios::binary) << "planted\n";
    ASSERT_EQ(0, ::chmod(file.c_str(), c.mode));
    if (c.otherOwner) {
      ASSERT_EQ(0, ::chown(file.c_str(), 65534, static_cast<gid_t>(-1)));
    }
    if (c.link) std::filesystem::create_symlink(file, p);
    EXPECT_EQ(c.ok, DB_LoadPassword(p.c_str()));
    EXPECT_EQ(std::string(DB_Password()), c.ok ? "planted" : fb_->Password());
    ASSERT_TRUE(DB_LoadPassword(fb_->PasswordFile().c_str()));
  }
}

// ---- Selects --------------------------------------------------------------------------------

// Each column type becomes its value kind; NULL, dates and blobs stay without value.
TEST_F(DbLayer, SelectConvertsEveryColumnType) {
  ASSERT_TRUE(DB_Exe(
      "CREATE TABLE KINDS (I INTEGER, N INTEGER, S SMALLINT, B BIGINT, C1 CHAR(1), C5 CHAR(5), "
      "V VARCHAR(20), D DATE, L BLOB SUB_TYPE 0)"));
  ASSERT_TRUE(DB_Exe("INSERT INTO KINDS VALUES (5, NULL, -2, 5000000000, '1', 'ab', 'it''s', "
                     "DATE '2026-10-28', x'0102')"));
  std::vector<Row> rows = Rows("SELECT I, N, S, B, C1, C5, V, D, L FROM KINDS", 9);
  ASSERT_EQ(rows.size(), 1u);
  const Row& r = rows[0];
  EXPECT_EQ(r[0].Type, DB_TBL_FIELD_TYPE_64);
  EXPECT_EQ(r[0].Bytes.Val_64, 5u);
  EXPECT_EQ(r[1].Type, DB_TBL_FIELD_TYPE_UNDEFINED);
  EXPECT_EQ(r[2].Type, DB_TBL_FIELD_TYPE_32);
  EXPECT_EQ(r[2].Bytes.Val_32, -2);
  EXPECT_EQ(r[3].Type, DB_TBL_FIELD_TYPE_64);
  EXPECT_EQ(r[3].Bytes.Val_64, 5000000000ull);
  EXPECT_EQ(r[4].Type, DB_TBL_FIELD_TYPE_8);
  EXPECT_EQ(r[4].Bytes.Val_8, 1);
  EXPECT_STREQ(r[5].Bytes.Txt, "ab   ");  // CHAR keeps its padding
  EXPECT_STREQ(r[6].Bytes.Txt, "it's");
  EXPECT_EQ(r[7].Type, DB_TBL_FIELD_TYPE_UNDEFINED);
  EXPECT_EQ(r[8].Type, DB_TBL_FIELD_TYPE_UNDEFINED);

  // A negative INTEGER is sign-extended into the 64-bit value.
  ASSERT_TRUE(DB_Exe("UPDATE KINDS SET I = -7"));
  EXPECT_EQ(static_cast<std::int64_t>(Rows("SELECT I FROM KINDS", 1)[0][0].Bytes.Val_64), -7);
}

namespace {
std::vector<std::int32_t> g_RawSn;
void ReadRawSn(XSQLVAR* first) {
  std::int32_t v = 0;
  std::memcpy(&v, first[1].sqldata, 4);
  g_RawSn.push_back(v);
}
std::vector<Row> g_TableRows;
void ReadTableRow(T_DB_TBL_FIELD* first, void*) { g_TableRows.emplace_back(first, first + 2); }
}  // namespace

TEST_F(DbLayer, TableFormsBuildTheirStatements) {
  ASSERT_TRUE(DB_Exe("INSERT INTO DEV_INFO (ID_DEV, TYPE, SN, ID_AO, NAME) VALUES (0, 0, 0, 7, "
                     "'Вход')"));
  ASSERT_TRUE(DB_Exe("INSERT INTO DEV_INFO (ID_DEV, TYPE, SN, ID_AO, NAME) VALUES (3, 4, 1234, 7, "
                     "'Турникет')"));
  static const T_DB_FIELD_NAME cols[] = {"ID_DEV", "SN"};

  // Values form into the caller's array, with a tail.
  g_TableRows.clear();
  T_DB_TBL_FIELD vals[2];
  EXPECT_TRUE(DB_Select("DEV_INFO", cols, 2, "WHERE ID_DEV > 0", ReadTableRow, nullptr, vals));
  ASSERT_EQ(g_TableRows.size(), 1u);
  EXPECT_EQ(g_TableRows[0][1].Bytes.Val_64, 1234u);
  EXPECT_FALSE(DB_Select("DEV_INFO", cols, 2, nullptr, nullptr, nullptr, vals));

  // Described columns with a joined column and a join text.
  g_RawSn.clear();
  EXPECT_TRUE(DB_Select("DEV_INFO", cols, 2, "WHERE t.ID_DEV > 0", ReadRawSn, "j.NAME", 1,
                        "LEFT JOIN DEV_INFO j ON j.ID_AO = t.ID_AO AND j.ID_DEV = 0"));
  ASSERT_EQ(g_RawSn.size(), 1u);
  EXPECT_EQ(g_RawSn[0], 1234);

  // Statement form counting rows; no row calls nothing and counts 0.
  std::int32_t cnt = -1;
  EXPECT_TRUE(DB_Select("SELECT ID_DEV, SN FROM DEV_INFO", 2, nullptr, &cnt));
  EXPECT_EQ(cnt, 2);
  g_RawSn.clear();
  EXPECT_TRUE(DB_Select("SELECT ID_DEV, SN FROM DEV_INFO WHERE 1 = 0", 2, ReadRawSn, &cnt));
  EXPECT_EQ(cnt, 0);
  EXPECT_TRUE(g_RawSn.empty());
}

// A row function that calls the layer is refused (its buffers are in use) instead of
// corrupting the running select or deadlocking.
TEST_F(DbLayer, RowFunctionCannotReenterTheLayer) {
  ASSERT_TRUE(DB_Exe("INSERT INTO DEV_INFO (ID_DEV) VALUES (1)"));
  static bool inner = true;
  std::vector<Row> rows(1, Row(1));
  EXPECT_TRUE(DB_Select(
      "SELECT ID_DEV FROM DEV_INFO", 1,
      [](T_DB_TBL_FIELD*, void*) { inner = DB_Exe("DELETE FROM DEV_INFO"); }, &rows));
  EXPECT_FALSE(inner);
  EXPECT_EQ(1, Int("SELECT COUNT(*) FROM DEV_INFO"));
  EXPECT_NE(LogText().find("NotInsideDbOperation"), std::string::npos);
}

// ---- Blobs ----------------------------------------------------------------------------------

namespace {

struct BlobData {
  std::string bytes;
  int segments = 0;
};

// Writes the bytes in segments of at most 65535 bytes.
bool PutAll(isc_blob_handle* blob, void* user, std::int32_t) {
  auto* d = static_cast<BlobData*>(user);
  ISC_STATUS sv[20];
  for (std::size_t at = 0; at < d->bytes.size(); at += 65535) {
    const auto n = static_cast<unsigned short>(std::min<std::size_t>(65535, d->bytes.size() - at));
    if (isc_put_segment(sv, blob, n, d->bytes.data() + at)) return false;
  }
  return true;
}

// Reads every segment, also the parts of a segment longer than the buffer.
bool GetAll(isc_blob_handle* blob, void* user, std::int32_t) {
  auto* list = static_cast<std::vector<std::string>*>(user);
  list->emplace_back();
  ISC_STATUS sv[20];
  char buf[4000];
  for (;;) {
    unsigned short got = 0;
    const ISC_STATUS rc = isc_get_segment(sv, blob, &got, sizeof buf, buf);
    if (rc != 0 && rc != isc_segment) return rc == isc_segstr_eof;
    list->back().append(buf, got);
  }
}

}  // namespace

TEST_F(DbLayer, BlobsCrossSegmentBoundaries) {
  ASSERT_TRUE(DB_Exe("INSERT INTO WT (NAME) VALUES ('a')"));
  ASSERT_TRUE(DB_Exe("INSERT INTO WT (NAME) VALUES ('b')"));
  BlobData big;
  for (int i = 0; i < 200000; ++i) big.bytes += static_cast<char>(i * 7 + i / 256);
  EXPECT_TRUE(DB_WritedBlob("WT", "DATA", 1, PutAll, &big, 0));
  BlobData small;
  small.bytes = std::string("\x00\x01\xFF", 3);
  EXPECT_TRUE(DB_WritedBlob("WT", "DATA", 2, PutAll, &small, 0));

  std::vector<std::string> got;
  EXPECT_TRUE(DB_ReadBlob("WT", "DATA", 1, GetAll, &got, 0));
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0], big.bytes);

  // ID 0: every row, in fetch order.
  got.clear();
  EXPECT_TRUE(DB_ReadBlob("WT", "DATA", 0, GetAll, &got, 0));
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].size() + got[1].size(), big.bytes.size() + 3);

  // A writer that fails leaves the stored blob; a reader that fails fails the read.
  EXPECT_FALSE(DB_WritedBlob("WT", "DATA", 2,
                             [](isc_blob_handle*, void*, std::int32_t) { return false; }, nullptr,
                             0));
  got.clear();
  EXPECT_TRUE(DB_ReadBlob("WT", "DATA", 2, GetAll, &got, 0));
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0], small.bytes);
  EXPECT_FALSE(DB_ReadBlob("WT", "DATA", 0,
                           [](isc_blob_handle*, void*, std::int32_t) { return false; }, nullptr, 0));
  EXPECT_EQ(1, Int(OPEN_TRANSACTIONS));
}

// A NULL blob has nothing to open: the reader is not called and the read succeeds (the
// preset holidays row has no list yet).
TEST_F(DbLayer, NullBlobIsEmpty) {
  std::vector<std::string> got;
  EXPECT_TRUE(DB_ReadBlob("HD", "DATA", 0, GetAll, &got, 0));
  EXPECT_TRUE(got.empty());
  BlobData list;
  list.bytes = std::string(144, '\0');
  EXPECT_TRUE(DB_WritedBlob("HD", "DATA", 1, PutAll, &list, 0));
  EXPECT_TRUE(DB_ReadBlob("HD", "DATA", 0, GetAll, &got, 0));
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].size(), 144u);
}

// Rows written together: each row's statement and blob in one transaction, committed only
// when every row went through; a row that fails leaves all of them as they were, and a row
// without ID is refused before anything runs.
TEST_F(DbLayer, RowBlobsAreWrittenAllOrNone) {
  ASSERT_TRUE(DB_Exe("INSERT INTO WT (NAME) VALUES ('a')"));
  ASSERT_TRUE(DB_Exe("INSERT INTO WT (NAME) VALUES ('b')"));
  const char* stmt = "UPDATE WT SET NAME=? WHERE ID=?";
  BlobData d1, d2;
  d1.bytes = "one";
  d2.bytes = "two";
  T_DB_TBL_FIELD p1[2] = {Txt("x"), I32(1)}, p2[2] = {Txt("y"), I32(2)};
  DB_ROW_BLOB rows[2] = {{1, p1, 2, &d1}, {2, p2, 2, &d2}};
  ASSERT_TRUE(DB_WriteRowBlobs("WT", "DATA", stmt, rows, 2, PutAll));
  auto state = [] {
    std::vector<std::string> got;
    EXPECT_TRUE(DB_ReadBlob("WT", "DATA", 1, GetAll, &got, 0));
    EXPECT_TRUE(DB_ReadBlob("WT", "DATA", 2, GetAll, &got, 0));
    for (const Row& r : Rows("SELECT NAME FROM WT ORDER BY ID", 1)) got.push_back(r[0].Bytes.Txt);
    return got;
  };
  EXPECT_EQ(state(), (std::vector<std::string>{"one", "two", "x", "y"}));

  // The second row's writer fails: the first row's new name and blob go too.
  T_DB_TBL_FIELD q1[2] = {Txt("p"), I32(1)}, q2[2] = {Txt("q"), I32(2)};
  BlobData d3;
  d3.bytes = "three";
  DB_ROW_BLOB again[2] = {{1, q1, 2, &d3}, {2, q2, 2, nullptr}};
  EXPECT_FALSE(DB_WriteRowBlobs("WT", "DATA", stmt, again, 2,
                                [](isc_blob_handle* b, void* u, std::int32_t i) { return u && PutAll(b, u, i); }));
  EXPECT_EQ(state(), (std::vector<std::string>{"one", "two", "x", "y"}));
  DB_ROW_BLOB noId[1] = {{0, q1, 2, &d3}};
  EXPECT_FALSE(DB_WriteRowBlobs("WT", "DATA", stmt, noId, 1, PutAll));
  EXPECT_EQ(state(), (std::vector<std::string>{"one", "two", "x", "y"}));

  // The statement after the rows is theirs: failing, it takes the rows back; run, it is
  // committed with them.
  DB_ROW_BLOB both[2] = {{1, q1, 2, &d3}, {2, q2, 2, &d1}};
  EXPECT_FALSE(DB_WriteRowBlobs("WT", "DATA", stmt, both, 2, PutAll, "INSERT INTO NO_SUCH_TABLE VALUES (1)"));
  EXPECT_EQ(state(), (std::vector<std::string>{"one", "two", "x", "y"}));
  EXPECT_TRUE(DB_WriteRowBlobs("WT", "DATA", stmt, both, 2, PutAll, "INSERT INTO DEV_INFO (ID_DEV, NAME) VALUES (7, 'in')"));
  EXPECT_EQ(state(), (std::vector<std::string>{"three", "one", "p", "q"}));
  EXPECT_EQ(1, Int("SELECT COUNT(*) FROM DEV_INFO WHERE ID_DEV = 7"));
  EXPECT_EQ(1, Int(OPEN_TRANSACTIONS));
}

// Several statements in one transaction: all or none. A failing statement anywhere (an
// engine error, a value the column refuses) rolls back the ones before it, and the layer's
// next operation runs in a fresh transaction.
TEST_F(DbLayer, StatementsInOneTransactionAllOrNone) {
  ASSERT_TRUE(DB_Exe("INSERT INTO DEV_INFO (ID_DEV, NAME) VALUES (1, 'before')"));
  auto names = [] {
    std::vector<std::string> got;
    for (const Row& r : Rows("SELECT NAME FROM DEV_INFO ORDER BY ID_DEV", 1)) got.push_back(r[0].Bytes.Txt);
    return got;
  };
  T_DB_TBL_FIELD a[2] = {I32(2), Txt("it's two")}, b[2] = {I32(3), Txt("three")};
  T_DB_TBL_FIELD big[1];
  big[0].SetVal_64(4294967295u);  // beyond INTEGER
  const char* ins = "INSERT INTO DEV_INFO (ID_DEV, NAME) VALUES (?, ?)";
  struct Case {
    const char* what;
    std::vector<DB_STMT> stmts;
    bool ok;
    std::vector<std::string> after;
  };
  const std::vector<Case> cases = {
      {"a failing last statement", {{"DELETE FROM DEV_INFO", nullptr, 0}, {ins, a, 2}, {"INSERT INTO NO_SUCH (X) VALUES (1)", nullptr, 0}},
       false, {"before"}},
      {"a value out of range", {{"DELETE FROM DEV_INFO", nullptr, 0}, {ins, a, 2}, {"INSERT INTO DEV_INFO (SN) VALUES (?)", big, 1}},
       false, {"before"}},
      {"a statement without text", {{"DELETE FROM DEV_INFO", nullptr, 0}, {nullptr, nullptr, 0}}, false, {"before"}},
      {"all good", {{"DELETE FROM DEV_INFO", nullptr, 0}, {ins, a, 2}, {ins, b, 2}}, true, {"it's two", "three"}},
      {"nothing to run", {}, true, {"it's two", "three"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DB_ExeTr(c.stmts.data(), static_cast<int>(c.stmts.size())), c.ok) << c.what;
    EXPECT_EQ(names(), c.after) << c.what;
  }
  EXPECT_EQ(1, Int(OPEN_TRANSACTIONS));
}

// ---- Threads and engines ----------------------------------------------------------------

// Server's threads share the layer: every operation runs whole under its lock.
TEST_F(DbLayer, ThreadsShareTheLayer) {
  constexpr int kThreads = 4, kEach = 40;
  std::vector<std::thread> threads;
  std::vector<int> failures(kThreads, 0);
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([t, &failures] {
      for (int i = 0; i < kEach; ++i) {
        T_DB_TBL_FIELD v[NUM_OF_FIELDS_WT] = {};
        v[3] = Txt("T" + std::to_string(t) + "-" + std::to_string(i));
        if (DB_Insert("WT", arr_FieldNames_WT, NUM_OF_FIELDS_WT, v) <= 0) ++failures[t];
        std::int32_t cnt = 0;
        if (!DB_Select("SELECT ID FROM WT", 1, nullptr, &cnt)) ++failures[t];
      }
    });
  }
  for (std::thread& th : threads) th.join();
  for (int f : failures) EXPECT_EQ(f, 0);
  EXPECT_EQ(kThreads * kEach, Int("SELECT COUNT(*) FROM WT"));
  EXPECT_EQ(kThreads * kEach, Int("SELECT COUNT(DISTINCT ID) FROM WT"));
}

// SuperClassic: the service serves a workstation on the database that a server program has
// open through its embedded engine, and each sees what the other committed.
TEST_F(DbLayer, ServiceReachesDatabaseHeldByEmbeddedEngine) {
  FB_CONN emb;
  ASSERT_TRUE(Fb_Attach(&emb, db_.c_str(), "SYSDBA", "")) << emb.ErrTxt;
  ASSERT_TRUE(Fb_Start(&emb));
  ASSERT_TRUE(Fb_Exec(&emb, "INSERT INTO DEV_INFO (ID_DEV, NAME) VALUES (42, 'embedded')"));
  ASSERT_TRUE(Fb_Commit(&emb));

  DB_Disconnect();
  Use(fb_->Remote(db_));
  ASSERT_TRUE(DB_Connect());
  EXPECT_EQ(1, Int("SELECT COUNT(*) FROM DEV_INFO WHERE ID_DEV = 42"));
  EXPECT_EQ(1, Int("SELECT COUNT(*) FROM MON$ATTACHMENTS WHERE MON$ATTACHMENT_ID = "
                   "CURRENT_CONNECTION AND MON$REMOTE_PROTOCOL STARTING WITH 'TCP'"));
  EXPECT_TRUE(DB_Exe("INSERT INTO DEV_INFO (ID_DEV, NAME) VALUES (43, 'remote')"));

  std::int32_t n = 0;
  ASSERT_TRUE(Fb_Start(&emb));
  ASSERT_TRUE(Fb_ReadInt(&emb, "SELECT CAST(COUNT(*) AS INTEGER) FROM DEV_INFO", &n));
  EXPECT_EQ(n, 2);
  Fb_Detach(&emb);
}
