// The hardware pages offscreen against the real engine: DEV_INFO as the hardware bar rewrites
// it from the configuration in memory (rows, reversed serial numbers above 2^31, names as
// stored, the whole rewrite refused when one row is), the access-object tree page (locations
// by name, Enter and Esc), the door panel (its rows and buttons, the opening request on the
// wire to a scripted Server), and the bar itself: its permission view, the activation's
// checks and the configuration archive's buttons.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <netinet/in.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <thread>
#include <string>
#include <vector>

#include "platform/base/codepage.h"
#include "prj/client/client.h"
#include "prj/client/init.h"
#include "prj/data/funct.h"
#include "prj/dataexch/datafiles.h"
#include "prj/data/funct_dlg.h"
#include "prj/data/hw_cnfg.h"
#include "prj/data/pg_tree.h"
#include "prj/gui/client/cdlg_hw_ao.h"
#include "prj/gui/client/cdlg_hw_cnfg.h"
#include "prj/gui/client/cdlg_hw_cntrl.h"
#include "prj/gui/client/cdlg_pz.h"
#include "prj/gui/client/hw_cnfg_archive.h"
#include "prj/hw/inc/dev_info.h"
#include "prj/server/mssg_types.h"
#include "tests/prj/gui/client/client_db_test.h"
#include "tests/support/ui/ui_harness.h"

namespace {

namespace fs = std::filesystem;

const auto* kEnv = ::testing::AddGlobalTestEnvironment(new toolkit_test::Env);

struct DevInfoRow {
  std::string idDev, type, sn, idAP, idAO, name;
  bool operator==(const DevInfoRow&) const = default;
};
std::ostream& operator<<(std::ostream& o, const DevInfoRow& r) {
  return o << "{" << r.idDev << "," << r.type << "," << r.sn << "," << r.idAP << "," << r.idAO << ",'" << r.name << "'}";
}

// Every box answered and its text recorded, until ResetModals.
std::string ReadFile(const std::string& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

struct BoxRecorder {
  std::vector<std::u16string> texts;
  ui_test::ModalAction next;
  BoxRecorder() {
    next = [this](CDialog* d) {
      texts.push_back(toolkit_test::ReadInfo(d).text);
      d->EndDialog(IDOK);
      ui_test::OnNextModal(next);
    };
    ui_test::OnNextModal(next);
  }
  ~BoxRecorder() { ui_test::ResetModals(); }
};

void OnRow(T_DB_TBL_FIELD* f, void* user) {
  std::string c[6];
  for (int i = 0; i < 6; ++i) {
    char buf[300] = {};
    if (f[i].Type == DB_TBL_FIELD_TYPE_TEXT) f[i].ToTxt(buf, sizeof buf);
    else if (f[i].Type != DB_TBL_FIELD_TYPE_UNDEFINED) std::snprintf(buf, sizeof buf, "%u", f[i].ToU32());
    c[i] = i == 5 ? Utf8FromCp1251(buf) : buf;
  }
  static_cast<std::vector<DevInfoRow>*>(user)->push_back({c[0], c[1], c[2], c[3], c[4], c[5]});
}

// DEV_INFO in the order the rewrite inserted it (the table has no key: insertion order).
std::vector<DevInfoRow> DevInfoRows() {
  std::vector<DevInfoRow> v;
  EXPECT_TRUE(DB_Select("SELECT ID_DEV, TYPE, SN, ID_AP, ID_AO, NAME FROM DEV_INFO", 6, OnRow, &v));
  return v;
}

T_ELEM_AO* AddObject(const std::u16string& name) {
  T_ELEM_AO ao;
  ao.EDT = HW_CNFG_IT_LOCATION;
  wcsncpy16(ao.Txt, TREE_TXT_LEN, name);
  auto* p = static_cast<T_ELEM_AO*>(AO_Tree.AddRoot(&ao, sizeof ao));
  ao.list_AP.Init();
  return p;
}

void Attach(T_DEV_DATA* pDev, T_ELEM_AO* pAO, const std::u16string& name) {
  T_ELEM_AP_DEV ap;
  ap.EDT = pDev->Data.Type;
  wcsncpy16(ap.Txt, TREE_TXT_LEN, name);
  ap.Data.iDev = pDev->iE;
  ap.Data.pDev = pDev;
  ap.Data.iAO = pAO->iE;
  ap.Data.pAO = pAO;
  auto* p = static_cast<T_ELEM_AP_DEV*>(pAO->list_AP.Add(&ap, sizeof ap));
  pDev->Data.iAO = pAO->iE;
  pDev->Data.iAP = p->iE;
  pDev->Data.bAttached = 1;
  pDev->pE_AP = p;
}

class HwPages : public cltest::MainWindowDb {
 protected:
  void SetUp() override {
    cltest::MainWindowDb::SetUp();
    if (HasFatalFailure()) return;
    InitImgList();
  }
  void TearDown() override {
    for (cDlg_Form* f : std::initializer_list<cDlg_Form*>{&Dlg_HW_Cntrl, &Dlg_HW_AO})
      if (f->IsWindow()) f->DestroyWindow();
    ClearHW_Cnfg();
    cltest::MainWindowDb::TearDown();
  }
  // An entrance with a PLX controller (the serial number 16909060) and a ZRG turnstile whose
  // reversed serial number is above 2^31, a store with an MRVT2 terminal, an empty yard.
  void Configure() {
    auto* plx = DevList_PLX.AddDev_PLX_UDP(16909060u);
    auto* zrg = DevList_ZRG.AddDev_ZRG_UDP(0x000000F1u);
    auto* m2 = DevList_MRVT2.AddDev_MRVT2_UDP(0x0A0B0C0Du);
    T_ELEM_AO* entrance = AddObject(u"Проходная д'Артаньяна");
    Attach(plx, entrance, u"Дверь");
    Attach(zrg, entrance, u"Турникет");
    T_ELEM_AO* store = AddObject(u"Склад");
    Attach(m2, store, u"Терминал");
    AddObject(std::u16string(60, u'Ж') + u"ЭЮЯ" + std::u16string(60, u'ё'));
  }
};

// The tree pages hold the shared image list: a second build keeps that list and its picture
// indexes; only after the list is freed does the next call build a new one.
TEST_F(HwPages, ImageListIsBuiltOnceUntilFreed) {
  const HIMAGELIST list = hImgList;
  ASSERT_NE(list, nullptr);
  const int count = ImageList_GetImageCount(list);
  const std::int32_t door = iImg_Door, turnstile = iImg_Turnstile, last = iImg_261;
  InitImgList();
  EXPECT_EQ(hImgList, list);
  EXPECT_EQ(ImageList_GetImageCount(hImgList), count);
  EXPECT_EQ(iImg_Door, door);
  EXPECT_EQ(iImg_Turnstile, turnstile);
  EXPECT_EQ(iImg_261, last);
  FreeImgList();
  EXPECT_EQ(hImgList, nullptr);
  InitImgList();
  ASSERT_NE(hImgList, nullptr);
  EXPECT_EQ(ImageList_GetImageCount(hImgList), count);
  EXPECT_EQ(iImg_261, last);
}

// Each object's row, then its access points' rows; serial numbers with their bytes reversed
// and read back unsigned; names in Windows-1251, the apostrophe kept, a long one cut to 99
// bytes. A second rewrite replaces the rows.
TEST_F(HwPages, DevInfoRowsFollowTheConfiguration) {
  ASSERT_TRUE(DB_Exe("INSERT INTO DEV_INFO (ID_DEV, TYPE, SN, ID_AP, ID_AO, NAME) VALUES (9, 3, 5, 9, 9, 'old')"));
  Configure();
  ASSERT_TRUE(WriteDevInfo());
  const std::string longName = Utf8FromUtf16(std::u16string(60, u'Ж') + u"ЭЮЯ" + std::u16string(36, u'ё'));
  const std::vector<DevInfoRow> want = {
      {"0", "0", "0", "0", "1", "Проходная д'Артаньяна"},
      {"1", "3", "67305985", "1", "1", "Дверь"},
      {"1", "4", "4043309056", "2", "1", "Турникет"},
      {"0", "0", "0", "0", "2", "Склад"},
      {"1", "6", "218893066", "1", "2", "Терминал"},
      {"0", "0", "0", "0", "3", longName},
  };
  EXPECT_EQ(DevInfoRows(), want);
  LoadDevInfo();
  AcquireSRWLockShared(&DevInfoLock);
  std::vector<DWORD> sns;
  for (LIST_ELEM* e = DevInfoList.GetFirst(); e; e = e->pNE) sns.push_back(static_cast<T_DEV_INFO*>(e)->SN);
  ReleaseSRWLockShared(&DevInfoLock);
  EXPECT_EQ(sns, (std::vector<DWORD>{0, 67305985u, 4043309056u, 0, 218893066u, 0}));

  ClearHW_Cnfg();
  ASSERT_TRUE(WriteDevInfo());
  EXPECT_TRUE(DevInfoRows().empty()) << "no access objects: an empty table";
}

// The database refuses one row: nothing of the rewrite stays, the rows before it remain.
TEST_F(HwPages, RefusedRowKeepsThePreviousRows) {
  Configure();
  ASSERT_TRUE(WriteDevInfo());
  const std::vector<DevInfoRow> before = DevInfoRows();
  ASSERT_EQ(before.size(), 6u);
  ASSERT_TRUE(DB_Exe(Cp1251FromUtf8("ALTER TABLE DEV_INFO ADD CONSTRAINT DEV_INFO_TEST_NAME CHECK (NAME <> 'Отказ')").c_str()));
  T_ELEM_AO* extra = AddObject(u"Новый корпус");
  Attach(DevList_PLX.AddDev_PLX_UDP(77u), extra, u"Отказ");
  EXPECT_FALSE(WriteDevInfo());
  EXPECT_EQ(DevInfoRows(), before);
}

// New locations: an empty name and a sibling of the same name are refused, the same name
// elsewhere and a name that only begins like a sibling's are taken; Enter and Esc leave the
// page open.
TEST_F(HwPages, LocationsByNameAndKeysThatDoNotClose) {
  BoxRecorder rec;
  std::vector<std::u16string>& boxes = rec.texts;
  ASSERT_TRUE(Dlg_HW_AO.Create(3, 0, 0, 400, 600, IDD_DLG_HW_AO, &main_));
  auto add = [&](const char16_t* name, bool child) {
    Dlg_HW_AO.m_cb_Name.SetWindowText(name);
    if (child) Dlg_HW_AO.OnBnClickedButtonAddItem();
    else Dlg_HW_AO.OnBnClickedButtonNewLocation();
  };
  struct Case {
    const char16_t* name;
    bool child;
    const char16_t* box;  // null: taken
  };
  const Case cases[] = {
      {u"", false, u"Введите название точки доступа"},
      {u"Корпус", false, nullptr},
      {u"Корпус", false, u"Расположение с таким именем уже создано.\r\nИзмените имя или используйте цифры."},
      {u"Корп", false, nullptr},
  };
  for (const Case& c : cases) {
    boxes.clear();
    add(c.name, c.child);
    if (c.box) {
      ASSERT_EQ(boxes.size(), 1u) << Utf8FromUtf16(c.name);
      EXPECT_EQ(boxes[0], c.box);
    } else {
      EXPECT_TRUE(boxes.empty()) << Utf8FromUtf16(boxes.empty() ? u"" : boxes[0]);
    }
  }
  ASSERT_EQ(AO_Tree.GetCnt(), 2u);
  // Under the first "Корпус": "Корпус" again is another place; twice is refused.
  T_TREE_ELEM* first = AO_Tree.GetFirst();
  Dlg_HW_AO.m_tree_AO.SelectItem(first->TreeItemData.hItem);
  ui_test::Pump();
  ASSERT_EQ(Dlg_HW_AO.m_tree_AO.m_pSelItemData, first);
  boxes.clear();
  add(u"Корпус", true);
  EXPECT_TRUE(boxes.empty());
  ASSERT_EQ(Dlg_HW_AO.m_tree_AO.m_pSelItemData, first) << "the new location is not selected";
  ASSERT_EQ(Dlg_HW_AO.m_tree_AO.m_hSelItem, first->TreeItemData.hItem);
  ASSERT_NE(Dlg_HW_AO.m_tree_AO.GetChildItem(first->TreeItemData.hItem), 0u);
  add(u"Корпус", true);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0], u"В выбранной группе уже есть элемент с таким именем.\r\nИзмените имя или используйте цифры.");
  EXPECT_EQ(AO_Tree.GetCnt(), 3u);
  Dlg_HW_AO.ShowWindow(SW_SHOW);
  ui_test::Pump();
  ASSERT_TRUE(Dlg_HW_AO.GetStyle() & WS_VISIBLE);
  for (int key : {Qt::Key_Return, Qt::Key_Escape}) {
    ui_test::Key(Dlg_HW_AO.m_tree_AO.m_hWnd, key);
    ui_test::Pump();
    EXPECT_TRUE(Dlg_HW_AO.IsWindow() && (Dlg_HW_AO.GetStyle() & WS_VISIBLE)) << key;
  }
}

// A scripted Server on the hardware port: it records the request and answers with `rslt`.
class ScriptedHwPort {
 public:
  explicit ScriptedHwPort(BYTE rslt) : rslt_(rslt) {
    fd_ = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(0x7F000001);
    a.sin_port = 0;
    ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t l = sizeof a;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &l);
    port_ = ntohs(a.sin_port);
    cltest::EnsureLinkKey();
    thr_ = std::thread([this] {
      BYTE buf[256];
      sockaddr_in from{};
      socklen_t fl = sizeof from;
      const ssize_t n = ::recvfrom(fd_, buf, sizeof buf, 0, reinterpret_cast<sockaddr*>(&from), &fl);
      if (n <= 0) return;
      // On the workstation link: the request verified, the reply sealed for it.
      LINK_TRAILER t;
      const int l = LinkOpen(buf, static_cast<int>(n), &t);
      if (l < static_cast<int>(sizeof(MSSG_HDR))) return;
      got_.assign(buf, buf + l);
      BYTE r[sizeof(MSSG_HDR) + LINK_TRAILER_LEN];
      MSSG_HDR h;
      std::memcpy(&h, buf, sizeof h);
      h.Data = rslt_;
      h.MssgLen = sizeof h;
      std::memcpy(r, &h, sizeof h);
      const int m = LinkSeal(r, sizeof h, LINK_KIND_REPLY, t.Session, 0, t.Counter);
      ::sendto(fd_, r, static_cast<std::size_t>(m), 0, reinterpret_cast<sockaddr*>(&from), fl);
    });
  }
  ~ScriptedHwPort() {
    ::shutdown(fd_, SHUT_RDWR);
    if (thr_.joinable()) thr_.join();
    ::close(fd_);
  }
  int Port() const { return port_; }
  std::vector<BYTE> Got() {
    if (thr_.joinable()) thr_.join();
    return got_;
  }
  // What came until now (a request is answered before its sender goes on), the port closed.
  std::vector<BYTE> Stop() {
    ::shutdown(fd_, SHUT_RDWR);
    return Got();
  }

 private:
  BYTE rslt_;
  int fd_ = -1;
  int port_ = 0;
  std::thread thr_;
  std::vector<BYTE> got_;
};

// The panel lists the doors and turnstiles (not objects, rows without serial number or
// terminals); a row's type enables its buttons (a QX controller on a local RS-485 line none);
// the request carries the serial number as the device holds it, Dir 0 for a door and the
// direction for a turnstile; an error result is shown in its box.
TEST_F(HwPages, DoorPanelRowsButtonsAndRequests) {
  for (const char* row : {"0, 0, 0, 0, 1, 'Проходная'", "4, 3, 67305985, 1, 1, 'Дверь PLX'",
                          "5, 4, -251658240, 2, 1, 'Турникет'", "6, 6, 99, 3, 1, 'Терминал'",
                          "7, 2, 0, 4, 1, 'Без номера'", "8, 1, 55, 5, 1, 'Дверь RS-485'"})
    ASSERT_TRUE(DB_Exe(
        Cp1251FromUtf8(std::string("INSERT INTO DEV_INFO (ID_DEV, TYPE, SN, ID_AP, ID_AO, NAME) VALUES (") + row + ")")
            .c_str()));
  LoadDevInfo();
  ASSERT_TRUE(Dlg_HW_Cntrl.Create(6, 0, 0, 800, 600, IDD_DLG_HW_CNTRL, &main_));
  CListCtrl& lv = Dlg_HW_Cntrl.m_list;
  std::vector<std::u16string> shown;
  for (int i = 0; i < lv.GetItemCount(); ++i) shown.push_back(lv.GetItemText(i, 0));
  ASSERT_EQ(shown, (std::vector<std::u16string>{u"Дверь PLX", u"Турникет", u"Дверь RS-485"}));
  struct Case {
    int item;  // -1: beside the items
    bool door, in, out;
  };
  for (const Case& c : {Case{0, true, false, false}, Case{1, false, true, true}, Case{2, false, false, false},
                        Case{-1, false, false, false}}) {
    POINT pt{lv.GetItemCount() > 0 ? 0 : 0, 0};
    if (c.item >= 0) {
      RECT r{};
      lv.GetItemRect(c.item, &r, LVIR_BOUNDS);
      pt = POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    } else {
      RECT cr{};
      lv.GetClientRect(&cr);
      pt = POINT{cr.right - 2, cr.bottom - 2};
    }
    ui_test::Click(lv.m_hWnd, pt.x, pt.y);
    EXPECT_EQ(Dlg_HW_Cntrl.m_bttn_OpenDoor.IsWindowEnabled() != FALSE, c.door) << c.item;
    EXPECT_EQ(Dlg_HW_Cntrl.m_bttn_OpenIn.IsWindowEnabled() != FALSE, c.in) << c.item;
    EXPECT_EQ(Dlg_HW_Cntrl.m_bttn_OpenOut.IsWindowEnabled() != FALSE, c.out) << c.item;
  }
  clCnfg.ServerIP = htonl(0x7F000001);
  struct Open {
    int item;
    void (cDlg_HW_Cntrl::*press)();
    BYTE rslt;
    DWORD type, sn;
    BYTE dir;
  };
  for (const Open& o : {Open{0, &cDlg_HW_Cntrl::OnBnClickedButtonOpenDoor, 0, 3, 16909060u, 0},
                        Open{1, &cDlg_HW_Cntrl::OnBnClickedButtonOpenOut, 0, 4, 0x000000F1u, 2},
                        Open{1, &cDlg_HW_Cntrl::OnBnClickedButtonOpenIn, 17, 4, 0x000000F1u, 1}}) {
    ScriptedHwPort srv(o.rslt);
    ClHwPort = srv.Port();
    RECT r{};
    lv.GetItemRect(o.item, &r, LVIR_BOUNDS);
    ui_test::Click(lv.m_hWnd, (r.left + r.right) / 2, (r.top + r.bottom) / 2);
    std::vector<std::u16string> boxes;
    {
      BoxRecorder rec;
      (Dlg_HW_Cntrl.*o.press)();
      boxes = rec.texts;
    }
    const std::vector<BYTE> got = srv.Got();
    ASSERT_EQ(got.size(), sizeof(MSSG_OPEN));
    MSSG_OPEN m;
    std::memcpy(&m, got.data(), sizeof m);
    EXPECT_EQ(m.Hdr.Type, MSSG_TYPE_OPEN);
    EXPECT_EQ(m.Hdr.MssgLen, 21);
    EXPECT_EQ(m.DevType, o.type);
    EXPECT_EQ(m.SN, o.sn);
    EXPECT_EQ(m.Dir, o.dir);
    EXPECT_EQ(boxes.size(), o.rslt ? 1u : 0u);
  }
  ClHwPort = 5004;
}

// The activation's hardware check: the lists in order, an error ends it at once (and Server
// is not asked), a warning ends only its list's scan; when it passes, Server is asked to
// reload (here none answers: "Нет ответа от сервера").
TEST_F(HwPages, HardwareCheckOrderErrorsAndWarnings) {
  const char16_t* const kNoReply = u"Нет ответа от сервера";
  struct Case {
    const char* what;
    std::function<void()> build;
    std::vector<std::u16string> boxes;
    bool ok;
  };
  auto plx = [](bool attach, bool direction, T_ELEM_AO* ao) {
    auto* d = DevList_PLX.AddDev_PLX_UDP(0x1000u + DevList_PLX.GetCnt());
    if (direction) d->Data.Reader_1 = 1;
    if (attach) Attach(d, ao, u"Дверь " + std::u16string(1, static_cast<char16_t>(u'0' + DevList_PLX.GetCnt())));
  };
  const std::vector<Case> cases = {
      {"nothing configured", [] {}, {u"В конфигурации нет устройств", kNoReply}, false},
      {"an attached PLX without direction",
       [&] { plx(true, false, AddObject(u"Вход")); },
       {u"В конфигурации есть PLX устройства, для которых не определено направление прохода"}, false},
      {"unattached devices of two lists",
       [&] {
         plx(false, false, nullptr);
         plx(false, false, nullptr);
         DevList_ZRG.AddDev_ZRG_UDP(7u);
       },
       {u"В конфигурации есть неподключенные PLX устройства\r\nСоздайте соответствующую точку доступа для "
        u"устройства\r\nили удалите устройство из списка.",
        u"В конфигурации есть неподключенные ZRG устройства\r\nСоздайте соответствующую точку доступа для "
        u"устройства\r\nили удалите устройство из списка.",
        kNoReply},
       false},
      {"a QX door without its door sensor setting",
       [&] {
         auto* q = DevList_QX_UDP.AddDev_QX_UDP(1, 0x31323334u);
         q->Data.Reader_1 = 1;
         Attach(q, AddObject(u"Вход"), u"Дверь");
       },
       {u"В конфигурации есть VMD|UDP устройства, для которых не определено использование датчика двери"}, false},
      {"a location without devices",
       [&] {
         plx(true, true, AddObject(u"Вход"));
         AddObject(u"Пустой двор");
       },
       {u"В конфигурации есть расположение, в котором нет устройств", kNoReply}, false},
  };
  // A work folder the check's save can write (the files are saved before Server is asked).
  const std::string work = cltest::UseTempWorkDir("/tmp/vst_hw_check_XXXXXX");
  ASSERT_FALSE(work.empty());
  SetDataFileWorkDir(WorkDir);
  for (const Case& c : cases) {
    ClearHW_Cnfg();
    c.build();
    BoxRecorder rec;
    EXPECT_EQ(Dlg_HW_AO.CheckHW_Cnfg(), c.ok) << c.what;
    EXPECT_EQ(rec.texts, c.boxes) << c.what;
  }
  SetDataFileWorkDir("");
  cltest::DropTempWorkDir(work);
}

// Deleting a location takes its whole branch: every device of every access point in it is
// detached (its store erase tried, the failure told in the device layer's box), the objects
// leave every department's permissions, the items leave the tree; another location stays.
TEST_F(HwPages, DeletingALocationTakesItsBranch) {
  T_ELEM_AO* hall = AddObject(u"Корпус");
  T_ELEM_AO floor;
  floor.EDT = HW_CNFG_IT_LOCATION;
  wcsncpy16(floor.Txt, TREE_TXT_LEN, u"Этаж 2");
  auto* pFloor = static_cast<T_ELEM_AO*>(AO_Tree.AddChild(&floor, sizeof floor, hall));
  floor.list_AP.Init();
  T_ELEM_AO* other = AddObject(u"Склад");
  auto* d1 = DevList_PLX.AddDev_PLX_UDP(0x11u);
  auto* d2 = DevList_ZRG.AddDev_ZRG_UDP(0x22u);
  auto* d3 = DevList_PLX.AddDev_PLX_UDP(0x33u);
  Attach(d1, hall, u"Дверь");
  Attach(d2, pFloor, u"Турникет");
  Attach(d3, other, u"Дверь склада");
  T_ELEM_PG pg;
  pg.Data.Id = 10;
  pg.Data.Type = 3;
  for (T_ELEM_AO* ao : {hall, pFloor, other}) {
    T_ELEM_PG_AO pa;
    pa.iE = ao->iE;
    pa.EDT = PG_AO_EDT;
    pa.pAO = ao;
    pa.Flags = 1;
    pg.Data.list_AO.AddKeepId(&pa, sizeof pa);
    ao->cnt_PG = 1;
  }
  T_ELEM_PG* pPG = AddPG(&pg, nullptr);
  ASSERT_NE(pPG, nullptr);
  ASSERT_TRUE(Dlg_HW_AO.Create(3, 0, 0, 400, 600, IDD_DLG_HW_AO, &main_));
  Dlg_HW_AO.m_tree_AO.SelectItem(hall->TreeItemData.hItem);
  ui_test::Pump();
  ASSERT_EQ(Dlg_HW_AO.m_tree_AO.m_pSelItemData, hall);
  {
    BoxRecorder rec;
    Dlg_HW_AO.OnBnClickedButtonDelItem();
    ASSERT_GE(rec.texts.size(), 1u);
    EXPECT_EQ(rec.texts[0], u"Объект будет удален из разрешений прохода и будут удалены все точки доступа и устройства для "
                            u"этого объекта.");
    // The two devices of the branch: no device answers here, each failure is told.
    EXPECT_EQ(std::count(rec.texts.begin(), rec.texts.end(), u"Ошибка обмена данными с устройством."), 2);
  }
  std::vector<std::u16string> left;
  for (T_TREE_ELEM* e = AO_Tree.GetFirst(); e; e = static_cast<T_TREE_ELEM*>(e->pNE.get())) left.push_back(e->Txt);
  EXPECT_EQ(left, (std::vector<std::u16string>{u"Склад"}));
  for (T_DEV_DATA* d : {static_cast<T_DEV_DATA*>(d1), static_cast<T_DEV_DATA*>(d2)}) {
    EXPECT_EQ(d->Data.iAP, 0u);
    EXPECT_EQ(d->pE_AP.get(), nullptr);
    EXPECT_EQ(d->Data.bAttached, 0);
  }
  EXPECT_NE(d3->pE_AP.get(), nullptr);
  ASSERT_EQ(pPG->Data.list_AO.GetCnt(), 1u);
  EXPECT_EQ(pPG->Data.list_AO.GetFirst()->iE, other->iE);
  std::vector<std::u16string> items;
  CTreeCtrl& t = Dlg_HW_AO.m_tree_AO;
  for (HTREEITEM i = t.GetRootItem(); i; i = t.GetNextSiblingItem(i)) items.push_back(t.GetItemText(i));
  EXPECT_EQ(items, (std::vector<std::u16string>{u"Склад"}));
  PG_Tree.Clear();
}

}  // namespace


namespace {

// The hardware bar as the main window opens it, its files in a work folder of its own (the bar
// saves the configuration when it closes).
class HwBar : public HwPages {
 protected:
  void SetUp() override {
    HwPages::SetUp();
    if (HasFatalFailure()) return;
    work_ = fb_->Work() + "/hw_bar/";
    fs::remove_all(work_);
    fs::create_directories(work_ + "Data/DB");
    std::snprintf(WorkDir, sizeof WorkDir, "%s", work_.c_str());
    WorkDir_len = static_cast<std::int32_t>(work_.size());
    SetDataFileWorkDir(WorkDir);
    clCnfg.ServerIP = htonl(0x7F000001);
  }
  void TearDown() override {
    if (Dlg_HW_Cnfg.IsWindow()) Dlg_HW_Cnfg.DestroyWindow();
    if (Dlg_PZ.IsWindow()) Dlg_PZ.DestroyWindow();
    Dlg_PZ.mMode = 1;
    SetFileNameDlgHooks(nullptr, nullptr);
    HW_Sock.Close();
    PG_Tree.Clear();
    SetDataFileWorkDir("");
    WorkDir[0] = '\0';
    WorkDir_len = 0;
    HwPages::TearDown();
  }
  void OpenBar() {
    main_.OnBnClickedHW_Cnfg();
    ui_test::Pump(2);
    ASSERT_TRUE(Dlg_HW_Cnfg.IsWindow());
  }
  static void Radio(UINT id) {
    ui_test::Click(Dlg_HW_Cnfg.GetDlgItem(static_cast<int>(id))->m_hWnd);
    ui_test::Pump(2);
  }
  // The bar's command of a button, as a click on it sends it (the archive's buttons are hidden).
  static void Command(UINT id) {
    CWnd* b = Dlg_HW_Cnfg.GetDlgItem(static_cast<int>(id));
    ASSERT_NE(b, nullptr);
    Dlg_HW_Cnfg.SendMessage(WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), static_cast<LPARAM>(b->m_hWnd));
    ui_test::Pump(2);
  }
  // Shown as far as the page itself goes (the main window stays hidden here).
  static bool Shown(CWnd& w) { return w.IsWindow() && (w.GetStyle() & WS_VISIBLE); }
  static std::vector<std::u16string> Roots(cExTree& t) {
    std::vector<std::u16string> v;
    for (HTREEITEM i = t.GetRootItem(); i; i = t.GetNextSiblingItem(i)) v.push_back(t.GetItemText(i));
    return v;
  }
  static void ChooseFile(const std::string& path) {
    g_Choice = path;
    SetFileNameDlgHooks(
        [](const FILE_NAME_DLG_RQST&, std::u16string* out, DWORD* err) {
          *out = Utf16FromUtf8(g_Choice);
          *err = 0;
          return !out->empty();
        },
        nullptr);
  }
  bool HasHwFiles() const {
    for (const auto& e : fs::directory_iterator(work_ + "Data"))
      if (e.path().filename().string().rfind("HW_", 0) == 0) return true;
    return false;
  }
  std::string work_;
  static inline std::string g_Choice;
};

// Radio 1315 shows the permission editor from its permissions template whatever mode it was
// left in; each return to the editor refills its object tree from the configuration (an
// object made meanwhile shows, none twice); the combo only on the tree's view. (The main
// window stays hidden here, so a page is never hidden: the views' hiding is seen on X.)
TEST_F(HwBar, PermissionViewShowsTheEditorWithItsObjectsRefilled) {
  Configure();
  OpenBar();
  if (HasFatalFailure()) return;
  ASSERT_TRUE(Shown(Dlg_HW_AO));
  Dlg_PZ.mMode = 0;  // as the access-permissions bar's fine tuning leaves it
  Radio(IDC_HW_CNFG_RADIO_PZ);
  ASSERT_TRUE(Dlg_PZ.IsWindow());
  EXPECT_TRUE(Shown(Dlg_PZ));
  EXPECT_EQ(Dlg_PZ.mMode, 1);
  EXPECT_NE(Dlg_PZ.GetDlgItem(IDC_PZ_LINE), nullptr) << "the permissions template";
  EXPECT_FALSE(Dlg_HW_Cnfg.m_cb_DevType.IsWindowEnabled());
  std::vector<std::u16string> objects = {u"Проходная д'Артаньяна", u"Склад",
                                         std::u16string(60, u'Ж') + u"ЭЮЯ" + std::u16string(60, u'ё')};
  EXPECT_EQ(Roots(Dlg_PZ.m_tree_AO), objects);

  Radio(IDC_HW_CNFG_RADIO_AO);
  EXPECT_TRUE(Shown(Dlg_HW_AO));
  EXPECT_TRUE(Dlg_HW_Cnfg.m_cb_DevType.IsWindowEnabled());
  T_ELEM_AO* garage = AddObject(u"Гараж");
  Radio(IDC_HW_CNFG_RADIO_PZ);
  EXPECT_TRUE(Shown(Dlg_PZ));
  objects.push_back(u"Гараж");
  EXPECT_EQ(Roots(Dlg_PZ.m_tree_AO), objects);
  EXPECT_EQ(garage->TreeItemData.hItem, Dlg_PZ.m_tree_AO.GetNextSiblingItem(Dlg_PZ.m_tree_AO.GetNextSiblingItem(
                                            Dlg_PZ.m_tree_AO.GetNextSiblingItem(Dlg_PZ.m_tree_AO.GetRootItem()))));

  // Leaving the bar takes the editor with it.
  Dlg_HW_Cnfg.DestroyWindow();
  EXPECT_FALSE(Dlg_PZ.IsWindow());
  EXPECT_FALSE(Dlg_HW_AO.IsWindow());
}

// The editor's object tree and the page's tree show the same locations: back on the page,
// each location is bound to the page's own item again (its text, its parent's item), drawn
// as the page draws it and not as the editor greys a location without access points.
TEST_F(HwBar, ObjectPageTakesItsItemsBackFromTheEditor) {
  Configure();
  T_ELEM_AO* store = static_cast<T_ELEM_AO*>(AO_Tree.GetFirst()->pNE.get());
  T_ELEM_AO cellar;
  cellar.EDT = HW_CNFG_IT_LOCATION;
  wcsncpy16(cellar.Txt, TREE_TXT_LEN, u"Подвал");
  ASSERT_NE(AO_Tree.AddChild(&cellar, sizeof cellar, store), nullptr);
  cellar.list_AP.Init();
  OpenBar();
  if (HasFatalFailure()) return;
  cExTree& page = Dlg_HW_AO.m_tree_AO;
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    Radio(IDC_HW_CNFG_RADIO_PZ);
    ASSERT_TRUE(Shown(Dlg_PZ));
    Radio(IDC_HW_CNFG_RADIO_AO);
    ASSERT_TRUE(Shown(Dlg_HW_AO));
    int locations = 0;
    for (T_TREE_ELEM* e = AO_Tree.GetFirst(); e; e = static_cast<T_TREE_ELEM*>(e->pNE.get())) {
      const auto* ao = static_cast<T_ELEM_AO*>(e);
      const HTREEITEM item = ao->TreeItemData.hItem;
      SCOPED_TRACE(Utf8FromUtf16(ao->Txt));
      ASSERT_NE(item, HTREEITEM{0});
      EXPECT_EQ(reinterpret_cast<LIST_ELEM*>(page.GetItemData(item)), e);
      EXPECT_EQ(page.GetItemText(item), ao->Txt);
      const HTREEITEM parent = page.GetParentItem(item);
      EXPECT_EQ(ao->TreeItemData.hParent, parent);
      EXPECT_EQ(ao->TreeItemData.Color, 0xFFFFFFu) << "the page's own colour";
      EXPECT_EQ(ao->TreeItemData.IsChecked, 0);
      ++locations;
    }
    EXPECT_EQ(locations, 4);
  }
  // A location made under the child, through the page's selection as the user makes it.
  page.SelectItem(static_cast<HTREEITEM>(static_cast<T_ELEM_AO*>(store->pFChild)->TreeItemData.hItem));
  ui_test::Pump(1);
  Dlg_HW_AO.m_cb_Name.SetWindowText(u"Ниша");
  Dlg_HW_AO.OnBnClickedButtonAddItem();
  std::vector<std::u16string> under;
  for (HTREEITEM c = page.GetChildItem(page.m_hSelItem); c; c = page.GetNextSiblingItem(c)) under.push_back(page.GetItemText(c));
  EXPECT_EQ(under, std::vector<std::u16string>{u"Ниша"});
  EXPECT_EQ(page.GetItemText(page.m_hSelItem), u"Подвал");
}

// The hardware check asks Server to reload only files that hold what the pages show: a set-up
// that did not load whole (its first file damaged: no device came, which is only a warning)
// and files that cannot be written send nothing on the handed-over socket and show the
// save's failure; files written are followed by the request, which Server answers.
TEST_F(HwBar, ServerIsAskedToReloadOnlyASavedConfiguration) {
  struct Case {
    const char* what;
    std::function<void()> spoil;  // after the whole set-up was saved
    bool asked;
    std::vector<std::u16string> boxes;
  };
  const std::string tmpDir = work_ + "Data/HW_PLX.json.tmp";
  const std::vector<Case> cases = {
      {"the files written", [] {}, true, {}},
      {"a set-up that did not load whole",
       [this] {
         std::ofstream(work_ + "Data/HW_COM.json", std::ios::binary | std::ios::trunc) << "{ \"_format\": ";
         LoadHW_Cnfg();
       },
       false,
       {u"В конфигурации нет устройств",
        u"Не прочитан файл конфигурации оборудования: Data\\HW_COM.json.\r\n"
        u"Конфигурация загружена не полностью: она не сохраняется и не активируется."}},
      {"files that cannot be written", [&] { fs::create_directory(tmpDir); }, false,
       {u"Не сохранены файлы конфигурации оборудования."}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ClearHW_Cnfg();
    fs::remove_all(tmpDir);
    for (const auto& e : fs::directory_iterator(work_ + "Data"))
      if (e.is_regular_file()) fs::remove(e.path());
    auto* plx = DevList_PLX.AddDev_PLX_UDP(0x1234u);
    plx->Data.Reader_1 = 1;
    Attach(plx, AddObject(u"Вход"), u"Дверь");
    ASSERT_TRUE(SaveHW_Cnfg());
    c.spoil();

    ScriptedHwPort srv(0);
    HW_Sock.Close();
    ASSERT_TRUE(HW_Sock.Init(clCnfg.ServerIP, srv.Port()));
    bool ok = false;
    std::vector<std::u16string> boxes;
    {
      BoxRecorder rec;
      ok = Dlg_HW_AO.CheckHW_Cnfg();
      boxes = rec.texts;
    }
    EXPECT_EQ(ok, c.asked);
    EXPECT_EQ(boxes, c.boxes);
    const std::vector<BYTE> got = srv.Stop();
    if (c.asked) {
      ASSERT_EQ(got.size(), sizeof(MSSG_UPDATE_CNFG_DATA));
      MSSG_HDR h;
      std::memcpy(&h, got.data(), sizeof h);
      EXPECT_EQ(h.Type, MSSG_TYPE_UPDATE_CNFG_DATA);
    } else {
      EXPECT_TRUE(got.empty()) << "Server was asked to reload";
    }
  }
  fs::remove_all(tmpDir);
}

// Activation saves the configuration and then runs the editor's permission check before the
// hardware check: a configuration the editor refuses ends there (with no socket to Server,
// the hardware check would end in "no reply"); one it accepts goes on to the hardware check,
// which Server answers.
TEST_F(HwBar, ActivationChecksThePermissionsBeforeTheHardware) {
  struct Case {
    const char* what;
    LONG permits;  // cnt_PG of the object
    bool server;   // a scripted Server answers the hardware check
    std::vector<std::u16string> boxes;
  };
  const char16_t* const kAsk = u"Вы полностью завершили настройку оборудования и разрешений прохода?";
  const std::vector<Case> cases = {
      {"an object no department may pass", 0, false,
       {kAsk, u"В конфигурации есть объекты доступа, для которых не заданы разрешения прохода.",
        u"Конфигурация не активирована."}},
      {"every object permitted", 1, true, {kAsk, u"Конфигурация активирована"}},
  };
  OpenBar();
  if (HasFatalFailure()) return;
  for (const Case& c : cases) {
    ClearHW_Cnfg();
    PG_Tree.Clear();
    for (const auto& e : fs::directory_iterator(work_ + "Data"))
      if (e.is_regular_file()) fs::remove(e.path());
    auto* plx = DevList_PLX.AddDev_PLX_UDP(0x1234u);
    plx->Data.Reader_1 = 1;
    T_ELEM_AO* ao = AddObject(u"Вход");
    Attach(plx, ao, u"Дверь");
    ao->cnt_PG = c.permits;
    T_ELEM_PG g;
    g.Data.Id = 10;
    g.Data.Type = 2;
    T_ELEM_PG_AO z;
    z.iE = ao->iE;
    z.pAO = ao;
    g.Data.list_AO.AddKeepId(&z, sizeof z);
    ASSERT_NE(AddPG(&g, nullptr), nullptr);

    // Server's hardware socket as it hands it over at the login; none when it may not be asked.
    std::unique_ptr<ScriptedHwPort> srv;
    HW_Sock.Close();
    if (c.server) {
      srv = std::make_unique<ScriptedHwPort>(0);
      ASSERT_TRUE(HW_Sock.Init(clCnfg.ServerIP, srv->Port()));
    }
    std::vector<std::u16string> boxes;
    {
      BoxRecorder rec;
      Command(IDC_HW_CNFG_ACTIVATE);
      boxes = rec.texts;
    }
    EXPECT_EQ(boxes, c.boxes) << c.what;
    EXPECT_TRUE(HasHwFiles()) << c.what << ": saved before the checks";
  }
}

// The archive's hidden buttons work through the bar: the export writes the archive; an import
// without a chosen file keeps the pages; an import of that archive closes every page of the
// bar (no radio checked) and leaves the bar open.
TEST_F(HwBar, ArchiveButtonsExportAndImportThroughTheBar) {
  const T_CNFG_ARCHIVE_ENV env = CnfgArchiveEnv();
  if (!fs::exists(env.Tool)) GTEST_SKIP() << "no nbackup";
  AddObject(u"Склад");  // a location without devices: no device is asked to change its server
  ASSERT_TRUE(SaveHW_Cnfg());
  {
    std::ofstream(work_ + "Data/DB/VESTRAL.FDB") << "the installation's database file";
  }
  OpenBar();
  if (HasFatalFailure()) return;
  Radio(IDC_HW_CNFG_RADIO_PZ);
  ASSERT_TRUE(Shown(Dlg_PZ));

  BoxRecorder rec;
  ChooseFile(work_ + "cnfg");
  Command(IDC_HW_CNFG_SAVE);
  EXPECT_TRUE(fs::exists(work_ + "cnfg.zip"));
  ChooseFile("");
  Command(IDC_HW_CNFG_LOAD);
  EXPECT_TRUE(Shown(Dlg_PZ));
  EXPECT_EQ(HW_MenuBttns[1].Bttn.GetCheck(), BST_CHECKED);

  ChooseFile(work_ + "cnfg.zip");
  Command(IDC_HW_CNFG_LOAD);
  EXPECT_EQ(rec.texts, (std::vector<std::u16string>{u"После экспорта данных сервер будет остановлен.", u"Экспорт данных завершен",
                                                    u"В процессе импорта данных сервер будет остановлен.",
                                                    u"Сервер, с которого переносятся данные, должен быть остановлен.",
                                                    u"Импорт данных завершен"}));
  EXPECT_TRUE(Dlg_HW_Cnfg.IsWindow());
  EXPECT_FALSE(Dlg_PZ.IsWindow());
  EXPECT_FALSE(Dlg_HW_AO.IsWindow());
  EXPECT_EQ(pCurrConnPage, nullptr);
  EXPECT_EQ(pCurrHW_Radio, nullptr);
  EXPECT_EQ(HW_MenuBttns[1].Bttn.GetCheck(), BST_UNCHECKED);
  // The imported configuration in memory.
  ASSERT_NE(AO_Tree.GetFirst(), nullptr);
  EXPECT_EQ(std::u16string(static_cast<T_ELEM_AO*>(AO_Tree.GetFirst())->Txt), u"Склад");
}

// An archive taken over whose access-object file does not load: the pages, which show the
// objects and departments the reload frees, are closed before it (the permission editor was
// open), the failure is told, and the bar's closing writes nothing over the files the
// archive brought.
TEST_F(HwBar, ImportThatDoesNotLoadClosesThePagesFirstAndStoresNothing) {
  const T_CNFG_ARCHIVE_ENV env = CnfgArchiveEnv();
  if (!fs::exists(env.Tool)) GTEST_SKIP() << "no nbackup";
  AddObject(u"Склад");
  ASSERT_TRUE(SaveHW_Cnfg());
  const std::string objects = work_ + "Data/HW_AO.json";
  const std::string good = ReadFile(objects), damaged = "{ \"_format\": ";
  std::ofstream(objects, std::ios::binary | std::ios::trunc) << damaged;
  {
    std::ofstream(work_ + "Data/DB/VESTRAL.FDB") << "the installation's database file";
  }
  OpenBar();
  if (HasFatalFailure()) return;
  BoxRecorder rec;
  ChooseFile(work_ + "cnfg");
  Command(IDC_HW_CNFG_SAVE);
  ASSERT_TRUE(fs::exists(work_ + "cnfg.zip"));
  std::ofstream(objects, std::ios::binary | std::ios::trunc) << good;
  Radio(IDC_HW_CNFG_RADIO_PZ);
  ASSERT_TRUE(Shown(Dlg_PZ));

  ChooseFile(work_ + "cnfg.zip");
  Command(IDC_HW_CNFG_LOAD);
  ASSERT_FALSE(rec.texts.empty());
  EXPECT_EQ(rec.texts.back(), u"Ошибка импорта данных: Err#4");
  EXPECT_TRUE(Dlg_HW_Cnfg.IsWindow());
  EXPECT_FALSE(Dlg_PZ.IsWindow());
  EXPECT_FALSE(Dlg_HW_AO.IsWindow());
  EXPECT_EQ(pCurrHW_Radio, nullptr);
  EXPECT_EQ(ReadFile(objects), damaged);
  Dlg_HW_Cnfg.DestroyWindow();
  EXPECT_EQ(ReadFile(objects), damaged);
}

}  // namespace
