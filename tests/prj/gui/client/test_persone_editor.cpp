// The person editor's own commands offscreen, against the real engine and a scripted Server
// on a loopback address: the card removal (its input checks, the lost card and the
// dismissal, Server's refusal) and the restore by a double click on the status line; the
// photo (a PNG file normalised into the 300 x 400 picture, stored as the PHOTO blob, read
// back, a short or NULL blob, an unreadable file); the person search (statement results,
// the popup's lines, choosing a hit); the visitors kind, whose rows live in VISITORS only.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <tuple>

#include <QColor>
#include <QImage>

#include "fb_test_engine.h"
#include "tests/prj/gui/client/client_db_test.h"
#include "platform/base/clock.h"
#include "platform/base/codepage.h"
#include "platform/ui/ui_app.h"
#include "prj/client/client.h"
#include "prj/client/init.h"
#include "prj/data/funct_dlg.h"
#include "prj/data/pg_tree.h"
#include "prj/gui/client/appl.h"
#include "prj/gui/client/cdlg_fp.h"
#include "prj/gui/client/cdlg_p_info.h"
#include "prj/gui/client/cdlg_persone.h"
#include "prj/gui/client/cdlg_pg_p.h"
#include "prj/gui/client/find_persone.h"
#include "prj/gui/client/pg_add.h"
#include "prj/dataexch/hw_ao.h"
#include "prj/gui/cntrls/dataexch_rslt.h"
#include "schema/wt/wt_curr_user.h"
#include "tests/prj/gui/client/persone_srv.h"
#include "tests/prj/fps/tipscan_test.h"
#include "tests/prj/gui/client/appl_test.h"
#include "tests/prj/gui/cntrls/toolkit_test.h"
#include "prj/gui/cntrls/mssgwnd.h"

namespace fs = std::filesystem;

namespace {

using cltest::Sql;

const auto* kEnv = ::testing::AddGlobalTestEnvironment(new cltest::ApplEnv());

constexpr int kSrvPort = 25101;
constexpr std::uint8_t kUpdateP = 27, kDelCard = 30, kAddCard = 31, kAddFP = 33;  // message types of Server's client protocol
constexpr std::uint32_t kBigCard = 3000000000u;  // above the signed range of the INTEGER column

// One column of rows as texts ("<null>" for NULL).
void OnCell(T_DB_TBL_FIELD* f, void* user) {
  char buf[300] = {};
  if (f->Type != DB_TBL_FIELD_TYPE_UNDEFINED) f->ToTxt(buf, sizeof buf);
  else std::strcpy(buf, "<null>");
  static_cast<std::vector<std::string>*>(user)->push_back(buf);
}

// The photo blob of a row as bytes (empty for NULL: the reader is not called).
struct BLOB_READ {
  std::vector<BYTE> bytes;
  bool called = false;
};
bool ReadAllSegments(isc_blob_handle* blob, void* user, std::int32_t len) {
  auto* c = static_cast<BLOB_READ*>(user);
  c->called = true;
  c->bytes.assign(static_cast<std::size_t>(len), 0);
  ISC_STATUS_ARRAY st{};
  std::size_t done = 0;
  while (done < c->bytes.size()) {
    unsigned short got = 0;
    const auto ask = static_cast<unsigned short>(std::min<std::size_t>(65535, c->bytes.size() - done));
    const ISC_STATUS rc = isc_get_segment(st, blob, &got, ask, reinterpret_cast<ISC_SCHAR*>(c->bytes.data() + done));
    done += got;
    if (rc == isc_segstr_eof || (rc != 0 && rc != isc_segment) || got == 0) break;
  }
  c->bytes.resize(done);
  return true;
}
std::vector<BYTE> Blob(const char* tbl, std::int32_t id) {
  BLOB_READ r;
  EXPECT_TRUE(DB_ReadBlob(tbl, "PHOTO", id, ReadAllSegments, &r, PHOTO_BYTES + 100));
  return r.bytes;
}

bool PutAllSegments(isc_blob_handle* blob, void* user, std::int32_t len) {
  const auto* p = static_cast<const ISC_SCHAR*>(user);
  ISC_STATUS_ARRAY st{};
  for (std::int32_t done = 0; done < len;) {
    const auto n = static_cast<unsigned short>(std::min<std::int32_t>(65535, len - done));
    if (isc_put_segment(st, blob, n, p + done) != 0) return false;
    done += n;
  }
  return true;
}
bool WriteBlob(const char* tbl, std::int32_t id, std::vector<BYTE> bytes) {
  return DB_WritedBlob(tbl, "PHOTO", id, PutAllSegments, bytes.data(), static_cast<std::int32_t>(bytes.size()));
}

// The picture's bytes: rows of B G R, top row first.
std::vector<BYTE> Bgr(const QImage& img) {
  std::vector<BYTE> v;
  for (int y = 0; y < img.height(); ++y)
    for (int x = 0; x < img.width(); ++x) {
      const QRgb p = img.pixel(x, y);
      v.insert(v.end(), {static_cast<BYTE>(qBlue(p)), static_cast<BYTE>(qGreen(p)), static_cast<BYTE>(qRed(p))});
    }
  return v;
}

// A picture of four coloured quarters (none of them white) with a dark diagonal.
QImage Quarters(int w, int h) {
  QImage img(w, h, QImage::Format_RGB32);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      QColor c = x < w / 2 ? (y < h / 2 ? QColor(200, 30, 40) : QColor(20, 160, 60))
                           : (y < h / 2 ? QColor(30, 40, 210) : QColor(240, 200, 10));
      if (x == y) c = QColor(5, 5, 5);
      img.setPixel(x, y, c.rgb());
    }
  return img;
}

std::u16string g_NextFile;
int g_FileDlgCalls = 0;
bool PickFile(const FILE_NAME_DLG_RQST&, std::u16string* path, DWORD* err) {
  ++g_FileDlgCalls;
  *err = 0;
  if (g_NextFile.empty()) return false;
  *path = g_NextFile;
  return true;
}

class PersoneEditor : public cltest::StaffPageDb {
 protected:
  void SetUp() override {
    cltest::StaffPageDb::SetUp();
    if (HasFatalFailure()) return;
    SetClock(petest::QuickClock());
    clCnfg = T_CL_CNFG();
    clCnfg.ServerIP = petest::ServerAddr();
    savedPort_ = ClSrvPort;
    ClSrvPort = kSrvPort;
    server_ = std::make_unique<petest::ScriptedServer>(kSrvPort);
    ASSERT_TRUE(server_->Ok());
    dir_ = fs::path(std::getenv("VESTRAL_ROOT") ? std::getenv("VESTRAL_ROOT") : "/tmp") / FbTestEngine::TestName();
    fs::create_directories(dir_);
    SetFileNameDlgHooks(PickFile, nullptr);
    g_NextFile.clear();
    g_FileDlgCalls = 0;
    AddDepartments();
  }
  void TearDown() override {
    cltest::StaffPageDb::TearDown();
    Dlg_Persone.m_Kind = PERSONE_KIND_STAFF;
    server_.reset();
    ClSrvPort = savedPort_;
    clCnfg = T_CL_CNFG();
    SetClock(nullptr);
  }
  std::vector<std::string> Cells(const std::string& sql) {
    std::vector<std::string> v;
    EXPECT_TRUE(DB_Select(Cp1251FromUtf8(sql).c_str(), 1, OnCell, &v)) << sql;
    return v;
  }
  // The staff page as the personnel bar opens it (visitors: the kind switched after).
  void Open(std::int32_t kind = PERSONE_KIND_STAFF) {
    ASSERT_TRUE(cltest::OpenStaffPage(&host_));
    ASSERT_TRUE(Dlg_Persone.IsWindow());
    if (kind != PERSONE_KIND_STAFF) Dlg_PG_P.SetPersoneKind(kind);
  }
  void SelectPG(DWORD idPG) {
    T_ELEM_PG* e = FindPG(idPG);
    ASSERT_TRUE(e && e->TreeItemData.hItem);
    Dlg_PG_P.m_tree_PG.SelectItem(static_cast<HTREEITEM>(e->TreeItemData.hItem));
    ui_test::Pump(1);
  }
  // The line of the person with that ID selected in the list.
  void SelectPersone(DWORD id) {
    CListBox& lb = Dlg_PG_P.m_lb_Persones;
    for (int i = 0; i < lb.GetCount(); ++i) {
      auto* p = static_cast<T_ELEM_P*>(lb.GetItemDataPtr(i));
      if (p && U32Of(p->F(STAFF_ID)) == id) {
        lb.SetCurSel(i);
        Dlg_PG_P.OnSelPersone();
        return;
      }
    }
    ADD_FAILURE() << "no line of person " << id;
  }
  std::u16string Ed(int id) { return Dlg_Persone.GetDlgItem(id)->GetWindowTextW(); }
  // The DEL_CARD requests Server got: (person, department, card).
  std::vector<std::array<DWORD, 3>> DelCards() {
    std::vector<std::array<DWORD, 3>> v;
    for (const std::string& g : server_->Got(kDelCard)) {
      if (g.size() != 20) continue;
      std::array<DWORD, 3> m{};
      std::memcpy(m.data(), g.data() + 8, sizeof m);  // person, department, card after the header
      v.push_back(m);
    }
    return v;
  }
  fs::path WritePng(const char* name, const QImage& img, const char* format = "PNG") {
    const fs::path p = dir_ / name;
    EXPECT_TRUE(img.save(QString::fromStdString(p.string()), format, 95));
    return p;
  }
  void Load(const fs::path& p) {
    g_NextFile = Utf16FromUtf8(p.string());
    Dlg_Persone.LoadImgFile();
  }
  std::vector<BYTE> Pixels() const {
    return std::vector<BYTE>(Dlg_Persone.m_pPhotoBits, Dlg_Persone.m_pPhotoBits + PHOTO_BYTES);
  }

  std::unique_ptr<petest::ScriptedServer> server_;
  int savedPort_ = 0;
  fs::path dir_;
  cltest::Host host_;
};

// ---- the form ---------------------------------------------------------------------------------------

// Every button of the editor paints itself: the form draws the photo and hands the other
// owner-drawn controls their drawing (a button left to the form's background shows nothing).
TEST_F(PersoneEditor, ButtonsPaintThemselves) {
  Open();
  SelectPG(102);
  ui_test::Pump(3);
  const QImage img = ui_test::Grab(host_.m_hWnd);
  RECT host{};
  host_.GetWindowRect(&host);
  for (int id : {IDC_P_SAVE, IDC_P_DEL, IDC_P_NEW, IDC_P_DEL_CARD, IDC_P_PHOTO}) {
    SCOPED_TRACE(id);
    CWnd* c = Dlg_Persone.GetDlgItem(id);
    ASSERT_NE(c, nullptr);
    ASSERT_TRUE(c->IsWindowVisible());
    RECT r{};
    c->GetWindowRect(&r);
    const QImage part = img.copy(QRect(r.left - host.left, r.top - host.top, r.right - r.left, r.bottom - r.top));
    ASSERT_FALSE(part.isNull());
    const QRgb first = part.pixel(0, 0);
    bool drawn = false;
    for (int y = 0; y < part.height() && !drawn; ++y)
      for (int x = 0; x < part.width() && !drawn; ++x) drawn = part.pixel(x, y) != first;
    EXPECT_TRUE(drawn) << "nothing drawn in the control's rectangle";
  }
}

// Counts the paints of a window by its procedure, put back at the end.
class PaintCounter {
 public:
  explicit PaintCounter(HWND h) : h_(h) {
    Of()[h] = this;
    old_ = reinterpret_cast<WNDPROC>(SetWindowLongPtrW(h, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&Proc)));
  }
  ~PaintCounter() {
    SetWindowLongPtrW(h_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(old_));
    Of().erase(h_);
  }
  int paints = 0;

 private:
  static std::map<HWND, PaintCounter*>& Of() {
    static std::map<HWND, PaintCounter*> m;
    return m;
  }
  static LRESULT Proc(HWND h, UINT m, WPARAM w, LPARAM l) {
    PaintCounter* c = Of().at(h);
    if (m == WM_PAINT) ++c->paints;
    return CallWindowProcW(c->old_, h, m, w, l);
  }
  HWND h_;
  WNDPROC old_ = nullptr;
};

// The shown editor, once settled, paints nothing while nobody touches it (it used to repaint
// its photo, and so itself, without end); a new photo is still painted.
TEST_F(PersoneEditor, IdleEditorPaintsNothing) {
  Sql("INSERT INTO STAFF (ID, ID_GROUP, SURNAME, NAME, PATRONYMIC, ID_CARD) VALUES (10, 102, 'Петров', 'Пётр', 'Ильич', 7)");
  Open();
  SelectPG(102);
  SelectPersone(10);
  ui_test::Pump(10);
  PaintCounter page(Dlg_PG_P.m_hWnd), form(Dlg_Persone.m_hWnd), photo(Dlg_Persone.GetDlgItem(IDC_P_PHOTO)->m_hWnd);
  ui_test::Pump(10);
  EXPECT_EQ(page.paints, 0);
  EXPECT_EQ(form.paints, 0);
  EXPECT_EQ(photo.paints, 0);
  Dlg_Persone.DrawImg();
  ui_test::Pump(10);
  EXPECT_GE(photo.paints, 1);
  EXPECT_LE(form.paints, 1);
}

// ---- card removal, dismissal, restore ------------------------------------------------------------

// The operator's input is checked before anything goes to Server.
TEST_F(PersoneEditor, CardRemovalInputChecks) {
  Sql("INSERT INTO STAFF (ID, ID_GROUP, SURNAME, NAME, PATRONYMIC, ID_CARD, CARD_ASSIGN_T) "
      "VALUES (10, 102, 'Петров', 'Пётр', 'Ильич', -1294967296, 1767200000)");
  Sql("INSERT INTO STAFF (ID, ID_GROUP, SURNAME, NAME, PATRONYMIC) VALUES (11, 102, 'Иванова', 'Анна', 'Юрьевна')");
  ui_test::MessageBoxRecorder boxes(toolkit_test::ReadInfo);
  Open();
  SelectPG(102);
  const struct {
    DWORD person;          // 0: none selected
    const char16_t* box;   // the card box as typed (null: as shown)
    int reason;            // combo entry, -1 none
    int answer;            // to the confirmation
    const char16_t* text;  // the box expected
    int focus;             // the control that gets the focus (0: not checked)
  } cases[] = {
      {0, nullptr, 1, IDOK, u"Выберите сотрудника для удаления карты", 0},
      {11, nullptr, 1, IDOK, u"У сотрудника нет привязанной карты", IDC_P_CARD},
      {10, u"300000000", 1, IDOK, u"Введен неправильный номер карты", IDC_P_CARD},
      {10, u"7294967296", 1, IDOK, u"Введен неправильный номер карты", IDC_P_CARD},
      {10, nullptr, -1, IDOK, u"Выберите причину удаления карты", IDC_P_REASON},
      {10, nullptr, 0, IDCANCEL, u"Вы действительно хотите удалить карту?", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(Utf8FromUtf16(c.text));
    if (c.person) SelectPersone(c.person);
    else Dlg_PG_P.ResetSel();
    if (c.box) Dlg_Persone.SetDlgItemTextW(IDC_P_CARD, c.box);
    Dlg_Persone.m_cb_Reason.SetCurSel(c.reason);
    const std::size_t before = boxes.Records().size();
    boxes.Answer(c.answer);
    Dlg_Persone.OnBnClickedButtonDelCard();
    ASSERT_EQ(boxes.Records().size(), before + 1);
    EXPECT_EQ(boxes.Records().back().text, c.text);
    if (c.focus) {
      CWnd* f = CWnd::GetFocus();
      EXPECT_TRUE(f && (f->m_hWnd == Dlg_Persone.GetDlgItem(c.focus)->m_hWnd ||
                        ::GetParent(f->m_hWnd) == Dlg_Persone.GetDlgItem(c.focus)->m_hWnd));
    }
    EXPECT_EQ(Dlg_Persone.m_cb_Reason.GetCurSel(), c.reason) << "the reason is kept";
  }
  EXPECT_TRUE(DelCards().empty());
  EXPECT_EQ(Cells("SELECT ID_CARD || '' FROM STAFF WHERE ID=10"), std::vector<std::string>{"-1294967296"});
}

// A lost card and a dismissal: Server is asked with the unsigned number, then the card's
// history row is closed with the reason and the author, the person's card cleared; the
// dismissal also marks the person inactive and shows it. Either way the reason is emptied.
TEST_F(PersoneEditor, LostCardAndDismissal) {
  // The person row may lack the binding time (rows written before it was kept): the card's
  // open history row is closed all the same.
  const struct {
    int entry;
    const char* reason;
    const char* active;
    const char16_t* status;
    const char* assigned;  // STAFF.CARD_ASSIGN_T
  } cases[] = {{0, "2", "1", u"", "1767200000"},
               {0, "2", "1", u"", "NULL"},
               {1, "4", "0", u"Уволен", "1767200000"},
               {1, "4", "0", u"Уволен", "NULL"}};
  ui_test::MessageBoxRecorder boxes(toolkit_test::ReadInfo);
  Open();
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.reason) + " " + c.assigned);
    Sql("DELETE FROM STAFF");
    Sql("DELETE FROM CARDS");
    Sql(std::string("INSERT INTO STAFF (ID, ID_GROUP, SURNAME, NAME, PATRONYMIC, ID_CARD, CARD_ASSIGN_T) "
                    "VALUES (10, 102, 'Петров', 'Пётр', 'Ильич', -1294967296, ") +
        c.assigned + ")");
    Sql("INSERT INTO CARDS (ID_CARD, CREATED_BY, CREATED_T, ID_P, ID_PG) VALUES (-1294967296, 1, 1767200000, 10, 102)");
    Sql("INSERT INTO CARDS (ID_CARD, CREATED_BY, CREATED_T, ID_P, ID_PG) VALUES (-1294967296, 1, 1767100000, 10, 102)");
    Sql("UPDATE CARDS SET DEL_T=1767150000, DEL_REASON=2 WHERE CREATED_T=1767100000");
    SelectPG(103);
    SelectPG(102);
    SelectPersone(10);
    ASSERT_EQ(Ed(IDC_P_CARD), u"3000000000");
    Dlg_Persone.m_cb_Reason.SetCurSel(c.entry);
    const std::size_t before = boxes.Records().size();
    const std::size_t sent = DelCards().size();
    Dlg_Persone.OnBnClickedButtonDelCard();
    ASSERT_EQ(boxes.Records().size(), before + 1) << "the confirmation only";
    ASSERT_EQ(DelCards().size(), sent + 1);
    EXPECT_EQ(DelCards().back(), (std::array<DWORD, 3>{10, 102, kBigCard}));
    EXPECT_EQ(Cells("SELECT ID_CARD FROM STAFF WHERE ID=10"), std::vector<std::string>{"<null>"});
    EXPECT_EQ(Cells("SELECT ACTIVE FROM STAFF WHERE ID=10"), std::vector<std::string>{c.active});
    EXPECT_EQ(Cells("SELECT DEL_REASON || ' ' || DEL_BY FROM CARDS WHERE CREATED_T=1767200000 AND DEL_T > 0"),
              std::vector<std::string>{std::string(c.reason) + " 7"});
    EXPECT_EQ(Cells("SELECT DEL_REASON FROM CARDS WHERE CREATED_T=1767100000"), std::vector<std::string>{"2"})
        << "an older history row stays as it was";
    EXPECT_EQ(CardOf(*Dlg_PG_P.m_pPE), 0u);
    EXPECT_EQ(Ed(IDC_P_CARD), u"");
    EXPECT_EQ(Ed(IDC_P_STATUS), c.status);
    EXPECT_EQ(Dlg_Persone.m_cb_Reason.GetCurSel(), -1);
    EXPECT_EQ(ActiveOf(*Dlg_PG_P.m_pPE), std::stoi(c.active));
  }
}

// Server refuses: the card stays on the person and in the database; a database failure
// after Server removed the card still takes it off the editor.
TEST_F(PersoneEditor, CardRemovalRefusedByServer) {
  Sql("INSERT INTO STAFF (ID, ID_GROUP, SURNAME, NAME, PATRONYMIC, ID_CARD, CARD_ASSIGN_T) "
      "VALUES (10, 102, 'Петров', 'Пётр', 'Ильич', 777, 1767200000)");
  Sql("INSERT INTO CARDS (ID_CARD, CREATED_BY, CREATED_T, ID_P, ID_PG) VALUES (777, 1, 1767200000, 10, 102)");
  ui_test::MessageBoxRecorder boxes(toolkit_test::ReadInfo);
  Open();
  SelectPG(102);
  SelectPersone(10);
  server_->SetResult(DATA_EXCH_ERR_NO_PZ);
  Dlg_Persone.m_cb_Reason.SetCurSel(1);
  const std::size_t before = boxes.Records().size();
  Dlg_Persone.OnBnClickedButtonDelCard();
  ASSERT_EQ(boxes.Records().size(), before + 2);  // the question, the result
  EXPECT_EQ(boxes.Records().back().caption, u"Системная ошибка");
  EXPECT_NE((boxes.Records().back().text + boxes.Records().back().hint).find(u"Ошибка удаления карты."),
            std::u16string::npos);
  EXPECT_EQ(Ed(IDC_P_CARD), u"777");
  EXPECT_EQ(CardOf(*Dlg_PG_P.m_pPE), 777u);
  EXPECT_EQ(Dlg_Persone.m_cb_Reason.GetCurSel(), -1);
  EXPECT_EQ(Cells("SELECT ID_CARD || ' ' || ACTIVE FROM STAFF WHERE ID=10"), std::vector<std::string>{"777 1"});
  EXPECT_EQ(Cells("SELECT DEL_T FROM CARDS"), std::vector<std::string>{"<null>"});
}

// ---- the save's refusals and the card it binds ------------------------------------------------

// What the save refuses before it writes anything (the typed values stay, a card conflict
// shows the stored number again), and what a refused card leaves: the person is stored and
// listed without the card, the box says both, the number stays in its box only when the card
// is another person's (the database's check, or Server's answer 18); Server hears of the card
// the person really holds.
TEST_F(PersoneEditor, SaveRefusalsAndRefusedCards) {
  Sql("INSERT INTO STAFF (ID, ID_GROUP, SURNAME, NAME, PATRONYMIC, ID_CARD, CARD_ASSIGN_T) "
      "VALUES (10, 102, 'Петров', 'Пётр', 'Ильич', 60470, 1767200000)");
  Sql("INSERT INTO STAFF (ID, ID_GROUP, SURNAME, NAME, PATRONYMIC) VALUES (11, 102, 'Иванова', 'Анна', 'Юрьевна')");
  ui_test::MessageBoxRecorder boxes(toolkit_test::ReadInfo);
  Open();
  SelectPG(102);
  const struct {
    DWORD person;  // 0: a new person of 102
    const char16_t *surname, *card;
    int srv;                   // Server's answer to the card request
    const char16_t *text, *hint;  // the box (hint null: not checked)
    const char16_t* cardAfter;    // box 1145 afterwards
    bool stored;                  // a new person's row written
    int addCards;                 // card requests sent to Server
    const char* held;             // the person's ID_CARD afterwards ("" none, "-" no row)
  } cases[] = {
      {0, u"Ив", u"", 0, u"Введите фамилию", nullptr, u"", false, 0, "-"},
      {0, u"Сидоров", u"99999999999", 0, u"Неправильный номер карты", u"Номер карты - число от 1 до 4294967295.",
       u"99999999999", false, 0, "-"},
      {10, u"Петров", u"81902", 0, u"У пользователя уже есть привязанная карта.",
       u"Для привязки новой карты сначала удалите текущую.", u"60470", false, 0, "60470"},
      {10, u"Петров", u"", 0, u"Для удаления карты укажите причину и нажмите кнопку \"Удалить карту\"", nullptr,
       u"60470", false, 0, "60470"},
      {0, u"Сидоров", u"60470", 0, u"Карта с таким номером уже привязана к сотруднику",
       u"Данные сотрудника сохранены без карты.", u"60470", true, 0, ""},
      {0, u"Кузнецов", u"555", DATA_EXCH_ALREADY_EXISTS, u"Карта с таким номером уже привязана к сотруднику",
       u"Данные сотрудника сохранены без карты.", u"555", true, 1, ""},
      {0, u"Смирнов", u"556", DATA_EXCH_ERR_HW, u"Ошибка записи карты в устройство.", nullptr, u"", true, 1, ""},
      {11, u"Иванова", u"557", 0, nullptr, nullptr, u"557", false, 1, "557"},
  };
  for (const auto& c : cases) {
    const std::string surname = Utf8FromUtf16(c.surname);
    SCOPED_TRACE(surname + " " + Utf8FromUtf16(c.card));
    if (c.person) {
      SelectPersone(c.person);
    } else {
      SelectPG(103);
      SelectPG(102);
    }
    Dlg_Persone.SetDlgItemTextW(IDC_P_SURNAME, c.surname);
    Dlg_Persone.SetDlgItemTextW(IDC_P_NAME, u"Олег");
    Dlg_Persone.SetDlgItemTextW(IDC_P_CARD, c.card);
    server_->SetResult(c.srv);
    const std::size_t before = boxes.Records().size();
    const std::size_t adds = server_->Got(kAddCard).size(), updates = server_->Got(kUpdateP).size();
    const std::size_t rows = Cells("SELECT ID FROM STAFF").size();
    ui_test::Click(Dlg_Persone.GetDlgItem(IDC_P_SAVE)->m_hWnd);
    if (c.text) {
      ASSERT_EQ(boxes.Records().size(), before + 1);
      EXPECT_NE((boxes.Records().back().text + u"|" + boxes.Records().back().hint).find(c.text), std::u16string::npos);
      if (c.hint) {
        EXPECT_EQ(boxes.Records().back().hint, c.hint);
      }
    } else {
      EXPECT_EQ(boxes.Records().size(), before);
    }
    EXPECT_EQ(Ed(IDC_P_CARD), c.cardAfter);
    EXPECT_EQ(Ed(IDC_P_SURNAME), c.surname) << "the typed surname stays";
    EXPECT_EQ(server_->Got(kAddCard).size(), adds + c.addCards);
    const std::vector<std::string> ids = Cells("SELECT ID FROM STAFF WHERE SURNAME='" + surname + "'");
    EXPECT_EQ(Cells("SELECT ID FROM STAFF").size(), rows + (c.stored ? 1 : 0));
    if (std::string(c.held) == "-") {
      EXPECT_TRUE(ids.empty());
      EXPECT_EQ(server_->Got(kUpdateP).size(), updates);
      continue;
    }
    ASSERT_EQ(ids.size(), 1u);
    EXPECT_EQ(Cells("SELECT ID_CARD FROM STAFF WHERE ID=" + ids[0]),
              std::vector<std::string>{*c.held ? c.held : "<null>"});
    if (c.stored || c.addCards) {
      // The editor shows the person stored, and Server hears of the card the person holds.
      ASSERT_NE(Dlg_PG_P.m_pPE, nullptr);
      EXPECT_EQ(std::to_string(U32Of(Dlg_PG_P.m_pPE->F(STAFF_ID))), ids[0]);
      EXPECT_EQ(Dlg_Persone.m_Mode, 0);
      EXPECT_EQ(std::to_string(CardOf(*Dlg_PG_P.m_pPE)), *c.held ? c.held : "0");
      const std::vector<std::string> sent = server_->Got(kUpdateP);
      ASSERT_EQ(sent.size(), updates + 1);
      DWORD word[2] = {};
      std::memcpy(word, sent.back().data() + 8, 4);
      std::memcpy(word + 1, sent.back().data() + 20, 4);
      EXPECT_EQ(std::to_string(word[0]), ids[0]);
      EXPECT_EQ(std::to_string(word[1]), *c.held ? c.held : "0");
    }
  }
  EXPECT_EQ(Cells("SELECT ID_CARD FROM STAFF WHERE ID=10"), std::vector<std::string>{"60470"});
}

// The double click on the status line restores a dismissed person only, after the question.
TEST_F(PersoneEditor, RestoreByDoubleClick) {
  Sql("INSERT INTO STAFF (ID, ID_GROUP, SURNAME, NAME, PATRONYMIC, ACTIVE) VALUES (10, 102, 'Петров', 'Пётр', 'И', 0)");
  Sql("INSERT INTO STAFF (ID, ID_GROUP, SURNAME, NAME, PATRONYMIC, ACTIVE) VALUES (11, 102, 'Орлова', 'Яна', 'И', 1)");
  ui_test::MessageBoxRecorder boxes(toolkit_test::ReadInfo);
  Open();
  SelectPG(102);
  const HWND status = Dlg_Persone.GetDlgItem(IDC_P_STATUS)->m_hWnd;
  const std::size_t start = boxes.Records().size();
  SelectPersone(11);
  ui_test::DoubleClick(status);
  ui_test::Pump(1);
  EXPECT_EQ(boxes.Records().size(), start) << "a working person: no question";
  SelectPersone(10);
  ASSERT_EQ(Ed(IDC_P_STATUS), u"Уволен");
  EXPECT_FALSE(Dlg_Persone.GetDlgItem(IDC_P_SAVE)->IsWindowEnabled());
  boxes.Answer(IDCANCEL);
  ui_test::DoubleClick(status);
  ui_test::Pump(1);
  ASSERT_EQ(boxes.Records().size(), start + 1);
  EXPECT_EQ(boxes.Records().back().text, u"Вы действительно хотите восстановить статус \"работающий\"");
  EXPECT_EQ(Cells("SELECT ACTIVE FROM STAFF WHERE ID=10"), std::vector<std::string>{"0"});
  ui_test::DoubleClick(status);
  ui_test::Pump(1);
  ASSERT_EQ(boxes.Records().size(), start + 2);
  EXPECT_EQ(Cells("SELECT ACTIVE FROM STAFF ORDER BY ID"), (std::vector<std::string>{"1", "1"}));
  EXPECT_EQ(Ed(IDC_P_STATUS), u"");
  EXPECT_EQ(ActiveOf(*Dlg_PG_P.m_pPE), 1);
  for (int id : {IDC_P_SAVE, IDC_P_DEL_CARD, IDC_P_LOAD_PHOTO})
    EXPECT_TRUE(Dlg_Persone.GetDlgItem(id)->IsWindowEnabled()) << id;
}

// ---- the photo --------------------------------------------------------------------------------

// A picture of the box's proportions fills it; a square one is centred between white bands;
// a small one is enlarged; BMP and JPEG files are read as well. The saved blob is the picture's bytes; selecting the person again
// reads it back.
TEST_F(PersoneEditor, PhotoFromPngStoredAndReadBack) {
  Sql("INSERT INTO STAFF (ID, ID_GROUP, SURNAME, NAME, PATRONYMIC) VALUES (10, 102, 'Петров', 'Пётр', 'Ильич')");
  Sql("INSERT INTO STAFF (ID, ID_GROUP, SURNAME, NAME, PATRONYMIC) VALUES (11, 102, 'Орлова', 'Яна', 'Ильинична')");
  ui_test::MessageBoxRecorder boxes(toolkit_test::ReadInfo);
  Open();
  SelectPG(102);
  SelectPersone(10);
  ASSERT_NE(Dlg_Persone.m_pPhotoBits, nullptr);

  // 300 x 400: the file's pixels as they are.
  const QImage full = Quarters(PHOTO_W, PHOTO_H);
  Load(WritePng("full.png", full));
  EXPECT_EQ(Dlg_Persone.m_ImgState, 2);
  EXPECT_EQ(Pixels(), Bgr(full));

  // 300 x 300: rows 0-49 and 350-399 white, the picture between them.
  const QImage square = Quarters(300, 300);
  Load(WritePng("square.png", square));
  std::vector<BYTE> expect(PHOTO_BYTES, 0xFF);
  const std::vector<BYTE> sq = Bgr(square);
  std::copy(sq.begin(), sq.end(), expect.begin() + 50 * PHOTO_ROW_BYTES);
  EXPECT_EQ(Pixels(), expect);

  // 100 x 100 enlarged to 300 x 300: the bands again, the quarters' colours at their centres.
  Load(WritePng("small.png", Quarters(100, 100)));
  const std::vector<BYTE> px = Pixels();
  auto at = [&](int x, int y) {
    const BYTE* p = &px[static_cast<std::size_t>(y) * PHOTO_ROW_BYTES + static_cast<std::size_t>(x) * 3];
    return std::array<int, 3>{p[2], p[1], p[0]};
  };
  EXPECT_EQ(at(150, 20), (std::array<int, 3>{255, 255, 255}));
  EXPECT_EQ(at(150, 380), (std::array<int, 3>{255, 255, 255}));
  EXPECT_EQ(at(90, 100), (std::array<int, 3>{200, 30, 40}));
  EXPECT_EQ(at(250, 280), (std::array<int, 3>{240, 200, 10}));

  // A BMP is taken as it is; a JPEG near enough (lossy) in the quarters' middles.
  Load(WritePng("full.bmp", full, "BMP"));
  EXPECT_EQ(Pixels(), Bgr(full));
  Load(WritePng("full.jpg", full, "JPG"));
  {
    const std::vector<BYTE> jp = Pixels();
    for (auto [x, y, c] : {std::tuple{75, 100, QColor(200, 30, 40)}, std::tuple{225, 300, QColor(240, 200, 10)}}) {
      const BYTE* p = &jp[static_cast<std::size_t>(y) * PHOTO_ROW_BYTES + static_cast<std::size_t>(x) * 3];
      EXPECT_NEAR(p[2], c.red(), 8) << x << "," << y;
      EXPECT_NEAR(p[1], c.green(), 8) << x << "," << y;
      EXPECT_NEAR(p[0], c.blue(), 8) << x << "," << y;
    }
  }

  // Saved: the blob is the 360000 bytes, the state "read".
  Load(WritePng("full.png", full));
  Dlg_Persone.OnBnClickedButtonSave();
  EXPECT_EQ(Dlg_Persone.m_ImgState, 1);
  EXPECT_EQ(Blob("STAFF", 10), Bgr(full));
  EXPECT_TRUE(Blob("STAFF", 11).empty()) << "no other row written";
  EXPECT_EQ(Dlg_PG_P.m_pPE->P_Photo, 1);

  // Another person without a photo, then back: the stored picture.
  SelectPersone(11);
  EXPECT_EQ(Dlg_Persone.m_ImgState, 0);
  std::memset(Dlg_Persone.m_pPhotoBits, 0, PHOTO_BYTES);
  SelectPG(103);
  SelectPG(102);
  SelectPersone(10);
  EXPECT_EQ(Dlg_Persone.m_ImgState, 1);
  EXPECT_EQ(Pixels(), Bgr(full));
  for (const auto& b : boxes.Records())
    EXPECT_EQ(b.text.find(u"фото"), std::u16string::npos) << Utf8FromUtf16(b.text);
}

// A stored picture shorter than the buffer shows on white, not on the previous person's
// pixels; a NULL blob reads nothing; a file that is no picture is refused with the error and
// leaves the shown photo as it was; without a person (and no new one) nothing is asked.
TEST_F(PersoneEditor, PhotoShortBlobNullBlobAndBadFile) {
  Sql("INSERT INTO STAFF (ID, ID_GROUP, SURNAME, NAME, PATRONYMIC) VALUES (10, 102, 'Петров', 'Пётр', 'Ильич')");
  Sql("INSERT INTO STAFF (ID, ID_GROUP, SURNAME, NAME, PATRONYMIC) VALUES (11, 102, 'Орлова', 'Яна', 'Ильинична')");
  Sql("INSERT INTO STAFF (ID, ID_GROUP, SURNAME, NAME, PATRONYMIC) VALUES (12, 102, 'Серов', 'Лев', 'Ильич')");
  const std::vector<BYTE> full = Bgr(Quarters(PHOTO_W, PHOTO_H));
  ASSERT_TRUE(WriteBlob("STAFF", 10, full));
  std::vector<BYTE> row(PHOTO_ROW_BYTES, 0x40);
  ASSERT_TRUE(WriteBlob("STAFF", 11, row));
  ui_test::MessageBoxRecorder boxes(toolkit_test::ReadInfo);
  Open();
  SelectPG(102);
  const std::size_t start = boxes.Records().size();
  SelectPersone(10);
  ASSERT_EQ(Pixels(), full);
  SelectPersone(11);
  EXPECT_EQ(Dlg_Persone.m_ImgState, 1);
  std::vector<BYTE> expect(PHOTO_BYTES, 0xFF);
  std::fill(expect.begin(), expect.begin() + PHOTO_ROW_BYTES, 0x40);
  EXPECT_EQ(Pixels(), expect);
  SelectPersone(12);
  EXPECT_EQ(Dlg_Persone.m_ImgState, 0);
  EXPECT_EQ(boxes.Records().size(), start);

  // Not a picture: the error, the state and the pixels kept.
  SelectPersone(10);
  std::ofstream(dir_ / "note.png") << "not a picture";
  Load(dir_ / "note.png");
  ASSERT_EQ(boxes.Records().size(), start + 1);
  EXPECT_EQ(boxes.Records().back().text, u"Ошибка загрузки фото");
  EXPECT_EQ(Dlg_Persone.m_ImgState, 1);
  EXPECT_EQ(Pixels(), full);

  // ID 0 would name every row: nothing is written or read.
  EXPECT_FALSE(Dlg_Persone.WriteImg(0));
  EXPECT_TRUE(Blob("STAFF", 12).empty());
  EXPECT_EQ(Blob("STAFF", 11), row);

  // No department chosen: the dialog is not even shown.
  Dlg_Persone.SetMode(-1);
  Dlg_PG_P.ResetSel();
  const int calls = g_FileDlgCalls;
  Load(dir_ / "note.png");
  EXPECT_EQ(g_FileDlgCalls, calls);
}

// ---- the search --------------------------------------------------------------------------------

std::vector<std::u16string> PopupLines() {
  std::vector<std::u16string> v;
  if (!AdjLB_FindPersone.m_hWnd) return v;
  for (int i = 0; i < AdjLB_FindPersone.GetCount(); ++i) v.push_back(AdjLB_FindPersone.GetText(i));
  return v;
}

// Hits by card number (one above the signed range too) or surname beginning, grouped by
// department and ordered by name, a missing patronymic leaving the name readable; the popup
// shows one line per hit and one line's height more; choosing a hit of another department
// switches the tree there and selects the person.
TEST_F(PersoneEditor, SearchByCardAndSurname) {
  Sql("INSERT INTO STAFF (ID, ID_GROUP, SURNAME, NAME, PATRONYMIC, ID_CARD) VALUES (10, 103, 'Петров', 'Пётр', NULL, -1294967296)");
  Sql("INSERT INTO STAFF (ID, ID_GROUP, SURNAME, NAME, PATRONYMIC, ID_CARD) VALUES (11, 102, 'Петрова', 'Анна', 'Ильинична', 123456)");
  Sql("INSERT INTO STAFF (ID, ID_GROUP, SURNAME, NAME, PATRONYMIC) VALUES (12, 102, 'Петрова', 'Ада', 'Львовна')");
  Sql("INSERT INTO STAFF (ID, ID_GROUP, SURNAME, NAME, PATRONYMIC) VALUES (13, 102, 'петрушин', 'Иван', 'Ильич')");
  Sql("INSERT INTO STAFF (ID, ID_GROUP, SURNAME, NAME, PATRONYMIC) VALUES (14, 101, 'Петровский', 'Ян', 'Ильич')");
  ui_test::MessageBoxRecorder boxes(toolkit_test::ReadInfo);
  Open();
  CEdit owner;
  ASSERT_TRUE(owner.Create(WS_CHILD | WS_VISIBLE | WS_BORDER, RECT{900, 4, 1100, 24}, &host_, 77));
  owner.SetFocus();
  const struct {
    const char* text;
    std::vector<DWORD> ids;
  } cases[] = {
      {"3000000000", {10}},
      {"123456", {11}},
      {"123456 ", {}},                  // digits and a blank: a surname
      {"Петров", {14, 12, 11, 10}},     // by department, then by name
      {"петров", {14, 12, 11, 10}},     // made capital; "петрушин" is not "петров"
      {"петру", {13}},                  // as typed
      {"Петрова Анна", {}},             // the whole text is the beginning
      {" Петров", {14, 12, 11, 13, 10}},  // cut at the leading blank: everyone
      {"99999999999", {}},              // beyond 32 bits
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    std::string t = Cp1251FromUtf8(c.text);
    std::vector<char> buf(t.begin(), t.end());
    buf.resize(buf.size() + 8, 0);
    AdjLB_FindPersone.OwnerWnd = owner.m_hWnd;
    FindPersone(buf.data(), static_cast<int>(t.size()), 1100, 30);
    std::vector<DWORD> ids;
    for (LIST_ELEM* p = ListFindPersone.GetFirst(); p; p = p->pNE) ids.push_back(static_cast<T_ELEM_FIND_P*>(p)->ID_P);
    EXPECT_EQ(ids, c.ids);
    EXPECT_EQ(AdjLB_FindPersone.m_hWnd != 0, !c.ids.empty());
  }
  EXPECT_TRUE(boxes.Records().empty());

  // The surname search's popup: the lines, its place and height, the focus left alone. Its
  // right edge is the point asked for while the list fits the work area there; asked past the
  // work area's right edge, it opens against that edge, its size and height kept.
  RECT work{};
  ASSERT_TRUE(SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0));
  std::optional<LONG> width;
  for (const int right : {static_cast<int>(work.right) - 10, static_cast<int>(work.right) + 300}) {
    SCOPED_TRACE(right);
    std::string t = Cp1251FromUtf8("петров");
    std::vector<char> buf(t.begin(), t.end());
    buf.push_back(0);
    AdjLB_FindPersone.OwnerWnd = owner.m_hWnd;
    FindPersone(buf.data(), static_cast<int>(t.size()), right, 30);
    EXPECT_EQ(Utf8FromCp1251(buf.data()), "Петров") << "the first letter made capital in the text";
    ASSERT_TRUE(AdjLB_FindPersone.m_hWnd);
    // Names padded to the longest (" Петрова Анна Ильинична", 23 characters).
    auto line = [](std::u16string fio, const char16_t* pg) { return fio.append(23 - fio.size(), u' ') + u" | " + pg; };
    EXPECT_EQ(PopupLines(), (std::vector<std::u16string>{line(u" Петровский Ян Ильич", u"Организация"),
                                                          line(u" Петрова Ада Львовна", u"Отдел кадров"),
                                                          line(u" Петрова Анна Ильинична", u"Отдел кадров"),
                                                          line(u" Петров Пётр ", u"Склад")}));
    RECT r{};
    AdjLB_FindPersone.GetWindowRect(&r);
    ASSERT_LT(r.right - r.left, work.right - work.left - 10) << "the list is narrower than the work area";
    EXPECT_EQ(r.right, std::min<LONG>(right, work.right));
    EXPECT_EQ(r.top, 30);
    if (!width) width = r.right - r.left;
    EXPECT_EQ(r.right - r.left, *width);
    const int item = AdjLB_FindPersone.GetItemHeight(0);
    EXPECT_GT(r.bottom - r.top, 4 * item) << "a line for each hit and one more";
    EXPECT_TRUE(AdjLB_FindPersone.IsWindowVisible());
    EXPECT_EQ(::GetFocus(), owner.m_hWnd);
  }

  // Choosing Петров (Склад) while no department is chosen.
  for (int i = 0; i < AdjLB_FindPersone.GetCount(); ++i) {
    auto* hit = static_cast<T_ELEM_FIND_P*>(AdjLB_FindPersone.GetItemDataPtr(i));
    if (hit->ID_P == 10) OnFindPersoneSel(hit);
  }
  EXPECT_EQ(Dlg_PG_P.m_IdPG, 103u);
  ASSERT_NE(Dlg_PG_P.m_pPE, nullptr);
  EXPECT_EQ(U32Of(Dlg_PG_P.m_pPE->F(STAFF_ID)), 10u);
  EXPECT_EQ(Ed(IDC_P_SURNAME), u"Петров");
  EXPECT_EQ(Ed(IDC_P_CARD), u"3000000000");
  EXPECT_FALSE(AdjLB_FindPersone.IsWindowVisible());

  // One click on a hit takes it: the only hit of "петру" opens петрушин (Отдел кадров).
  std::string t = Cp1251FromUtf8("петру");
  std::vector<char> buf(t.begin(), t.end());
  buf.push_back(0);
  AdjLB_FindPersone.OwnerWnd = owner.m_hWnd;
  FindPersone(buf.data(), static_cast<int>(t.size()), work.right - 10, 30);
  ASSERT_TRUE(AdjLB_FindPersone.m_hWnd && AdjLB_FindPersone.IsWindowVisible());
  ASSERT_EQ(AdjLB_FindPersone.GetCount(), 1);
  ui_test::Click(AdjLB_FindPersone.m_hWnd, 10, AdjLB_FindPersone.GetItemHeight(0) / 2);
  ui_test::Pump(2);
  EXPECT_EQ(Dlg_PG_P.m_IdPG, 102u);
  ASSERT_NE(Dlg_PG_P.m_pPE, nullptr);
  EXPECT_EQ(U32Of(Dlg_PG_P.m_pPE->F(STAFF_ID)), 13u);
  EXPECT_EQ(Ed(IDC_P_SURNAME), u"петрушин");
  EXPECT_FALSE(AdjLB_FindPersone.m_hWnd && AdjLB_FindPersone.IsWindowVisible());
  owner.DestroyWindow();
}

// ---- the fingerprint ------------------------------------------------------------------------------

// Tipscan started as the workstation starts it, from a Client folder with the scanner
// stand-in playing the script; stopped and reaped at the end.
class TipscanRun {
 public:
  TipscanRun(const char* name, const std::string& script) : w_(name) {
    w_.Sim(script);
    const std::string work = w_.Dir().string() + "/";
    std::snprintf(WorkDir, WORK_DIR_SIZE, "%s", work.c_str());
    WorkDir_len = static_cast<std::int32_t>(work.size());
    EXPECT_NE(getcwd(cwd_, sizeof cwd_), nullptr);
    EXPECT_EQ(chdir(w_.Client().c_str()), 0);
    ex_ = ClientFP_ExData();
    if (!ex_) return;
    ex_->isRun = 0;
    clCnfg.UseFP = 1;
    InitThrdFunct(0);  // the workstation's start-up step
  }
  ~TipscanRun() {
    StopTipscan();
    tipscan_test::PumpUntil([] { return !hTipscan || WaitForSingleObject(hTipscan, 0) == WAIT_OBJECT_0; });
    ReapTipscan();
    EXPECT_EQ(chdir(cwd_), 0);
  }
  bool Ready() { return ex_ && hTipscan && tipscan_test::PumpUntil([this] { return ex_->isRun == 1; }); }
  std::string Log() const { return w_.Log() + w_.Trace(); }

 private:
  tipscan_test::WorkFolder w_;
  FP_EX_DATA* ex_ = nullptr;
  char cwd_[4096] = {};
};

const BYTE kUnit[] = {0x0F, 0x1E, 0x2D, 0x3C, 0x4B, 0x5A, 0x69, 0x78, 0x87, 0x96, 0xA5, 0xB4, 0xC3, 0xD2, 0xE1, 0xF0};

// Two enrolments through Tipscan and the scanner stand-in: the capture dialog receives the
// finger images and the template; then the editor's: "получен", the save registers the
// template through Server and shows the slot, which the deletion takes away again.
TEST_F(PersoneEditor, FingerprintEnrolRegisterAndDelete) {
  Sql("INSERT INTO STAFF (ID, ID_GROUP, SURNAME, NAME, PATRONYMIC) VALUES (10, 102, 'Петров', 'Пётр', 'Ильич')");
  std::string attempts;
  for (int i = 0; i < 6; ++i) attempts += std::string(i ? ", " : "") + R"({"wait": 2, "hold": 2})";
  TipscanRun tipscan("fp_enrol", R"({"attempts": [)" + attempts +
                                     R"(], "enrol": [{"result": 0, "bytes": "0F1E2D3C4B5A69788796A5B4C3D2E1F0"}]})");
  ASSERT_TRUE(tipscan.Ready()) << tipscan.Log();
  ui_test::MessageBoxRecorder boxes(toolkit_test::ReadInfo);
  Open();
  SelectPG(102);
  SelectPersone(10);

  {
    cDlg_FP dlg(nullptr);
    ui_test::OnNextModal([](CDialog*) {});  // the dialog runs until Tipscan's result
    dlg.DoModal();
    EXPECT_EQ(dlg.m_Rslt, FP_RSLT_READY) << tipscan.Log();
    for (std::size_t i = 0; i < FP_TMPL_LEN; ++i) ASSERT_EQ(dlg.m_Tmpl[i], kUnit[i % sizeof kUnit]) << i;
    EXPECT_EQ(dlg.m_Image.m_Frames, 3) << "an image of each placement";
    EXPECT_FALSE(dlg.m_Image.m_Grey.empty());
    EXPECT_EQ(ClientFP_ExData()->hWndDlg, 0u) << "the block no longer names the closed dialog";
  }

  const std::size_t start = boxes.Records().size();
  ui_test::OnNextModal([](CDialog*) {});
  Dlg_Persone.OnBnClickedButtonAddFP();
  EXPECT_EQ(boxes.Records().size(), start) << "no box after a capture";
  EXPECT_EQ(Ed(IDC_P_FP), u"получен");
  EXPECT_EQ(Dlg_Persone.m_FP_State, 1);
  // Captured, not registered: nothing to delete yet.
  Dlg_Persone.OnBnClickedButtonDelFP();
  ASSERT_EQ(boxes.Records().size(), start + 1);
  EXPECT_EQ(boxes.Records().back().text, u"У пользователя нет зарегистрированного отпечатка пальца");

  server_->SetSlot(17);
  Dlg_Persone.OnBnClickedButtonSave();
  const std::vector<std::string> adds = server_->Got(kAddFP);
  ASSERT_EQ(adds.size(), 1u);
  ASSERT_EQ(adds[0].size(), 514u);
  for (std::size_t i = 0; i < FP_TMPL_LEN; ++i)
    ASSERT_EQ(static_cast<BYTE>(adds[0][16 + i]), kUnit[i % sizeof kUnit]) << i;
  EXPECT_EQ(Cells("SELECT ID_FP FROM STAFF WHERE ID=10"), std::vector<std::string>{"17"});
  EXPECT_EQ(Ed(IDC_P_FP), u"17");
  EXPECT_EQ(Dlg_Persone.m_FP_State, 2);

  Dlg_Persone.OnBnClickedButtonDelFP();
  const std::vector<std::string> dels = server_->Got(32);
  ASSERT_EQ(dels.size(), 1u);
  DWORD slot = 0;
  std::memcpy(&slot, dels[0].data() + 16, sizeof slot);
  EXPECT_EQ(slot, 17u);
  EXPECT_EQ(Cells("SELECT ID_FP FROM STAFF WHERE ID=10"), std::vector<std::string>{"0"});
  EXPECT_EQ(Ed(IDC_P_FP), u"");
  EXPECT_EQ(Dlg_Persone.m_FP_State, 0);
}

// A person with a fingerprint is asked first ("Не изменять" changes nothing). Without
// Tipscan the dialog shows the connection hint; a result that belongs to an earlier request
// is ignored; Esc in the message window cancels.
TEST_F(PersoneEditor, FingerprintAskedIgnoredAndCancelled) {
  Sql("INSERT INTO STAFF (ID, ID_GROUP, SURNAME, NAME, PATRONYMIC, ID_FP) VALUES (10, 102, 'Петров', 'Пётр', 'Ильич', 5)");
  ui_test::MessageBoxRecorder boxes(toolkit_test::ReadInfo);
  Open();
  SelectPG(102);
  SelectPersone(10);
  ASSERT_EQ(Dlg_Persone.m_FP_State, 2);
  const std::u16string shown = Ed(IDC_P_FP);
  const int modals = ui_test::ModalsSeen();
  const std::size_t start = boxes.Records().size();
  boxes.Answer(IDCANCEL);
  Dlg_Persone.OnBnClickedButtonAddFP();
  ASSERT_EQ(boxes.Records().size(), start + 1);
  EXPECT_EQ(boxes.Records().back().text, u"Для данного пользователя уже есть отпечаток.");
  EXPECT_EQ(ui_test::ModalsSeen(), modals + 1) << "no capture dialog";
  EXPECT_EQ(Ed(IDC_P_FP), shown);

  std::string hint;
  bool stillOpen = false;
  ui_test::OnNextModal([](CDialog* d) { d->EndDialog(IDOK); });  // "Изменить"
  ui_test::OnNextModal([&](CDialog* d) {
    auto* dlg = dynamic_cast<cDlg_FP*>(d);
    ASSERT_NE(dlg, nullptr);
    hint = MSSG_WND::Text;
    FP_EX_DATA* ex = ClientFP_ExData();
    ASSERT_NE(ex, nullptr);
    EXPECT_EQ(ex->hWndDlg, static_cast<SLOT32>(dlg->m_hWnd));
    const DWORD rqstNo = ex->RqstNo;  // a copy: the packed field is not aligned
    EXPECT_EQ(rqstNo, dlg->m_RqstNo);
    ex->RsltNo = dlg->m_RqstNo - 1;  // a capture that was cancelled before
    ex->Rslt = FP_RSLT_READY;
    ::SendMessage(dlg->m_hWnd, WM_FP_RESULT, 1, 1);
    stillOpen = dlg->IsWindow() && dlg->IsWindowVisible();
    ASSERT_TRUE(MSSG_WND::hWnd);
    ::SendMessage(MSSG_WND::hWnd, WM_CHAR, 27, 0);
  });
  Dlg_Persone.OnBnClickedButtonAddFP();
  EXPECT_TRUE(stillOpen) << "the late result did not end the dialog";
  EXPECT_NE(Utf8FromCp1251(hint).find("Проверьте подключение сканера"), std::string::npos) << hint;
  ASSERT_EQ(boxes.Records().size(), start + 2);
  EXPECT_EQ(boxes.Records().back().text, u"Получение отпечатка пальца отменено");
  EXPECT_EQ(Ed(IDC_P_FP), u"-----");
  EXPECT_EQ(Dlg_Persone.m_FP_State, 2) << "only a capture changes the state";
  EXPECT_EQ(ClientFP_ExData()->Rslt, FP_RSLT_NONE);
  EXPECT_EQ(MSSG_WND::hWnd, 0u);
}

// ---- the permission copy ------------------------------------------------------------------------

// A department made as a copy of its parent's permissions shows each copied zone in the
// picture of its working-time mark, as the editor draws the others.
TEST_F(PersoneEditor, CopiedZonesKeepTheirMarksPicture) {
  InitImgList();
  ASSERT_GE(iImg_236, 0);
  ASSERT_NE(iImg_236, iImg_133);
  ui_test::MessageBoxRecorder boxes(toolkit_test::ReadInfo);
  Open();
  T_ELEM_PG* parent = FindPG(102);
  ASSERT_NE(parent, nullptr);
  std::vector<T_ELEM_AO*> objects;
  for (const char16_t* name : {u"Проходная", u"Цех"}) {
    T_ELEM_AO ao;
    wcsncpy16(ao.Txt, TREE_TXT_LEN, name);
    objects.push_back(static_cast<T_ELEM_AO*>(AO_Tree.AddRoot(&ao, sizeof ao)));
  }
  for (std::size_t i = 0; i < objects.size(); ++i) {
    T_ELEM_PG_AO z;
    z.iE = objects[i]->iE;
    z.EDT = EDT_PG_AO;
    wcsncpy16(z.Txt, TREE_TXT_LEN, objects[i]->Txt);
    z.pAO = objects[i];
    z.MRV_Mark = i == 0 ? 2 : 0;
    parent->Data.list_AO.AddKeepId(&z, sizeof z);
  }
  cExTree& tree = Dlg_PG_P.m_tree_PG;
  ASSERT_EQ(AddPG(&tree, u"Смена", static_cast<HTREEITEM>(parent->TreeItemData.hItem), PG_TYPE_PZ, true, false), 0);
  HTREEITEM made = tree.GetChildItem(static_cast<HTREEITEM>(parent->TreeItemData.hItem));
  while (made && tree.GetItemText(made) != u"Смена") made = tree.GetNextSiblingItem(made);
  ASSERT_TRUE(made);
  std::vector<std::pair<std::u16string, int>> zones;
  for (HTREEITEM z = tree.GetChildItem(made); z; z = tree.GetNextSiblingItem(z)) {
    int img = -1, sel = -1;
    tree.GetItemImage(z, img, sel);
    zones.emplace_back(tree.GetItemText(z), img);
  }
  std::sort(zones.begin(), zones.end());
  EXPECT_EQ(zones, (std::vector<std::pair<std::u16string, int>>{{u"Проходная", iImg_236}, {u"Цех", iImg_133}}));
  for (T_ELEM_AO* ao : objects) EXPECT_EQ(ao->cnt_PG, 1);
  parent->Data.list_AO.Clear();
  for (LIST_ELEM* e = PG_Tree.GetFirst(); e; e = e->pNE) static_cast<T_ELEM_PG*>(e)->Data.list_AO.Clear();
  AO_Tree.Clear();
  FreeImgList();
}

// ---- visitors --------------------------------------------------------------------------------

// In the visitors kind a new person, the card, the photo, the dismissal and the restore all
// go to VISITORS; the staff row of the same ID is left alone.
TEST_F(PersoneEditor, VisitorsKindKeepsToVisitors) {
  Sql("INSERT INTO STAFF (ID, ID_GROUP, SURNAME, NAME, PATRONYMIC, ID_CARD, ACTIVE) VALUES (50, 102, 'Штатов', 'Ян', 'Ильич', 555, 1)");
  Sql("INSERT INTO VISITORS (ID, ID_GROUP, SURNAME, NAME, PATRONYMIC) VALUES (50, 102, 'Гостев', 'Лев', 'Ильич')");
  ui_test::MessageBoxRecorder boxes(toolkit_test::ReadInfo);
  Open(PERSONE_KIND_VISITOR);
  ASSERT_EQ(Dlg_Persone.m_Kind, PERSONE_KIND_VISITOR);
  SelectPG(102);
  EXPECT_EQ(Ed(IDC_P_STATUS), u"Новый посетитель");
  ASSERT_EQ(Dlg_PG_P.m_lb_Persones.GetCount(), 1) << "the visitors of the department only";

  Dlg_Persone.SetDlgItemTextW(IDC_P_SURNAME, u"Приезжий");
  Dlg_Persone.SetDlgItemTextW(IDC_P_NAME, u"Олег");
  Dlg_Persone.SetDlgItemTextW(IDC_P_PATRONYMIC, u"Ильич");
  Dlg_Persone.SetDlgItemTextW(IDC_P_CARD, u"4000000000");
  Load(WritePng("visitor.png", Quarters(PHOTO_W, PHOTO_H)));
  Dlg_Persone.OnBnClickedButtonSave();
  const std::vector<std::string> ids = Cells("SELECT ID FROM VISITORS WHERE SURNAME='Приезжий'");
  ASSERT_EQ(ids.size(), 1u);
  const std::int32_t id = std::stoi(ids[0]);
  EXPECT_EQ(Cells("SELECT COUNT(*) FROM STAFF"), std::vector<std::string>{"1"});
  EXPECT_EQ(Cells("SELECT ID_CARD || '' FROM VISITORS WHERE ID=" + ids[0]),
            std::vector<std::string>{std::to_string(static_cast<std::int32_t>(4000000000u))});
  EXPECT_EQ(Blob("VISITORS", id), Bgr(Quarters(PHOTO_W, PHOTO_H)));

  // The visitor 50 is dismissed with its card: the staff member 50 keeps card and status.
  Sql("UPDATE VISITORS SET ID_CARD=556, CARD_ASSIGN_T=1767200000 WHERE ID=50");
  Sql("INSERT INTO CARDS (ID_CARD, CREATED_BY, CREATED_T, ID_P, ID_PG) VALUES (556, 1, 1767200000, 50, 102)");
  SelectPG(103);
  SelectPG(102);
  SelectPersone(50);
  ASSERT_EQ(Ed(IDC_P_SURNAME), u"Гостев");
  Dlg_Persone.m_cb_Reason.SetCurSel(1);
  Dlg_Persone.OnBnClickedButtonDelCard();
  EXPECT_EQ(Cells("SELECT ID_CARD || ' ' || ACTIVE FROM STAFF WHERE ID=50"), std::vector<std::string>{"555 1"});
  EXPECT_EQ(Cells("SELECT COALESCE(ID_CARD, 0) || ' ' || ACTIVE FROM VISITORS WHERE ID=50"),
            std::vector<std::string>{"0 0"});
  EXPECT_EQ(Cells("SELECT DEL_REASON FROM CARDS WHERE ID_CARD=556"), std::vector<std::string>{"4"});
  EXPECT_EQ(Ed(IDC_P_STATUS), u"Уволен");
  Dlg_Persone.OnStnDblclkStatus();
  EXPECT_EQ(Cells("SELECT ACTIVE FROM VISITORS WHERE ID=50"), std::vector<std::string>{"1"});
  EXPECT_EQ(Cells("SELECT ID_CARD || ' ' || ACTIVE FROM STAFF WHERE ID=50"), std::vector<std::string>{"555 1"});
}

}  // namespace
