// Shared fixture of the working-time tests: local time in the system's home zone (a test
// may switch to a zone with summer time), the log opened in a temporary folder with the
// failed internal checks recorded, and the module state (type list, current rules, the
// times-of-day flag, the schedules list) reset around each test. Helpers build days,
// deviations, type lists and schedules the way the working-time section does.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/base/codepage.h"
#include "prj/funct/dbg_assert.h"
#include "prj/funct/log.h"
#include "tests/support/common/test_common.h"
#include "w_schhedule.h"
#include "wt_dates.h"
#include "wt_settings.h"
#include "wtd_day.h"
#include "wtd_doc.h"
#include "wtd_type.h"

namespace wttest {

inline void UseZone(const char* tz) {
  setenv("TZ", tz, 1);
  tzset();
}

inline std::vector<std::string>& Boxes() {
  static std::vector<std::string> boxes;
  return boxes;
}
inline bool RecordBox(const WCHAR* text, const WCHAR*, bool) {
  Boxes().push_back(Utf8FromUtf16(text));
  return false;
}

// Local midnight of a date that must exist.
inline std::int64_t Day(int d, int m, int y) {
  std::int64_t t = WT_MakeDate(d, m, y);
  EXPECT_NE(t, -1) << d << "." << m << "." << y;
  return t;
}
constexpr std::int32_t HM(int h, int m) { return h * 3600 + m * 60; }

// Type IDs of the standard list (positions 0..4 in this order).
enum : std::int32_t { VACATION = 1, SICK = 2, TRIP = 3, OFF = 4, ABSENT = 5 };

inline void SetStandardTypes() {
  WTD_TypeList = {
      {VACATION, "VACATION", u"ОТ", u"Отпуск", 0, true, true},
      {SICK, "SICK", u"Б", u"Больничный", 0, true, true},
      {TRIP, "TRIP", u"К", u"Командировка", 0, true, true},
      {OFF, "OFF", u"ОВ", u"Отгул", 0, true, true},
      {ABSENT, "ABSENT", u"ПР", u"Прогул", 0, false, true},
  };
}

// A rules text of the format tag and the given members.
inline std::string RulesText(const std::string& members) {
  return std::string("{\"_format\": \"vestral-wtd-rules-1\"") + (members.empty() ? "" : ", ") + members + "}";
}

// Makes the members the current rule set for the loaded types.
inline void UseRules(const std::string& members) {
  std::string err;
  ASSERT_TRUE(WTD_Rules_Parse(RulesText(members).c_str(), WTD_TypeTags(), WTD_CurrRules, err)) << err;
}

inline T_WTD_DOC Doc(std::int32_t id, std::int32_t person, std::int32_t type, std::int64_t d0,
                     std::int64_t d1, DWORD t0 = 0) {
  T_WTD_DOC d;
  d.ID = id;
  d.ID_P = person;
  d.ID_TYPE = type;
  d.D0 = d0;
  d.D1 = d1;
  d.T0 = t0;
  return d;
}

// Monday to Friday from..to without a break, Saturday and Sunday off.
inline W_SCHHEDULE FiveDays(int fromH, int toH) {
  W_SCHHEDULE s{};
  for (int i = 0; i < WT_DAYS; i++) {
    W_SCHHEDULE_DAY& d = s.Day[i];
    d.StartH = std::int8_t(fromH);
    d.EndH = std::int8_t(toH);
    d.BrkStartH = d.BrkStartM = d.BrkEndH = d.BrkEndM = -1;
    d.DayOff = i >= 5;
    d.Norm = d.DayOff ? 0 : std::uint16_t((toH - fromH) * 3600);
  }
  return s;
}

// Puts a schedule into the schedules list under its ID.
inline void AddSchedule(std::int32_t id, const W_SCHHEDULE& s) {
  T_ELEM_WT e;
  e.iE = DWORD(id);
  e.ID = id;
  e.DATA = s;
  WT_SchedList.AddKeepId(&e, sizeof e);
}

class WtTest : public ::testing::Test {
 protected:
  void SetUp() override {
    UseZone("Europe/Moscow");
    dir_ = vsttest::MakeTempDir("/tmp/vst_wt_XXXXXX");
    ASSERT_FALSE(dir_.empty());
    vsttest::LogInto(dir_, u"wt");
    Boxes().clear();
    DbgSetAssertBox(&RecordBox);
    ResetState();
  }
  void TearDown() override {
    ResetState();
    DbgSetAssertBox(nullptr);
    LogClose();
    LogResetState();
    vsttest::RemoveDir(dir_);
    UseZone("Europe/Moscow");
  }
  static void ResetState() {
    WTD_TypeList.clear();
    WTD_CurrRules = T_WTD_RULES{};
    WTD_TimeOfDayInUse = false;
    WT_SchedList.Clear();
  }
  // The log's text so far, as UTF-8.
  std::string LogText() const {
    std::fflush(LogFile);
    std::string all;
    for (const auto& e : std::filesystem::directory_iterator(dir_)) {
      std::ifstream f(e.path(), std::ios::binary);
      all += std::string(std::istreambuf_iterator<char>(f), {});
    }
    return Utf8FromCp1251(all);
  }

  std::string dir_;
};

}  // namespace wttest
