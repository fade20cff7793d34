// Shared fixture of the upload and Server tests: a temporary folder holding the log (read
// back as UTF-8), a clock whose long waits (1 s and more) return at once while short ones
// are real, shortened device waits, and a small hardware configuration built in memory:
// device records of each family pointed at simulated devices, access objects with their
// access points, and person groups with their permissions.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "dev.h"
#include "eth_udp_dev.h"
#include "log.h"
#include "mrvt1_udp_dev.h"
#include "mrvt2_udp_dev.h"
#include "platform/base/clock.h"
#include "platform/base/codepage.h"
#include "platform/fs/path.h"
#include "plx_udp_dev.h"
#include "prj/data/upload/pg_data.h"
#include "prj/dataexch/hw_ao.h"
#include "udp_fam_dev.h"
#include "tests/prj/hw/family_state.h"
#include "tests/support/common/test_common.h"
#include "zrg_udp_dev.h"

namespace upl {

namespace fs = std::filesystem;

using FastClock = vsttest::FastSleepClock;

// The log in a temporary folder, the family sockets on free local ports, reply waits shorter
// than the devices'. The lock wait stays at its full length: the cases of one program run in
// parallel processes that share the family mutexes (unless a fixture makes them its own,
// hwtest::PrivateFamilyMutexes), so a short wait would fail on a neighbour.
class CnfgFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = vsttest::MakeTempDir("/tmp/vst_srv2_XXXXXX");
    ASSERT_FALSE(dir_.empty());
    SetClock(&clock_);
    OverrideModuleFilePath(dir_ + "/Program");
    vsttest::LogInto(dir_, u"srv.log");
    hwtest::SetFamilyReplyWaits(hwtest::TEST_REPLY_WAIT_MS);
    ASSERT_TRUE(hwtest::BindFamilySockets());
  }
  void TearDown() override {
    PG_Tree.Clear();
    AO_Tree.Clear();
    for (DEV_LIST* l : {&DevList_QX_RS485, &DevList_QX_UDP, &DevList_PLX, &DevList_ZRG, &DevList_MRVT1,
                        &DevList_MRVT2, &DevList_ETH})
      l->Clear();
    hwtest::CloseFamilySockets();
    hwtest::RestoreFamilyReplyWaits();
    DevLockWaitMs = DEV_LOCK_WAIT_MS;
    LogResetState();
    SetClock(nullptr);
    OverrideModuleFilePath("");
    vsttest::RemoveDir(dir_);
  }

  // Everything logged so far, as UTF-8.
  std::string Logged() const {
    std::string all;
    for (const auto& e : fs::directory_iterator(dir_)) {
      if (e.path().filename().string().rfind("srv.log", 0) != 0) continue;
      std::ifstream f(e.path(), std::ios::binary);
      all += std::string(std::istreambuf_iterator<char>(f), {});
    }
    return Utf8FromCp1251(all);
  }
  void MarkLog() { mark_ = Logged().size(); }
  std::string LoggedSinceMark() const { return Logged().substr(mark_); }

  // ---- the configuration ----
  T_DEV_DATA_PLX* Plx(DWORD sn, DWORD ip) {
    T_DEV_DATA_PLX* p = DevList_PLX.AddDev_PLX_UDP(sn);
    p->DevData.Vals_PLX_CONN.IP_ADDR.Val = ip;
    return p;
  }
  T_DEV_DATA_ZRG* Zrg(DWORD sn, DWORD ip) {
    T_DEV_DATA_ZRG* p = DevList_ZRG.AddDev_ZRG_UDP(sn);
    p->DevData.Vals_ZRG_CONN.IP_ADDR.Val = ip;
    return p;
  }
  T_DEV_DATA_MRVT* Mrvt1(DWORD sn, DWORD ip) {
    T_DEV_DATA_MRVT* p = DevList_MRVT1.AddDev_MRVT1_UDP(sn);
    p->DevData.Vals_MRVT_CONN.IP_ADDR.Val = ip;
    return p;
  }
  T_DEV_DATA_MRVT* Mrvt2(DWORD sn, DWORD ip) {
    T_DEV_DATA_MRVT* p = DevList_MRVT2.AddDev_MRVT2_UDP(sn);
    p->DevData.Vals_MRVT_CONN.IP_ADDR.Val = ip;
    return p;
  }
  T_DEV_DATA_QX_UDP* QxUdp(DWORD sn, DWORD ethIp, DWORD ch, DWORD addr) {
    T_DEV_DATA_QX_UDP* p = DevList_QX_UDP.AddDev_QX_UDP(addr, sn);
    p->DevData.Vals_QX_ETH_CONN.IP_ADDR.Val = ethIp;
    p->DevData.Vals_QX_ETH_CONN.I_CH.Val = ch;
    return p;
  }
  T_DEV_DATA_QX_RS485* QxRs485(DWORD sn, DWORD addr) { return DevList_QX_RS485.AddDev_QX_RS485(addr, sn); }

  // An access object with one access point per device (null: a plain location).
  T_ELEM_AO* AO(std::initializer_list<T_DEV_DATA*> devs) {
    T_ELEM_AO ao;
    auto* pAO = static_cast<T_ELEM_AO*>(AO_Tree.AddRoot(&ao, sizeof ao));
    ao.list_AP.Init();
    for (T_DEV_DATA* d : devs) {
      T_ELEM_AP_DEV ap;
      ap.EDT = d ? d->Data.Type : 0;
      ap.Data.pDev = d;
      ap.Data.iDev = d ? d->iE : 0;
      ap.Data.iAO = pAO->iE;
      ap.Data.pAO = pAO;
      pAO->list_AP.Add(&ap, sizeof ap);
    }
    return pAO;
  }
  // A group with PG.ID `id` permitted to pass the access objects.
  T_ELEM_PG* Group(DWORD id, std::initializer_list<T_ELEM_AO*> aos, T_ELEM_PG* parent = nullptr, DWORD wt = 0) {
    T_ELEM_PG e;
    e.Data.Id = id;
    e.Data.Id_Parent = parent ? parent->Data.Id : 0;
    e.Data.Id_WT = wt;
    for (T_ELEM_AO* a : aos) {
      T_ELEM_PG_AO pa;
      pa.iE = a->iE;
      pa.pAO = a;
      e.Data.list_AO.AddKeepId(&pa, sizeof pa);
    }
    return AddPG(&e, parent);
  }

  std::string dir_;
  FastClock clock_;
  std::size_t mark_ = 0;
};

inline std::size_t Count(const std::string& text, const std::string& what) {
  std::size_t n = 0;
  for (std::size_t p = text.find(what); p != std::string::npos; p = text.find(what, p + 1)) ++n;
  return n;
}

}  // namespace upl
