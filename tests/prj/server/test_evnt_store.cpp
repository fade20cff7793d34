// Event storage and delivery against a real Firebird engine (the database attached through
// the engine's service, as a workstation would, so that gfix can take it away) and real UDP
// on loopback: one listener on a free port stands for port 5003 of every client, and each
// client slot holds its own 127.0.0.N address, so the listener sees to which client every
// record went and in which order.
//
// Also here, because they need the engine: the database tool through ExeCmmnd (the account
// in the child's environment) and the slot file's catch-up with the database.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "f_server.h"
#include "fb_test_engine.h"
#include "hw_evnt_kept.h"
#include "hw_evntpolling.h"
#include "log.h"
#include "platform/base/clock.h"
#include "platform/base/codepage.h"
#include "prj/funct/udp_link.h"
#include "srv_client.h"
#include "srv_link.h"
#include "u_db.h"
#include "u_exe.h"
#include "tests/support/common/test_common.h"

namespace fs = std::filesystem;

namespace {

DWORD Ip(const char* dotted) { return inet_addr(dotted); }

DWORD BigEndian(DWORD v) { return htonl(v); }

// One datagram as the listener saw it: the address it was sent to and its bytes (the
// record of a verified event datagram, any other as it came).
struct Got {
  std::string to;
  std::string bytes;
};

// Port 5003 of every client at once: bound to all addresses, told each datagram's
// destination address.
class Listener {
 public:
  Listener() {
    s_ = ::socket(AF_INET, SOCK_DGRAM, 0);
    int on = 1;
    ::setsockopt(s_, IPPROTO_IP, IP_PKTINFO, &on, sizeof on);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_ANY);
    ::bind(s_, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t l = sizeof a;
    ::getsockname(s_, reinterpret_cast<sockaddr*>(&a), &l);
    port_ = ntohs(a.sin_port);
  }
  ~Listener() { ::close(s_); }
  int Port() const { return port_; }

  // Everything that arrived; waits `ms` for the first datagram, then takes what is queued.
  std::vector<Got> Take(int ms = 300) {
    std::vector<Got> all;
    pollfd p{s_, POLLIN, 0};
    while (::poll(&p, 1, all.empty() ? ms : 0) == 1) {
      char buf[2048], ctl[256];
      iovec iov{buf, sizeof buf};
      msghdr m{};
      m.msg_iov = &iov;
      m.msg_iovlen = 1;
      m.msg_control = ctl;
      m.msg_controllen = sizeof ctl;
      const ssize_t n = ::recvmsg(s_, &m, 0);
      if (n < 0) break;
      Got g{"?", std::string(buf, static_cast<std::size_t>(n))};
      if (std::optional<std::string> rec = srvtest::OpenEvnt(g.bytes)) g.bytes = *rec;
      for (cmsghdr* c = CMSG_FIRSTHDR(&m); c; c = CMSG_NXTHDR(&m, c)) {
        if (c->cmsg_level == IPPROTO_IP && c->cmsg_type == IP_PKTINFO) {
          in_pktinfo info;
          std::memcpy(&info, CMSG_DATA(c), sizeof info);
          g.to = inet_ntoa(info.ipi_addr);
        }
      }
      all.push_back(g);
    }
    return all;
  }

 private:
  int s_ = -1;
  int port_ = 0;
};

std::string Image(const HW_EVNT_DATA& e) {
  return std::string(reinterpret_cast<const char*>(&e), sizeof e);
}

// A record as a polling thread hands it over: T, ID_EVNT, SN and ID_CARD in device order.
HW_EVNT_DATA DeviceRecord(BYTE dType, DWORD idEvnt) {
  HW_EVNT_DATA e;
  e.D_TYPE = dType;
  e.EVNT_GROUP = 10, e.EVNT_TYPE = 2, e.EVNT_STATE = 1;
  e.T = BigEndian(1767225600u + idEvnt);
  e.ID_EVNT = BigEndian(idEvnt);
  e.ID_DEV = 12;
  e.SN = BigEndian(0xA1F30500u);
  e.ID_CARD = BigEndian(0x00C0FFEEu);
  e.I_OBJ = 4;
  e.IS_PASS = 6;
  e.EVNT_VALUE = 0x01020304;
  return e;
}

std::uint32_t U32(const T_DB_TBL_FIELD& f) {
  switch (f.Type) {
    case DB_TBL_FIELD_TYPE_64: return static_cast<std::uint32_t>(f.Bytes.Val_64);
    case DB_TBL_FIELD_TYPE_32: return static_cast<std::uint32_t>(f.Bytes.Val_32);
    case DB_TBL_FIELD_TYPE_8: return f.Bytes.Val_8;
    case DB_TBL_FIELD_TYPE_16: return f.Bytes.Val_16;
    default: return 0xFFFFFFFF;
  }
}

using Row = std::vector<std::uint32_t>;
constexpr int ROW_COLS = 14;

void CollectRow(T_DB_TBL_FIELD* first, void* user) {
  Row r;
  for (int i = 0; i < ROW_COLS; ++i) r.push_back(U32(first[i]));
  static_cast<std::vector<Row>*>(user)->push_back(r);
}

class EvntStore : public FbDbTest {
 protected:
  void SetUp() override {
    FbDbTest::SetUp();
    if (HasFatalFailure()) return;
    std::strncpy(DB_ConnectString, fb_->Remote(db_).c_str(), DB_CONNECT_STRING_SIZE - 1);
    ASSERT_TRUE(DB_Connect());

    ClearClients();
    EvntNotifyPort = listener_.Port();
    ASSERT_TRUE(OpenNotifySock());
    InitEvntLock();
    EvntDbRetryMs = 0;
  }
  void TearDown() override {
    if (down_) Gfix({u"-online", u"normal"});
    DropKeptHW_Evnts();
    CloseNotifySock();
    DeleteEvntLock();
    DB_Disconnect();
    ClearClients();
    EvntNotifyPort = 5003;
    EvntDbRetryMs = 10000;
    SetClock(nullptr);
    LogResetState();
  }

  void Client(int slot, const char* ip, bool subscribed) {
    Clients[slot].IP = Ip(ip);
    Clients[slot].EvntSession = SrvLinkOpenSession(Ip(ip));
    Clients[slot].bEvnts = subscribed ? 1 : 0;
  }

  // Every HW_EVNTS row, ordered by the event number: D_TYPE, then the 13 event columns.
  std::vector<Row> Rows() {
    std::vector<Row> rows;
    EXPECT_TRUE(DB_Select("SELECT D_TYPE, ID_EVNT, ID_DEV, T, SN, ID_CARD, EVNT_GROUP, EVNT_TYPE, "
                          "EVNT_STATE, I_OBJ, IS_HW_STATE, IS_NA_PASS, IS_PASS, IS_FP FROM HW_EVNTS "
                          "ORDER BY ID_EVNT",
                          ROW_COLS, CollectRow, &rows));
    return rows;
  }

  // gfix on this test's database through the service, the account in its environment.
  int Gfix(EXE_PARAMS params) {
    params.push_back(Utf16FromUtf8(fb_->Remote(db_)));
    const int rc = ExeCmmnd(u"gfix", params, DbToolEnv("SYSDBA", fb_->Password().c_str()));
    if (rc == 0) down_ = params[0] == u"-shut";
    return rc;
  }
  void TakeDatabaseAway() { ASSERT_EQ(0, Gfix({u"-shut", u"full", u"-force", u"0"})) << ExeCmmndOut; }
  void BringDatabaseBack() { ASSERT_EQ(0, Gfix({u"-online", u"normal"})) << ExeCmmndOut; }

  std::string LogText() const {
    std::ifstream f(Utf8FromUtf16(LogPath), std::ios::binary);
    return Utf8FromCp1251(std::string(std::istreambuf_iterator<char>(f), {}));
  }

  Listener listener_;
  ManualClock clock_{0, 5'000'000};  // installed by the tests that pace retries
  bool down_ = false;
};

}  // namespace

// The road of one record: converted to host order, one row in HW_EVNTS through the family's
// view with the device type, the same 44 bytes to every subscribed client in slot order;
// a client that only said HELLO, and free slots, get nothing.
TEST_F(EvntStore, StoredThroughTheViewAndPushedToSubscribers) {
  Client(0, "127.0.0.11", true);
  Client(2, "127.0.0.13", false);  // HELLO, no subscription
  Client(5, "127.0.0.16", true);
  HW_EVNT_DATA e = DeviceRecord(3, 77);
  StoreHW_Evnt(&e);

  EXPECT_EQ(DWORD{e.T}, 1767225600u + 77);
  EXPECT_EQ(DWORD{e.ID_EVNT}, 77u);
  EXPECT_EQ(DWORD{e.SN}, 0xA1F30500u);
  EXPECT_EQ(DWORD{e.ID_CARD}, 0x00C0FFEEu);
  EXPECT_EQ(DWORD{e.EVNT_VALUE}, 0x01020304u);  // stays in device order
  EXPECT_EQ(e.IS_DB_ERR, 0);

  const std::vector<Row> rows = Rows();
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0], (Row{3, 77, 12, 1767225600u + 77, 0xA1F30500u, 0x00C0FFEEu, 10, 2, 1, 4, 0, 0, 6, 0}));

  const std::vector<Got> got = listener_.Take();
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].to, "127.0.0.11");
  EXPECT_EQ(got[1].to, "127.0.0.16");
  for (const Got& g : got) EXPECT_EQ(g.bytes, Image(e));

  // A poll left unanswered: no row, but every subscriber hears of it, in host order too.
  HW_EVNT_DATA silent;
  silent.D_TYPE = 4, silent.ID_DEV = 3, silent.SN = BigEndian(0x12345678), silent.IS_NO_REPLY = 1;
  StoreHW_Evnt(&silent);
  EXPECT_EQ(Rows().size(), 1u);
  const std::vector<Got> quiet = listener_.Take();
  ASSERT_EQ(quiet.size(), 2u);
  EXPECT_EQ(quiet[0].bytes, Image(silent));
  EXPECT_EQ(DWORD{silent.SN}, 0x12345678u);
  EXPECT_EQ(silent.IS_DB_ERR, 0);

  // Fifteen subscribers: fifteen copies, in slot order.
  for (int i = 0; i < MAX_CLIENTS; ++i) Client(i, ("127.0.0." + std::to_string(20 + i)).c_str(), true);
  HW_EVNT_DATA many = DeviceRecord(5, 78);
  StoreHW_Evnt(&many);
  const std::vector<Got> all = listener_.Take();
  ASSERT_EQ(all.size(), 15u);
  for (int i = 0; i < MAX_CLIENTS; ++i) EXPECT_EQ(all[i].to, "127.0.0." + std::to_string(20 + i));
}

// The push does not hold the event lock: while a store holds it (a database slow to
// answer), a record that is not stored, a device that did not answer, still reaches the
// subscribers at once.
TEST_F(EvntStore, PushDoesNotWaitForAStoreInProgress) {
  Client(0, "127.0.0.11", true);
  HW_EVNT_DATA silent;
  silent.D_TYPE = 4, silent.ID_DEV = 3, silent.IS_NO_REPLY = 1;
  std::future<void> pushed;
  {
    CsGuard store(&EvntLock);
    pushed = std::async(std::launch::async, [&] { StoreHW_Evnt(&silent); });
    EXPECT_EQ(pushed.wait_for(std::chrono::seconds(20)), std::future_status::ready);
    const std::vector<Got> got = listener_.Take();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].bytes, Image(silent));
  }
  pushed.get();
}

// Families stored and pushed from threads of their own at once: every subscriber gets each
// record once, and a family's records in the order they were stored.
TEST_F(EvntStore, EachFamilysRecordsArriveInOrder) {
  Client(0, "127.0.0.11", true);
  Client(1, "127.0.0.12", true);
  constexpr DWORD kEach = 20;
  const BYTE fams[] = {2, 3, 4, 5};
  std::vector<std::thread> threads;
  for (BYTE t : fams)
    threads.emplace_back([t] {
      for (DWORD k = 0; k < kEach; ++k) {
        HW_EVNT_DATA e = DeviceRecord(t, 1000 * t + k);
        if (k % 3 == 2) e.IS_NO_REPLY = 1;  // not stored, in its place all the same
        StoreHW_Evnt(&e);
      }
    });
  for (std::thread& th : threads) th.join();
  std::map<std::string, std::map<BYTE, std::vector<DWORD>>> got;  // client: family: ID_EVNT
  for (int quiet = 0; quiet < 3;) {
    const std::vector<Got> more = listener_.Take(500);
    quiet = more.empty() ? quiet + 1 : 0;
    for (const Got& g : more) {
      HW_EVNT_DATA e;
      ASSERT_EQ(g.bytes.size(), sizeof e);
      std::memcpy(&e, g.bytes.data(), sizeof e);
      got[g.to][e.D_TYPE].push_back(e.ID_EVNT);
    }
  }
  std::map<BYTE, std::vector<DWORD>> want;
  for (BYTE t : fams)
    for (DWORD k = 0; k < kEach; ++k) want[t].push_back(1000 * t + k);
  EXPECT_EQ(got["127.0.0.11"], want);
  EXPECT_EQ(got["127.0.0.12"], want);
  EXPECT_EQ(Rows().size(), 4 * (kEach - kEach / 3));
}

// Many callers at once, two threads a family and one of a type without a view, all waiting
// on one another for the event lock: each stored record is one row, each record reaches the
// client once, every caller's records in the order it made them, and each caller gets its
// own verdict back (IS_DB_ERR only on the records the database refused).
TEST_F(EvntStore, ConcurrentCallersEachStoredOnceInTheirOrder) {
  Client(0, "127.0.0.11", true);
  constexpr DWORD kEach = 40;
  struct Caller {
    BYTE type;
    DWORD first;
  };
  const std::vector<Caller> callers = {{2, 10000}, {2, 20000}, {3, 30000}, {3, 40000}, {4, 50000},
                                       {4, 60000}, {5, 70000}, {5, 80000}, {9, 90000}};
  std::atomic<int> wrongVerdicts{0};
  std::atomic<bool> running{true};
  std::vector<Got> got;
  // The records are taken as they come: the socket's buffer would not hold them all.
  std::thread collector([&] {
    for (int quiet = 0; running || quiet < 3;) {
      const std::vector<Got> more = listener_.Take(200);
      quiet = more.empty() ? quiet + 1 : 0;
      got.insert(got.end(), more.begin(), more.end());
    }
  });
  std::vector<std::thread> threads;
  for (const Caller& c : callers)
    threads.emplace_back([c, &wrongVerdicts] {
      for (DWORD k = 0; k < kEach; ++k) {
        HW_EVNT_DATA e = DeviceRecord(c.type, c.first + k);
        if (k % 7 == 3) e.IS_NO_REPLY = 1;
        StoreHW_Evnt(&e);
        const BYTE want = c.type == 9 && !e.IS_NO_REPLY ? 1 : 0;
        if (e.IS_DB_ERR != want || e.ID_EVNT != c.first + k) ++wrongVerdicts;
      }
    });
  for (std::thread& th : threads) th.join();
  running = false;
  collector.join();
  EXPECT_EQ(wrongVerdicts.load(), 0);

  std::map<DWORD, std::vector<DWORD>> byCaller;  // first number: ID_EVNT as they came
  for (const Got& g : got) {
    HW_EVNT_DATA e;
    ASSERT_EQ(g.bytes.size(), sizeof e);
    std::memcpy(&e, g.bytes.data(), sizeof e);
    EXPECT_EQ(e.IS_DB_ERR, e.D_TYPE == 9 && !e.IS_NO_REPLY ? 1 : 0) << e.ID_EVNT;
    byCaller[e.ID_EVNT / 10000 * 10000].push_back(e.ID_EVNT);
  }
  std::vector<std::pair<std::uint32_t, std::uint32_t>> want;  // stored: D_TYPE, ID_EVNT
  for (const Caller& c : callers) {
    std::vector<DWORD> made(kEach);
    for (DWORD k = 0; k < kEach; ++k) {
      made[k] = c.first + k;
      if (c.type != 9 && k % 7 != 3) want.emplace_back(c.type, c.first + k);
    }
    EXPECT_EQ(byCaller[c.first], made) << "caller " << c.first;
  }
  std::vector<std::pair<std::uint32_t, std::uint32_t>> rows;
  for (const Row& r : Rows()) rows.emplace_back(r[0], r[1]);
  std::sort(rows.begin(), rows.end());
  std::sort(want.begin(), want.end());
  EXPECT_EQ(rows, want);
}

// Each family's record lands with its device type; a type without a view is delivered
// with IS_DB_ERR and is not kept for later (it can never be stored).
TEST_F(EvntStore, DeviceTypeSelectsTheView) {
  Client(0, "127.0.0.11", true);
  for (BYTE t = 1; t <= 6; ++t) {
    HW_EVNT_DATA e = DeviceRecord(t, 100 + t);
    StoreHW_Evnt(&e);
    EXPECT_EQ(e.IS_DB_ERR, 0) << int(t);
  }
  for (BYTE t : {0, 7, 8, 9, 200}) {
    HW_EVNT_DATA e = DeviceRecord(t, 200 + t);
    StoreHW_Evnt(&e);
    EXPECT_EQ(e.IS_DB_ERR, 1) << int(t);
  }
  EXPECT_EQ(KeptHW_Evnts(), 0u);
  const std::vector<Row> rows = Rows();
  ASSERT_EQ(rows.size(), 6u);
  for (std::size_t i = 0; i < rows.size(); ++i) {
    EXPECT_EQ(rows[i][0], i + 1);
    EXPECT_EQ(rows[i][1], 101 + i);
  }
  EXPECT_EQ(listener_.Take().size(), 11u);
}

// A record the database refuses while it answers is marked and dropped (the database
// layer logged why); the next record is stored as usual.
TEST_F(EvntStore, RefusedRecordIsMarkedNotKept) {
  Client(0, "127.0.0.11", true);
  HW_EVNT_DATA big = DeviceRecord(3, 1);
  big.I_OBJ = 40000;  // beyond the column's SMALLINT
  StoreHW_Evnt(&big);
  EXPECT_EQ(big.IS_DB_ERR, 1);
  HW_EVNT_DATA pass = DeviceRecord(3, 2);
  pass.IS_PASS = 12;  // two digits for a one-character column
  StoreHW_Evnt(&pass);
  EXPECT_EQ(pass.IS_DB_ERR, 1);
  EXPECT_EQ(KeptHW_Evnts(), 0u);

  HW_EVNT_DATA ok = DeviceRecord(3, 3);
  StoreHW_Evnt(&ok);
  EXPECT_EQ(ok.IS_DB_ERR, 0);
  ASSERT_EQ(Rows().size(), 1u);
  EXPECT_EQ(Rows()[0][1], 3u);
  const std::vector<Got> got = listener_.Take();
  ASSERT_EQ(got.size(), 3u);
  EXPECT_EQ(got[0].bytes[35], 1);  // IS_DB_ERR on the wire
}

// The database goes away while the server runs: records are still delivered (marked), kept
// in order, and stored once the database is back, before the next record; new attachments
// are tried at once when the loss is found, then no more often than the retry pace.
TEST_F(EvntStore, LostDatabaseKeepsEventsUntilItReturns) {
  ManualClock& clock = clock_;
  SetClock(&clock);
  EvntDbRetryMs = 10000;
  Client(0, "127.0.0.11", true);
  HW_EVNT_DATA first = DeviceRecord(6, 1);
  StoreHW_Evnt(&first);
  ASSERT_EQ(first.IS_DB_ERR, 0);

  TakeDatabaseAway();
  for (DWORD n = 2; n <= 4; ++n) {
    HW_EVNT_DATA e = DeviceRecord(6, n);
    StoreHW_Evnt(&e);
    EXPECT_EQ(e.IS_DB_ERR, 1) << n;
  }
  EXPECT_EQ(KeptHW_Evnts(), 3u);
  clock.Advance(10000);
  EXPECT_EQ(StoreKeptHW_Evnts(), 3u);  // tried, still away
  const std::vector<Got> got = listener_.Take();
  ASSERT_EQ(got.size(), 4u);
  for (int i = 1; i < 4; ++i) EXPECT_EQ(got[i].bytes[35], 1);
  EXPECT_NE(LogText().find("Нет связи с БД"), std::string::npos);

  // Back again, but the next try is not due for another 10 s.
  BringDatabaseBack();
  clock.Advance(5000);
  HW_EVNT_DATA e5 = DeviceRecord(6, 5);
  StoreHW_Evnt(&e5);
  EXPECT_EQ(e5.IS_DB_ERR, 1);
  EXPECT_EQ(KeptHW_Evnts(), 4u);

  clock.Advance(5000);
  HW_EVNT_DATA e6 = DeviceRecord(6, 6);
  StoreHW_Evnt(&e6);
  EXPECT_EQ(e6.IS_DB_ERR, 0);
  EXPECT_EQ(KeptHW_Evnts(), 0u);
  const std::vector<Row> rows = Rows();
  ASSERT_EQ(rows.size(), 6u);
  for (DWORD i = 0; i < 6; ++i) {
    EXPECT_EQ(rows[i][0], 6u);
    EXPECT_EQ(rows[i][1], i + 1);
    EXPECT_EQ(rows[i][4], 0xA1F30500u);  // kept records were stored converted, once
  }
  EXPECT_NE(LogText().find("Сохранённые события записаны в БД: 4"), std::string::npos);
}

// A stop while the database is still away: every kept record is written to the log with
// its values instead of vanishing.
TEST_F(EvntStore, StopLogsEveryKeptEventAsLost) {
  TakeDatabaseAway();
  for (DWORD n : {71u, 72u}) {
    HW_EVNT_DATA e = DeviceRecord(2, n);
    StoreHW_Evnt(&e);
  }
  EXPECT_EQ(StoreKeptHW_Evnts(), 2u);
  DropKeptHW_Evnts();
  EXPECT_EQ(KeptHW_Evnts(), 0u);
  const std::string log = LogText();
  for (const char* id : {"ID_EVNT 71 ", "ID_EVNT 72 "}) {
    const std::size_t at = log.find(id);
    ASSERT_NE(at, std::string::npos) << id;
    const std::size_t line = log.rfind('\n', at);
    EXPECT_NE(log.substr(line, at - line).find("остановка сервера): HW_EVNTS_QX_UDP"), std::string::npos);
  }
  EXPECT_NE(log.find("SN 2717058304 "), std::string::npos);
}

// Kept records do not wait for the next event: the retry timer stores them once the
// database is back, with no new record coming.
TEST_F(EvntStore, TimerStoresKeptEventsWithoutANewOne) {
  EvntDbRetryMs = 200;
  ASSERT_TRUE(StartEvntRetry());
  TakeDatabaseAway();
  for (DWORD n = 1; n <= 3; ++n) {
    HW_EVNT_DATA e = DeviceRecord(3, n);
    StoreHW_Evnt(&e);
    EXPECT_EQ(e.IS_DB_ERR, 1) << n;
  }
  BringDatabaseBack();
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (KeptHW_Evnts() != 0 && std::chrono::steady_clock::now() < end)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  StopEvntRetry();
  EXPECT_EQ(KeptHW_Evnts(), 0u);
  EXPECT_EQ(Rows().size(), 3u);
}

// The stop's last try does not wait for the retry pace; what the database still does not
// take stays in the file of waiting events, and the next start stores it first, in order
// and once.
TEST_F(EvntStore, StopAndRestartDuringAnOutageLoseNothing) {
  ManualClock& clock = clock_;
  SetClock(&clock);
  EvntDbRetryMs = 10000;
  const std::string work = fb_->Work() + "/kept/";
  fs::create_directories(work + "Server");
  ASSERT_TRUE(OpenKeptHW_Evnts(work.c_str()));

  TakeDatabaseAway();
  for (DWORD n = 1; n <= 3; ++n) {
    HW_EVNT_DATA e = DeviceRecord(3, n);
    StoreHW_Evnt(&e);
  }
  BringDatabaseBack();  // back at once, the next try not yet due
  EXPECT_EQ(StoreKeptHW_Evnts(), 3u);
  EXPECT_EQ(StoreKeptHW_Evnts(true), 0u);
  EXPECT_EQ(Rows().size(), 3u);

  TakeDatabaseAway();
  for (DWORD n = 4; n <= 5; ++n) {
    HW_EVNT_DATA e = DeviceRecord(3, n);
    StoreHW_Evnt(&e);
  }
  clock.Advance(10000);
  EXPECT_EQ(StoreKeptHW_Evnts(true), 2u);  // still away at the stop
  DropKeptHW_Evnts();
  EXPECT_NE(LogText().find("События ждут записи в БД до следующего запуска: 2"), std::string::npos);
  EXPECT_EQ(LogText().find("остановка сервера"), std::string::npos);

  BringDatabaseBack();
  ASSERT_TRUE(OpenKeptHW_Evnts(work.c_str()));  // the next start
  EXPECT_EQ(KeptHW_Evnts(), 0u);
  const std::vector<Row> rows = Rows();
  ASSERT_EQ(rows.size(), 5u);
  for (DWORD i = 0; i < 5; ++i) EXPECT_EQ(rows[i][1], i + 1);
  EXPECT_EQ(rows[4][4], 0xA1F30500u);  // stored as converted, not converted twice
  EXPECT_EQ(fs::file_size(work + "Server/HW_EVNTS_KEPT.dat"), sizeof(T_EVNT_KEPT_HDR));
}

// The file as an outage leaves it. (1) The connection went while the first kept record's
// commit was on its way: the commit went through, its answer was lost, and the record was
// kept all the same. (2) A record was stored once the database came back, and the DONE
// record that said so was damaged later. The next start stores only what HW_EVNTS does not
// hold yet, each record once.
TEST_F(EvntStore, KeptRecordsAlreadyStoredAreNotStoredAgain) {
  auto host = [](DWORD id) {
    HW_EVNT_DATA e = DeviceRecord(3, id);
    e.T = BigEndian(e.T), e.ID_EVNT = BigEndian(e.ID_EVNT), e.SN = BigEndian(e.SN), e.ID_CARD = BigEndian(e.ID_CARD);
    return e;
  };
  const struct {
    const char* what;
    DWORD stored;               // in the database already
    std::vector<int> ops;       // the file: an event of that id, or (negative) n done
    std::size_t damaged;        // record whose count byte is damaged; 0: none
    std::vector<DWORD> expect;  // ID_EVNT of the rows after the start
  } cases[] = {
      {"commit in doubt", 1, {1, 2, 3}, 0, {1, 2, 3}},
      {"damaged done", 4, {4, -1, 5}, 2, {1, 2, 3, 4, 5}},
  };
  const std::string work = fb_->Work() + "/kept_stored/";
  fs::create_directories(work + "Server");
  const std::string path = work + "Server/HW_EVNTS_KEPT.dat";
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    HW_EVNT_DATA e = DeviceRecord(3, k.stored);
    StoreHW_Evnt(&e);
    {
      EVNT_KEPT_FILE f;
      std::deque<HW_EVNT_DATA> waiting;
      ASSERT_TRUE(f.Open(path, &waiting));
      for (int op : k.ops) ASSERT_TRUE(op > 0 ? f.Append(host(static_cast<DWORD>(op))) : f.Done(static_cast<DWORD>(-op)));
    }
    if (k.damaged) {
      std::string b = vsttest::ReadBytes(path);
      const std::size_t at = sizeof(T_EVNT_KEPT_HDR) + (k.damaged - 1) * sizeof(T_EVNT_KEPT_REC) + 4;
      b[at] = static_cast<char>(b[at] ^ 0x5A);
      vsttest::WriteBytes(path, b);
    }
    ASSERT_TRUE(OpenKeptHW_Evnts(work.c_str()));
    EXPECT_EQ(KeptHW_Evnts(), 0u);
    std::vector<DWORD> ids;
    for (const Row& r : Rows()) ids.push_back(r[1]);
    EXPECT_EQ(ids, k.expect);
    DropKeptHW_Evnts();
  }
}

// A full disk during an outage: the record whose append was cut short is in no file, and
// the stop logs it as lost with its values; the records kept after it are in the file in
// step, and the next start stores them.
TEST_F(EvntStore, FullDiskDuringAnOutageLosesOnlyTheRecordItCut) {
  const std::string work = fb_->Work() + "/kept_full/";
  fs::create_directories(work + "Server");
  ASSERT_TRUE(OpenKeptHW_Evnts(work.c_str()));
  const std::string path = work + "Server/HW_EVNTS_KEPT.dat";
  TakeDatabaseAway();
  HW_EVNT_DATA e = DeviceRecord(3, 1);
  StoreHW_Evnt(&e);
  {
    vsttest::FileSizeLimit full(fs::file_size(path) + 20);
    e = DeviceRecord(3, 2);
    StoreHW_Evnt(&e);
  }
  for (DWORD n = 3; n <= 4; ++n) {
    e = DeviceRecord(3, n);
    StoreHW_Evnt(&e);
  }
  EXPECT_EQ(fs::file_size(path), sizeof(T_EVNT_KEPT_HDR) + 3 * sizeof(T_EVNT_KEPT_REC));
  EXPECT_EQ(StoreKeptHW_Evnts(true), 4u);  // still away at the stop
  DropKeptHW_Evnts();
  const std::string log = LogText();
  EXPECT_NE(log.find("События ждут записи в БД до следующего запуска: 3"), std::string::npos);
  const std::size_t at = log.find("остановка сервера): HW_EVNTS_PLX_UDP ID_EVNT 2 ");
  EXPECT_NE(at, std::string::npos) << log;
  EXPECT_EQ(log.find("ID_EVNT 3 "), std::string::npos);

  BringDatabaseBack();
  ASSERT_TRUE(OpenKeptHW_Evnts(work.c_str()));  // the next start
  std::vector<DWORD> ids;
  for (const Row& r : Rows()) ids.push_back(r[1]);
  EXPECT_EQ(ids, (std::vector<DWORD>{1, 3, 4}));
  EXPECT_EQ(LogText().find("Конец файла не прочитан"), std::string::npos);
}

// An event is one execute and one commit of a statement prepared once per view: the
// attachment keeps one insert statement for each view it stored into, however many events.
TEST_F(EvntStore, InsertIsPreparedOncePerView) {
  auto prepared = [](const char* view) {
    const std::string q = std::string("SELECT COUNT(*) FROM MON$STATEMENTS WHERE MON$ATTACHMENT_ID = "
                                      "CURRENT_CONNECTION AND MON$SQL_TEXT STARTING WITH 'INSERT INTO ") +
                          view + " '";
    std::uint32_t n = 0xFFFFFFFF;
    EXPECT_TRUE(DB_Select(q.c_str(), 1, [](T_DB_TBL_FIELD* f, void* u) { *static_cast<std::uint32_t*>(u) = U32(*f); },
                          &n));
    return n;
  };
  for (DWORD n = 1; n <= 5; ++n) {
    HW_EVNT_DATA e = DeviceRecord(3, n);
    StoreHW_Evnt(&e);
    ASSERT_EQ(e.IS_DB_ERR, 0);
  }
  EXPECT_EQ(prepared("HW_EVNTS_PLX_UDP"), 1u);
  HW_EVNT_DATA z = DeviceRecord(4, 6);
  StoreHW_Evnt(&z);
  EXPECT_EQ(prepared("HW_EVNTS_PLX_UDP"), 1u);
  EXPECT_EQ(prepared("HW_EVNTS_ZRG_UDP"), 1u);
  EXPECT_EQ(Rows().size(), 6u);
}

// The database tool's own failure comes back as its exit code with its output in the log;
// the account's password given to it never appears.
TEST_F(EvntStore, DatabaseToolFailureIsLoggedWithoutTheSecret) {
  const std::string wrong = "not-the-password-4711";
  const int rc = ExeCmmnd(u"gfix", {u"-online", u"normal", Utf16FromUtf8(fb_->Remote(db_))},
                          DbToolEnv("SYSDBA", wrong.c_str()));
  EXPECT_NE(rc, 0);
  EXPECT_STRNE(ExeCmmndOut, "");
  const std::string log = LogText();
  EXPECT_NE(log.find("Exit code: "), std::string::npos);
  EXPECT_NE(log.find("\t Cmmnd: gfix"), std::string::npos);
  EXPECT_EQ(log.find(wrong), std::string::npos);
  EXPECT_EQ(log.find(fb_->Password()), std::string::npos);
}

// The slot file catches up with the database: numbers persons already hold are never
// handed out again, whatever the file says.
TEST_F(EvntStore, SlotFileTakesTheNumbersTheDatabaseHolds) {
  ASSERT_TRUE(DB_Exe("INSERT INTO STAFF (SURNAME, ID_FP) VALUES ('A', 1)"));
  ASSERT_TRUE(DB_Exe("INSERT INTO STAFF (SURNAME, ID_FP) VALUES ('B', 3)"));
  ASSERT_TRUE(DB_Exe("INSERT INTO STAFF (SURNAME, ID_FP) VALUES ('C', 0)"));
  ASSERT_TRUE(DB_Exe("INSERT INTO STAFF (SURNAME, ID_FP) VALUES ('D', 4000)"));
  ASSERT_TRUE(DB_Exe("INSERT INTO VISITORS (SURNAME, ID_FP) VALUES ('E', 5)"));
  const std::string work = fb_->Work() + "/slots/";
  fs::create_directories(work + "Server");
  {
    T_FP_SLOTS img{};
    img.Slot[0] = FP_SLOT_RESERVED;  // a write that never finished
    std::ofstream(work + "Server/ID_FP.dat", std::ios::binary)
        .write(reinterpret_cast<const char*>(&img), sizeof img);
  }
  ASSERT_TRUE(FP_SlotsOpen(work.c_str()));
  EXPECT_EQ(FP_SlotsSyncDb(), 2);  // 3 and 5; 1 was taken already
  EXPECT_EQ(FP_SlotState(1), FP_SLOT_RESERVED);
  EXPECT_EQ(FP_SlotAlloc(), 2u);
  EXPECT_EQ(FP_SlotAlloc(), 4u);
  EXPECT_EQ(FP_SlotAlloc(), 6u);
  FP_SlotsClose();
  ASSERT_TRUE(FP_SlotsOpen(work.c_str()));  // the marks are in the file
  EXPECT_EQ(FP_SlotState(5), FP_SLOT_USED);
  DB_Disconnect();
  EXPECT_EQ(FP_SlotsSyncDb(), -1);
  FP_SlotsClose();
}

// A damaged slot file is set aside at start; the new one takes the numbers the database
// holds, so enrolment goes on without handing out a number twice.
TEST_F(EvntStore, DamagedSlotFileRestartsFromTheDatabase) {
  ASSERT_TRUE(DB_Exe("INSERT INTO STAFF (SURNAME, ID_FP) VALUES ('A', 1)"));
  ASSERT_TRUE(DB_Exe("INSERT INTO VISITORS (SURNAME, ID_FP) VALUES ('B', 2)"));
  const std::string work = fb_->Work() + "/slots_bad/";
  fs::create_directories(work + "Server");
  std::ofstream(work + "Server/ID_FP.dat", std::ios::binary) << std::string(12008, '\xA5');
  ASSERT_TRUE(FP_SlotsOpen(work.c_str()));
  EXPECT_EQ(FP_SlotsSyncDb(), 2);
  EXPECT_EQ(FP_SlotAlloc(), 3u);
  EXPECT_EQ(fs::file_size(work + "Server/ID_FP.dat.bad"), 12008u);
  EXPECT_NE(LogText().find("Файл номеров отпечатков повреждён"), std::string::npos);
  FP_SlotsClose();
}
