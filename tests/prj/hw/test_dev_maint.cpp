// The maintenance runs over the families: erasing a device's identifier store and pointing
// every device's event destination at a new address, against simulated devices of every
// family (ZRG, PLX, MRVT2, the ETH converter with a QX controller behind a channel) on
// loopback.
#include "dev_sockets.h"
#include "eth_sim.h"
#include "eth_udp_dev.h"
#include "hw_test_support.h"
#include "mrvt_sim.h"
#include "mrvt2_udp_dev.h"
#include "plx_sim.h"
#include "plx_udp_dev.h"
#include "zrg_sim.h"
#include "zrg_udp_dev.h"

using namespace hwtest;

namespace {

const DWORD kNewDst = DEV_IPV4(10, 1, 2, 3);
const std::array<BYTE, 4> kQxSN = {0x33, 0, 0, 0};

class DevMaintTest : public HwFixture {
 protected:
  void SetUp() override {
    HwFixture::SetUp();
    ASSERT_TRUE(eth_.Start());
    ASSERT_TRUE(BindFamilySockets());
  }
  void TearDown() override {
    for (DWORD t = 1; t <= 8; t++) DevListOfType(t)->Clear();
    CloseFamilySockets();
    DevLockWaitMs = DEV_LOCK_WAIT_MS;
    HwFixture::TearDown();
  }
  T_DEV_DATA_ZRG* AddZrg(const sim::ZrgSim& dev, DWORD iAO, DWORD dst) {
    T_DEV_DATA_ZRG* z = DevList_ZRG.AddDev_ZRG_UDP(dev.SN());
    z->Data.iAO = iAO;
    z->Data.iAP = iAO;
    z->DevData.Vals_ZRG_CONN.IP_ADDR.Val = dev.Addr();
    z->DevData.Vals_ZRG_CONN.IP_EVNT_DST_ADDR.Val = dst;
    return z;
  }
  // A converter at the simulated one, with a controller of access object 4 behind channel 0.
  T_DEV_DATA_ETH* AddConverter() {
    T_DEV_DATA_QX_UDP* qx = DevList_QX_UDP.AddDev_QX_UDP(3, 0x33);
    qx->Data.iAO = 4;
    T_DEV_DATA_ETH* e = DevList_ETH.AddDev_ETH_UDP(1);
    e->DevData.Vals.IP_ADDR.Val = eth_.Addr();
    e->DevData.ChData[0].NumOfQX_Devs = 1;
    e->DevData.ChData[0].QX_DevData[0].SN = 0x33;
    e->DevData.ChData[0].QX_DevData[0].iDev = 3;
    e->DevData.ChData[0].QX_DevData[0].pDevData = qx;
    return e;
  }
  // The converter requests of one command.
  std::vector<sim::EthRqst> EthRequests(BYTE cmd1, BYTE cmd2) const {
    std::vector<sim::EthRqst> v;
    for (const auto& r : eth_.Requests())
      if (r.Cmd1 == cmd1 && r.Cmd2 == cmd2) v.push_back(r);
    return v;
  }

  sim::EthSim eth_;
  PrivateFamilyMutexes mutexes_;
};

}  // namespace

// By type: the family's erase command to the device's address, under the family lock.
TEST_F(DevMaintTest, ClearDevStorageByType) {
  sim::ZrgSim zrg(0x11);
  ASSERT_TRUE(zrg.Start());
  zrg.AddCard({1, 2, 3, 4});
  T_DEV_DATA_ZRG* z = AddZrg(zrg, 1, 0);
  EXPECT_TRUE(ClearDevStorage(z));
  EXPECT_EQ(zrg.CardCount(), 0u);
  ASSERT_EQ(zrg.RequestCount(), 1u);
  EXPECT_EQ(zrg.Requests()[0].Cmd1, 0x0a);
  EXPECT_EQ(zrg.Requests()[0].Cmd2, 0x04);
  EXPECT_EQ(DevLockOwner[DEV_TYPE_ZRG_UDP].load(), static_cast<DWORD>(LT_ADD_CARD));
  EXPECT_NE(Logged().find("ClearDevStorage: 4"), std::string::npos);
  zrg.ForceStatus(0x0a, 0x04, 1);
  EXPECT_TRUE(ClearDevStorage(z)) << "a refusal without data counts as done";
  zrg.SetSilent(true);
  EXPECT_FALSE(ClearDevStorage(z));

  // No store to erase: nothing is sent.
  T_DEV_DATA_QX_RS485 rs;
  T_DEV_DATA_ETH eth;
  eth.DevData.Vals.IP_ADDR.Val = eth_.Addr();
  EXPECT_TRUE(ClearDevStorage(&rs));
  EXPECT_TRUE(ClearDevStorage(&eth));
  EXPECT_TRUE(eth_.Requests().empty());

  // A controller behind channel 1 is reached through channel object 1 at the converter's
  // port 7006.
  eth_.AddQx(1, 9, kQxSN);
  eth_.AddUser(1, 9, {1, 2, 3, 4});
  T_DEV_DATA_QX_UDP qx;
  qx.DevData.Vals_QX_ETH_CONN.I_CH.Val = 1;
  qx.DevData.Vals_QX_ETH_CONN.I_DEV.Val = 9;
  qx.DevData.Vals_QX_ETH_CONN.IP_ADDR.Val = eth_.Addr();
  EXPECT_TRUE(ClearDevStorage(&qx));
  EXPECT_FALSE(eth_.HasUser(1, 9, {1, 2, 3, 4}));
  auto qxRq = eth_.QxRequests();
  ASSERT_EQ(qxRq.size(), 1u);
  EXPECT_EQ(qxRq[0].Ch, 1);
  ASSERT_GE(qxRq[0].Frame.size(), 5u);
  EXPECT_EQ(qxRq[0].Frame[0], 9) << "the controller's address";
  EXPECT_EQ(Hex(Bytes(qxRq[0].Frame.begin() + 3, qxRq[0].Frame.begin() + 5)), "06 06");
  eth_.DropQx(1, 9, 0x06, 0x06, 1);
  EXPECT_FALSE(ClearDevStorage(&qx)) << "no answer";
  qx.DevData.Vals_QX_ETH_CONN.I_CH.Val = 3;
  eth_.ClearQxRequests();
  EXPECT_FALSE(ClearDevStorage(&qx)) << "there is no channel 3";
  EXPECT_TRUE(eth_.QxRequests().empty());

  // A terminal loses its cards and its fingerprint store.
  sim::Mrvt2Sim m2dev(0x77);
  ASSERT_TRUE(m2dev.Start());
  m2dev.AddCard({5, 6, 7, 8});
  m2dev.AddRecord(12, Bytes(498, 0x5A));
  T_DEV_DATA_MRVT m2;
  m2.Data.Type = DEV_TYPE_MRVT2_UDP;
  m2.Data.SN = 0x77;
  m2.DevData.Vals_MRVT_CONN.IP_ADDR.Val = m2dev.Addr();
  EXPECT_TRUE(ClearDevStorage(&m2));
  EXPECT_EQ(m2dev.CardCount(), 0u);
  EXPECT_EQ(m2dev.RecordCount(), 0u);
  EXPECT_EQ(m2dev.Owner(), 1) << "the scanner handed back to the terminal";
  m2dev.AddRecord(12, Bytes(498, 0x5A));
  m2dev.RefuseOwner(-1);
  EXPECT_FALSE(ClearDevStorage(&m2)) << "the fingerprint store was not erased";
  EXPECT_EQ(m2dev.RecordCount(), 1u);

  sim::PlxSim plxDev(0x50);
  ASSERT_TRUE(plxDev.Start());
  plxDev.AddCard({1, 1, 1, 1});
  T_DEV_DATA_PLX plx;
  plx.Data.SN = 0x50;
  plx.DevData.Vals_PLX_CONN.IP_ADDR.Val = plxDev.Addr();
  EXPECT_TRUE(ClearDevStorage(&plx));
  EXPECT_EQ(plxDev.CardCount(), 0u);
  ASSERT_EQ(plxDev.RequestCount(), 1u);
  EXPECT_EQ(plxDev.Requests()[0].Cmd1, 0x0a);
  EXPECT_EQ(plxDev.Requests()[0].Cmd2, 0x04);
  EXPECT_TRUE(plxDev.Requests()[0].Payload.empty());
  EXPECT_NE(Logged().find("ClearDevStorage. PLX: " + std::string(IPtoStr(plxDev.Addr()))), std::string::npos);
}

// ZRG devices in use get the new destination, a restart and a read-back; a device that
// has it already, or is in no access object, is left alone.
TEST_F(DevMaintTest, ReplaceDstIPOnZrgDevices) {
  sim::ZrgSim a(0xA), b(0xB), c(0xC);
  ASSERT_TRUE(a.Start());
  ASSERT_TRUE(b.Start());
  ASSERT_TRUE(c.Start());
  AddZrg(a, 1, kNewDst);
  T_DEV_DATA_ZRG* zb = AddZrg(b, 2, DEV_IPV4(10, 9, 9, 9));
  AddZrg(c, 0, 0);
  EXPECT_TRUE(HW_ReplaceDstIP(kNewDst));
  EXPECT_EQ(a.RequestCount(), 0u) << "its destination is the new one already";
  EXPECT_EQ(c.RequestCount(), 0u) << "in no access object";
  auto rq = b.Requests();
  ASSERT_EQ(rq.size(), 3u);
  EXPECT_EQ(Hex(rq[0].Payload), "02 0A 01 02 03") << "slot 2, then the address as held";
  EXPECT_EQ(rq[1].Cmd2, 0x02) << "restart";
  EXPECT_EQ(Hex(rq[2].Payload), "02");
  EXPECT_EQ(b.DstAddr(2), kNewDst);
  EXPECT_EQ(zb->DevData.Vals_ZRG_CONN.IP_EVNT_DST_ADDR.Val, kNewDst) << "read back into the record";
  EXPECT_GE(clock_.slept.load(), 5000u);
  EXPECT_EQ(DevLockOwner[DEV_TYPE_ZRG_UDP].load(), static_cast<DWORD>(LT_PARAMS));
}

// While another thread holds the converters' family, they are skipped and the result is
// false; the other families are still handled.
TEST_F(DevMaintTest, ReplaceDstIPWithTheEthFamilyHeldElsewhere) {
  AddConverter();
  sim::ZrgSim b(0xB);
  ASSERT_TRUE(b.Start());
  AddZrg(b, 2, 0);
  DevLockWaitMs = 200;
  FamilyLockHolder holder(_ETH_UDP_DEV::hDevMtx, DEV_TYPE_ETH_UDP, LT_CONN);
  EXPECT_FALSE(HW_ReplaceDstIP(kNewDst));
  holder.Release();
  EXPECT_TRUE(eth_.Requests().empty()) << "the converter was not asked";
  EXPECT_EQ(b.DstAddr(2), kNewDst);
  EXPECT_NE(Logged().find("LOCK TIMEOUT: ETH_UDP    LT_PARAMS | LT_CONN"), std::string::npos);
}

// A converter with controllers in use: each channel's destination is read, those that
// differ are set, then the converter restarts; one whose channels all match is unchanged.
TEST_F(DevMaintTest, ReplaceDstIPOnConverters) {
  T_DEV_DATA_ETH* e = AddConverter();
  eth_.SetSockDst(5, kNewDst);
  eth_.SetSockDst(6, DEV_IPV4(127, 0, 0, 1));
  eth_.SetSockDst(7, kNewDst);
  EXPECT_TRUE(HW_ReplaceDstIP(kNewDst));
  auto sets = EthRequests(0x05, 0x03);
  ASSERT_EQ(sets.size(), 1u);
  EXPECT_EQ(Hex(sets[0].Payload), "06 0A 01 02 03") << "only channel 1 differs";
  EXPECT_EQ(eth_.SockDst(6), kNewDst);
  EXPECT_EQ(eth_.Restarts(), 1);
  EXPECT_EQ(eth_.Requests().back().Cmd2, 0x02) << "the restart comes last";
  EXPECT_EQ(EthRequests(0x05, 0x06).size(), 4u) << "three reads, then channel 1 once more";
  EXPECT_EQ(e->DevData.arr_IP_DST_ADDR[1], kNewDst);
  EXPECT_EQ(e->DevData.Vals.IP_DST_ADDR.Val, kNewDst);
  EXPECT_NE(Logged().find("ETH_CT_RESTART"), std::string::npos);
  EXPECT_NE(Logged().find("6   IP: 127.0.0.1"), std::string::npos);

  // All three channels on the new address already: nothing set, the stored value kept.
  eth_.ClearRequests();
  e->DevData.Vals.IP_DST_ADDR.Val = 0x12345678;
  EXPECT_TRUE(HW_ReplaceDstIP(kNewDst));
  EXPECT_TRUE(EthRequests(0x05, 0x03).empty());
  EXPECT_EQ(eth_.Restarts(), 1);
  EXPECT_EQ(e->DevData.Vals.IP_DST_ADDR.Val, 0x12345678u);

  // Channels that refuse: no restart, nothing stored, false.
  for (BYTE sock = 5; sock <= 7; sock++) eth_.SetSockDst(sock, 0);
  eth_.SetNoEC(true);
  EXPECT_FALSE(HW_ReplaceDstIP(kNewDst));
  EXPECT_EQ(eth_.Restarts(), 1);
  EXPECT_EQ(e->DevData.Vals.IP_DST_ADDR.Val, 0x12345678u);
}

// A refused destination on a PLX device: false, and that device is neither restarted nor
// read back; a device in an access object without an access point is reported.
TEST_F(DevMaintTest, ReplaceDstIPRefusedAndReported) {
  sim::PlxSim dev(0x50);
  ASSERT_TRUE(dev.Start());
  T_DEV_DATA_PLX* p = DevList_PLX.AddDev_PLX_UDP(0x50);
  p->Data.iAO = 3;
  p->Data.iAP = 0;
  p->DevData.Vals_PLX_CONN.IP_ADDR.Val = dev.Addr();
  dev.ForceStatus(0x05, 0x03, 3);  // a status the family does not know: no answer to take
  EXPECT_FALSE(HW_ReplaceDstIP(kNewDst));
  ASSERT_EQ(dev.RequestCount(), 1u);
  EXPECT_EQ(Hex(dev.Requests()[0].Payload), "02 0A 01 02 03");
  EXPECT_EQ(dev.DstAddr(2), 0u);
  EXPECT_NE(Logged().find("pDev->Data.iAP != 0"), std::string::npos);
  EXPECT_NE(Logged().find("функция HW_ReplaceDstIP"), std::string::npos);
}
