// A device page of the client as a person sees it: the field list box with a pending and a
// read-only value, the report list with its header, title and marked rows, the table with a
// selected cell, and a ticked person-group tree with its pictures. The picture is written to
// <build>/screenshots/toolkit_lists.png.
#include <QImage>
#include <QPainter>
#include <cstring>

#include "prj/data/upload/pg_data.h"
#include "prj/gui/cntrls/exlistbox.h"
#include "prj/gui/cntrls/f_extree.h"
#include "prj/gui/cntrls/headerctrlex.h"
#include "prj/gui/cntrls/listctrlex.h"
#include "prj/gui/cntrls/tblcntrl.h"
#include "tests/prj/gui/cntrls/toolkit_test.h"

namespace {

// Fills four controls on one plain window with sample data, paints them together and saves the
// result as a picture. Each control is created as a raw window, bound to its toolkit class and
// then filled, since filling needs the window. The tree also depends on global state, the
// person-group tree and the picture indices, which is set before loading and reset at the end.
// Apart from two guards, the one automatic check is the colour of the pending value; the rest is
// for the eye.
const auto* kEnv = ::testing::AddGlobalTestEnvironment(new toolkit_test::Env);

// A 16 x 16 picture of the image list, drawn by f.
HBITMAP Picture(const std::function<void(QPainter&)>& f) {
  QImage img(16, 16, QImage::Format_ARGB32_Premultiplied);
  img.fill(Qt::white);
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing);
  f(p);
  p.end();
  BITMAPINFO bi{};
  // The negative height makes the rows run from the top down, as in QImage; a positive one would
  // turn the picture upside down.
  bi.bmiHeader = BITMAPINFOHEADER{sizeof(BITMAPINFOHEADER), 16, -16, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
  void* bits = nullptr;
  HBITMAP bm = CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
  // A row is 16 * 4 = 64 bytes in both pictures with no padding, so one copy of 1024 bytes moves
  // it all. The caller owns the returned bitmap.
  std::memcpy(bits, img.constBits(), 16 * 16 * 4);
  return bm;
}

// The null test comes first because TreeElemHead's result is dereferenced.
bool OnlyGroups(LIST_ELEM* e) { return e && TreeElemHead(e)->TreeItemData.Kind == TREE_ITEM_KIND; }
bool HeaderColour(int, int col, DWORD_PTR data, HBRUSH* brush, COLORREF*) {
  // Created on the first call and kept for the whole run, so repeated painting does not create a
  // brush each time.
  static HBRUSH late = CreateSolidBrush(RGB(0xFF, 0xE4, 0xE1));
  // On false the brush is left untouched. Of the rows below, the one at 09:02:40 carries data 1,
  // so its third column gets the colour.
  if (col != 2 || data != 1) return false;
  *brush = late;
  return true;
}

TEST(Screenshot, FieldListReportListTableAndTree) {
  const int W = 1040, H = 600;
  toolkit_test::BrushWnd main(&cLayout::hBr_Detail);
  ASSERT_TRUE(main.CreateEx(0, "Static", u"", WS_POPUP | WS_VISIBLE, RECT{0, 0, W, H}, nullptr, 0));
  ui_test::Pump();

  // ---- The field list box of a controller page.
  T_FIELD_VAL sn{0x2A010000, -1}, ip{static_cast<LONG>(0x0A00A8C0), static_cast<LONG>(0x0B00A8C0)},
      mask{static_cast<LONG>(0x00FFFFFF), -1}, port{static_cast<LONG>(0x591B), -1}, srv{static_cast<LONG>(0x0100A8C0), -1},
      time{30, -1}, lock{0, -1}, battery{1, -1};
  // The number after each text is its length in characters, here 16 and 19; it must be changed
  // together with the text.
  T_LIST_ITEM locks[2] = {{u"электромагнитный", 16, 0}, {u"электромеханический", 19, 0}};
  T_LIST_ITEM states[3] = {{u"не определено", 13, 0}, {u"батарея исправна", 16, 0}, {u"низкий уровень заряда", 21, 0}};
  T_FIELD_DATA h1(u"Сетевые параметры", 17), h2(u"Канал передачи сообщений", 24), h3(u"Настройки", 9);
  // The second number of a T_FIELD_VAL is the pending value and -1 stands for none. Just ip has
  // one, differing from the current value in the top byte, 0x0B against 0x0A.
  T_FIELD_NUM rSn(u"Серийный номер", 14, FIELD_SN, true, &sn), rIp(u"IP адрес", 8, FIELD_IP, false, &ip),
      rMask(u"Маска подсети", 13, FIELD_IP, false, &mask), rPort(u"Порт", 4, FIELD_PORT, false, &port),
      rSrv(u"IP адрес сервера", 16, FIELD_IP, false, &srv), rTime(u"Время открытия замка, мс", 24, FIELD_TIME_MS, false, &time);
  T_FIELD_CHOICE rLock(u"Режим работы замка", 18, false, &lock, locks, 2), rBat(u"Батарея", 7, true, &battery, states, 3);
  // The order fixes the list indices: rIp is row 2, which the colour check at the end relies on.
  // The array holds pointers to locals, which outlive the list because it is declared after them.
  T_FIELD_HEAD* rows[] = {&h1, &rSn, &rIp, &rMask, &rPort, &h2, &rSrv, &h3, &rTime, &rLock, &rBat};
  // LBS_NOINTEGRALHEIGHT keeps the height at 300 instead of cutting it to whole rows. The origin
  // 20, 20 is used again when the pixel is checked.
  const HWND hl = CreateWindowExW(0, u"ListBox", u"", WS_CHILD | WS_VISIBLE | LBS_OWNERDRAWVARIABLE | LBS_NOTIFY |
                                  LBS_NOINTEGRALHEIGHT | LBS_NOSEL, 20, 20, 400, 300, main.m_hWnd, 1, nullptr, nullptr);
  cExListBox fields;
  fields.SubclassWindow(hl);
  fields.Init(rows, 11);

  // ---- The report list with its header.
  cExList events;
  events.SubclassWindow(CreateWindowExW(0, u"SysListView32", u"", WS_CHILD | WS_VISIBLE, 450, 20, 570, 200, main.m_hWnd, 2,
                                        nullptr, nullptr));
  CHeaderCtrlEx header;
  // The list makes its own header window, so the wrapper binds to that handle instead of creating
  // one.
  header.SubclassWindow(events.GetHeaderCtrl()->m_hWnd);
  const char16_t* heads[] = {u"Время", u"Точка доступа", u"Событие", u"Сотрудник"};
  const int widths[] = {90, 150, 140, 160};
  for (int c = 0; c < 4; ++c) {
    events.InsertColumn(c, heads[c], LVCFMT_LEFT, widths[c]);
    HDITEMW hi{};
    // With this mask just the format changes; the text and width set by InsertColumn stay.
    hi.mask = HDI_FORMAT;
    hi.fmt = HDF_OWNERDRAW;
    header.SetItem(c, &hi);
  }
  events.SetListFont(Layout.hFontList);
  events.m_pGetCellColor = &HeaderColour;
  // The data value decides how a row is treated: the title and marked rows have text in their
  // first column alone, and 1 is what HeaderColour looks for.
  struct Ev {
    const char16_t *t, *ap, *ev, *who;
    DWORD_PTR data;
  } evs[] = {{u"16 декабря 2026", u"", u"", u"", LIST_ROW_TITLE},
             {u"08:55:12", u"Проходная, вход", u"Проход", u"Иванова А. С.", 0},
             {u"09:02:40", u"Проходная, вход", u"Опоздание", u"Петров И. И.", 1},
             {u"09:15:03", u"Склад", u"Нет доступа", u"Сидоров П. П.", 0},
             {u"Внимание: связь с контроллером восстановлена", u"", u"", u"", LIST_ROW_MARKED},
             {u"12:30:00", u"Проходная, выход", u"Проход", u"Иванова А. С.", 0}};
  for (int i = 0; i < 6; ++i) {
    events.InsertItemData(i, evs[i].t, evs[i].data);
    events.SetItemText(i, 1, evs[i].ap);
    events.SetItemText(i, 2, evs[i].ev);
    events.SetItemText(i, 3, evs[i].who);
  }

  // ---- The table of a converter's lines.
  cTblCntrl table;
  table.SubclassWindow(CreateWindowExW(0, u"SysListView32", u"", WS_CHILD | WS_VISIBLE, 450, 240, 570, 150, main.m_hWnd, 3,
                                       nullptr, nullptr));
  table.SetFont(Layout.hFontList, FALSE);
  table.InsertColumn(0, u"Линия", LVCFMT_LEFT, 130);
  for (int c = 1; c <= 4; ++c) table.InsertColumn(c, c == 1 ? u"Адрес 1" : c == 2 ? u"Адрес 2" : c == 3 ? u"Адрес 3" : u"Адрес 4",
                                                  LVCFMT_LEFT, 105);
  // Each byte is the state of one column, the lowest byte being column 1. So 0x01010201 gives
  // columns 1 to 4 the states 1, 2, 1, 1, and 0x00000101 gives 1, 1, 0, 0.
  const DWORD_PTR lineStates[] = {0x01010201, 0x00000101, 0x02010101};
  for (int r = 0; r < 3; ++r) {
    const std::u16string name = u"Канал " + Utf16FromUtf8(std::to_string(r + 1));
    table.InsertItem(r, name.c_str());
    table.SetItemData(r, lineStates[r]);
    // The number shows its place: row 2, column 3 holds 1000 + 200 + 3 = 1203.
    for (int c = 1; c <= 4; ++c) table.SetItemInt(r, c, 1000 + 100 * r + c);
  }
  // SelectCell does nothing until the last row is set and refuses columns past the last one, so
  // both bounds come first. Cell 0, 3 has state 1; with state 0 the selection would not show.
  table.m_nLastRow = 2;
  table.m_nLastCol = 4;
  table.SelectCell(0, 3);

  // ---- A ticked person-group tree with pictures.
  CImageList pics;
  pics.Create(16, 16, ILC_COLOR32 | ILC_MASK, 4, 1);
  auto add = [&](HBITMAP bm) {
    // The image list copies the bitmap, so it can be deleted at once. White becomes the
    // transparent colour, which is why Picture starts from a white ground.
    const int i = pics.Add(bm, RGB(255, 255, 255));
    DeleteObject(bm);
    return i;
  };
  // The pictures get indices 0, 1 and 2 in the order they are added. The blank one is all white
  // and so wholly transparent.
  ImgIdx_Blank = add(Picture([](QPainter&) {}));
  ImgIdx_Group = add(Picture([](QPainter& p) {
                            p.setPen(Qt::NoPen);
                            p.setBrush(QColor(0x3B, 0x7D, 0xC4));
                            p.drawEllipse(QRectF(2, 2, 5, 5));
                            p.drawEllipse(QRectF(9, 2, 5, 5));
                            p.drawRoundedRect(QRectF(1, 8, 6, 7), 2, 2);
                            p.drawRoundedRect(QRectF(8, 8, 7, 7), 2, 2);
                          }));
  ImgIdx_Clock = add(Picture([](QPainter& p) {
                            p.setPen(QPen(QColor(0x43, 0x43, 0x43), 1.5));
                            p.setBrush(QColor(0xFA, 0xFA, 0xFA));
                            p.drawEllipse(QRectF(1.5, 1.5, 13, 13));
                            p.drawLine(QPointF(8, 8), QPointF(8, 4));
                            p.drawLine(QPointF(8, 8), QPointF(11, 9));
                          }));
  PG_Tree.Clear();
  auto group = [](const char16_t* name, T_ELEM_PG* parent) {
    // The record just carries the text in and is deleted here; callers must go on with the element
    // AddPG returns.
    auto* rec = new T_ELEM_PG;
    wcsncpy16(rec->Txt, TREE_TXT_LEN, name);
    T_ELEM_PG* e = AddPG(rec, parent);
    delete rec;
    return e;
  };
  // Parents are made before their children, since each call takes the parent's pointer; null puts
  // the group at the top.
  T_ELEM_PG* company = group(u"ООО «Вестрал»", nullptr);
  T_ELEM_PG* sales = group(u"Отдел продаж", company);
  T_ELEM_PG* a = group(u"Менеджеры", sales);
  group(u"Стажёры", sales);
  T_ELEM_PG* store = group(u"Склад", company);
  for (const auto& [name, mark] : {std::pair{u"Проходная", 2}, std::pair{u"Склад, ворота", 0}}) {
    T_ELEM_PG_AO ao;
    wcsncpy16(ao.Txt, TREE_TXT_LEN, name);
    ao.MRV_Mark = mark;
    store->Data.list_AO.Add(&ao, sizeof(ao));
  }
  cExTree tree;
  tree.SubclassWindow(CreateWindowExW(0, u"SysTreeView32", u"", WS_CHILD | WS_VISIBLE | TVS_HASBUTTONS | TVS_LINESATROOT |
                                      TVS_CHECKBOXES, 20, 340, 400, 240, main.m_hWnd, 4, nullptr, nullptr));
  tree.SetFont(Layout.hFont, FALSE);
  tree.SetImageList(pics, TVSIL_NORMAL);
  tree.m_SelMode = 3;
  tree.m_pCanSelect = &OnlyGroups;
  // The items must exist before they can be ticked, because the loop below reads each element's
  // hItem.
  LoadPG(&tree, &PG_Tree, ImgIdx_Group, 1);
  for (T_ELEM_PG* e : {a, store}) {
    tree.SetCheck(e->TreeItemData.hItem, TRUE);
    // The tick is held twice, in the control and in the element, so both are set to keep them in
    // agreement.
    e->TreeItemData.IsChecked = 1;
  }

  // Paints the window and its children at once, so the picture does not depend on paint messages
  // still waiting.
  main.RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW | RDW_ALLCHILDREN);
  ui_test::Pump();
  const QImage shot = ui_test::Shown(main.m_hWnd);
  ASSERT_FALSE(shot.isNull());
  const std::string path = ui_test::SavePng(shot, "toolkit_lists");
  // The pending address and the read-only battery state in their colours.
  RECT r{};
  fields.GetItemRect(2, &r);
  // The item's rectangle is relative to the list, so the list's origin 20, 20 is added. A row from
  // 40 to 60 would be read at y = 20 + 50 + 1 = 71, five pixels in from the right edge.
  EXPECT_EQ(QColor(shot.pixel(20 + fields.ClientWidth - 5, 20 + (r.top + r.bottom) / 2 + 1)),
            QColor(GetRValue(Layout.clr_Params_NewVal_bck), GetGValue(Layout.clr_Params_NewVal_bck),
                   GetBValue(Layout.clr_Params_NewVal_bck)));
  std::printf("screenshot: %s\n", path.c_str());
  PG_Tree.Clear();
  // The indices refer to pics, a local that ends with this test, so they are reset before other
  // tests can use them.
  ImgIdx_Blank = ImgIdx_Group = ImgIdx_Clock = -1;
  main.DestroyWindow();
}

}  // namespace
