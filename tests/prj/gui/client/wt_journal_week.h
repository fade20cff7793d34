// The hand-computed working-time week that the journal's tests share: its rows (schedule,
// two departments, four persons, terminal and controller passes, deviations, corrections)
// and the files the journal writes for it. "sunday" adds Кузнецова's stay of Sunday 10:00 to
// 14:00 through the terminal with the given serial number (the end-to-end test's terminal).
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "platform/base/codepage.h"
#include "prj/data/pg_tree.h"
#include "prj/funct/u_db.h"
#include "prj/gui/client/wt_schedlist.h"
#include "schema/wt/wt_dates.h"
#include "schema/wt/wt_fix_store.h"
#include "schema/wt/wt_settings_store.h"
#include "schema/wt/wtd_store.h"
#include "schema/wt/wtd_type_store.h"

namespace wtweek {

// Fills the database with one fixed week and gives, as literal text, the report files expected
// from it, so the two halves have to change together. Data::Fill writes the schedule, people,
// passes, deviations and corrections through Sql, Ev and the stores; the *Csv functions read
// nothing back and only join strings. Event numbers tie both sides: Ev counts them up in call
// order, and AllPointsCsv repeats them. This Monday midnight is the base of the pass times, and
// the clock times in the expected text are Moscow time, so both agree only in that zone.
constexpr std::int64_t kMon = 1709499600;  // 04.03.2024 00:00 Europe/Moscow
constexpr std::int64_t H = 3600;
// day counts from Monday = 0, so At(5, 22, 0) is Saturday 09.03 at 22:00. Adding plain
// 86400-second days works because Moscow has no clock change in this week.
inline std::int64_t At(int day, int h, int m, int s = 0) { return kMon + day * 86400 + h * H + m * 60 + s; }

class Data {
 public:
  // The ASSERT leaves only this function: after a failed statement Fill goes on with the next one,
  // so the first reported failure is the one to look at.
  void Sql(const std::string& utf8) { ASSERT_TRUE(DB_Exe(Cp1251FromUtf8(utf8).c_str())) << utf8; }
  // Stores the department's list of access objects as comma-separated text. The length is taken
  // from text itself, so text has to fit into MRV_Objs.
  void Objects(std::int32_t id, const char* text) {
    T_ELEM_PG pg;
    std::snprintf(pg.Data.MRV_Objs, sizeof pg.Data.MRV_Objs, "%s", text);
    pg.Data.MRV_ObjsLen = static_cast<LONG>(std::strlen(text));
    ASSERT_TRUE(DB_WritedBlob("PG", "MRV_OBJS", id, WritePG_MRV_Data, &pg, 0));
  }
  // One event row; card 0 writes NULL (a card-less completion).
  void Ev(int dtype, std::int64_t t, int sn, int card, int obj, char isPass, int isFp = 0) {
    // ID_EVNT comes from the running counter, one per call, card-less rows included. A call added
    // in the middle of Fill shifts the later numbers that AllPointsCsv expects.
    Sql("INSERT INTO HW_EVNTS (D_TYPE, T, SN, ID_CARD, I_OBJ, IS_PASS, ID_EVNT, IS_FP, EVNT_GROUP, EVNT_TYPE, "
        "EVNT_STATE) VALUES (" +
        std::to_string(dtype) + ", " + std::to_string(t) + ", " + std::to_string(sn) + ", " +
        (card ? std::to_string(card) : std::string("NULL")) + ", " + std::to_string(obj) + ", '" + isPass + "', " +
        std::to_string(++evnt_) + ", '" + std::to_string(isFp) + "', 1, 1, 0)");
  }
  // A terminal stay: entry '6' and exit '7' on SN 501 (object 1).
  void Stay(int card, std::int64_t in, std::int64_t out, int sn = 501, int obj = 1) {
    // The entry is written before the exit, so a stay takes two consecutive event numbers, the
    // lower one for the entry.
    Ev(5, in, sn, card, obj, '6');
    Ev(5, out, sn, card, obj, '7');
  }
  // Meant for a new Data object: the expected files count on the events being numbered 1 to 37, in
  // exactly this order.
  void Fill() {
    W_SCHHEDULE s{};
    for (int d = 0; d < 7; ++d) {
      W_SCHHEDULE_DAY& w = s.Day[d];
      // Nine hours from 9:00 to 18:00 less the hour from 13:00 to 14:00 give the norm of 28800
      // seconds, the 8:00:00 that the summary shows for Петров's vacation days.
      w = W_SCHHEDULE_DAY{9, 0, 18, 0, 13, 0, 14, 0, 0, 28800};
      if (d >= 5) w.DayOff = 1, w.Norm = 0;
    }
    // Friday of this week is a holiday, so Иванов's stay from 10:00 to 12:00 on it brings neither
    // lateness nor an early exit in the summary.
    s.Holidays[0] = WT_MakeDate(8, 3, 2024);
    s.UseHolidays = 1;
    // Five minutes each way. Иванов's 09:04:10 on Tuesday is 250 seconds late and passes; his
    // 09:06:00 on Wednesday is 360 seconds late and makes the only row of LateCsv.
    s.LateTol = 300;
    s.EarlyTol = 300;
    Sql("INSERT INTO WT (ID, NAME) VALUES (1, 'День')");
    ASSERT_TRUE(DB_WritedBlob("WT", "DATA", 1, Write_WT_Data, &s, 0));
    Sql("INSERT INTO PG (ID, ID_PARENT, NAME, TYPE, ID_WT_SCHEDULE) VALUES (21, 0, 'Отдел 1', 0, 1)");
    Sql("INSERT INTO PG (ID, ID_PARENT, NAME, TYPE, ID_WT_SCHEDULE) VALUES (22, 21, 'Отдел 2', 0, 1)");
    Sql("INSERT INTO DEV_INFO (ID_DEV, TYPE, SN, ID_AP, ID_AO, NAME) VALUES (0, 0, 0, 0, 1, 'Проходная')");
    Sql("INSERT INTO DEV_INFO (ID_DEV, TYPE, SN, ID_AP, ID_AO, NAME) VALUES (0, 0, 0, 0, 2, 'Склад')");
    Objects(21, "1");
    Objects(22, "1,2");
    const char* staff =
        "INSERT INTO STAFF (ID, ID_GROUP, SURNAME, NAME, PATRONYMIC, ID_CARD, ID_FP, ID_WT_SCHEDULE, ACTIVE) VALUES ";
    Sql(std::string(staff) + "(1, 21, 'Иванов', 'Иван', 'Иванович', 1001, 0, 0, 1)");
    Sql(std::string(staff) + "(2, 21, 'Петров', 'Пётр', 'Петрович', 1002, 0, 0, 1)");
    // The fingerprint number 1002 equals Петров's card number on purpose of the data: a pass must
    // be matched by its kind as well as by its number.
    Sql(std::string(staff) + "(3, 21, 'Сидоров', 'Сидор', 'Сидорович', 1003, 1002, 0, 1)");
    Sql(std::string(staff) + "(4, 22, 'Кузнецова', 'Мария', NULL, 1004, 0, 0, 1)");
    // An unbound card of Петров, valid until Tuesday 12:00:00. Its exit at exactly that second is
    // still his (event 20), while the entry one second later (event 21) is in none of the expected
    // files.
    Sql("INSERT INTO CARDS (ID_P, ID_PG, ID_CARD, CREATED_T, DEL_T) VALUES (2, 21, 2002, " +
        std::to_string(WT_MakeDate(1, 1, 2024)) + ", " + std::to_string(At(1, 12, 0)) + ")");
    // P1
    Stay(1001, At(0, 8, 55), At(0, 18, 0, 30));
    Stay(1001, At(1, 9, 4, 10), At(1, 18, 0));
    Stay(1001, At(2, 9, 6), At(2, 17, 58, 40));
    Stay(1001, At(3, 8, 0), At(3, 12, 0));
    Stay(1001, At(3, 13, 0), At(3, 17, 0));
    // An entry after the last exit of the day, with its card-less completion. The detail file
    // shows it as an open entry at 18:00:01, and the summary keeps 17:00:00 as the exit.
    Ev(1, At(3, 18, 0, 1), 200, 1001, 1, '1');
    Ev(1, At(3, 18, 0, 2), 200, 0, 1, '3');
    Stay(1001, At(4, 10, 0), At(4, 12, 0));
    // Saturday 22:00 to Sunday 06:00: the eight hours belong to Saturday, and Sunday stays empty
    // in the summary.
    Stay(1001, At(5, 22, 0), At(6, 6, 0));
    // P2: the history card until its unbinding, then the own card
    Stay(2002, At(0, 9, 0), At(0, 18, 0));
    Stay(2002, At(1, 9, 0), At(1, 12, 0));
    Ev(5, At(1, 12, 0, 1), 501, 2002, 1, '6');
    Stay(1002, At(1, 13, 0), At(1, 18, 0));
    // P3: a fingerprint entry (number 1002) and a card exit through another terminal
    Ev(6, At(0, 9, 10), 601, 1002, 1, '6', 1);
    Ev(5, At(0, 18, 0), 501, 1003, 1, '7');
    Stay(1003, At(2, 8, 50), At(2, 12, 0));
    Stay(1003, At(2, 13, 0), At(2, 17, 30));
    Ev(1, At(3, 9, 0), 200, 1003, 1, '1');
    Ev(1, At(3, 9, 0, 1), 200, 0, 1, '3');
    // Kind '2' is listed as an exit request and closes nothing, so Thursday's 09:00 entry stays
    // open and the day has no time in the summary.
    Ev(1, At(3, 18, 0), 200, 1003, 1, '2');
    // P4: entry and exit at different objects; two entries before one exit
    Ev(5, At(0, 9, 0), 501, 1004, 1, '6');
    Ev(5, At(0, 18, 0), 502, 1004, 2, '7');
    Ev(5, At(1, 9, 0), 502, 1004, 2, '6');
    Ev(5, At(1, 9, 30), 502, 1004, 2, '6');
    Ev(5, At(1, 18, 0), 502, 1004, 2, '7');
    // Deviations: О (the vacation type's code made "О") and К (the trip, part of a day)
    ASSERT_TRUE(WT_WtdTime_Save(true));
    Sql("UPDATE WTD_TYPE_TXT SET CODE = 'О' WHERE ID_TYPE = (SELECT ID FROM WTD_TYPE WHERE TAG = 'VACATION')");
    // The reload has to follow the UPDATE, as the list in memory would otherwise still carry the
    // former code.
    ASSERT_TRUE(WTD_Types_Load()) << "the program's type list with the new code";
    T_WTD_DOC o;
    o.ID_P = 2;
    o.D0 = WT_MakeDate(6, 3, 2024);
    o.D1 = WT_MakeDate(7, 3, 2024);
    o.ID_TYPE = TypeId("VACATION");
    o.DOC_NUM = u"12";
    // The letter comes out as "?" in DeviationsCsv.
    o.NOTE = u"план ł";  // no such letter in Windows-1251
    ASSERT_TRUE(WTD_Save(o));
    T_WTD_DOC k;
    k.ID_P = 3;
    k.D0 = k.D1 = WT_MakeDate(4, 3, 2024);
    // Covers 9:00 to 10:00, which is why Сидоров's arrival at 09:10 on that Monday is not in
    // LateCsv although it exceeds the tolerance.
    k.T0 = WTD_PackTime(9, 0, 10, 0);
    k.ID_TYPE = TypeId("TRIP");
    ASSERT_TRUE(WTD_Save(k));
    // Without a WHERE clause this reaches both deviations, so it must run after both saves. It
    // replaces the author and the saving time with fixed values, which the report prints as an
    // empty field and 04.03.2024 08:30.
    Sql("UPDATE WTD SET CREATED_BY = NULL, CREATED_T = " + std::to_string(At(0, 8, 30)));
    T_WT_FIX f;
    f.ID_P = 3;
    f.D = WT_MakeDate(5, 3, 2024);
    // Correction times are seconds from midnight. Сидоров has no passes on this Tuesday, so both
    // summary times come from here and carry the asterisk.
    f.T_IN = 9 * 3600;
    f.T_OUT = 18 * 3600;
    f.REASON = 1;
    ASSERT_TRUE(WTFix_Save(f));
    T_WT_FIX g;
    g.ID_P = 3;
    g.D = WT_MakeDate(6, 3, 2024);
    // Only the entry is corrected: 9:00 replaces the real 08:50, the exit of 17:30 keeps no
    // asterisk, and the day gives 3:00 + 4:30 = 7:30. The detail and all-passes files still show
    // 08:50.
    g.T_IN = 9 * 3600;
    g.REASON = 1;
    ASSERT_TRUE(WTFix_Save(g));
  }
  // Finds a deviation type by its tag, since the ID is given by the database. The result stays 0
  // if the callback never runs. EXPECT is used because a gtest ASSERT cannot stand in a function
  // that returns a value.
  std::int32_t TypeId(const char* tag) {
    std::int32_t v = 0;
    EXPECT_TRUE(DB_Select(
        (std::string("SELECT ID FROM WTD_TYPE WHERE TAG = '") + tag + "'").c_str(), 1,
        [](T_DB_TBL_FIELD* row, void* u) { *static_cast<std::int32_t*>(u) = static_cast<std::int32_t>(row[0].ToU32()); },
        &v));
    return v;
  }

 protected:
  int evnt_ = 0;
};

// The leading semicolon leaves the department column empty; the department has a row of its own
// above its people.
inline std::string Line(const char* fio, const std::string& rest) { return std::string(";") + fio + ";" + rest + "\r\n"; }

// Three fixed columns, then one column per day when simple, else five per day, so the full head
// has 3 + 7 * 5 = 38 columns.
inline std::string SummaryHead(bool simple) {
  std::string head = "Подразделение;ФИО;T sum;";
  const char* wd[] = {"понед 04.03 ", "вторн 05.03 ", "среда 06.03 ", "четв 07.03 ",
                      "пятн 08.03 ",  "субб 09.03 ",  "воскр 10.03 "};
  for (const char* d : wd) {
    if (simple) {
      head += std::string(d) + ";";
      continue;
    }
    for (const char* part : {" вход ;", " отклонение ;", " выход ;", " выход раньше ;", " время ;"})
      head += std::string(d) + part;
  }
  return head + "\r\n";
}

// The person lines of the full summary, P1 to P4.
inline std::string SummaryPerson(int p, bool sunday = false) {
  // One day without data: five empty fields, matching the five columns per day of the full head.
  // Each person line has to fill all seven days this way.
  const std::string empty = ";;;;;";
  switch (p) {
    case 1:
      return ";Иванов И.И.; 44:54:00;   8:55:00;;  18:00:30;;  9:05:30;   9:04:10;;  18:00:00;;  9:00:00;"
             "   9:06:00;  0:06:00;  17:58:40;;  8:54:40;   8:00:00;;  17:00:00;  1:00:00;  8:00:00;"
             "  10:00:00;;  12:00:00;;  2:00:00;  22:00:00;;   6:00:00;;  8:00:00;" + empty + "\r\n";
    case 2:
      // The total is 9 + 8 worked hours plus 8 + 8 credited for the two vacation days, 33 in all.
      return ";Петров П.П.; 33:00:00;   9:00:00;;  18:00:00;;  9:00:00;   9:00:00;;  18:00:00;;  8:00:00;"
             ";О;;;  8:00:00;;О;;;  8:00:00;;;;;;;;;;;;;;;;\r\n";
    case 3:
      return ";Сидоров С.С.; 25:20:00;   9:10:00;К;  18:00:00;;  8:50:00;   9:00:00*;;  18:00:00*;;  9:00:00;"
             "   9:00:00*;;  17:30:00;  0:30:00;  7:30:00;" + empty + empty + empty + empty + "\r\n";
    default:
      // Monday is empty because entry and exit lie at different objects. Tuesday shows the first
      // entry, 9:00, but counts from the second, 9:30 to 18:00 = 8:30. The Sunday stay adds 4:00
      // and makes the total 12:30.
      return std::string(";Кузнецова М.;") + (sunday ? " 12:30:00;" : "  8:30:00;") + empty +
             "   9:00:00;;  18:00:00;;  8:30:00;" + empty + empty + empty + empty +
             (sunday ? "  10:00:00;;  14:00:00;;  4:00:00;" : empty) + "\r\n";
  }
}

inline std::string SummaryCsv(bool sunday = false) {
  return SummaryHead(false) + "Отдел 1;;;\r\n" + SummaryPerson(1) + SummaryPerson(2) + SummaryPerson(3) +
         "Отдел 2|Отдел 1;;;\r\n" + SummaryPerson(4, sunday);
}

// Pads to ten digits, 501 becoming 0000000501. A 32-bit value has at most ten digits, so 16 bytes
// hold it with the terminator. AllPointsCsv formats event numbers with it too.
inline std::string Sn(unsigned sn) {
  char b[16];
  std::snprintf(b, sizeof b, "%010u", sn);
  return b;
}

// One line per stay with the real pass times: Иванов's Tuesday is 8:55:50 here but 9:00:00 in the
// summary. A pass without a partner gets its own line with the other side empty, as on Кузнецова's
// Monday. With sundaySn 0 the Sunday line is left out.
inline std::string DetailCsv(unsigned sundaySn = 0) {
  const char *p1 = "Иванов И.И.", *p2 = "Петров П.П.", *p3 = "Сидоров С.С.", *p4 = "Кузнецова М.";
  const std::string g = "0000000501 - 0000000501 Проходная;";
  std::string s =
      "Подразделение;ФИО;Дата;Вход;Выход;Время;Объект доступа;\r\nОтдел 1;;;;;;;\r\n" +
      Line(p1, "04.03.2024;08:55:00;18:00:30;9:05:30;" + g) + Line(p1, "05.03.2024;09:04:10;18:00:00;8:55:50;" + g) +
      Line(p1, "06.03.2024;09:06:00;17:58:40;8:52:40;" + g) + Line(p1, "07.03.2024;08:00:00;12:00:00;4:00:00;" + g) +
      Line(p1, "07.03.2024;13:00:00;17:00:00;4:00:00;" + g) + Line(p1, "07.03.2024;18:00:01;;;0000000200 Проходная;") +
      Line(p1, "08.03.2024;10:00:00;12:00:00;2:00:00;" + g) +
      Line(p1, "09.03.2024;22:00:00;06:00:00! 10.03.2024;8:00:00;" + g) +
      Line(p2, "04.03.2024;09:00:00;18:00:00;9:00:00;" + g) + Line(p2, "05.03.2024;09:00:00;12:00:00;3:00:00;" + g) +
      Line(p2, "05.03.2024;13:00:00;18:00:00;5:00:00;" + g) +
      Line(p3, "04.03.2024;09:10:00;18:00:00;8:50:00;! 0000000601 - 0000000501 Проходная;") +
      Line(p3, "06.03.2024;08:50:00;12:00:00;3:10:00;" + g) + Line(p3, "06.03.2024;13:00:00;17:30:00;4:30:00;" + g) +
      Line(p3, "07.03.2024;09:00:00;;;0000000200 Проходная;") + "Отдел 2|Отдел 1;;;;;;;\r\n" +
      Line(p4, "04.03.2024;09:00:00;;;0000000501 Проходная;") + Line(p4, "04.03.2024;;18:00:00;;- 0000000502 Склад;") +
      Line(p4, "05.03.2024;09:00:00;;;0000000502 Склад;") +
      Line(p4, "05.03.2024;09:30:00;18:00:00;8:30:00;0000000502 - 0000000502 Склад;");
  if (sundaySn)
    s += Line(p4, "10.03.2024;10:00:00;14:00:00;4:00:00;" + Sn(sundaySn) + " - " + Sn(sundaySn) + " Проходная;");
  return s;
}

// Lists single passes, unpaired. The numbers 12, 21 and 31 are absent: two card-less completions
// and the entry on Петров's unbound card. The caller passes the Sunday event numbers, as Fill does
// not write those passes.
inline std::string AllPointsCsv(unsigned sundaySn = 0, int sundayIn = 0, int sundayOut = 0) {
  const char *p1 = "Иванов И.И.", *p2 = "Петров П.П.", *p3 = "Сидоров С.С.", *p4 = "Кузнецова М.";
  auto pass = [](const char* fio, const char* date, const char* time, const char* kind, unsigned ev, unsigned sn,
                 const char* obj) { return Line(fio, std::string(date) + ";" + time + ";" + kind + ";" + Sn(ev) + " " + Sn(sn) + "  " + obj + ";"); };
  const char *in = "вход", *out = "выход", *gate = "Проходная";
  std::string all = "Подразделение;ФИО;Дата;Время;Тип прохода;Объект доступа;\r\nОтдел 1;;;;;;\r\n";
  all += pass(p1, "04.03.2024", "08:55:00", in, 1, 501, gate) + pass(p1, "04.03.2024", "18:00:30", out, 2, 501, gate) +
         pass(p1, "05.03.2024", "09:04:10", in, 3, 501, gate) + pass(p1, "05.03.2024", "18:00:00", out, 4, 501, gate) +
         pass(p1, "06.03.2024", "09:06:00", in, 5, 501, gate) + pass(p1, "06.03.2024", "17:58:40", out, 6, 501, gate) +
         pass(p1, "07.03.2024", "08:00:00", in, 7, 501, gate) + pass(p1, "07.03.2024", "12:00:00", out, 8, 501, gate) +
         pass(p1, "07.03.2024", "13:00:00", in, 9, 501, gate) + pass(p1, "07.03.2024", "17:00:00", out, 10, 501, gate) +
         pass(p1, "07.03.2024", "18:00:01", in, 11, 200, gate) + pass(p1, "08.03.2024", "10:00:00", in, 13, 501, gate) +
         pass(p1, "08.03.2024", "12:00:00", out, 14, 501, gate) + pass(p1, "09.03.2024", "22:00:00", in, 15, 501, gate) +
         pass(p1, "10.03.2024", "06:00:00", out, 16, 501, gate);
  all += pass(p2, "04.03.2024", "09:00:00", in, 17, 501, gate) + pass(p2, "04.03.2024", "18:00:00", out, 18, 501, gate) +
         pass(p2, "05.03.2024", "09:00:00", in, 19, 501, gate) + pass(p2, "05.03.2024", "12:00:00", out, 20, 501, gate) +
         pass(p2, "05.03.2024", "13:00:00", in, 22, 501, gate) + pass(p2, "05.03.2024", "18:00:00", out, 23, 501, gate);
  all += pass(p3, "04.03.2024", "09:10:00", in, 24, 601, gate) + pass(p3, "04.03.2024", "18:00:00", out, 25, 501, gate) +
         pass(p3, "06.03.2024", "08:50:00", in, 26, 501, gate) + pass(p3, "06.03.2024", "12:00:00", out, 27, 501, gate) +
         pass(p3, "06.03.2024", "13:00:00", in, 28, 501, gate) + pass(p3, "06.03.2024", "17:30:00", out, 29, 501, gate) +
         pass(p3, "07.03.2024", "09:00:00", in, 30, 200, gate) +
         pass(p3, "07.03.2024", "18:00:00", "запрос на выход", 32, 200, gate);
  all += "Отдел 2|Отдел 1;;;;;;\r\n";
  all += pass(p4, "04.03.2024", "09:00:00", in, 33, 501, gate) + pass(p4, "04.03.2024", "18:00:00", out, 34, 502, "Склад") +
         pass(p4, "05.03.2024", "09:00:00", in, 35, 502, "Склад") + pass(p4, "05.03.2024", "09:30:00", in, 36, 502, "Склад") +
         pass(p4, "05.03.2024", "18:00:00", out, 37, 502, "Склад");
  if (sundaySn)
    all += pass(p4, "10.03.2024", "10:00:00", in, static_cast<unsigned>(sundayIn), sundaySn, gate) +
           pass(p4, "10.03.2024", "14:00:00", out, static_cast<unsigned>(sundayOut), sundaySn, gate);
  return all;
}

// A deviation for part of a day counts in hours and not in days: the trip adds 1:00 and zero days,
// so the grand total is 2 days, 2 working days and 1:00.
inline std::string DeviationsCsv() {
  return "Код;Вид отклонения;Сотрудник;Подразделение;С;По;Часть дня;Дней;Рабочих;Часов;Документ;Дата документа;"
         "Комментарий;Внёс;Когда внесено;\r\n"
         "О;Отпуск;Петров Пётр Петрович;Отдел 1;06.03.2024;07.03.2024;;2;2;;12;;план ?;;04.03.2024 08:30;\r\n"
         "О;Отпуск;Итого по виду: 1 запись;;;;;2;2;;;;;;;\r\n"
         "К;Командировка;Сидоров Сидор Сидорович;Отдел 1;04.03.2024;04.03.2024;09:00–10:00;;;1:00;;;;;"
         "04.03.2024 08:30;\r\n"
         "К;Командировка;Итого по виду: 1 запись;;;;;0;0;1:00;;;;;;\r\n"
         ";;Итого: 2 записи;;;;;2;2;1:00;;;;;;\r\n";
}

inline std::string LateCsv() {
  return "Подразделение;ФИО;Опоздание;Допустимо;Время прихода;Начало раб. дня;Точка доступа;\r\n"
         "Отдел 1;;;;;;;\r\n;Иванов И.И.;0:06:00;0:05:00;09:06:00;09:00;Проходная;\r\n";
}

}  // namespace wtweek
