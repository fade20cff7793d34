// Card and fingerprint upload against simulated devices of every family on loopback: the
// group look-up results, the walk over permissions, access points and devices, the card
// bytes the devices get, a failing device among others, a family lock held elsewhere, and
// the fingerprint records on the MRVT2 terminals only.
#include <arpa/inet.h>

#include <future>

#include <algorithm>
#include <cstring>

#include "cnfg_fixture.h"
#include "eth_sim.h"
#include "fb_test_engine.h"
#include "hw_cards.h"
#include "mrvt_sim.h"
#include "plx_sim.h"
#include "prj/gui/cntrls/dataexch_rslt.h"
#include "tests/prj/hw/family_state.h"
#include "u_db.h"
#include "zrg_sim.h"

using namespace upl;
using namespace hw_upload;

namespace {

constexpr DWORD kPlxSN = 0x11000001, kZrgSN = 0x22000002, kM1SN = 0x33000003, kM2SN = 0x44000004;
constexpr DWORD kQxSN = 0x55000005, kRsSN = 0x66000006;

sim::Card4 C4(DWORD card) {
  return {static_cast<std::uint8_t>(card >> 24), static_cast<std::uint8_t>(card >> 16),
          static_cast<std::uint8_t>(card >> 8), static_cast<std::uint8_t>(card)};
}

class UploadTest : public CnfgFixture {
 protected:
  void SetUp() override {
    CnfgFixture::SetUp();
    ASSERT_TRUE(plx_.Start());
    ASSERT_TRUE(zrg_.Start());
    ASSERT_TRUE(m1_.Start());
    ASSERT_TRUE(m2_.Start());
    ASSERT_TRUE(eth_.Start());
    eth_.AddQx(1, 3, {0x55, 0, 0, 5});
  }
  void TearDown() override {
    plx_.Stop();
    zrg_.Stop();
    m1_.Stop();
    m2_.Stop();
    eth_.Stop();
    CnfgFixture::TearDown();
  }
  // Group 10 passes AO1 {PLX, ZRG, a plain location} and AO2 {MRVT1, MRVT2, QX behind the
  // converter's channel 1, QX on a serial line}.
  T_ELEM_PG* FullGroup() {
    T_ELEM_AO* ao1 = AO({Plx(kPlxSN, plx_.Addr()), Zrg(kZrgSN, zrg_.Addr()), nullptr});
    T_ELEM_AO* ao2 = AO({Mrvt1(kM1SN, m1_.Addr()), Mrvt2(kM2SN, m2_.Addr()), QxUdp(kQxSN, eth_.Addr(), 1, 3),
                         QxRs485(kRsSN, 2)});
    return Group(10, {ao1, ao2});
  }
  std::size_t AllRequests() const {
    return plx_.RequestCount() + zrg_.RequestCount() + m1_.RequestCount() + m2_.RequestCount() +
           eth_.QxRequests().size();
  }

  sim::PlxSim plx_{kPlxSN};
  sim::ZrgSim zrg_{kZrgSN};
  sim::Mrvt1Sim m1_{kM1SN};
  sim::Mrvt2Sim m2_{kM2SN};
  sim::EthSim eth_;
  hwtest::PrivateFamilyMutexes mutexes_;  // a lock held here is not a neighbour's
};

// Every operation ends before any device work when the group cannot be used.
TEST_F(UploadTest, GroupLookupResults) {
  const BYTE tmpl[498] = {};
  auto ops = [&](DWORD pg) {
    return std::vector<BYTE>{AddCard(1, pg, 5), DelCard(1, pg, 5), AddFP(1, pg, 5, tmpl), DelFP(1, pg, 5)};
  };
  // Empty tree.
  for (BYTE r : ops(10)) EXPECT_EQ(r, DATA_EXCH_NO_DATA);
  Group(10, {});
  T_ELEM_AO* ao = AO({Plx(kPlxSN, plx_.Addr())});
  Group(11, {ao});
  const struct {
    DWORD pg;
    BYTE rslt;
    const char* line;
  } cases[] = {
      {0, DATA_EXCH_WRONG_DATA, "Err. 0 PG not found"},
      {77, DATA_EXCH_WRONG_DATA, "Err. 77 PG not found"},
      {10, DATA_EXCH_ERR_NO_PZ, nullptr},
  };
  for (const auto& c : cases) {
    MarkLog();
    for (BYTE r : ops(c.pg)) EXPECT_EQ(r, c.rslt) << c.pg;
    if (c.line) {
      EXPECT_EQ(Count(LoggedSinceMark(), c.line), 4u) << c.pg;
    }
  }
  EXPECT_EQ(AllRequests(), 0u);
}

// The card reaches every device of every permitted access object, most significant byte
// first; a plain location and the serial-line controller cost nothing; the delete takes it
// out of the same devices.
TEST_F(UploadTest, CardGoesToEveryDeviceOfTheGroupAndBack) {
  FullGroup();
  const DWORD card = 0x00ABCDEF;
  MarkLog();
  ASSERT_EQ(AddCard(7, 10, card), DATA_EXCH_OK);
  EXPECT_TRUE(plx_.HasCard(C4(card)));
  EXPECT_TRUE(zrg_.HasCard(C4(card)));
  EXPECT_TRUE(m1_.HasCard(C4(card)));
  EXPECT_TRUE(m2_.HasCard(C4(card)));
  EXPECT_TRUE(eth_.HasUser(1, 3, C4(card)));
  const std::string log = LoggedSinceMark();
  EXPECT_NE(log.find(" _____ Addard: 7 10 11259375"), std::string::npos) << log;
  EXPECT_NE(log.find("Writting card 11259375 to PLX_UDP 16777233 | 11000001"), std::string::npos) << log;
  EXPECT_EQ(Count(log, "Writting card"), 6u) << "every attached device is named, the location is not";

  ASSERT_EQ(DelCard(7, 10, card), DATA_EXCH_OK);
  EXPECT_FALSE(plx_.HasCard(C4(card)));
  EXPECT_FALSE(zrg_.HasCard(C4(card)));
  EXPECT_FALSE(m1_.HasCard(C4(card)));
  EXPECT_FALSE(m2_.HasCard(C4(card)));
  EXPECT_FALSE(eth_.HasUser(1, 3, C4(card)));
  EXPECT_NE(LoggedSinceMark().find("Deleting card 11259375 from ZRG_UDP"), std::string::npos);
}

// A card number whose top byte is 0xFF is still a card: the devices get its four bytes, so
// the delete really revokes it instead of answering an empty command.
TEST_F(UploadTest, CardWithTopByteFFIsWrittenAndDeleted) {
  FullGroup();
  const DWORD card = 0xFF001234;
  ASSERT_EQ(AddCard(7, 10, card), DATA_EXCH_OK);
  for (sim::FamDevSim* d : {static_cast<sim::FamDevSim*>(&plx_), static_cast<sim::FamDevSim*>(&m1_),
                            static_cast<sim::FamDevSim*>(&m2_)})
    EXPECT_TRUE(d->HasCard(C4(card)));
  EXPECT_TRUE(zrg_.HasCard(C4(card)));
  ASSERT_EQ(DelCard(7, 10, card), DATA_EXCH_OK);
  EXPECT_EQ(plx_.CardCount() + zrg_.CardCount() + m1_.CardCount() + m2_.CardCount(), 0u);
}

// One device that does not answer fails the request; the others still get the command.
TEST_F(UploadTest, SilentDeviceFailsTheRequestNotTheWalk) {
  FullGroup();
  plx_.SetSilent(true);
  const DWORD card = 4242;
  EXPECT_EQ(AddCard(7, 10, card), DATA_EXCH_ERR_HW);
  EXPECT_TRUE(zrg_.HasCard(C4(card)));
  EXPECT_TRUE(m1_.HasCard(C4(card)));
  EXPECT_TRUE(eth_.HasUser(1, 3, C4(card)));
  MarkLog();
  EXPECT_EQ(DelCard(7, 10, card), DATA_EXCH_ERR_HW);
  EXPECT_FALSE(zrg_.HasCard(C4(card)));
  EXPECT_FALSE(m2_.HasCard(C4(card)));
  const std::string log = LoggedSinceMark();
  EXPECT_EQ(Count(log, "PLX Err: 1"), 1u) << log;
}

// A family lock that another holder keeps: nothing is sent to any device.
TEST_F(UploadTest, FamilyLockHeldElsewhereSendsNothing) {
  FullGroup();
  DevLockWaitMs = 200;
  hwtest::FamilyLockHolder holder(_MRVT1_UDP_DEV::hDevMtx, DEV_TYPE_MRVT1_UDP, LT_PARAMS);
  EXPECT_EQ(AddCard(7, 10, 99), DATA_EXCH_HW_SYNCH_ERR);
  EXPECT_EQ(DelCard(7, 10, 99), DATA_EXCH_HW_SYNCH_ERR);
  holder.Release();
  DevLockWaitMs = DEV_LOCK_WAIT_MS;
  EXPECT_EQ(AllRequests(), 0u);
  EXPECT_EQ(AddCard(7, 10, 99), DATA_EXCH_OK) << "the locks were all given back";
}

// A fingerprint record goes to the MRVT2 terminals only, under its number; a group without
// one gives 0 and sends nothing; a terminal that refuses the record fails the request.
TEST_F(UploadTest, FingerprintsGoToMrvt2Only) {
  FullGroup();
  T_ELEM_AO* other = AO({Plx(kPlxSN + 1, plx_.Addr())});
  Group(20, {other});
  BYTE tmpl[498];
  for (int i = 0; i < 498; ++i) tmpl[i] = static_cast<BYTE>(i * 7);
  ASSERT_EQ(AddFP(7, 10, 300, tmpl), DATA_EXCH_OK);
  ASSERT_TRUE(m2_.HasRecord(300));
  EXPECT_EQ(m2_.Record(300), sim::Bytes(tmpl, tmpl + 498));
  EXPECT_EQ(plx_.RequestCount() + zrg_.RequestCount() + m1_.RequestCount(), 0u);
  EXPECT_EQ(DelFP(7, 10, 300), DATA_EXCH_OK);
  EXPECT_FALSE(m2_.HasRecord(300));

  const std::size_t before = AllRequests();
  EXPECT_EQ(AddFP(7, 20, 301, tmpl), DATA_EXCH_OK);
  EXPECT_EQ(AllRequests(), before);

  m2_.RefuseStore(-1);
  EXPECT_EQ(AddFP(7, 10, 302, tmpl), DATA_EXCH_ERR_HW);
  EXPECT_FALSE(m2_.HasRecord(302));
}

// ---- the card list of the activation ----

class FixedClock : public FastClock {
 public:
  std::int64_t NowUtcMs() override { return t * 1000; }
  std::int64_t t = 1700000000;
};

class CardsListTest : public UploadTest {
 protected:
  void SetUp() override {
    UploadTest::SetUp();
    SetClock(&fixed_);
    FbTestEngine& fb = FbTestEngine::Get();
    ASSERT_TRUE(fb.Ok()) << fb.Error();
    const std::string db = fb.NewMainDb("CARDS", 0);
    ASSERT_FALSE(db.empty()) << fb.Error();
    std::strncpy(DB_ConnectString, fb.Remote(db).c_str(), DB_CONNECT_STRING_SIZE - 1);
    ASSERT_TRUE(DB_Connect());
  }
  void TearDown() override {
    CardsList.Clear();
    DB_Disconnect();
    UploadTest::TearDown();
  }
  void Card(std::int64_t card, const char* created, std::int64_t del, int p, int pg) {
    char sql[256];
    std::snprintf(sql, sizeof sql,
                  "INSERT INTO CARDS (ID_CARD, CREATED_T, DEL_T, ID_P, ID_PG) VALUES (%lld, %s, %lld, %d, %d)",
                  static_cast<long long>(card), created, static_cast<long long>(del), p, pg);
    ASSERT_TRUE(DB_Exe(sql)) << sql;
  }
  std::vector<DWORD> ListedCards() const {
    std::vector<DWORD> v;
    for (LIST_ELEM* e = CardsList.GetFirst(); e; e = e->pNE) v.push_back(static_cast<T_ELEM_CARD*>(e)->Data.Id_Card);
    return v;
  }

  FixedClock fixed_;
};

// The list keeps bindings with a creation time whose person belongs to the binding's
// group; the activation writes those of the group that are not over yet.
TEST_F(CardsListTest, LoadAndWriteTheGroupsValidCards) {
  ASSERT_TRUE(DB_Exe("INSERT INTO STAFF (ID, SURNAME, NAME, PATRONYMIC, ID_GROUP) VALUES (1, 'Ivanov', 'Ivan', 'P', 10)"));
  ASSERT_TRUE(DB_Exe("INSERT INTO STAFF (ID, SURNAME, NAME, PATRONYMIC, ID_GROUP) VALUES (2, 'Bee', 'A', 'B', 20)"));
  const std::int64_t now = fixed_.t;
  Card(1000, "100", 0, 1, 10);
  Card(1001, "0", 0, 1, 10);             // never created
  Card(1002, "NULL", 0, 1, 10);
  Card(1003, "100", 0, 1, 20);           // person 1 is not of group 20
  Card(-16777215, "100", 0, 2, 20);      // 0xFF000001 as the signed column holds it
  Card(1004, "100", now, 1, 10);         // ends this second
  Card(1005, "100", now + 1, 1, 10);     // ends a second later
  ASSERT_TRUE(LoadCardsList());
  std::vector<DWORD> got = ListedCards();
  std::sort(got.begin(), got.end());
  EXPECT_EQ(got, (std::vector<DWORD>{1000, 1004, 1005, 0xFF000001u}));

  T_ELEM_PG* g10 = Group(10, {AO({Plx(kPlxSN, plx_.Addr())})});
  EXPECT_TRUE(WritePG_Cards(g10));
  EXPECT_TRUE(plx_.HasCard(C4(1000)));
  EXPECT_TRUE(plx_.HasCard(C4(1005)));
  EXPECT_FALSE(plx_.HasCard(C4(1004)));
  EXPECT_EQ(plx_.CardCount(), 2u) << "the other group's cards stay away";

  plx_.SetSilent(true);
  MarkLog();
  EXPECT_FALSE(WritePG_Cards(g10));
  EXPECT_NE(LoggedSinceMark().find("Ошибка обмена данными с устройством. (Ошибка при выполнении команды)."),
            std::string::npos);
}

}  // namespace
