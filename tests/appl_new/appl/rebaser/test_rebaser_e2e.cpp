// Rebaser and then Server on one installation of generation 0: the test engine's work folder
// holds the engine root, the installation's password and a base-schema database with person
// groups, persons and cards; Data holds the generation-0 files of an ETH converter with two
// QX_UDP controllers, a PLX, a ZRG, a QX_RS485 and a COM port, the tree Building → Floor →
// doors and gate, Building → Checkpoint → turnstile, and one zone of type 1008 per location.
// The built Rebaser is copied into <work>/Server and run as a child, as the installation's
// update runs it; then the built Server starts on the same folder, with simulated devices at
// the converted addresses and a workstation on 127.0.0.200.
//
// The fixed ports make the case run alone (and, on a shared machine, in a network namespace
// of its own).
#include <signal.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "eth_sim.h"
#include "fb_test_engine.h"
#include "gen0_builder.h"
#include "platform/base/codepage.h"
#include "platform/kernel/process.h"
#include "plx_sim.h"
#include "prj/gui/cntrls/dataexch_rslt.h"
#include "schema/db_schema.h"
#include "tests/prj/server/evnt_test_support.h"
#include "tests/prj/server/srv_client.h"
#include "tests/support/common/test_common.h"
#include "tests/support/e2e/installed_programs.h"
#include "tests/support/lsan/lsan_suppressions.h"
#include "u_db.h"
#include "zrg_sim.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using namespace gen0;
using evtest::CtrlEvnt;
using evtest::Row;
using srvtest::Rqst;

namespace {

constexpr int kStationHost = 200;
constexpr DWORD kRebaserMs = 60000;

template <class F>
bool WaitUntil(F f, int ms = 60000) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (std::chrono::steady_clock::now() < end) {
    if (f()) return true;
    std::this_thread::sleep_for(50ms);
  }
  return f();
}

std::array<std::uint8_t, 4> CardBytes(DWORD card) {
  return {static_cast<std::uint8_t>(card >> 24), static_cast<std::uint8_t>(card >> 16),
          static_cast<std::uint8_t>(card >> 8), static_cast<std::uint8_t>(card)};
}

MSSG_ADD_CARD AddCardRqst(DWORD person, DWORD group, DWORD card) {
  MSSG_ADD_CARD m = Rqst<MSSG_ADD_CARD>(MSSG_TYPE_ADD_CARD);
  m.ID_P = person;
  m.ID_PG = group;
  m.ID_Card = card;
  return m;
}

std::vector<Row> Rows() {
  std::vector<Row> rows;
  evtest::SelectRows(&rows);
  return rows;
}
const Row* RowOfEvent(const std::vector<Row>& rows, DWORD idEvnt) {
  for (const Row& r : rows)
    if (r[1] == idEvnt) return &r;
  return nullptr;
}

// Requests from 127.0.0.K to port 5001, event records on 127.0.0.K:5003.
class Workstation {
 public:
  explicit Workstation(int host) : rq_(host) {
    evnt_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = srvtest::Loop(host);
    a.sin_port = htons(CL_EVNT_PORT);
    ok_ = rq_.Ok() && evnt_ >= 0 && ::bind(evnt_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    rec_.SetSocket(evnt_);
  }
  ~Workstation() {
    if (evnt_ >= 0) ::close(evnt_);
  }
  bool Ok() const { return ok_; }
  template <class M>
  int Result(const M& m, int ms = 20000) {
    while (rq_.Recv(0)) {
    }
    rq_.Send(&m, sizeof m, SRV_DATA_EXCH_PORT);
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    for (;;) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
      if (left.count() <= 0) return -1;
      std::optional<std::string> r = rq_.Recv(static_cast<int>(left.count()));
      if (!r) return -1;
      if (r->size() >= sizeof(MSSG_HDR) && static_cast<BYTE>((*r)[4]) == reinterpret_cast<const BYTE*>(&m)[4])
        return static_cast<BYTE>((*r)[5]);
    }
  }
  bool Got(DWORD idEvnt) {
    for (const HW_EVNT_DATA& e : rec_.Got())
      if (!e.IS_NO_REPLY && e.ID_EVNT == idEvnt) return true;
    return false;
  }

 private:
  srvtest::TestClient rq_;
  int evnt_ = -1;
  bool ok_ = false;
  evtest::EvntRecords rec_;
};

// The log's lines without their time stamps.
std::vector<std::string> LogTexts(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  const std::string text = Utf8FromCp1251(std::string(std::istreambuf_iterator<char>(f), {}));
  std::vector<std::string> lines;
  std::size_t b = 0;
  while (b < text.size()) {
    std::size_t e = text.find("\r\n", b);
    if (e == std::string::npos) e = text.size();
    std::string l = text.substr(b, e - b);
    if (l.size() > 23 && l[0] == ' ' && l[3] == '.' && l.compare(20, 3, "   ") == 0) l = l.substr(23);
    lines.push_back(l);
    b = e + 2;
  }
  return lines;
}

class RebaserE2E : public ::testing::Test {
 protected:
  void SetUp() override {
    fb_ = &FbTestEngine::Get();
    ASSERT_TRUE(fb_->Ok()) << fb_->Error();
    work_ = fs::canonical(fb_->Work()).string() + "/";
    db_ = fb_->NewBaseDb("VESTRAL");
    ASSERT_FALSE(db_.empty()) << fb_->Error();
    std::snprintf(DB_ConnectString, DB_CONNECT_STRING_SIZE, "%s", fb_->Remote(db_).c_str());
    ASSERT_TRUE(DB_Connect());
    fs::create_directories(work_ + "Server");
    std::ofstream(work_ + "Server/lsan.supp") << kLsanSuppressions;
  }
  void TearDown() override {
    if (srv_.Started()) StopServer();
    DB_Disconnect();
  }
  static void Exe(const std::string& utf8) { ASSERT_TRUE(DB_Exe(Cp1251FromUtf8(utf8).c_str())) << utf8; }
  void Write(const std::string& rel, const std::string& bytes) const { vsttest::WriteBytes(work_ + rel, bytes); }

  // The installation of generation 0 for the simulators' addresses.
  void Installation(const sim::EthSim& eth, const sim::PlxSim& plx, const sim::ZrgSim& zrg) {
    Write("Data/HW_COM.dat", ListFile(2, 1236, {Com(1)}));
    Rec e = Eth(1, 0x0E0E0E0E).W(696, eth.Addr()).W(92 + 196, 2);
    e.W(EthSlot(1, 2), kSn1).W(EthSlot(1, 2) + 4, 3).W(EthSlot(1, 4), kSn2).W(EthSlot(1, 4) + 4, 5);
    Write("Data/HW_ETH.dat", ListFile(2, 736, {e}));
    Write("Data/HW_QX_RS485.dat", ListFile(2, 308, {QxRs485(1).W(16, 8)}));
    // The serial number stands in Vals.SN only, as the generation kept it.
    auto qx = [&](DWORD iE, DWORD sn, DWORD addr, DWORD ap) {
      return QxUdp(iE, sn, addr).W(16, ap).W(20, sn).W(184, eth.Addr()).W(192, 1);
    };
    Write("Data/HW_QX_UDP.dat", ListFile(3, 336, {qx(1, kSn1, 3, 3), qx(2, kSn2, 5, 4)}));
    Write("Data/HW_PLX.dat", ListFile(2, 216, {gen0::Plx(1, plx.SN()).W(16, 5).W(20, plx.SN()).W(168, plx.Addr())}));
    Write("Data/HW_ZRG.dat", ListFile(2, 240, {gen0::Zrg(1, zrg.SN()).W(16, 7).W(20, zrg.SN()).W(192, zrg.Addr())}));
    Write("Data/HW_AP.dat",
          ListFile(9, 324,
                   {Ap(1, 0, u"Здание", -1, 0, true, 0, 0), Ap(2, 0, u"Этаж", 1, 1, true, 0, 0),
                    Ap(6, 0, u"Проходная", 1, 1, true, 0, 0), Ap(3, 2, u"Дверь 1", 2, 2, false, 1, STALE),
                    Ap(4, 2, u"Дверь 2", 2, 2, false, 2, STALE), Ap(5, 3, u"Ворота", 2, 2, false, 1, STALE),
                    Ap(8, 1, u"Шкаф", 2, 2, false, 1, STALE), Ap(7, 4, u"Турникет", 6, 2, false, 1, STALE)}));
    Write("Data/PZ.dat",
          ListFile(3, 348, {Zone(1, 1008, u"Этаж", 2, 0), Zone(2, 1008, u"Проходная", 6, 0)}) + ZoneDevices({{}, {}}));
    Exe("INSERT INTO PG (ID, ID_PARENT, NAME, TYPE, CNT_PZ) VALUES (10, 0, 'Офис', 1, 1)");
    Exe("INSERT INTO PG (ID, ID_PARENT, NAME, TYPE, CNT_PZ) VALUES (20, 0, 'Охрана', 1, 1)");
    Exe("INSERT INTO STAFF (ID, ID_GROUP, SURNAME, ID_CARD) VALUES (1, 10, 'Иванов', 11)");
    Exe("INSERT INTO STAFF (ID, ID_GROUP, SURNAME, ID_CARD) VALUES (2, 20, 'Петров', 12)");
    Exe("INSERT INTO CARDS (ID_CARD, ID_P, ID_PG) VALUES (11, 1, 10)");
    Exe("INSERT INTO CARDS (ID_CARD, ID_P, ID_PG) VALUES (12, 2, 20)");
    Blob(10, "MRV_OBJS", {U32(1), "2"});
    Blob(10, "LST_PZ", {U32(1), U32(1), U32(1008), U32(0)});
    Blob(20, "MRV_OBJS", {U32(0)});
    Blob(20, "LST_PZ", {U32(1), U32(2), U32(1008), U32(0)});
  }
  static bool PutParts(isc_blob_handle* blob, void* user, std::int32_t) {
    ISC_STATUS sv[ISC_STATUS_LENGTH];
    for (const std::string& p : *static_cast<std::vector<std::string>*>(user))
      if (isc_put_segment(sv, blob, static_cast<unsigned short>(p.size()), p.data())) return false;
    return true;
  }
  static void Blob(int id, const char* col, std::vector<std::string> parts) {
    ASSERT_TRUE(DB_WritedBlob("PG", col, id, PutParts, &parts, 0));
  }

  // The program copied into <work>/Server and run there as the update runs it; its exit code.
  int RunRebaser() {
    fs::copy_file(VESTRAL_REBASER_BIN, work_ + "Server/Rebaser", fs::copy_options::overwrite_existing);
    PROCESS_START ps;
    ps.Program = work_ + "Server/Rebaser";
    ps.Env = e2e::ChildEnv(work_, "Server");
    ps.CaptureOut = ps.CaptureErr = true;
    ps.NullStdin = true;
    DWORD pid = 0;
    HANDLE h = StartProcess(ps, &pid);
    if (!h) return -1;
    if (WaitForSingleObject(h, kRebaserMs) != WAIT_OBJECT_0) TerminateProcess(h, 128 + SIGKILL);
    DWORD code = 0;
    GetExitCodeProcess(h, &code);
    rebaserOut_ = ProcessOutput(h) + ProcessErrors(h);
    CloseHandle(h);
    return static_cast<int>(code);
  }

  ::testing::AssertionResult StartServer() {
    e2e::InstallServer(work_);
    return srv_.Start(work_);
  }
  DWORD StopServer() { return srv_.Stop(); }

  static constexpr DWORD kSn1 = 0x34333231;  // the controllers' serial numbers, bytes 31 32 33 34
  static constexpr DWORD kSn2 = 0x38373635;

  FbTestEngine* fb_ = nullptr;
  std::string work_, db_, rebaserOut_;
  e2e::ServerChild srv_;
};

}  // namespace

TEST_F(RebaserE2E, ConvertedInstallationRunsOnServer) {
  sim::EthSim eth;
  ASSERT_TRUE(eth.Start());
  eth.AddQx(1, 3, {0x31, 0x32, 0x33, 0x34});
  eth.AddQx(1, 5, {0x35, 0x36, 0x37, 0x38});
  sim::PlxSim plx(0x0005F3A1);
  sim::ZrgSim zrg(0x0007A2B2);
  ASSERT_TRUE(plx.Start());
  ASSERT_TRUE(zrg.Start());
  Installation(eth, plx, zrg);
  if (HasFatalFailure()) return;

  ASSERT_EQ(RunRebaser(), 0) << rebaserOut_;
  const std::vector<std::string> expectLog = {"RB.log",     "Loaded:",    "ETH: 1",     "QX_UDP: 2", "PLX_UDP: 1",
                                              "ZRG_UDP: 1", "AP: 8",      "PZ: 2",      "Saved:",    "ETH: 1",
                                              "QX_UDP: 2",  "PLX_UDP: 1", "ZRG_UDP: 1", "AO: 3",     "Exit code 0"};
  EXPECT_EQ(LogTexts(work_ + "Server/Rebaser.log"), expectLog) << rebaserOut_;
  EXPECT_NE(rebaserOut_.find("Saved:"), std::string::npos);  // the log goes to the console too

  const DWORD t0 = 1767225600;  // 2026-01-01 00:00:00 UTC
  eth.PushEvent(1, 3, CtrlEvnt(101, t0 + 1, 10, 1, 0x00C0FFEE));
  eth.PushEvent(1, 5, CtrlEvnt(102, t0 + 2, 10, 1, 0x00C0FFEF));
  plx.PushEvent(CtrlEvnt(202, t0 + 3, 6, 2, 0x00BEEF01));
  zrg.PushEvent(CtrlEvnt(303, t0 + 4, 7, 1, 0x00BEEF02));

  ASSERT_TRUE(StartServer());
  // The hardware files of the current form in place of the converted ".dat" files (Server
  // answers before it has loaded its configuration: waited for).
  for (const char* n :
       {"HW_COM", "HW_ETH", "HW_QX_RS485", "HW_QX_UDP", "HW_PLX", "HW_ZRG", "HW_MRVT1", "HW_MRVT2", "HW_AO"}) {
    WaitUntil([&] { return fs::exists(work_ + "Data/" + n + ".json") && !fs::exists(work_ + "Data/" + n + ".dat"); },
              30000);
    EXPECT_TRUE(fs::exists(work_ + "Data/" + n + ".json")) << n;
    EXPECT_FALSE(fs::exists(work_ + "Data/" + n + ".dat")) << n;
  }
  std::int32_t version = 0;
  EXPECT_EQ(DbSchema_Check(fb_->Remote(db_).c_str(), "SYSDBA", fb_->Password().c_str(), &version), 0);
  EXPECT_EQ(version, DbSchema_KnownVersion());

  Workstation ws(kStationHost);
  ASSERT_TRUE(ws.Ok());
  ASSERT_EQ(ws.Result(Rqst<MSSG_HELLO>(MSSG_TYPE_HELLO)), DATA_EXCH_OK);
  ASSERT_EQ(ws.Result(Rqst<MSSG_HW_EVNTS>(MSSG_TYPE_HW_EVNTS)), DATA_EXCH_OK);
  struct Seen {
    DWORD id, type, dev, obj;
  };
  const Seen expect[] = {{101, 2, 1, 2}, {102, 2, 2, 2}, {202, 3, 1, 2}, {303, 4, 1, 6}};
  ASSERT_TRUE(WaitUntil([&] {
    const std::vector<Row> rows = Rows();
    for (const Seen& s : expect)
      if (!RowOfEvent(rows, s.id) || !ws.Got(s.id)) return false;
    return true;
  })) << Rows().size()
      << " rows";
  const std::vector<Row> rows = Rows();
  for (const Seen& s : expect) {
    const Row* r = RowOfEvent(rows, s.id);
    ASSERT_NE(r, nullptr) << s.id;
    EXPECT_EQ((*r)[0], s.type) << s.id;
    EXPECT_EQ((*r)[2], s.dev) << s.id;
    EXPECT_EQ((*r)[9], s.obj) << s.id;
  }

  // The office's zone covered the floor: its doors and gate get the card, the turnstile not.
  const DWORD card = 0x00A1B2C3;
  EXPECT_EQ(ws.Result(AddCardRqst(1, 10, card), 40000), DATA_EXCH_OK);
  EXPECT_TRUE(eth.HasUser(1, 3, CardBytes(card)));
  EXPECT_TRUE(eth.HasUser(1, 5, CardBytes(card)));
  EXPECT_TRUE(plx.HasCard(CardBytes(card)));
  EXPECT_FALSE(zrg.HasCard(CardBytes(card)));
  // The guards' zone covered the checkpoint: the turnstile alone.
  const DWORD card2 = 0x00D4E5F6;
  EXPECT_EQ(ws.Result(AddCardRqst(2, 20, card2), 40000), DATA_EXCH_OK);
  EXPECT_TRUE(zrg.HasCard(CardBytes(card2)));
  EXPECT_FALSE(plx.HasCard(CardBytes(card2)));
  EXPECT_FALSE(eth.HasUser(1, 3, CardBytes(card2)));

  EXPECT_EQ(StopServer(), 0u);
}
