// Decoding of fetched device events into the 44-byte record, by each family's rules, with
// the check against the family's event table, and the conversion of the terminals' own
// event layout. Pure functions: no device, no database (the log in a temporary folder).
#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "hw_evntshandler.h"
#include "hw_evntshandler_int.h"
#include "platform/kernel/thread.h"
#include "log.h"
#include "platform/base/codepage.h"

namespace fs = std::filesystem;

namespace {

DWORD Raw32(const T_DEV_EVNT& e, int at) {
  DWORD v;
  std::memcpy(&v, e.Bytes + at, 4);
  return v;
}

// An event as the families send it: id 12345 and a time, most significant byte first; the
// card (or value) at 18-21; the state at 12 (QX, with a clock value at 12-15) or at 21.
T_DEV_EVNT Evnt(BYTE dType, BYTE group, BYTE type, BYTE state) {
  T_DEV_EVNT e{};
  const BYTE head[8] = {0x00, 0x00, 0x30, 0x39, 0x65, 0xF4, 0x0A, 0x00};
  std::memcpy(e.Bytes, head, sizeof head);
  e.Bytes[10] = group;
  e.Bytes[11] = type;
  const BYTE card[4] = {0x00, 0xC0, 0xFF, 0xEE};
  std::memcpy(e.Bytes + 18, card, 4);
  if (dType == DEV_TYPE_QX_UDP) {
    const BYTE clock[4] = {state, 0xA1, 0xA2, 0xA3};
    std::memcpy(e.Bytes + 12, clock, 4);
  } else {
    e.Bytes[21] = state;
  }
  return e;
}

class EvntDecodeLog : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/vst_srv3_dec_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    LogResetState();
    wcsncpy16(LogDir, LOG_PATH_SIZE, Utf16FromUtf8(dir_ + "/"));
    LogOpen(u"dec.log", false);
  }
  void TearDown() override {
    LogResetState();
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  std::string Logged() const {
    std::string all;
    for (const auto& e : fs::directory_iterator(dir_)) {
      std::ifstream f(e.path(), std::ios::binary);
      all += std::string(std::istreambuf_iterator<char>(f), {});
    }
    return Utf8FromCp1251(all);
  }
  std::string dir_;
};

struct DecodeCase {
  const char* What;
  BYTE DType, Group, Type, StateByte;
  LONG Reader_1, Reader_2, PassType, DoorSensorUsed;
  // expected
  BYTE State;
  bool Card;
  int ValueAt;  // 0: no value; else the event offset the value comes from
  BYTE HW, NA, Pass, FP;
};

constexpr BYTE QX = DEV_TYPE_QX_UDP, PLX = DEV_TYPE_PLX_UDP, ZRG = DEV_TYPE_ZRG_UDP, M1 = DEV_TYPE_MRVT1_UDP,
               M2 = DEV_TYPE_MRVT2_UDP;

// Each row would catch a rule applied to the wrong group or type, the wrong state byte, a
// reader direction or pass kind mixed up, or a flag set where the family sets none.
const DecodeCase kCases[] = {
    // what                        dev grp typ st  R1 R2 PT DS   state card val HW NA pass FP
    {"QX clock set: state",        QX,  2, 1, 3,  1, 2, 3, 1,    3, false, 0,  1, 0, 0, 0},
    {"QX clock changed: value",    QX,  2, 2, 3,  1, 2, 3, 1,    0, false, 12, 1, 0, 0, 0},
    {"QX battery",                 QX,  3, 1, 0,  1, 2, 3, 1,    0, false, 0,  1, 0, 0, 0},
    {"QX door opened, PassType 3", QX,  5, 1, 2,  1, 2, 3, 1,    2, false, 0,  0, 0, 3, 0},
    {"QX door opened, PassType 1", QX,  5, 1, 2,  1, 2, 1, 1,    2, false, 0,  0, 0, 4, 0},
    {"QX door closed",             QX,  5, 1, 1,  1, 2, 3, 1,    1, false, 0,  0, 0, 0, 0},
    {"QX alarm sensor",            QX,  6, 1, 4,  1, 2, 3, 1,    4, false, 0,  0, 0, 0, 0},
    {"QX restart",                 QX,  8, 1, 5,  1, 2, 3, 1,    5, false, 0,  1, 0, 0, 0},
    {"QX mode",                    QX,  9, 1, 6,  1, 2, 3, 1,    6, false, 0,  0, 0, 0, 0},
    {"QX reader 1 entry, sensor",  QX, 10, 1, 0,  1, 2, 3, 1,    0, true,  0,  0, 0, 1, 0},
    {"QX reader 1 entry, none",    QX, 10, 1, 0,  1, 2, 3, 0,    0, true,  0,  0, 0, 6, 0},
    {"QX reader 1 entry, unset",   QX, 10, 1, 0,  1, 2, 3, -1,   0, true,  0,  0, 0, 1, 0},
    {"QX reader 1 used for exit",  QX, 10, 1, 0,  2, 2, 3, 1,    0, true,  0,  0, 0, 2, 0},
    {"QX reader 2 exit, none",     QX, 10, 2, 0,  1, 2, 3, 0,    0, true,  0,  0, 0, 7, 0},
    {"QX reader 2 used for entry", QX, 10, 2, 0,  1, 1, 3, 1,    0, true,  0,  0, 0, 1, 0},
    {"QX system error: value",     QX, 11, 1, 0,  1, 2, 3, 1,    0, false, 18, 1, 0, 0, 0},
    {"QX master id found",         QX, 13, 1, 0,  1, 2, 3, 1,    0, true,  0,  0, 0, 0, 0},
    {"QX all ids deleted",         QX, 14, 4, 0,  1, 2, 3, 1,    0, false, 0,  0, 0, 0, 0},
    {"QX user id not found",       QX, 15, 5, 0,  1, 2, 3, 1,    0, true,  0,  0, 1, 0, 0},
    {"QX user ids deleted",        QX, 15, 4, 0,  1, 2, 3, 1,    0, false, 0,  0, 0, 0, 0},
    {"QX antipassback refused",    QX, 16, 1, 0,  1, 2, 3, 1,    0, true,  0,  0, 1, 0, 0},
    {"QX antipassback passed",     QX, 16, 1, 1,  1, 2, 3, 1,    1, true,  0,  0, 0, 0, 0},
    {"QX time table refused",      QX, 17, 1, 1,  1, 2, 3, 1,    1, true,  0,  0, 1, 0, 0},
    {"QX time table passed",       QX, 17, 1, 2,  1, 2, 3, 1,    2, true,  0,  0, 0, 0, 0},
    {"QX parameters: nothing",     QX, 12, 1, 7,  1, 2, 3, 1,    0, false, 0,  0, 0, 0, 0},

    {"PLX clock set: state",       PLX, 2, 1, 3,  1, 2, 3, -1,   3, false, 0,  1, 0, 0, 0},
    {"PLX clock changed: value",   PLX, 2, 2, 3,  1, 2, 3, -1,   0, false, 18, 1, 0, 0, 0},
    {"PLX battery",                PLX, 3, 1, 0,  1, 2, 3, -1,   0, false, 0,  1, 0, 0, 0},
    {"PLX restart",                PLX, 4, 1, 9,  1, 2, 3, -1,   9, false, 0,  1, 0, 0, 0},
    {"PLX reader 1 entry",         PLX, 6, 1, 0,  1, 2, 3, -1,   0, true,  0,  0, 0, 1, 0},
    {"PLX reader 2 exit",          PLX, 6, 2, 0,  1, 2, 3, -1,   0, true,  0,  0, 0, 2, 0},
    {"PLX reader 2 used for entry", PLX, 6, 2, 0, 1, 1, 3, -1,   0, true,  0,  0, 0, 1, 0},
    {"PLX id event",               PLX, 7, 2, 0,  1, 2, 3, -1,   0, true,  0,  0, 0, 0, 0},
    {"PLX door fault",             PLX, 8, 2, 0,  1, 2, 3, -1,   0, false, 0,  1, 0, 0, 0},
    {"PLX door opened",            PLX, 8, 1, 2,  1, 2, 5, -1,   2, false, 0,  0, 0, 3, 0},
    {"PLX door opened, PassType 2", PLX, 8, 1, 2, 1, 2, 2, -1,   2, false, 0,  0, 0, 4, 0},
    {"PLX door closed",            PLX, 8, 1, 1,  1, 2, 5, -1,   1, false, 0,  0, 0, 0, 0},
    {"PLX fire input on",          PLX, 9, 1, 1,  1, 2, 3, -1,   1, false, 0,  1, 0, 0, 0},
    {"PLX fire input off",         PLX, 9, 1, 0,  1, 2, 3, -1,   0, false, 0,  0, 0, 0, 0},
    {"PLX pass refused (1)",       PLX, 10, 1, 0, 1, 2, 3, -1,   0, true,  0,  0, 1, 0, 0},
    {"PLX pass refused (3)",       PLX, 10, 3, 0, 1, 2, 3, -1,   0, true,  0,  0, 1, 0, 0},
    {"PLX pass granted",           PLX, 10, 2, 0, 1, 2, 3, -1,   0, true,  0,  0, 0, 0, 0},

    {"ZRG clock set: state",       ZRG, 2, 1, 3,  1, 2, 3, -1,   3, false, 0,  1, 0, 0, 0},
    {"ZRG clock changed: value",   ZRG, 2, 2, 3,  1, 2, 3, -1,   0, false, 18, 1, 0, 0, 0},
    {"ZRG battery",                ZRG, 3, 1, 0,  1, 2, 3, -1,   0, false, 0,  1, 0, 0, 0},
    {"ZRG restart",                ZRG, 4, 1, 8,  1, 2, 3, -1,   8, false, 0,  1, 0, 0, 0},
    {"ZRG id found",               ZRG, 6, 1, 0,  1, 2, 3, -1,   0, true,  0,  0, 0, 0, 0},
    {"ZRG all ids deleted",        ZRG, 6, 3, 0,  1, 2, 3, -1,   0, false, 0,  0, 0, 0, 0},
    {"ZRG reader 1 entry",         ZRG, 7, 1, 0,  1, 2, 3, -1,   0, true,  0,  0, 0, 1, 0},
    {"ZRG reader 1 used for exit", ZRG, 7, 1, 0,  2, 2, 3, -1,   0, true,  0,  0, 0, 2, 0},
    {"ZRG pass refused (2)",       ZRG, 8, 2, 0,  1, 2, 3, -1,   0, false, 0,  0, 1, 0, 0},
    {"ZRG pass refused (9)",       ZRG, 8, 9, 0,  1, 2, 3, -1,   0, false, 0,  0, 1, 0, 0},
    {"ZRG passed, PassType 2",     ZRG, 8, 1, 0,  1, 2, 2, -1,   0, false, 0,  0, 0, 4, 0},
    {"ZRG passed, PassType 3",     ZRG, 8, 3, 0,  1, 2, 3, -1,   0, false, 0,  0, 0, 3, 0},
    {"ZRG other pass state",       ZRG, 8, 7, 0,  1, 2, 3, -1,   0, false, 0,  0, 0, 0, 0},

    {"MRVT1 clock set: state",     M1, 2, 1, 3,   1, 2, 3, -1,   3, false, 0,  1, 0, 0, 0},
    {"MRVT1 battery",              M1, 3, 1, 0,   1, 2, 3, -1,   0, false, 0,  1, 0, 0, 0},
    {"MRVT1 restart",              M1, 4, 1, 4,   1, 2, 3, -1,   4, false, 0,  1, 0, 0, 0},
    {"MRVT1 card read",            M1, 6, 1, 0,   1, 2, 3, -1,   0, true,  0,  0, 0, 0, 0},
    {"MRVT1 exit",                 M1, 8, 1, 0,   1, 2, 3, -1,   0, true,  0,  0, 0, 7, 0},
    {"MRVT1 exit refused",         M1, 8, 2, 0,   1, 2, 3, -1,   0, true,  0,  0, 1, 0, 0},
    {"MRVT1 entry",                M1, 8, 3, 0,   1, 2, 3, -1,   0, true,  0,  0, 0, 6, 0},
    {"MRVT1 entry refused",        M1, 8, 4, 0,   1, 2, 3, -1,   0, true,  0,  0, 1, 0, 0},

    {"MRVT2 restart",              M2, 4, 1, 4,   1, 2, 3, -1,   4, false, 0,  1, 0, 0, 0},
    {"MRVT2 card read",            M2, 6, 1, 0,   1, 2, 3, -1,   0, true,  0,  0, 0, 0, 0},
    {"MRVT2 exit, card",           M2, 7, 1, 0,   1, 2, 3, -1,   0, true,  0,  0, 0, 7, 0},
    {"MRVT2 entry, card",          M2, 7, 3, 0,   1, 2, 3, -1,   0, true,  0,  0, 0, 6, 0},
    {"MRVT2 entry refused, card",  M2, 7, 4, 0,   1, 2, 3, -1,   0, true,  0,  0, 1, 0, 0},
    {"MRVT2 exit, finger",         M2, 7, 5, 0,   1, 2, 3, -1,   0, true,  0,  0, 0, 7, 1},
    {"MRVT2 exit refused, finger", M2, 7, 6, 0,   1, 2, 3, -1,   0, true,  0,  0, 1, 0, 1},
    {"MRVT2 entry, finger",        M2, 7, 7, 0,   1, 2, 3, -1,   0, true,  0,  0, 0, 6, 1},
    {"MRVT2 entry refused, finger", M2, 7, 8, 0,  1, 2, 3, -1,   0, true,  0,  0, 1, 0, 1},
};

}  // namespace

TEST(EvntDecode, FamilyRules) {
  for (const DecodeCase& c : kCases) {
    SCOPED_TRACE(c.What);
    T_DEV_EVNT ev = Evnt(c.DType, c.Group, c.Type, c.StateByte);
    const T_DEV_EVNT sent = ev;
    T_DEV_COMMON dev;
    dev.Reader_1 = static_cast<DWORD>(c.Reader_1);
    dev.Reader_2 = static_cast<DWORD>(c.Reader_2);
    dev.PassType = static_cast<DWORD>(c.PassType);
    HW_EVNT_DATA r;
    r.D_TYPE = c.DType;
    ASSERT_TRUE(DecodeHW_Evnt(ev, dev, c.DoorSensorUsed, &r));
    // Id, time and card stay in device byte order: the store converts them.
    EXPECT_EQ(DWORD{r.ID_EVNT}, Raw32(sent, 0));
    EXPECT_EQ(DWORD{r.T}, Raw32(sent, 4));
    EXPECT_EQ(r.EVNT_GROUP, c.Group);
    EXPECT_EQ(r.EVNT_TYPE, c.Type);
    EXPECT_EQ(r.EVNT_STATE, c.State);
    EXPECT_EQ(DWORD{r.ID_CARD}, c.Card ? Raw32(sent, 18) : 0u);
    EXPECT_EQ(DWORD{r.EVNT_VALUE}, c.ValueAt ? Raw32(sent, c.ValueAt) : 0u);
    EXPECT_EQ(r.IS_HW_STATE, c.HW);
    EXPECT_EQ(r.IS_NA_PASS, c.NA);
    EXPECT_EQ(r.IS_PASS, c.Pass);
    EXPECT_EQ(r.IS_FP, c.FP);
    EXPECT_EQ(r.IS_NO_REPLY, 0);
    EXPECT_EQ(r.Magic, MSSG_MAGIC);
  }
}

// An event outside the family's table: the family's line (PLX none), 255 in the fetched
// group or type byte, and a record without any event field.
TEST_F(EvntDecodeLog, EventsOutsideTheTable) {
  struct Case {
    BYTE DType, Group, Type;
    const char* Line;  // null: nothing logged
    int MarkedAt;      // the byte set to 255
  };
  const Case cases[] = {
      {QX, 18, 1, "QX UDP GROUP: 18", 10},
      {QX, 2, 3, "QX UDP Ent. Type. wrong val: 3", 11},
      {PLX, 12, 1, nullptr, 10},
      {PLX, 10, 6, nullptr, 11},
      {ZRG, 9, 1, "ZRG GROUP: 9", 10},
      {ZRG, 0, 0, "ZRG Evnt. Type. wrong val: 0", 11},  // group 0 has no types
      {M1, 9, 1, "MRVT GROUP: 9", 10},
      {M2, 8, 1, "MRVT GROUP: 8", 10},
      {M2, 7, 9, "MRVT Evnt. Type. wrong val: 9", 11},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.DType) + "/" + std::to_string(c.Group) + "/" + std::to_string(c.Type));
    const std::size_t before = Logged().size();
    T_DEV_EVNT ev = Evnt(c.DType, c.Group, c.Type, 1);
    T_DEV_COMMON dev;
    HW_EVNT_DATA r;
    r.D_TYPE = c.DType;
    r.ID_DEV = 4, r.SN = 0x11223344, r.I_OBJ = 9;
    EXPECT_FALSE(DecodeHW_Evnt(ev, dev, 1, &r));
    EXPECT_EQ(ev.Bytes[c.MarkedAt], 255);
    HW_EVNT_DATA expect;
    expect.D_TYPE = c.DType;
    expect.ID_DEV = 4, expect.SN = 0x11223344, expect.I_OBJ = 9;
    EXPECT_EQ(std::memcmp(&r, &expect, sizeof r), 0);
    const std::string added = Logged().substr(before);
    if (c.Line) EXPECT_NE(added.find(c.Line), std::string::npos) << added;
    else EXPECT_EQ(added.find("GROUP"), std::string::npos) << added;
  }
}

// The terminals' layout: calendar bytes in local time become seconds since 1970, most
// significant byte first; group, type and card move to the common offsets; the calendar
// record carries the weekday and the day of the year. The zone is pinned by the test's
// environment (Europe/Moscow, UTC+3 all year).
TEST(EvntDecode, TerminalEventConversion) {
  T_DEV_EVNT raw{};
  const BYTE bytes[32] = {0xDE, 0xAD, 0xBE, 0xEF, 24,   3,    15,   8, 30, 0, 0x55, 7, 5, 0x66, 0x66, 0x66,
                          0x66, 0x66, 0x66, 0x66, 0x66, 0x66, 0x66, 0x66, 0x66, 0x66, 0x66, 0x66, 0x00, 0x00, 0x01, 0x2C};
  std::memcpy(raw.Bytes, bytes, 32);
  T_DEV_EVNT ev;
  T_MRVT_TM tm{};
  MrvtEvntConvert(raw, &ev, &tm);

  const BYTE expect[32] = {0xDE, 0xAD, 0xBE, 0xEF, 0x65, 0xF3, 0xDC, 0xD8, 0, 0, 7, 5, 0, 0, 0, 0,
                           0,    0,    0x00, 0x00, 0x01, 0x2C, 0,    0,    0, 0, 0, 0, 0, 0, 0, 0};
  EXPECT_EQ(std::memcmp(ev.Bytes, expect, 32), 0);
  EXPECT_EQ(__builtin_bswap32(Raw32(ev, 4)), 1710480600u);  // 2024-03-15 05:30:00 UTC
  EXPECT_EQ(tm.tm_year, 124);
  EXPECT_EQ(tm.tm_mon, 2);
  EXPECT_EQ(tm.tm_mday, 15);
  EXPECT_EQ(tm.tm_hour, 8);
  EXPECT_EQ(tm.tm_min, 30);
  EXPECT_EQ(tm.tm_sec, 0);
  EXPECT_EQ(tm.tm_wday, 5);  // Friday
  EXPECT_EQ(tm.tm_yday, 74);
  EXPECT_EQ(tm.tm_isdst, 0);

  // The converted event decodes like the other families': an entry by fingerprint 300.
  HW_EVNT_DATA r;
  r.D_TYPE = M2;
  T_DEV_COMMON dev;
  ASSERT_TRUE(DecodeHW_Evnt(ev, dev, -1, &r));
  EXPECT_EQ(__builtin_bswap32(DWORD{r.ID_CARD}), 300u);
  EXPECT_EQ(r.IS_PASS, 7);
  EXPECT_EQ(r.IS_FP, 1);
}

// Rounds of a family start at least the pause apart, also when a round itself takes no
// time: each throttle after the first waits the whole pause again.
TEST(EvntPollThrottle, RoundsStartThePauseApart) {
  WorkerThread thr;
  std::chrono::steady_clock::duration second{}, third{};
  ASSERT_TRUE(thr.Start([&](WorkerThread& self) {
    T_POLL_CYCLE c;
    PollThrottle(self, c);
    auto t0 = std::chrono::steady_clock::now();
    PollThrottle(self, c);
    auto t1 = std::chrono::steady_clock::now();
    PollThrottle(self, c);
    auto t2 = std::chrono::steady_clock::now();
    second = t1 - t0;
    third = t2 - t1;
  }));
  ASSERT_TRUE(thr.Join(10000));
  const auto floor = std::chrono::milliseconds(HW_EVNT_POLL_MS - 20);  // tick granularity
  EXPECT_GE(second, floor);
  EXPECT_GE(third, floor);
}
