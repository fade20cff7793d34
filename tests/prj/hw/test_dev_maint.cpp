// The maintenance runs over the families: erasing a device's identifier store and pointing
// every device's event destination at a new address. ZRG devices are simulated on
// loopback; the other families' command layers are recording stand-ins.
#include <thread>
#include <future>

#include "dev_sockets.h"
#include "eth_udp_dev.h"
#include "family_stubs.h"
#include "hw_test_support.h"
#include "mrvt2_udp_dev.h"
#include "plx_udp_dev.h"
#include "zrg_sim.h"
#include "zrg_udp_dev.h"

using namespace hwtest;

namespace {

const DWORD kNewDst = DEV_IPV4(10, 1, 2, 3);

class DevMaintTest : public HwFixture {
 protected:
  void SetUp() override {
    HwFixture::SetUp();
    StubReset();
    ASSERT_TRUE(ZRG_UDP_Dev.Bind(0, 0));
  }
  void TearDown() override {
    for (DWORD t = 1; t <= 8; t++) DevListOfType(t)->Clear();
    ZRG_UDP_Dev.Sock.Close();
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
  PrivateFamilyMutexes mutexes_;
  static std::vector<StubCall> CallsOf(const std::string& fn) {
    std::vector<StubCall> v;
    for (const auto& c : StubCalls)
      if (c.Fn == fn) v.push_back(c);
    return v;
  }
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
  EXPECT_TRUE(ClearDevStorage(&rs));
  EXPECT_TRUE(ClearDevStorage(&eth));
  EXPECT_TRUE(StubCalls.empty());

  // A controller behind channel 1 is reached through channel object 1 at the converter's
  // port 7006.
  T_DEV_DATA_QX_UDP qx;
  qx.DevData.Vals_QX_ETH_CONN.I_CH.Val = 1;
  qx.DevData.Vals_QX_ETH_CONN.I_DEV.Val = 9;
  qx.DevData.Vals_QX_ETH_CONN.IP_ADDR.Val = DEV_IPV4(192, 168, 5, 6);
  EXPECT_TRUE(ClearDevStorage(&qx));
  ASSERT_EQ(StubCalls.size(), 1u);
  EXPECT_EQ(StubCalls[0].Fn, "QX_UDP.Cmmnd");
  EXPECT_EQ(StubCalls[0].Channel, 1);
  EXPECT_EQ(StubCalls[0].DstPort, 7006);
  EXPECT_EQ(StubCalls[0].DstIP, DEV_IPV4(192, 168, 5, 6));
  EXPECT_EQ(StubCalls[0].Ind, static_cast<int>(QX_USER_DEL_ALL_USER_ID));
  EXPECT_EQ(StubCalls[0].Payload, Bytes{9});
  StubResults[{"QX_UDP.Cmmnd", QX_USER_DEL_ALL_USER_ID, -1}] = 5;
  EXPECT_FALSE(ClearDevStorage(&qx));
  qx.DevData.Vals_QX_ETH_CONN.I_CH.Val = 3;
  StubCalls.clear();
  EXPECT_FALSE(ClearDevStorage(&qx)) << "there is no channel 3";
  EXPECT_TRUE(StubCalls.empty());

  T_DEV_DATA_MRVT m2;
  m2.Data.Type = DEV_TYPE_MRVT2_UDP;
  m2.Data.SN = 0x77;
  EXPECT_TRUE(ClearDevStorage(&m2));
  ASSERT_EQ(StubCalls.size(), 2u);
  EXPECT_EQ(StubCalls[0].Fn, "MRVT2.Cmmnd");
  EXPECT_EQ(StubCalls[0].Ind, static_cast<int>(MRVT2_DEL_ALL_ID));
  EXPECT_EQ(StubCalls[1].Fn, "MRVT2.ClearFP_DB");
  StubResults[{"MRVT2.ClearFP_DB", 0, -1}] = 1;
  EXPECT_FALSE(ClearDevStorage(&m2)) << "the fingerprint store was not erased";

  T_DEV_DATA_PLX plx;
  plx.DevData.Vals_PLX_CONN.IP_ADDR.Val = DEV_IPV4(192, 168, 7, 8);
  StubCalls.clear();
  EXPECT_TRUE(ClearDevStorage(&plx));
  ASSERT_EQ(StubCalls.size(), 1u);
  EXPECT_EQ(StubCalls[0].Ind, static_cast<int>(PLX_DEL_ALL_ID));
  EXPECT_TRUE(StubCalls[0].Payload.empty());
  EXPECT_EQ(StubCalls[0].DstPort, 7001);
  EXPECT_NE(Logged().find("192.168.7.8"), std::string::npos);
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
  EXPECT_GE(clock_.slept, 5000u);
  EXPECT_EQ(DevLockOwner[DEV_TYPE_ZRG_UDP].load(), static_cast<DWORD>(LT_PARAMS));
}

// While another thread holds the converters' family, they are skipped and the result is
// false; the other families are still handled.
TEST_F(DevMaintTest, ReplaceDstIPWithTheEthFamilyHeldElsewhere) {
  DevList_ETH.AddDev_ETH_UDP(1);
  sim::ZrgSim b(0xB);
  ASSERT_TRUE(b.Start());
  AddZrg(b, 2, 0);
  DevLockWaitMs = 200;
  std::promise<void> held, release;
  std::thread holder([&] {
    cDevLock lock(_ETH_UDP_DEV::hDevMtx, DEV_TYPE_ETH_UDP, LT_CONN);
    held.set_value();
    release.get_future().wait();
  });
  held.get_future().wait();
  EXPECT_FALSE(HW_ReplaceDstIP(kNewDst));
  release.set_value();
  holder.join();
  EXPECT_TRUE(CallsOf("ETH.Cmmnd").empty());
  EXPECT_EQ(b.DstAddr(2), kNewDst);
  EXPECT_NE(Logged().find("LOCK TIMEOUT: ETH_UDP    LT_PARAMS | LT_CONN"), std::string::npos);
}

// A converter with controllers in use: each channel's destination is read, those that
// differ are set, then the converter restarts; one whose channels all match is unchanged.
TEST_F(DevMaintTest, ReplaceDstIPOnConverters) {
  T_DEV_DATA_QX_UDP* qx = DevList_QX_UDP.AddDev_QX_UDP(3, 0x33);
  qx->Data.iAO = 4;
  auto addConverter = [&](BYTE host) {
    T_DEV_DATA_ETH* e = DevList_ETH.AddDev_ETH_UDP(host);
    e->DevData.Vals.IP_ADDR.Val = DEV_IPV4(192, 168, 9, host);
    e->DevData.ChData[0].NumOfQX_Devs = 1;
    e->DevData.ChData[0].QX_DevData[0].SN = 0x33;
    e->DevData.ChData[0].QX_DevData[0].iDev = 3;
    e->DevData.ChData[0].QX_DevData[0].pDevData = qx;
    return e;
  };
  T_DEV_DATA_ETH* e = addConverter(1);
  StubResults[{"ETH.Cmmnd", ETH_GET_SOCK_IP_DST_ADDR, 5}] = static_cast<LONG>(kNewDst);
  StubResults[{"ETH.Cmmnd", ETH_GET_SOCK_IP_DST_ADDR, 6}] = 0x0100007F;
  StubResults[{"ETH.Cmmnd", ETH_GET_SOCK_IP_DST_ADDR, 7}] = static_cast<LONG>(kNewDst);
  EXPECT_TRUE(HW_ReplaceDstIP(kNewDst));
  auto sets = CallsOf("ETH.CmmndEC");
  ASSERT_EQ(sets.size(), 2u);
  EXPECT_EQ(Hex(sets[0].Payload), "06 0A 01 02 03") << "only channel 1 differs";
  EXPECT_EQ(sets[0].DstIP, DEV_IPV4(192, 168, 9, 1));
  EXPECT_EQ(sets[1].Ind, static_cast<int>(ETH_RESTART));
  EXPECT_EQ(CallsOf("ETH.Cmmnd").size(), 4u) << "three reads, then channel 1 once more";
  EXPECT_EQ(e->DevData.arr_IP_DST_ADDR[1], kNewDst);
  EXPECT_EQ(e->DevData.Vals.IP_DST_ADDR.Val, kNewDst);
  EXPECT_NE(Logged().find("ETH_CT_RESTART"), std::string::npos);
  EXPECT_NE(Logged().find("6   IP: 127.0.0.1"), std::string::npos);

  // All three channels on the new address already: nothing set, the stored value kept.
  StubReset();
  StubResults[{"ETH.Cmmnd", ETH_GET_SOCK_IP_DST_ADDR, -1}] = static_cast<LONG>(kNewDst);
  e->DevData.Vals.IP_DST_ADDR.Val = 0x12345678;
  EXPECT_TRUE(HW_ReplaceDstIP(kNewDst));
  EXPECT_TRUE(CallsOf("ETH.CmmndEC").empty());
  EXPECT_EQ(e->DevData.Vals.IP_DST_ADDR.Val, 0x12345678u);

  // A channel that refuses: no restart, nothing stored, false.
  StubReset();
  StubResults[{"ETH.Cmmnd", ETH_GET_SOCK_IP_DST_ADDR, -1}] = 0;
  StubResults[{"ETH.CmmndEC", ETH_SET_SOCK_IP_DST_ADDR, 7}] = -1;
  EXPECT_FALSE(HW_ReplaceDstIP(kNewDst));
  for (const auto& c : CallsOf("ETH.CmmndEC")) EXPECT_NE(c.Ind, static_cast<int>(ETH_RESTART));
  EXPECT_EQ(e->DevData.Vals.IP_DST_ADDR.Val, 0x12345678u);
}

// A refused destination on a PLX device: false, and that device is neither restarted nor
// read back; a device in an access object without an access point is reported.
TEST_F(DevMaintTest, ReplaceDstIPRefusedAndReported) {
  T_DEV_DATA_PLX* p = DevList_PLX.AddDev_PLX_UDP(0x50);
  p->Data.iAO = 3;
  p->Data.iAP = 0;
  p->DevData.Vals_PLX_CONN.IP_ADDR.Val = DEV_IPV4(192, 168, 1, 50);
  StubResults[{"PLX.CmmndData", PLX_SET_DST_IP, 2}] = -1;
  EXPECT_FALSE(HW_ReplaceDstIP(kNewDst));
  ASSERT_EQ(StubCalls.size(), 1u);
  EXPECT_EQ(StubCalls[0].DstIP, DEV_IPV4(192, 168, 1, 50));
  EXPECT_NE(Logged().find("pDev->Data.iAP != 0"), std::string::npos);
  EXPECT_NE(Logged().find("функция HW_ReplaceDstIP"), std::string::npos);
}
