// Server as the installed program: the built executable copied into <work>/Server of a
// temporary work folder (the engine root, the installation's password and the database of
// the Firebird test engine), the hardware files written by the configuration's own writers,
// and Server run as a child process on its fixed ports. Simulated devices of every family
// on their own 127.0.0.N, and a workstation on 127.0.0.200 that registers on 5001 and
// takes the event records on its port 5003. The rows are read through the engine's service
// while Server holds the database.
//
// The fixed ports make the cases run alone (and, on a shared machine, in a network
// namespace of their own).

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "demo_devices.h"
#include "eth_sim.h"
#include "evnt_test_support.h"
#include "f_server.h"
#include "fb_test_engine.h"
#include "hw_evnt_data.h"
#include "mrvt_sim.h"
#include "mssg_types.h"
#include "platform/base/codepage.h"
#include "platform/kernel/process.h"
#include "plx_sim.h"
#include "prj/data/hw_cnfg.h"
#include "prj/data/pg_tree.h"
#include "prj/dataexch/datafiles.h"
#include "prj/gui/cntrls/dataexch_rslt.h"
#include "prj/hw/inc/mrvt1_udp_dev.h"
#include "prj/hw/inc/udp_fam_dev.h"
#include "srv_client.h"
#include "tests/support/e2e/installed_programs.h"
#include "u_db.h"
#include "u_exe.h"
#include "zrg_sim.h"
#include "tests/support/common/test_common.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using evtest::CtrlEvnt;
using evtest::Row;
using evtest::RowOf;
using evtest::SelectRows;
using evtest::Swap;
using evtest::TermEvnt;

namespace {

constexpr int kStationHost = 200;  // the workstation's 127.0.0.200

template <class F>
bool WaitUntil(F f, int ms = 60000) {
  return vsttest::WaitUntil(f, ms);
}

using srvtest::Rqst;

MSSG_ADD_CARD AddCardRqst(DWORD person, DWORD group, DWORD card) {
  MSSG_ADD_CARD m = Rqst<MSSG_ADD_CARD>(MSSG_TYPE_ADD_CARD);
  m.ID_P = person;
  m.ID_PG = group;
  m.ID_Card = card;
  return m;
}

// A card as the devices hold it: most significant byte first.
std::array<std::uint8_t, 4> CardBytes(DWORD card) {
  return {static_cast<std::uint8_t>(card >> 24), static_cast<std::uint8_t>(card >> 16),
          static_cast<std::uint8_t>(card >> 8), static_cast<std::uint8_t>(card)};
}

// The record Server delivers for an event (numbers in host order).
struct EXPECT_EVNT {
  BYTE D_TYPE;
  DWORD ID_EVNT, ID_DEV, T, SN, ID_CARD;
  BYTE Group, Type;
  DWORD I_OBJ;
  BYTE IS_NA_PASS, IS_PASS, IS_FP;

  HW_EVNT_DATA Record() const {
    HW_EVNT_DATA e;
    e.D_TYPE = D_TYPE;
    e.EVNT_GROUP = Group;
    e.EVNT_TYPE = Type;
    e.T = T;
    e.ID_EVNT = ID_EVNT;
    e.ID_DEV = ID_DEV;
    e.SN = SN;
    e.ID_CARD = ID_CARD;
    e.I_OBJ = I_OBJ;
    e.IS_NA_PASS = IS_NA_PASS;
    e.IS_PASS = IS_PASS;
    e.IS_FP = IS_FP;
    return e;
  }
};

// A no-reply record: who did not answer, nothing else.
HW_EVNT_DATA NoReply(BYTE dType, const T_DEV_DATA* pDev) {
  HW_EVNT_DATA e;
  e.D_TYPE = dType;
  e.ID_DEV = pDev->iE;
  e.SN = Swap(pDev->Data.SN);
  e.I_OBJ = pDev->Data.iAO;
  e.IS_NO_REPLY = 1;
  return e;
}

bool SameBytes(const HW_EVNT_DATA& a, const HW_EVNT_DATA& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

std::string Show(const HW_EVNT_DATA& e) {
  return "{type " + std::to_string(e.D_TYPE) + " dev " + std::to_string(DWORD{e.ID_DEV}) + " id " +
         std::to_string(DWORD{e.ID_EVNT}) + " no-reply " + std::to_string(e.IS_NO_REPLY) + "}";
}

// ---- the rows of HW_EVNTS ----------------------------------------------------------------

std::vector<Row> Rows() {
  std::vector<Row> rows;
  SelectRows(&rows);
  return rows;
}

bool HasRow(DWORD idEvnt) {
  for (const Row& r : Rows())
    if (r[1] == idEvnt) return true;
  return false;
}

// ---- the workstation -----------------------------------------------------------------------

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

  // The reply to the request: the next datagram of its type within ms (what is left over
  // from earlier requests is dropped first).
  std::optional<std::string> Ask(const void* m, std::size_t n, int ms = 20000, int port = SRV_DATA_EXCH_PORT) {
    while (rq_.Recv(0)) {
    }
    const BYTE type = static_cast<const BYTE*>(m)[4];
    rq_.Send(m, n, port);
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    for (;;) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
      if (left.count() <= 0) return std::nullopt;
      std::optional<std::string> r = rq_.Recv(static_cast<int>(left.count()));
      if (!r) return std::nullopt;
      if (r->size() >= sizeof(MSSG_HDR) && static_cast<BYTE>((*r)[4]) == type) return r;
    }
  }
  template <class M>
  std::optional<std::string> Ask(const M& m, int ms = 20000, int port = SRV_DATA_EXCH_PORT) {
    return Ask(&m, sizeof m, ms, port);
  }
  // The result byte of a request's reply; -1 without one.
  template <class M>
  int Result(const M& m, int ms = 20000, std::size_t* pLen = nullptr, int port = SRV_DATA_EXCH_PORT) {
    std::optional<std::string> r = Ask(m, ms, port);
    if (pLen) *pLen = r ? r->size() : 0;
    return r ? static_cast<BYTE>((*r)[5]) : -1;
  }
  // The result of the request once answered with `want`, asked afresh up to three times: a
  // run stalled past the reply wait leaves a request without its reply in time (and Server
  // then refuses it as stale), which says nothing of what came before it.
  template <class M>
  int Answered(const M& m, int want, int port = SRV_DATA_EXCH_PORT) {
    int r = -1;
    for (int i = 0; i < 3 && r != want; ++i) r = Result(m, 20000, nullptr, port);
    return r;
  }
  int Hello(std::string* pPath = nullptr) {
    std::optional<std::string> r = Ask(Rqst<MSSG_HELLO>(MSSG_TYPE_HELLO));
    if (!r || r->size() != sizeof(MSSG_HELLO)) return -1;
    if (pPath) *pPath = std::string(r->c_str() + sizeof(MSSG_HDR));
    return static_cast<BYTE>((*r)[5]);
  }
  int Subscribe() { return Result(Rqst<MSSG_HW_EVNTS>(MSSG_TYPE_HW_EVNTS)); }

  // Every 44-byte record that arrived so far, in order.
  const std::vector<HW_EVNT_DATA>& Events() { return rec_.Got(); }
  int Other() const { return rec_.Other(); }
  std::size_t Count(BYTE dType, DWORD idDev, bool noReply) {
    std::size_t n = 0;
    for (const HW_EVNT_DATA& e : Events())
      n += e.D_TYPE == dType && e.ID_DEV == idDev && (e.IS_NO_REPLY != 0) == noReply;
    return n;
  }
  std::size_t Count(bool noReply) {
    std::size_t n = 0;
    for (const HW_EVNT_DATA& e : Events()) n += (e.IS_NO_REPLY != 0) == noReply;
    return n;
  }
  // The event record of that event id, if it came.
  const HW_EVNT_DATA* Find(DWORD idEvnt) {
    for (const HW_EVNT_DATA& e : Events())
      if (!e.IS_NO_REPLY && e.ID_EVNT == idEvnt) return &e;
    return nullptr;
  }
  bool Got(DWORD idEvnt) { return Find(idEvnt) != nullptr; }
  // Its request socket and session.
  srvtest::TestClient& Rq() { return rq_; }

 private:
  srvtest::TestClient rq_;
  int evnt_ = -1;
  bool ok_ = false;
  evtest::EvntRecords rec_;
};

// ---- the fixture -----------------------------------------------------------------------------

struct FAM_DEVS;

class ServerE2E : public ::testing::Test {
 protected:
  void SetUp() override {
    fb_ = &FbTestEngine::Get();
    ASSERT_TRUE(fb_->Ok()) << fb_->Error();
    work_ = fs::canonical(fb_->Work()).string() + "/";
    // The database file where Server looks for it, of the base schema only: Server brings
    // it to the program's schema itself.
    db_ = fb_->NewBaseDb("VESTRAL");
    ASSERT_FALSE(db_.empty()) << fb_->Error();
    ASSERT_EQ(fs::canonical(db_).string(), DbPath());
    e2e::InstallServer(work_);
    std::snprintf(DB_ConnectString, DB_CONNECT_STRING_SIZE, "%s", fb_->Remote(db_).c_str());
    ASSERT_TRUE(DB_Connect());
    SetDataFileWorkDir(work_.c_str());
  }

  void TearDown() override {
    if (srv_.Started()) {
      // A case that failed may leave Server running: it is ended either way.
      const DWORD code = StopServer();
      if (code != 0) ADD_FAILURE() << "Server ended with " << code;
    }
    if (HasFailure()) e2e::PrintLogs(work_, "Server", srv_.Output());
    DB_Disconnect();
    PG_Tree.Clear();
    ClearHW_Cnfg();
  }

  // Where Server looks for the database: Data\DB of its work folder.
  std::string DbPath() const { return work_ + "Data/DB/VESTRAL.FDB"; }

  // Starts Server and waits until it answers a PING on 5001.
  ::testing::AssertionResult StartServer() { return srv_.Start(work_); }
  // SIGTERM (Server's confirmed close), then SIGKILL when it does not end in time; its
  // exit code (128 + 9 after the kill).
  DWORD StopServer() { return srv_.Stop(); }

  // ---- the installation's configuration ----
  T_DEV_DATA_PLX* Plx(const sim::UdpDevSim& d) {
    T_DEV_DATA_PLX* p = DevList_PLX.AddDev_PLX_UDP(d.SN());
    p->DevData.Vals_PLX_CONN.IP_ADDR.Val = d.Addr();
    return p;
  }
  T_DEV_DATA_ZRG* Zrg(const sim::UdpDevSim& d) {
    T_DEV_DATA_ZRG* p = DevList_ZRG.AddDev_ZRG_UDP(d.SN());
    p->DevData.Vals_ZRG_CONN.IP_ADDR.Val = d.Addr();
    return p;
  }
  T_DEV_DATA_MRVT* Mrvt1(const sim::UdpDevSim& d) {
    T_DEV_DATA_MRVT* p = DevList_MRVT1.AddDev_MRVT1_UDP(d.SN());
    p->DevData.Vals_MRVT_CONN.IP_ADDR.Val = d.Addr();
    return p;
  }
  T_DEV_DATA_MRVT* Mrvt2(const sim::UdpDevSim& d) {
    T_DEV_DATA_MRVT* p = DevList_MRVT2.AddDev_MRVT2_UDP(d.SN());
    p->DevData.Vals_MRVT_CONN.IP_ADDR.Val = d.Addr();
    return p;
  }
  // A QX controller on the converter's channel at bus address slot + 1.
  T_DEV_DATA_QX_UDP* QxBehind(T_DEV_DATA_ETH* pEth, int ch, int slot, DWORD sn) {
    T_DEV_DATA_QX_UDP* p = DevList_QX_UDP.AddDev_QX_UDP(slot + 1, sn);
    p->DevData.Vals_QX_ETH_CONN.IP_ADDR.Val = pEth->DevData.Vals.IP_ADDR.Val;
    p->DevData.Vals_QX_ETH_CONN.I_CH.Val = ch;
    T_ETH_CH_DATA& chd = pEth->DevData.ChData[ch];
    chd.NumOfQX_Devs++;
    chd.QX_DevData[slot].SN = sn;
    chd.QX_DevData[slot].iDev = slot + 1;
    chd.QX_DevData[slot].pDevData = p;
    return p;
  }
  T_DEV_DATA_ETH* Eth(const sim::EthSim& d) {
    T_DEV_DATA_ETH* p = DevList_ETH.AddDev_ETH_UDP(0x0E0E0E0E);
    p->DevData.Vals.IP_ADDR.Val = d.Addr();
    return p;
  }
  // An access object with one access point per device, both ways linked as the hardware
  // pages link them.
  T_ELEM_AO* AO(const char16_t* name, std::initializer_list<T_DEV_DATA*> devs) {
    T_ELEM_AO* pAO = demo::AddObject(name);
    for (T_DEV_DATA* d : devs) demo::AttachDevice(d, pAO, name);
    return pAO;
  }
  // A group row of PG with its pass permissions (blob LST_PZ) on the access objects.
  void Group(DWORD id, std::initializer_list<T_ELEM_AO*> aos) {
    const std::string sql =
        "INSERT INTO PG (ID, ID_PARENT, NAME, TYPE, CNT_PZ) VALUES (" + std::to_string(id) + ", 0, 'Group " +
        std::to_string(id) + "', 0, 0)";
    ASSERT_TRUE(DB_Exe(sql.c_str()));
    T_ELEM_PG e;
    e.Data.Id = id;
    for (T_ELEM_AO* a : aos) {
      T_ELEM_PG_AO pa;
      pa.iE = a->iE;
      pa.EDT = PG_AO_EDT;
      pa.pAO = a;
      pa.Flags = 1;
      e.Data.list_AO.AddKeepId(&pa, sizeof pa);
    }
    ASSERT_TRUE(SavePG_PZ(AddPG(&e, nullptr)));
  }
  // Data\HW_*.json of the work folder, as Wardesk's hardware pages save them.
  void SaveConfig() { ASSERT_TRUE(SaveHW_Cnfg()); }
  // The devices of FAM_DEVS started, at one entrance (the QX controller behind the Ethernet
  // one), and saved.
  void SaveFamilies(FAM_DEVS& d);

  // The database shut down and back online through the engine's service (gfix), as an
  // administrator or a failing disk would take it away under the running Server.
  void Gfix(EXE_PARAMS params) {
    params.push_back(Utf16FromUtf8(fb_->Remote(db_)));
    ASSERT_EQ(0, ExeCmmnd(u"gfix", params, DbToolEnv("SYSDBA", fb_->Password().c_str()))) << ExeCmmndOut;
  }
  void TakeDatabaseAway() { Gfix({u"-shut", u"full", u"-force", u"0"}); }
  void BringDatabaseBack() {
    Gfix({u"-online", u"normal"});
    ASSERT_TRUE(DB_Connect());  // this test's own attachment went with the shutdown
  }

  FbTestEngine* fb_ = nullptr;
  std::string work_, db_;
  e2e::ServerChild srv_;
};

}  // namespace

// One installation with devices of every family. Answering devices: each event is stored in
// HW_EVNTS with its family's device type and delivered, the same 44 bytes, to the
// subscribed workstation. A device whose answers come after the wait gives no-reply
// records, and its late answers are never taken for those of the device polled after it; a
// silent controller gives no-reply records, a silent terminal nothing; neither leaves a
// row, and once they answer again the event the late one kept arrives under its own id.
// Then add-card requests: the card reaches every device of the person's group and no
// other, and a card that one device of the group refuses is answered with the failure and
// taken off the devices that had accepted it.
TEST_F(ServerE2E, EventsOfEveryFamilyAndCardsOfAGroup) {
  sim::EthSim eth;
  ASSERT_TRUE(eth.Start());
  eth.AddQx(1, 3, {0x31, 0x32, 0x33, 0x34});
  sim::PlxSim plxLate(0x0105F3A1), plx(0x0005F3A1);
  sim::ZrgSim zrg(0x0007A2B2), zrgStore(0x0107A2B2);
  sim::Mrvt1Sim m1(0x0009C3D3), m1Silent(0x0109C3D3);
  sim::Mrvt2Sim m2(0x000BE4F4);
  // Before Server: its device sockets share the ports the simulators hold.
  for (sim::UdpDevSim* d : std::initializer_list<sim::UdpDevSim*>{&plxLate, &plx, &zrg, &zrgStore, &m1, &m1Silent, &m2})
    ASSERT_TRUE(d->Start());
  plxLate.SetReplyDelayMs(UDP_FAM_REPLY_WAIT_MS + 500);
  plx.SetReplyDelayMs(800);  // the late answer of the device before it comes while it is awaited
  zrgStore.SetSilent(true);
  m1Silent.SetSilent(true);

  T_DEV_DATA_ETH* pEth = Eth(eth);
  T_DEV_DATA_QX_UDP* pQx = QxBehind(pEth, 1, 2, 0x34333231);
  pQx->Data.Reader_1 = 1;
  pQx->DevData.DoorSensorUsed = 1;
  T_DEV_DATA_PLX* pPlxLate = Plx(plxLate);  // polled first
  T_DEV_DATA_PLX* pPlx = Plx(plx);
  pPlx->Data.Reader_2 = 2;
  T_DEV_DATA_ZRG* pZrg = Zrg(zrg);
  pZrg->Data.Reader_1 = 1;
  T_DEV_DATA_ZRG* pZrgStore = Zrg(zrgStore);
  T_DEV_DATA_MRVT* pM1 = Mrvt1(m1);
  T_DEV_DATA_MRVT* pM1Silent = Mrvt1(m1Silent);
  T_DEV_DATA_MRVT* pM2 = Mrvt2(m2);
  T_ELEM_AO* entrance = AO(u"Главный вход", {pQx, pPlx, pZrg, pM1, pM2});
  T_ELEM_AO* store = AO(u"Склад", {pZrgStore});
  T_ELEM_AO* garage = AO(u"Гараж", {pPlxLate, pM1Silent});
  Group(10, {entrance});
  Group(20, {entrance, store});
  SaveConfig();
  if (HasFatalFailure()) return;

  const DWORD t0 = 1767225600;  // 2026-01-01 00:00:00 UTC
  eth.PushEvent(1, 3, CtrlEvnt(101, t0 + 1, 10, 1, 0x00C0FFEE));
  plx.PushEvent(CtrlEvnt(202, t0 + 2, 6, 2, 0x00BEEF01));
  plxLate.PushEvent(CtrlEvnt(77, t0 + 7, 7, 1, 0x00BAD077));
  zrg.PushEvent(CtrlEvnt(303, t0 + 3, 7, 1, 0x00BEEF02));
  const T_MRVT_TIME when{26, 1, 2, 9, 15, 30};
  m1.PushEvent(TermEvnt(404, when, 8, 2, 0x00BEEF03));
  m2.PushEvent(TermEvnt(505, when, 7, 5, 300));
  const DWORD tTerm = Swap(MrvtTimeToDevTime(when));
  const std::vector<EXPECT_EVNT> expect = {
      {2, 101, pQx->iE, t0 + 1, 0x31323334, 0x00C0FFEE, 10, 1, entrance->iE, 0, 1, 0},
      {3, 202, pPlx->iE, t0 + 2, 0xA1F30500, 0x00BEEF01, 6, 2, entrance->iE, 0, 2, 0},
      {4, 303, pZrg->iE, t0 + 3, 0xB2A20700, 0x00BEEF02, 7, 1, entrance->iE, 0, 1, 0},
      {5, 404, pM1->iE, tTerm, 0xD3C30900, 0x00BEEF03, 8, 2, entrance->iE, 1, 0, 0},
      {6, 505, pM2->iE, tTerm, 0xF4E40B00, 300, 7, 5, entrance->iE, 0, 7, 1},
  };

  ASSERT_TRUE(StartServer());
  Workstation ws(kStationHost);
  ASSERT_TRUE(ws.Ok());
  std::string path;
  ASSERT_EQ(ws.Hello(&path), DATA_EXCH_OK);
  EXPECT_EQ(path, DbPath());
  ASSERT_EQ(ws.Subscribe(), DATA_EXCH_OK);

  auto fetches = [](const sim::UdpDevSim& d, BYTE cmd1) {
    std::size_t n = 0;
    for (const sim::UdpDevRqst& r : d.Requests()) n += r.Cmd1 == cmd1 && r.Cmd2 == 0x01;
    return n;
  };
  // Three no-replies of the late device: the answer to its second poll came while the
  // device after it was awaited. The second poll of the first terminal: the silent one's
  // first poll ran out.
  ASSERT_TRUE(WaitUntil([&] {
    return Rows().size() >= expect.size() && ws.Count(3, pPlxLate->iE, true) >= 3 &&
           ws.Count(4, pZrgStore->iE, true) >= 1 && fetches(m1, 0x09) >= 2 && ws.Count(false) >= expect.size();
  })) << Rows().size() << " rows, " << ws.Events().size() << " records";

  std::vector<Row> rows;
  for (const EXPECT_EVNT& x : expect) rows.push_back(RowOf(x.Record()));
  EXPECT_EQ(Rows(), rows);  // nothing of the late or the silent devices

  std::vector<int> seen(expect.size(), 0);
  for (const HW_EVNT_DATA& e : ws.Events()) {
    if (e.IS_NO_REPLY) {
      const T_DEV_DATA* src = e.D_TYPE == 3 && e.ID_DEV == pPlxLate->iE  ? static_cast<T_DEV_DATA*>(pPlxLate)
                              : e.D_TYPE == 4 && e.ID_DEV == pZrgStore->iE ? static_cast<T_DEV_DATA*>(pZrgStore)
                                                                          : nullptr;
      ASSERT_NE(src, nullptr) << Show(e);
      EXPECT_TRUE(SameBytes(e, NoReply(e.D_TYPE, src))) << Show(e);
      continue;
    }
    const auto it = std::find_if(expect.begin(), expect.end(),
                                 [&](const EXPECT_EVNT& x) { return x.D_TYPE == e.D_TYPE && x.ID_EVNT == e.ID_EVNT; });
    ASSERT_NE(it, expect.end()) << Show(e);
    EXPECT_TRUE(SameBytes(e, it->Record())) << Show(e);
    ++seen[static_cast<std::size_t>(it - expect.begin())];
  }
  EXPECT_EQ(seen, std::vector<int>(expect.size(), 1));  // each once: every event acknowledged
  EXPECT_EQ(ws.Other(), 0);
  EXPECT_EQ(plxLate.EventCount(), 1u) << "a late answer is never acknowledged";
  EXPECT_EQ(plx.EventCount(), 0u);

  // The devices answer again: the late one's event comes now, under its own id.
  plxLate.SetReplyDelayMs(0);
  plx.SetReplyDelayMs(0);
  zrgStore.SetSilent(false);
  m1Silent.SetSilent(false);
  ASSERT_TRUE(WaitUntil([&] { return ws.Got(77); }));
  const EXPECT_EVNT kept{3, 77, pPlxLate->iE, t0 + 7, 0xA1F30501, 0x00BAD077, 7, 1, garage->iE, 0, 0, 0};
  const std::vector<Row> now = Rows();
  EXPECT_EQ(std::count(now.begin(), now.end(), RowOf(kept.Record())), 1);
  EXPECT_EQ(now.size(), expect.size() + 1);
  EXPECT_TRUE(SameBytes(*ws.Find(77), kept.Record()));
  EXPECT_EQ(plxLate.EventCount(), 0u);

  // The card of a person of group 10 on every device of its access object, and only there.
  const DWORD card = 0x00A1B2C3;
  std::size_t len = 0;
  EXPECT_EQ(ws.Result(AddCardRqst(1, 10, card), 40000, &len), DATA_EXCH_OK);
  EXPECT_EQ(len, sizeof(MSSG_HDR));
  EXPECT_TRUE(eth.HasUser(1, 3, CardBytes(card)));
  EXPECT_TRUE(plx.HasCard(CardBytes(card)));
  EXPECT_TRUE(zrg.HasCard(CardBytes(card)));
  EXPECT_TRUE(m1.HasCard(CardBytes(card)));
  EXPECT_TRUE(m2.HasCard(CardBytes(card)));
  EXPECT_FALSE(zrgStore.HasCard(CardBytes(card)));
  EXPECT_FALSE(plxLate.HasCard(CardBytes(card)));
  EXPECT_FALSE(m1Silent.HasCard(CardBytes(card)));

  // Group 20 also passes the store, whose turnstile refuses the card: the failure comes back
  // and the card is taken off the devices that had accepted it; the first card stays.
  zrgStore.ForceStatus(0x0A, 0x01, 1);
  const DWORD card2 = 0x00D4E5F6;
  EXPECT_EQ(ws.Result(AddCardRqst(2, 20, card2), 40000), DATA_EXCH_ERR_HW);
  EXPECT_FALSE(eth.HasUser(1, 3, CardBytes(card2)));
  EXPECT_TRUE(eth.HasUser(1, 3, CardBytes(card)));
  for (const sim::FamDevSim* d : std::initializer_list<const sim::FamDevSim*>{&plx, &m1, &m2}) {
    EXPECT_FALSE(d->HasCard(CardBytes(card2)));
    EXPECT_TRUE(d->HasCard(CardBytes(card)));
  }
  EXPECT_FALSE(zrg.HasCard(CardBytes(card2)));
  EXPECT_TRUE(zrg.HasCard(CardBytes(card)));
  EXPECT_FALSE(zrgStore.HasCard(CardBytes(card2)));

  EXPECT_EQ(StopServer(), 0u);
}

// A silent controller keeps its family's lock for one reply wait at a time, and the polling
// takes the lock again at once for the next device: a card write and a door opening on
// another controller of the family still get the lock after that one wait (long before the
// lock's own 8000 ms), and are answered with success. The files Server wrote meanwhile
// are not for other users.
TEST_F(ServerE2E, SilentDeviceDoesNotStarveItsFamilysCommands) {
  sim::PlxSim silent(0x0305F3A1), plx(0x0405F3A1);
  ASSERT_TRUE(silent.Start());
  ASSERT_TRUE(plx.Start());
  silent.SetSilent(true);
  T_DEV_DATA_PLX* pSilent = Plx(silent);  // polled first: a reply wait, then the other at once
  T_DEV_DATA_PLX* pPlx = Plx(plx);
  T_ELEM_AO* door = AO(u"Дверь", {pPlx});
  AO(u"Склад", {pSilent});
  Group(10, {door});
  SaveConfig();
  if (HasFatalFailure()) return;

  ASSERT_TRUE(StartServer());
  Workstation ws(kStationHost);
  ASSERT_TRUE(ws.Ok());
  ASSERT_EQ(ws.Hello(), DATA_EXCH_OK);
  ASSERT_EQ(ws.Subscribe(), DATA_EXCH_OK);
  ASSERT_TRUE(WaitUntil([&] { return ws.Count(3, pSilent->iE, true) >= 2; }));

  // Less than the lock's 8000 ms: a request that waited out the lock would miss it.
  constexpr int kAnswerMs = static_cast<int>(UDP_FAM_REPLY_WAIT_MS) + 3000;
  const DWORD card = 0x00C1D2E3;
  EXPECT_EQ(ws.Result(AddCardRqst(1, 10, card), kAnswerMs), DATA_EXCH_OK);
  EXPECT_TRUE(plx.HasCard(CardBytes(card)));
  MSSG_OPEN open = Rqst<MSSG_OPEN>(MSSG_TYPE_OPEN);
  open.DevType = DEV_TYPE_PLX_UDP;
  open.SN = plx.SN();
  EXPECT_EQ(ws.Result(open, kAnswerMs, nullptr, SRV_HW_CMD_PORT), DATA_EXCH_OK);
  EXPECT_EQ(plx.Count(sim::Code(0x0d, 0x01)), 1);
  EXPECT_EQ(StopServer(), 0u);

  // What Server wrote is its installation's group's to read and write (another member's Server
  // goes on with it), nothing for other users.
  std::vector<fs::path> written = {work_ + "Log", work_ + "Server/ID_FP.dat", work_ + "Server/LINK_GREETINGS.dat"};
  for (const auto& e : fs::directory_iterator(work_ + "Log"))
    if (e.path().filename().string().rfind("Server", 0) == 0) written.push_back(e.path());
  ASSERT_GT(written.size(), 2u);
  for (const fs::path& p : written) {
    const fs::perms want = fs::is_directory(p) ? fs::perms(0770) : fs::perms(0660);
    EXPECT_EQ(fs::status(p).permissions(), want) << p;
  }
}

// A restart of Server while the workstation is subscribed. The stop frees every client
// slot, so after the restart the workstation is unknown: its subscription is refused and
// the events stored meanwhile reach only the database, until it says HELLO and subscribes
// again. An event kept by a device while Server was down is stored after the restart, and
// none is stored twice.
TEST_F(ServerE2E, RestartWithASubscribedWorkstation) {
  sim::PlxSim plx(0x0205F3A1);
  sim::Mrvt2Sim m2(0x020BE4F4);
  ASSERT_TRUE(plx.Start());
  ASSERT_TRUE(m2.Start());
  T_DEV_DATA_PLX* pPlx = Plx(plx);
  T_DEV_DATA_MRVT* pM2 = Mrvt2(m2);
  AO(u"Проходная", {pPlx, pM2});
  SaveConfig();
  if (HasFatalFailure()) return;

  const DWORD t0 = 1767225600;
  plx.PushEvent(CtrlEvnt(1001, t0 + 1, 7, 1, 0x1001));
  ASSERT_TRUE(StartServer());
  Workstation ws(kStationHost);
  ASSERT_TRUE(ws.Ok());
  ASSERT_EQ(ws.Hello(), DATA_EXCH_OK);
  ASSERT_EQ(ws.Subscribe(), DATA_EXCH_OK);
  ASSERT_TRUE(WaitUntil([&] { return ws.Got(1001); }));

  EXPECT_EQ(StopServer(), 0u);
  plx.PushEvent(CtrlEvnt(1002, t0 + 2, 7, 1, 0x1002));
  ASSERT_TRUE(StartServer());
  EXPECT_EQ(ws.Subscribe(), DATA_EXCH_ERR_AUTH);
  ASSERT_TRUE(WaitUntil([&] { return HasRow(1002); }));

  ASSERT_EQ(ws.Hello(), DATA_EXCH_OK);
  ASSERT_EQ(ws.Subscribe(), DATA_EXCH_OK);
  const T_MRVT_TIME when{26, 1, 3, 8, 0, 0};
  m2.PushEvent(TermEvnt(1003, when, 6, 1, 0x1003));
  ASSERT_TRUE(WaitUntil([&] { return ws.Got(1003); }));

  std::vector<DWORD> delivered;
  for (const HW_EVNT_DATA& e : ws.Events()) delivered.push_back(e.ID_EVNT);
  EXPECT_EQ(delivered, (std::vector<DWORD>{1001, 1003}));
  std::vector<DWORD> stored;
  for (const Row& r : Rows()) stored.push_back(r[1]);
  EXPECT_EQ(stored, (std::vector<DWORD>{1001, 1002, 1003}));
  EXPECT_EQ(ws.Count(6, pM2->iE, false), 1u);

  EXPECT_EQ(StopServer(), 0u);
}

// Events of a database outage are all stored once it is over, each once: through a kill of
// Server while they wait (the next start stores them first) and through a stop right after
// the database came back (before the next retry was due).
TEST_F(ServerE2E, EventsOfAnOutageSurviveAKillAndAStop) {
  sim::PlxSim plx(0x0205F3A1);
  ASSERT_TRUE(plx.Start());
  AO(u"Проходная", {Plx(plx)});
  SaveConfig();
  if (HasFatalFailure()) return;

  const DWORD t0 = 1767225600;
  ASSERT_TRUE(StartServer());
  plx.PushEvent(CtrlEvnt(2001, t0 + 1, 7, 1, 0x2001));
  ASSERT_TRUE(WaitUntil([&] { return HasRow(2001); }));

  TakeDatabaseAway();
  for (DWORD id = 2002; id <= 2011; ++id) plx.PushEvent(CtrlEvnt(id, t0 + id - 2000, 7, 1, id));
  // Taken off the device, each kept in the file of waiting events.
  const std::string kept = work_ + "Server/HW_EVNTS_KEPT.dat";
  ASSERT_TRUE(WaitUntil([&] {
    std::error_code ec;
    return plx.EventCount() == 0 && fs::file_size(kept, ec) == 16 + 10 * 56;
  }));
  srv_.Kill();
  BringDatabaseBack();
  ASSERT_TRUE(StartServer());
  ASSERT_TRUE(WaitUntil([&] { return HasRow(2011); }));

  TakeDatabaseAway();
  for (DWORD id = 2012; id <= 2016; ++id) plx.PushEvent(CtrlEvnt(id, t0 + id - 2000, 7, 1, id));
  ASSERT_TRUE(WaitUntil([&] { return plx.EventCount() == 0; }));
  BringDatabaseBack();
  EXPECT_EQ(StopServer(), 0u);

  std::vector<DWORD> stored;
  for (const Row& r : Rows()) stored.push_back(r[1]);
  std::sort(stored.begin(), stored.end());
  std::vector<DWORD> expect;
  for (DWORD id = 2001; id <= 2016; ++id) expect.push_back(id);
  EXPECT_EQ(stored, expect);
}

namespace {

// One device of each family, its event commands and the events it was given.
struct FAM_DEVS {
  sim::EthSim Eth;
  sim::PlxSim Plx{0x0605F3A1};
  sim::ZrgSim Zrg{0x0607A2B2};
  sim::Mrvt1Sim M1{0x0609C3D3};
  sim::Mrvt2Sim M2{0x060BE4F4};
  static constexpr int kCh = 1, kAddr = 3;
  std::map<BYTE, std::vector<DWORD>> Pushed;  // D_TYPE: event ids, in order

  bool Start() {
    if (!Eth.Start()) return false;
    Eth.AddQx(kCh, kAddr, {0x61, 0x62, 0x63, 0x64});
    for (sim::UdpDevSim* d : std::initializer_list<sim::UdpDevSim*>{&Plx, &Zrg, &M1, &M2})
      if (!d->Start()) return false;
    return true;
  }
  // Event k of every family: id 100 * D_TYPE + k.
  void Push(DWORD k) {
    const DWORD t0 = 1767225600;
    const T_MRVT_TIME when{26, 1, 4, 8, 0, static_cast<BYTE>(k)};
    Eth.PushEvent(kCh, kAddr, CtrlEvnt(200 + k, t0 + k, 10, 1, 0x2000 + k));
    Plx.PushEvent(CtrlEvnt(300 + k, t0 + k, 7, 1, 0x3000 + k));
    Zrg.PushEvent(CtrlEvnt(400 + k, t0 + k, 7, 1, 0x4000 + k));
    M1.PushEvent(TermEvnt(500 + k, when, 6, 1, 0x5000 + k));
    M2.PushEvent(TermEvnt(600 + k, when, 6, 1, 0x6000 + k));
    for (BYTE t = 2; t <= 6; ++t) Pushed[t].push_back(100 * t + k);
  }
  std::size_t Queued() const {
    return Eth.EventCount(kCh, kAddr) + Plx.EventCount() + Zrg.EventCount() + M1.EventCount() + M2.EventCount();
  }
  // Every acknowledgement lost (on), or taken again: the QX controller's and the PLX and
  // terminal ones never reach the device, the ZRG controller refuses its (and keeps the
  // event).
  void LoseAcks(bool on) {
    const int n = on ? -1 : 0;
    Eth.DropQx(kCh, kAddr, 0x07, 0x02, n);
    Plx.DropCount(sim::Code(0x06, 0x02), n);
    M1.DropCount(sim::Code(0x09, 0x02), n);
    M2.DropCount(sim::Code(0x09, 0x02), n);
    Zrg.ForceStatus(0x06, 0x02, on ? 1 : -1);
  }
  // The event requests each device got so far (QX, PLX, ZRG, MRVT1, MRVT2).
  std::array<std::size_t, 5> Fetches() const {
    std::array<std::size_t, 5> n{};
    for (const sim::QxUdpRqst& r : Eth.QxRequests())
      n[0] += r.Ch == kCh && r.Frame.size() > 4 && r.Frame[0] == kAddr && r.Frame[3] == 0x07 && r.Frame[4] == 0x01;
    const std::pair<const sim::UdpDevSim*, BYTE> devs[] = {{&Plx, 0x06}, {&Zrg, 0x06}, {&M1, 0x09}, {&M2, 0x09}};
    for (std::size_t i = 0; i < 4; ++i)
      for (const sim::UdpDevRqst& r : devs[i].first->Requests()) n[i + 1] += r.Cmd1 == devs[i].second && r.Cmd2 == 0x01;
    return n;
  }
};

void ServerE2E::SaveFamilies(FAM_DEVS& d) {
  ASSERT_TRUE(d.Start());
  T_DEV_DATA_QX_UDP* pQx = QxBehind(Eth(d.Eth), FAM_DEVS::kCh, FAM_DEVS::kAddr - 1, 0x64636261);
  AO(u"Проходная", {pQx, Plx(d.Plx), Zrg(d.Zrg), Mrvt1(d.M1), Mrvt2(d.M2)});
  SaveConfig();
}

// The event ids of HW_EVNTS by D_TYPE, each family's sorted.
std::map<BYTE, std::vector<DWORD>> StoredIds() {
  std::map<BYTE, std::vector<DWORD>> ids;
  for (const Row& r : Rows()) ids[static_cast<BYTE>(r[0])].push_back(r[1]);
  for (auto& [t, v] : ids) std::sort(v.begin(), v.end());
  return ids;
}

}  // namespace

// Two restarts and two reloads of the configuration while every acknowledgement is lost:
// each device hands its event over again in every round, before and after the restart or
// the reload, and each event is stored once: a reload keeps what was stored last per
// device, a restart finds it in the database.
TEST_F(ServerE2E, RestartsAndReloadsUnderLostAcknowledgementsStoreEachEventOnce) {
  FAM_DEVS d;
  SaveFamilies(d);
  if (HasFatalFailure()) return;

  ASSERT_TRUE(StartServer());
  Workstation ws(kStationHost);
  ASSERT_TRUE(ws.Ok());
  ASSERT_EQ(ws.Hello(), DATA_EXCH_OK);
  const char* const steps[] = {"restart", "reload", "restart", "reload"};
  for (DWORD k = 0; k < 4; ++k) {
    SCOPED_TRACE(steps[k]);
    d.LoseAcks(true);
    d.Push(k);
    ASSERT_TRUE(WaitUntil([&] {
      for (BYTE t = 2; t <= 6; ++t)
        if (!HasRow(100 * t + k)) return false;
      return true;
    })) << Rows().size() << " rows";
    if (k % 2 == 0) {
      EXPECT_EQ(StopServer(), 0u);
      ASSERT_TRUE(StartServer());
      ASSERT_EQ(ws.Hello(), DATA_EXCH_OK);
    } else {
      ASSERT_EQ(ws.Result(Rqst<MSSG_HDR>(MSSG_TYPE_UPDATE_CNFG_DATA), 60000, nullptr, SRV_HW_CMD_PORT),
                DATA_EXCH_OK);
    }
    // Every device hands the event over twice more, its acknowledgement still lost; then
    // one goes through.
    const std::array<std::size_t, 5> before = d.Fetches();
    ASSERT_TRUE(WaitUntil([&] {
      const std::array<std::size_t, 5> now = d.Fetches();
      for (std::size_t i = 0; i < now.size(); ++i)
        if (now[i] < before[i] + 2) return false;
      return true;
    }));
    d.LoseAcks(false);
    ASSERT_TRUE(WaitUntil([&] { return d.Queued() == 0; }));
  }
  EXPECT_EQ(StopServer(), 0u);
  EXPECT_EQ(StoredIds(), d.Pushed);
}

// A QX controller tells no event from an error by its status: one that answers its first
// fetches after a restart with an error status still holds the event the run before stored
// (its acknowledgement lost), and hands it over once the error is gone. It is stored once.
TEST_F(ServerE2E, QxErrorStatusAfterARestartDoesNotHideAStoredEvent) {
  FAM_DEVS d;
  SaveFamilies(d);
  if (HasFatalFailure()) return;

  ASSERT_TRUE(StartServer());
  d.LoseAcks(true);
  d.Push(0);
  ASSERT_TRUE(WaitUntil([&] {
    for (BYTE t = 2; t <= 6; ++t)
      if (!HasRow(100 * t)) return false;
    return true;
  })) << Rows().size() << " rows";
  EXPECT_EQ(StopServer(), 0u);

  d.Eth.ForceQxStatus(FAM_DEVS::kCh, FAM_DEVS::kAddr, 0x07, 0x01, 2);
  const std::array<std::size_t, 5> before = d.Fetches();
  ASSERT_TRUE(StartServer());
  ASSERT_TRUE(WaitUntil([&] { return d.Fetches()[0] >= before[0] + 2; }));
  d.Eth.ForceQxStatus(FAM_DEVS::kCh, FAM_DEVS::kAddr, 0x07, 0x01, -1);
  d.LoseAcks(false);
  ASSERT_TRUE(WaitUntil([&] { return d.Queued() == 0; }));
  EXPECT_EQ(StopServer(), 0u);
  EXPECT_EQ(StoredIds(), d.Pushed);
}

// Server killed (SIGKILL, by the device, the moment the acknowledgement of its event
// arrives) with one device of each family in turn: once the device takes that
// acknowledgement, once it never gets it and keeps the event. The event was stored before
// its acknowledgement went out, so nothing is lost; the event handed over again after the
// restart is recognised, so nothing is stored twice. The other families' threads are
// killed wherever they happen to be.
TEST_F(ServerE2E, KillBeforeTheAcknowledgementLosesNothingAndStoresNothingTwice) {
  FAM_DEVS d;
  SaveFamilies(d);
  if (HasFatalFailure()) return;

  // The device of family `armed` (0 QX ... 4 MRVT2) kills Server at its next acknowledgement.
  std::atomic<int> armed{-1};
  auto killAt = [&](int fam) {
    if (armed.load() != fam || !armed.compare_exchange_strong(fam, -1)) return;
    ::kill(static_cast<pid_t>(srv_.Pid()), SIGKILL);
  };
  d.Eth.OnQxRequest([&](const sim::QxUdpRqst& r) {
    if (r.Frame.size() > 4 && r.Frame[0] == FAM_DEVS::kAddr && r.Frame[3] == 0x07 && r.Frame[4] == 0x02) killAt(0);
  });
  const std::pair<sim::UdpDevSim*, BYTE> udp[] = {{&d.Plx, 0x06}, {&d.Zrg, 0x06}, {&d.M1, 0x09}, {&d.M2, 0x09}};
  for (int i = 0; i < 4; ++i) {
    const BYTE ack = udp[i].second;
    udp[i].first->OnRequest([&, i, ack](const sim::UdpDevRqst& r) {
      if (r.Cmd1 == ack && r.Cmd2 == 0x02) killAt(i + 1);
    });
  }
  // The next acknowledgement of family `fam` never reaches the device (the ZRG controller
  // refuses it); `off`: every one is taken again.
  auto loseNextAck = [&](int fam, bool off) {
    const int n = off ? 0 : 1;
    switch (fam) {
      case 0: d.Eth.DropQx(FAM_DEVS::kCh, FAM_DEVS::kAddr, 0x07, 0x02, n); break;
      case 1: d.Plx.DropCount(sim::Code(0x06, 0x02), n); break;
      case 2: d.Zrg.ForceStatus(0x06, 0x02, off ? -1 : 1); break;
      case 3: d.M1.DropCount(sim::Code(0x09, 0x02), n); break;
      default: d.M2.DropCount(sim::Code(0x09, 0x02), n); break;
    }
  };

  const char* const names[] = {"QX", "PLX", "ZRG", "MRVT1", "MRVT2"};
  DWORD k = 0;
  ASSERT_TRUE(StartServer());
  for (int fam = 0; fam < 5; ++fam) {
    for (const bool taken : {true, false}) {
      SCOPED_TRACE(std::string(names[fam]) + (taken ? ", acknowledgement taken" : ", acknowledgement lost"));
      if (!taken) loseNextAck(fam, false);
      armed = fam;
      d.Push(k++);
      ASSERT_TRUE(WaitUntil([&] { return !srv_.Running(); }));
      EXPECT_EQ(armed.load(), -1);
      srv_.Kill();
      loseNextAck(fam, true);
      ASSERT_TRUE(StartServer());
      // Each event acknowledged (stored first), the one kept by the device among them.
      ASSERT_TRUE(WaitUntil([&] { return d.Queued() == 0; }));
      EXPECT_EQ(StoredIds(), d.Pushed);
    }
  }
  EXPECT_EQ(StopServer(), 0u);
}

// The logs of Server's runs (in UTF-8), all of them.
std::string ServerLogs(const std::string& work) {
  std::string all;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(work + "Log", ec))
    if (e.path().filename().string().rfind("Server", 0) == 0) {
      std::ifstream f(e.path(), std::ios::binary);
      all += Utf8FromCp1251(std::string(std::istreambuf_iterator<char>(f), {}));
    }
  return all;
}

void ClearServerLogs(const std::string& work) {
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(work + "Log", ec))
    if (e.path().filename().string().rfind("Server", 0) == 0) fs::remove(e.path(), ec);
}

// A stop signal while a box waits for an answer at start (the hardware port taken, so the
// box about it is up): Server ends at once as on a confirmed close, with its log line.
TEST_F(ServerE2E, StopSignalEndsItWhileABoxIsUp) {
  ClearServerLogs(work_);
  const int port = ::socket(AF_INET, SOCK_DGRAM, 0);
  ASSERT_GE(port, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(5004);
  ASSERT_EQ(::bind(port, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  ASSERT_TRUE(srv_.Child::Start(work_, "Server", "Server"));
  const bool boxUp = WaitUntil([&] {
    return ServerLogs(work_).find("Не удалось занять порт оборудования") != std::string::npos || !srv_.Running();
  }, int(e2e::kStartMs));
  ::close(port);
  ASSERT_TRUE(boxUp && srv_.Running()) << ServerLogs(work_);
  EXPECT_EQ(StopServer(), 0u);
  EXPECT_NE(ServerLogs(work_).find("Server. Остановка по сигналу"), std::string::npos) << ServerLogs(work_);
}

// The run folder of the instance marks missing at start: made when it can be (with the
// group's rights); when it cannot (a file holds its parent's name), Server says so on its
// console, in its log and in a box, and ends with exit code 1 (here stopped in the box).
TEST_F(ServerE2E, RunFolderMissingAtStart) {
  const std::string root = work_ + "root";
  std::error_code ec;
  fs::remove_all(root + "/run", ec);
  ASSERT_TRUE(StartServer());
  struct stat st{};
  ASSERT_EQ(::stat((root + "/run/vestral").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 02770u);
  EXPECT_EQ(StopServer(), 0u);

  ClearServerLogs(work_);
  fs::remove_all(root + "/run", ec);
  std::ofstream(root + "/run") << "not a folder";
  ASSERT_TRUE(srv_.Child::Start(work_, "Server", "Server"));
  const bool logged = WaitUntil([&] {
    return ServerLogs(work_).find("cannot be taken in " + root + "/run/vestral") != std::string::npos ||
           !srv_.Running();
  });
  EXPECT_TRUE(logged) << ServerLogs(work_);
  EXPECT_TRUE(srv_.Running()) << "the box waits";
  EXPECT_EQ(StopServer(), 1u);
  EXPECT_NE(srv_.Output().find("Server: the instance mark"), std::string::npos) << srv_.Output();
  fs::remove(root + "/run", ec);
}

// A greeting taken before a restart is not taken after it: a HELLO captured on the network
// and sent again once Server runs anew, from another address or from its own, gets no
// reply, no database path and no client slot (all fifteen go to the workstations that
// greet afresh); the workstation's own new HELLO is answered.
TEST_F(ServerE2E, GreetingOfTheRunBeforeARestartIsNotTakenAgain) {
  ASSERT_TRUE(StartServer());
  Workstation ws(kStationHost);
  ASSERT_TRUE(ws.Ok());
  srvtest::TestClient& rq = ws.Rq();
  const MSSG_HELLO hello = Rqst<MSSG_HELLO>(MSSG_TYPE_HELLO);
  const std::string captured = rq.Sealed(&hello, sizeof hello, SRV_DATA_EXCH_PORT);
  rq.SendRaw(captured.data(), captured.size(), SRV_DATA_EXCH_PORT);
  std::optional<std::string> r = rq.Recv(20000);
  ASSERT_TRUE(r);
  ASSERT_EQ(static_cast<BYTE>((*r)[5]), DATA_EXCH_OK);

  EXPECT_EQ(StopServer(), 0u);
  ASSERT_TRUE(StartServer());
  srvtest::TestClient replayer(kStationHost + 1);
  ASSERT_TRUE(replayer.Ok());
  replayer.SendRaw(captured.data(), captured.size(), SRV_DATA_EXCH_PORT);
  rq.SendRaw(captured.data(), captured.size(), SRV_DATA_EXCH_PORT);
  // The port serves in arrival order: once a fresh greeting is answered, the replays were
  // dealt with.
  Workstation probe(kStationHost + 2);
  ASSERT_TRUE(probe.Ok());
  EXPECT_EQ(probe.Answered(Rqst<MSSG_HDR>(MSSG_TYPE_PING), 15), 15);
  EXPECT_FALSE(replayer.RecvRaw(0)) << "no reply, no path";
  EXPECT_FALSE(rq.RecvRaw(0)) << "no reply, no path";

  std::vector<std::unique_ptr<Workstation>> fresh;
  for (int h = 0; h < MAX_CLIENTS; ++h) {
    fresh.push_back(std::make_unique<Workstation>(kStationHost + 10 + h));
    EXPECT_EQ(fresh.back()->Hello(), DATA_EXCH_OK) << "slot " << h;
  }
  fresh.front()->Rq().Send(Rqst<MSSG_HDR>(MSSG_TYPE_BYE), SRV_DATA_EXCH_PORT);
  EXPECT_EQ(ws.Hello(), DATA_EXCH_OK);

  EXPECT_EQ(StopServer(), 0u);
  EXPECT_NE(ServerLogs(work_).find("Link. Датаграмма отклонена (повтор приветствия): 127.0.0.201"), std::string::npos);
}

// ---- outsiders -------------------------------------------------------------------------------

namespace {

MSSG_OPEN OpenRqst(DWORD devType, DWORD sn, BYTE dir = 1) {
  MSSG_OPEN m = Rqst<MSSG_OPEN>(MSSG_TYPE_OPEN);
  m.DevType = devType;
  m.SN = sn;
  m.Dir = dir;
  return m;
}

}  // namespace

// A card request is carried out only while its reply can still reach the workstation within
// its wait (30 s for a card write, 20 s for a removal): one that grows too old on the way
// (dated back, as a workstation's request sent that long ago) goes to no further device and
// is undone, so the devices stay as the workstation's database, which it does not change
// without a reply in time. Two slow controllers (each command answered after 1.5 s).
TEST_F(ServerE2E, LateCardRequestLeavesTheDevicesAsTheDatabase) {
  sim::PlxSim a(0x0305F3A1), b(0x0405F3A1);
  ASSERT_TRUE(a.Start());
  ASSERT_TRUE(b.Start());
  Group(10, {AO(u"Дверь", {Plx(a), Plx(b)})});
  SaveConfig();
  if (HasFatalFailure()) return;
  ASSERT_TRUE(StartServer());
  Workstation ws(kStationHost);
  ASSERT_TRUE(ws.Ok());
  ASSERT_EQ(ws.Hello(), DATA_EXCH_OK);
  a.SetReplyDelayMs(1500);
  b.SetReplyDelayMs(1500);
  srvtest::TestClient& rq = ws.Rq();
  // The request sent ageMs before now; its reply's result (-1: none).
  auto late = [&](const auto& m, std::int64_t ageMs) {
    const std::string d = rq.Sealed(&m, sizeof m, SRV_DATA_EXCH_PORT, ageMs);
    rq.SendRaw(d.data(), d.size(), SRV_DATA_EXCH_PORT);
    const std::optional<std::string> r = rq.Recv(60000);
    return r ? static_cast<int>(static_cast<BYTE>((*r)[5])) : -1;
  };
  const DWORD card = 0x00C1D2E4;
  const MSSG_ADD_CARD add = AddCardRqst(1, 10, card);
  MSSG_DEL_CARD del = Rqst<MSSG_DEL_CARD>(MSSG_TYPE_DEL_CARD);
  del.ID_P = 1, del.ID_PG = 10, del.ID_Card = card;

  // Sent 25.5 s ago: the first controller takes it by 28.5 s, then the time is up.
  EXPECT_EQ(late(add, 25500), DATA_EXCH_ERR_AUTH);
  EXPECT_FALSE(a.HasCard(CardBytes(card)));
  EXPECT_FALSE(b.HasCard(CardBytes(card)));

  // In time, then a removal sent 17.5 s ago: the first gives the card up by 19 s, and gets
  // it back.
  EXPECT_EQ(ws.Result(add, 40000), DATA_EXCH_OK);
  ASSERT_TRUE(a.HasCard(CardBytes(card)));
  ASSERT_TRUE(b.HasCard(CardBytes(card)));
  EXPECT_EQ(late(del, 17500), DATA_EXCH_ERR_AUTH);
  EXPECT_TRUE(a.HasCard(CardBytes(card)));
  EXPECT_TRUE(b.HasCard(CardBytes(card)));
  EXPECT_EQ(StopServer(), 0u);
  EXPECT_NE(ServerLogs(work_).find("не выполнено за время ожидания рабочей станции"), std::string::npos);
}

// Outsiders on the same network, without the installation's key: an unregistered address,
// the registered workstation's own address (another program on it), a datagram of the
// workstation with one byte changed, a replay of one it sent, and one of its requests that
// arrives after the workstation stopped waiting for its reply. None opens a door or a
// turnstile, writes a card, or gets the database path; the workstation's own requests are
// carried out all along.
TEST_F(ServerE2E, OutsidersCommandNothing) {
  sim::EthSim eth;
  ASSERT_TRUE(eth.Start());
  eth.AddQx(1, 3, {0x31, 0x32, 0x33, 0x34});
  sim::PlxSim plx(0x0005F3A1);
  sim::ZrgSim zrg(0x0007A2B2);
  sim::Mrvt1Sim m1(0x0009C3D3);
  for (sim::UdpDevSim* d : std::initializer_list<sim::UdpDevSim*>{&plx, &zrg, &m1}) ASSERT_TRUE(d->Start());
  T_DEV_DATA_QX_UDP* pQx = QxBehind(Eth(eth), 1, 2, 0x34333231);
  T_DEV_DATA_PLX* pPlx = Plx(plx);
  T_DEV_DATA_ZRG* pZrg = Zrg(zrg);
  pZrg->Data.Reader_1 = 1;
  Group(10, {AO(u"Главный вход", {pQx, pPlx, pZrg, Mrvt1(m1)})});
  SaveConfig();
  if (HasFatalFailure()) return;

  ASSERT_TRUE(StartServer());
  Workstation ws(kStationHost);
  ASSERT_TRUE(ws.Ok());
  ASSERT_EQ(ws.Hello(), DATA_EXCH_OK);
  ASSERT_EQ(ws.Subscribe(), DATA_EXCH_OK);

  const DWORD card = 7777777;
  const MSSG_ADD_CARD add = AddCardRqst(1, 10, card);
  const MSSG_OPEN opens[] = {OpenRqst(DEV_TYPE_ZRG_UDP, zrg.SN()), OpenRqst(DEV_TYPE_PLX_UDP, plx.SN()),
                             OpenRqst(DEV_TYPE_QX_UDP, 0x34333231)};
  MSSG_HELLO hello = Rqst<MSSG_HELLO>(MSSG_TYPE_HELLO);
  auto nothingDone = [&](const char* who) {
    SCOPED_TRACE(who);
    // Each port serves in arrival order: once the workstation's own requests are answered,
    // what came before them was dealt with.
    EXPECT_EQ(ws.Answered(Rqst<MSSG_HDR>(MSSG_TYPE_PING), 15), 15);
    EXPECT_EQ(ws.Answered(OpenRqst(DEV_TYPE_MRVT1_UDP, 1), 255, SRV_HW_CMD_PORT), 255);
    EXPECT_TRUE(zrg.PassModes().empty());
    EXPECT_EQ(plx.Count(sim::Code(0x0d, 0x01)), 0);
    EXPECT_EQ(eth.PassRqsts(1, 3), 0);
    EXPECT_FALSE(plx.HasCard(CardBytes(card)));
    EXPECT_FALSE(zrg.HasCard(CardBytes(card)));
    EXPECT_FALSE(m1.HasCard(CardBytes(card)));
    EXPECT_FALSE(eth.HasUser(1, 3, CardBytes(card)));
  };
  auto sendAll = [&](srvtest::TestClient& c, const std::function<std::string(const void*, std::size_t, int)>& bytes) {
    const std::string h = bytes(&hello, sizeof hello, SRV_DATA_EXCH_PORT);
    c.SendRaw(h.data(), h.size(), SRV_DATA_EXCH_PORT);
    const std::string a = bytes(&add, sizeof add, SRV_DATA_EXCH_PORT);
    c.SendRaw(a.data(), a.size(), SRV_DATA_EXCH_PORT);
    for (const MSSG_OPEN& o : opens) {
      const std::string b = bytes(&o, sizeof o, SRV_HW_CMD_PORT);
      c.SendRaw(b.data(), b.size(), SRV_HW_CMD_PORT);
    }
  };
  auto plain = [](const void* p, std::size_t n, int) { return std::string(static_cast<const char*>(p), n); };

  // An unregistered address; then the registered one, with the messages as they stand and
  // sealed under another key.
  srvtest::TestClient stranger(kStationHost + 1), onStation(kStationHost);
  ASSERT_TRUE(stranger.Ok());
  ASSERT_TRUE(onStation.Ok());
  sendAll(stranger, plain);
  sendAll(onStation, plain);
  LinkSetPassword("не тот пароль", std::strlen("не тот пароль"));
  sendAll(onStation, [&](const void* p, std::size_t n, int port) { return onStation.Sealed(p, n, port); });
  ASSERT_TRUE(DB_SetPassword(fb_->Password().c_str()));  // the installation's key again
  nothingDone("strangers");
  EXPECT_FALSE(stranger.RecvRaw(0)) << "no reply, no path";
  EXPECT_FALSE(onStation.RecvRaw(0)) << "no reply, no path";

  // One byte changed anywhere: in the body, the header, the trailer's counter or its tag.
  srvtest::TestClient& rq = ws.Rq();
  // Offsets from the start (body, header) and from the end of the message (counter, tag).
  for (const std::pair<std::size_t, bool>& at : {std::pair<std::size_t, bool>{16, false}, {4, false}, {8, true},
                                                 {LINK_TRAILER_LEN - 1, true}}) {
    auto flip = [&](std::string b, std::size_t len) {
      const std::size_t i = at.second ? len + at.first : at.first;
      b[i] = static_cast<char>(b[i] ^ 0x01);
      return b;
    };
    for (const MSSG_OPEN& o : opens) {
      const std::string b = flip(rq.Sealed(&o, sizeof o, SRV_HW_CMD_PORT), sizeof o);
      rq.SendRaw(b.data(), b.size(), SRV_HW_CMD_PORT);
    }
    const std::string b = flip(rq.Sealed(&add, sizeof add, SRV_DATA_EXCH_PORT), sizeof add);
    rq.SendRaw(b.data(), b.size(), SRV_DATA_EXCH_PORT);
  }
  nothingDone("one byte changed");

  // Too late: the workstation's wait for the reply (20 s, 30 s for a card) is over.
  for (const MSSG_OPEN& o : opens) {
    const std::string b = rq.Sealed(&o, sizeof o, SRV_HW_CMD_PORT, (MSSG_RQST_WAIT_S + 1) * 1000);
    rq.SendRaw(b.data(), b.size(), SRV_HW_CMD_PORT);
    const std::optional<std::string> r = rq.Recv(20000);
    ASSERT_TRUE(r);
    EXPECT_EQ(static_cast<BYTE>((*r)[5]), DATA_EXCH_ERR_AUTH) << "refused";
  }
  const std::string late = rq.Sealed(&add, sizeof add, SRV_DATA_EXCH_PORT, (MSSG_CARD_FP_WAIT_S + 1) * 1000);
  rq.SendRaw(late.data(), late.size(), SRV_DATA_EXCH_PORT);
  std::optional<std::string> r = rq.Recv(20000);
  ASSERT_TRUE(r);
  EXPECT_EQ(static_cast<BYTE>((*r)[5]), DATA_EXCH_ERR_AUTH);
  nothingDone("stale");

  // The workstation's own: carried out once; its replay, from its address or another, not again.
  const std::string open = rq.Sealed(&opens[1], sizeof opens[1], SRV_HW_CMD_PORT);
  rq.SendRaw(open.data(), open.size(), SRV_HW_CMD_PORT);
  r = rq.Recv(20000);
  ASSERT_TRUE(r);
  EXPECT_EQ(static_cast<BYTE>((*r)[5]), DATA_EXCH_OK);
  EXPECT_EQ(plx.Count(sim::Code(0x0d, 0x01)), 1);
  const std::string cardRq = rq.Sealed(&add, sizeof add, SRV_DATA_EXCH_PORT);
  rq.SendRaw(cardRq.data(), cardRq.size(), SRV_DATA_EXCH_PORT);
  r = rq.Recv(40000);
  ASSERT_TRUE(r);
  EXPECT_EQ(static_cast<BYTE>((*r)[5]), DATA_EXCH_OK);
  EXPECT_TRUE(plx.HasCard(CardBytes(card)));
  MSSG_DEL_CARD del = Rqst<MSSG_DEL_CARD>(MSSG_TYPE_DEL_CARD);
  del.ID_P = add.ID_P, del.ID_PG = add.ID_PG, del.ID_Card = card;
  EXPECT_EQ(ws.Result(del, 40000), DATA_EXCH_OK);
  ASSERT_FALSE(plx.HasCard(CardBytes(card)));
  rq.SendRaw(open.data(), open.size(), SRV_HW_CMD_PORT);
  rq.SendRaw(cardRq.data(), cardRq.size(), SRV_DATA_EXCH_PORT);
  stranger.SendRaw(open.data(), open.size(), SRV_HW_CMD_PORT);
  stranger.SendRaw(cardRq.data(), cardRq.size(), SRV_DATA_EXCH_PORT);
  EXPECT_EQ(ws.Answered(Rqst<MSSG_HDR>(MSSG_TYPE_PING), 15), 15);
  EXPECT_EQ(ws.Answered(OpenRqst(DEV_TYPE_MRVT1_UDP, 1), 255, SRV_HW_CMD_PORT), 255);
  EXPECT_EQ(plx.Count(sim::Code(0x0d, 0x01)), 1) << "not opened again";
  EXPECT_FALSE(plx.HasCard(CardBytes(card))) << "not written again";
  EXPECT_FALSE(m1.HasCard(CardBytes(card))) << "not written again";
  EXPECT_FALSE(stranger.RecvRaw(0));

  EXPECT_EQ(StopServer(), 0u);
  // The refusals are in the log, each kind at most once a minute per sender.
  const std::string log = ServerLogs(work_);
  EXPECT_NE(log.find("Link. Датаграмма отклонена (подпись не сходится): 127.0.0.201"), std::string::npos);
  EXPECT_NE(log.find("Link. Датаграмма отклонена (повтор): 127.0.0.200"), std::string::npos);
  EXPECT_NE(log.find("Link. Датаграмма отклонена (запрос устарел): 127.0.0.200"), std::string::npos);
}
