/*
 * Builds one installation out of simulated devices, records it as the program's own configuration,
 * and raises events on it. Devices::Start gives each simulator its identity values and address.
 * Configure then reads those addresses and serial numbers into the global device lists, hangs the
 * devices on access objects, and writes DEV_INFO and the hardware files from them, so Start has to
 * come first. RaiseStep works on the running simulators alone and needs none of the lists, which
 * Configure empties before it returns.
 */
#include "demo_devices.h"

#include <cstring>
#include <ctime>
#include <initializer_list>

#include "evnt_test_support.h"
#include "platform/base/codepage.h"
#include "platform/base/msprintf.h"
#include "prj/data/hw_cnfg.h"
#include "prj/dataexch/hw_ao.h"
#include "prj/funct/u_db.h"
#include "prj/hw/inc/plx_udp_dev.h"
#include "prj/hw/inc/udp_fam_dev.h"

namespace demo {

namespace {

// The result is false in every case, so a caller can report and fail in one expression; a null err
// just drops the reason.
bool Fail(std::string* err, const std::string& why) {
  if (err) *err = why;
  return false;
}

// The object's own row: device, type, serial number and access point are all 0, which sets it
// apart from the rows Attach writes.
bool ObjectRow(const T_ELEM_AO* pAO, const char* name) {
  return DB_Exe(Cp1251FromUtf8(ms_format("INSERT INTO DEV_INFO (ID_DEV, TYPE, SN, ID_AP, ID_AO, NAME) VALUES (0, 0, 0, 0, "
                                         "%u, '%s')",
                                         pAO->iE, name))
                    .c_str());
}

// The device at a new access point of the object, and its DEV_INFO row.
bool Attach(T_DEV_DATA* pDev, DWORD sn, T_ELEM_AO* pAO, const char* name) {
  // The access point has to exist before the statement is built, because the row stores its iE.
  const T_ELEM_AP_DEV* pAP = AttachDevice(pDev, pAO, Utf16FromUtf8(name));
  // The swapped serial number is printed as signed 32-bit, so a value of 0x80000000 or more enters
  // the table as a negative number.
  const std::string sql = ms_format("INSERT INTO DEV_INFO (ID_DEV, TYPE, SN, ID_AP, ID_AO, NAME) VALUES (%u, %u, %i, %u, "
                                    "%u, '%s')",
                                    pDev->iE, pDev->Data.Type, static_cast<std::int32_t>(evtest::Swap(sn)), pAP->iE,
                                    pAO->iE, name);
  return DB_Exe(Cp1251FromUtf8(sql).c_str());
}

// Local time, not UTC. tm_year counts from 1900 and tm_mon from 0, so March 2025 (125, 2) becomes
// 25, 3; a year before 2000 would not fit the byte.
T_MRVT_TIME TermTime(std::uint32_t t) {
  const std::time_t tt = t;
  std::tm lt{};
  localtime_r(&tt, &lt);
  return T_MRVT_TIME{static_cast<BYTE>(lt.tm_year - 100), static_cast<BYTE>(lt.tm_mon + 1),
                     static_cast<BYTE>(lt.tm_mday), static_cast<BYTE>(lt.tm_hour), static_cast<BYTE>(lt.tm_min),
                     static_cast<BYTE>(lt.tm_sec)};
}

}  // namespace

T_ELEM_AO* AddObject(std::u16string_view name) {
  T_ELEM_AO ao;
  ao.EDT = HW_CNFG_IT_LOCATION;
  wcsncpy16(ao.Txt, TREE_TXT_LEN, name);
  auto* pAO = static_cast<T_ELEM_AO*>(AO_Tree.AddRoot(&ao, sizeof ao));
  ao.list_AP.Init();
  return pAO;
}

// Links both ways: the access point gets the index and pointer of device and object, then the
// device gets the indexes back. The device's half must wait for list_AP.Add, since iAP and pE_AP
// come from the element it returns.
T_ELEM_AP_DEV* AttachDevice(T_DEV_DATA* pDev, T_ELEM_AO* pAO, std::u16string_view name) {
  T_ELEM_AP_DEV ap;
  ap.EDT = pDev->Data.Type;
  wcsncpy16(ap.Txt, TREE_TXT_LEN, name);
  ap.Data.iDev = pDev->iE;
  ap.Data.pDev = pDev;
  ap.Data.iAO = pAO->iE;
  ap.Data.pAO = pAO;
  auto* pAP = static_cast<T_ELEM_AP_DEV*>(pAO->list_AP.Add(&ap, sizeof ap));
  pDev->Data.iAO = pAO->iE;
  pDev->Data.iAP = pAP->iE;
  pDev->Data.bAttached = 1;
  pDev->pE_AP = pAP;
  return pAP;
}

namespace {

// A word of four bytes in the order the device sends them.
constexpr std::uint32_t Word(std::uint8_t b0, std::uint8_t b1, std::uint8_t b2, std::uint8_t b3) {
  // b0 lands in the lowest byte: Word(1, 2, 0, 3) is 0x03000201. b3 is widened to unsigned first,
  // because a byte of 0x80 or more shifted by 24 would overflow int.
  return b0 | (b1 << 8) | (b2 << 16) | (static_cast<std::uint32_t>(b3) << 24);
}

// What every device answers about itself as a real one does: its own serial number (the
// parameter pages address every later command to it), a software version, a model and a
// sound battery.
constexpr std::uint16_t kGetSn = sim::Code(0x03, 0x02), kGetSwVer = sim::Code(0x01, 0x01),
                        kGetModel = sim::Code(0x01, 0x03);

// The battery code is a parameter because it differs by family: 0x08, 0x01 for the PLX controller,
// 0x06, 0x01 for both terminals.
void Identify(sim::FamDevSim& d, std::uint32_t swVer, std::uint32_t model, std::uint16_t battery) {
  d.SetValue(kGetSn, d.SN());
  d.SetValue(kGetSwVer, swVer);
  d.SetValue(kGetModel, model);
  d.SetValue(battery, 1);  // "батарея исправна"
}

}  // namespace

bool Devices::Start(std::uint8_t first) {
  // With first 101 the converter takes 101 and the others 102 to 105; first 0 stays 0 for each
  // device. Above 251 the last hosts would wrap past 255.
  auto host = [&](int i) { return static_cast<std::uint8_t>(first ? first + i : 0); };
  if (!eth.Start(host(0))) return false;
  // These four bytes are QX_SN, lowest byte first. Configure writes the constant, so the two must
  // change together.
  eth.AddQx(QX_CH, QX_ADDR, {0x31, 0x32, 0x33, 0x34});
  eth.SetQxValue(QX_CH, QX_ADDR, 0x01, 0x01, Word(1, 2, 0, 3));
  eth.SetQxValue(QX_CH, QX_ADDR, 0x01, 0x03, Word(2, 0, 1, 0));
  Identify(plx, Word(2, 3, 0, 1), Word(1, 0, 0, 1), sim::Code(0x08, 0x01));
  zrg.SetValue(0x03, 0x02, zrg.SN());
  zrg.SetValue(0x01, 0x01, Word(4, 1, 2, 0));
  zrg.SetValue(0x01, 0x03, Word(4, 7, 0, 2));
  zrg.SetValue(0x08, 0x01, 1);
  Identify(m1, Word(1, 5, 0, 2), Word(0, 1, 0, 1), sim::Code(0x06, 0x01));
  Identify(m2, Word(2, 1, 0, 4), Word(0, 2, 0, 1), sim::Code(0x06, 0x01));
  int i = 1;
  // Counting starts at 1 because the converter already has host 0 of the range; the order of this
  // list decides which address each device gets.
  for (sim::UdpDevSim* d : std::initializer_list<sim::UdpDevSim*>{&plx, &zrg, &m1, &m2})
    if (!d->Start(host(i++))) return false;
  return true;
}

void Devices::SendEventsTo(std::uint32_t addr) {
  for (std::uint8_t sock = 5; sock <= 7; ++sock) eth.SetSockDst(sock, addr);
}

void Devices::Stop() {
  for (sim::UdpDevSim* d : std::initializer_list<sim::UdpDevSim*>{&m2, &m1, &zrg, &plx}) d->Stop();
  eth.Stop();
}

bool Configure(const Devices& d, bool turnstileApart, std::string* err, std::uint32_t eventsTo) {
  if (!DB_Exe("DELETE FROM DEV_INFO")) return Fail(err, "DEV_INFO is not emptied");
  T_DEV_DATA_ETH* pEth = DevList_ETH.AddDev_ETH_UDP(ETH_SN);
  pEth->DevData.Vals.IP_ADDR.Val = d.eth.Addr();
  // With eventsTo 0 the destination fields stay as AddDev_ETH_UDP left them.
  if (eventsTo) {
    pEth->DevData.Vals.IP_DST_ADDR.Val = eventsTo;
    for (DWORD& a : pEth->DevData.arr_IP_DST_ADDR) a = eventsTo;
  }
  T_DEV_DATA_QX_UDP* pQx = DevList_QX_UDP.AddDev_QX_UDP(QX_ADDR, QX_SN);
  pQx->DevData.Vals_QX_ETH_CONN.IP_ADDR.Val = d.eth.Addr();
  pQx->DevData.Vals_QX_ETH_CONN.I_CH.Val = QX_CH;
  pQx->DevData.DoorSensorUsed = 1;
  pQx->Data.Reader_1 = 1;
  // The QX controller is recorded a second time in the converter's channel table, by index and
  // pointer, so it must already be in its own list.
  pEth->DevData.ChData[QX_CH].NumOfQX_Devs = 1;
  pEth->DevData.ChData[QX_CH].QX_DevData[0].SN = QX_SN;
  pEth->DevData.ChData[QX_CH].QX_DevData[0].iDev = pQx->iE;
  pEth->DevData.ChData[QX_CH].QX_DevData[0].pDevData = pQx;
  T_DEV_DATA_PLX* pPlx = DevList_PLX.AddDev_PLX_UDP(d.plx.SN());
  pPlx->DevData.Vals_PLX_CONN.IP_ADDR.Val = d.plx.Addr();
  pPlx->Data.Reader_1 = 1;
  T_DEV_DATA_ZRG* pZrg = DevList_ZRG.AddDev_ZRG_UDP(d.zrg.SN());
  pZrg->DevData.Vals_ZRG_CONN.IP_ADDR.Val = d.zrg.Addr();
  pZrg->Data.Reader_1 = 1;
  T_DEV_DATA_MRVT* pM1 = DevList_MRVT1.AddDev_MRVT1_UDP(d.m1.SN());
  pM1->DevData.Vals_MRVT_CONN.IP_ADDR.Val = d.m1.Addr();
  T_DEV_DATA_MRVT* pM2 = DevList_MRVT2.AddDev_MRVT2_UDP(d.m2.SN());
  pM2->DevData.Vals_MRVT_CONN.IP_ADDR.Val = d.m2.Addr();

  T_ELEM_AO* pMain = AddObject(u"Главный вход");
  T_ELEM_AO* pBuilding = turnstileApart ? AddObject(u"Здание") : pMain;
  // The chain stops at the first failed insert, and the object rows come before the device rows.
  // When the turnstile is not apart, pBuilding is pMain, so its row is not written twice.
  bool ok = ObjectRow(pMain, "Главный вход") && (!turnstileApart || ObjectRow(pBuilding, "Здание")) &&
            Attach(pQx, QX_SN, pMain, "Дверь QX") && Attach(pPlx, d.plx.SN(), pMain, "Турникет PLX") &&
            Attach(pZrg, d.zrg.SN(), pBuilding, "Турникет ZRG") && Attach(pM1, d.m1.SN(), pMain, "Терминал 1") &&
            Attach(pM2, d.m2.SN(), pMain, "Терминал 2");
  if (!ok) Fail(err, "DEV_INFO is not written");
  // Saving needs the lists still filled; the clearing below runs on success and failure alike.
  if (ok && !SaveHW_Cnfg()) ok = Fail(err, "the hardware files are not written");
  ClearHW_Cnfg();
  return ok;
}

void RaiseStep(Devices& d, std::uint32_t idBase, std::uint32_t k, std::uint32_t now, std::uint32_t cardFirst,
               std::uint32_t cards) {
  // Two ids per step keep neighbouring steps apart: with idBase 100, step 3 uses 106 and 107, step
  // 4 starts at 108.
  const std::uint32_t id = idBase + 2 * k;
  const std::uint32_t card = cardFirst + (cards ? k % cards : 0);
  // Half a range ahead, so that two different cards appear in one step: with 10 cards and k = 7
  // the offsets are 7 and 2. An empty range falls back to cardFirst and avoids dividing by zero.
  const std::uint32_t other = cardFirst + (cards ? (k + cards / 2) % cards : 0);
  d.zrg.PushEvent(evtest::CtrlEvnt(id, now, 7, 1, card));         // card at the entry reader
  d.zrg.PushEvent(evtest::CtrlEvnt(id + 1, now + 1, 8, 1, 0));    // the passage done
  d.plx.PushEvent(evtest::CtrlEvnt(id, now, 6, 1, other));        // card at the entry reader
  d.m2.PushEvent(evtest::TermEvnt(id, TermTime(now), 7, 3, card));  // entry registered
  d.eth.PushEvent(QX_CH, QX_ADDR, evtest::CtrlEvnt(id, now, 10, 1, other));  // card at the entry reader
  // First at k = 35, then 71, never on the opening step. It takes id + 1 because this device's
  // entry above already used id.
  if (k % DEMO_REFUSED_EVERY == DEMO_REFUSED_EVERY - 1) d.plx.PushEvent(evtest::CtrlEvnt(id + 1, now + 1, 10, 1, 0));  // the passage refused
  // At k = 7, 15 and so on; m1 gets no other event here, so id is free on it.
  if (k % 8 == 7) d.m1.PushEvent(evtest::TermEvnt(id, TermTime(now), 3, 1, 0));  // battery low
}

}  // namespace demo
