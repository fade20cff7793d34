// The field list box of the device pages as a person uses it: the caption column's border,
// the window sized to its rows, clicks that open (or do not open) the editor of a row, typed
// and chosen values stored as pending values with their colours read back from the screen,
// refused values, read-only rows, the end-of-edit rules, and the image header's hover look.
#include <cstring>
#include <vector>

#include "platform/ui/ui_internal.h"
#include "prj/gui/cntrls/exlistbox.h"
#include "tests/prj/gui/cntrls/toolkit_test.h"

namespace {

const auto* kEnv = ::testing::AddGlobalTestEnvironment(new toolkit_test::Env);

constexpr DWORD kListStyle = WS_CHILD | WS_VISIBLE | LBS_OWNERDRAWVARIABLE | LBS_NOTIFY | LBS_NOINTEGRALHEIGHT | LBS_NOSEL;

QColor Q(COLORREF c) { return QColor(GetRValue(c), GetGValue(c), GetBValue(c)); }

// A page: its rows and value pairs, and the list over them.
struct Page {
  CWnd dlg;
  cExListBox list;
  T_FIELD_VAL ip{static_cast<LONG>(0x0A00A8C0), -1};  // 192.168.0.10
  T_FIELD_VAL port{static_cast<LONG>(0x901F), -1};     // 8080
  T_FIELD_VAL sn{0x04030201, -1};
  T_FIELD_VAL lock{1, -1};
  T_FIELD_VAL time{10, -1};
  T_LIST_ITEM modes[3] = {{u"электромагнитный", 16, 0}, {u"скрытый", 7, -1}, {u"электромеханический", 19, 0}};
  T_FIELD_DATA header{u"Сетевые параметры", 17};
  T_FIELD_NUM rowSn{u"Серийный номер", 14, FIELD_SN, true, &sn};
  T_FIELD_NUM rowIp{u"IP адрес", 8, FIELD_IP, false, &ip};
  T_FIELD_NUM rowPort{u"Порт", 4, FIELD_PORT, false, &port};
  T_FIELD_CHOICE rowLock{u"Режим работы замка", 18, false, &lock, modes, 3};
  T_FIELD_NUM rowTime{u"Время открытия замка, мс", 24, FIELD_TIME_MS, false, &time};
  T_FIELD_TXT rowName{u"Название", 8, false};
  T_FIELD_HEAD* rows[7] = {&header, &rowSn, &rowIp, &rowPort, &rowLock, &rowTime, &rowName};

  explicit Page(int width = 360) {
    dlg.CreateEx(0, "Static", u"", WS_POPUP | WS_VISIBLE, RECT{30, 30, 30 + width + 40, 530}, nullptr, 0);
    ui_test::Pump();
    const HWND h = CreateWindowExW(0, u"ListBox", u"", kListStyle, 10, 10, width, 300, dlg.m_hWnd, 1050, nullptr, nullptr);
    list.SubclassWindow(h);
    std::memcpy(rowName.Val, u"Вход", 5 * sizeof(WCHAR));
    rowName.ValLen = 4;
  }
  ~Page() { dlg.DestroyWindow(); }
  void Init() { list.Init(rows, 7); }
  RECT Row(int i) {
    RECT r{};
    list.GetItemRect(i, &r);
    return r;
  }
  // A click in the value cell (or at x) of row i.
  void ClickValue(int i, int x = -1) {
    const RECT r = Row(i);
    ui_test::Click(list.m_hWnd, x >= 0 ? x : list.ColX + 20, (r.top + r.bottom) / 2);
  }
  void TypeInEditor(const std::u16string& text) {
    ::SendMessage(list.Editor.m_hWnd, EM_SETSEL, 0, -1);
    ui_test::Type(list.Editor.m_hWnd, text);
  }
  QColor CellColour(int i) {
    list.RedrawWindow();
    ui_test::Pump();
    const QImage shot = ui_test::Shown(dlg.m_hWnd);
    const RECT r = Row(i);
    return QColor(shot.pixel(10 + list.ClientWidth - 5, 10 + (r.top + r.bottom) / 2 + 1));
  }
};

// A list built before the theme (the pages are globals) draws in the theme's colours once its
// window is bound.
TEST(FieldList, TakesTheThemeWhenBound) {
  const COLORREF saved = Layout.clr_Dlg_Detail_bck;
  Page p;
  cExListBox early;  // built with the theme as it is now
  Layout.clr_Dlg_Detail_bck = RGB(7, 8, 9);
  const HWND h = CreateWindowExW(0, u"ListBox", u"", kListStyle, 10, 10, 200, 100, p.dlg.m_hWnd, 1051, nullptr, nullptr);
  early.SubclassWindow(h);
  Layout.clr_Dlg_Detail_bck = saved;
  EXPECT_EQ(early.clr_Detail_bck, RGB(7, 8, 9));
  ui_test::Dib dib(4, 4);
  RECT rc{0, 0, 4, 4};
  FillRect(dib.dc, &rc, early.hBrDetail);
  EXPECT_EQ(dib.At(1, 1), RGB(7, 8, 9)) << "the background brush as well";
}

// The border lies right of the longest caption while it and the widest choice fit side by
// side; headers never move it; the window grows to hold every row.
TEST(FieldList, ColumnBorderAndWindowSize) {
  {
    Page p(480);
    p.header.SetHeader(u"Очень длинный заголовок раздела, который не влияет на границу колонок", 69);
    p.Init();
    LONG capMax = 0;
    for (int i = 1; i < 7; ++i) {
      auto* row = static_cast<T_FIELD_DATA*>(p.rows[i]);
      capMax = std::max(capMax, MeasureTextLine(p.list.CaptionFont, row->Caption, row->CaptionLen).cx);
    }
    EXPECT_EQ(p.list.CapMax, capMax);
    ASSERT_LE(p.list.CapMax + p.list.ChoiceMax + 21, p.list.ClientWidth);
    EXPECT_EQ(p.list.ColX, capMax + 13);
    RECT wr{};
    p.list.GetWindowRect(&wr);
    EXPECT_EQ(wr.bottom - wr.top, p.list.HeightSum);
    int sum = 0;
    for (int i = 0; i < 7; ++i) sum += p.Row(i).bottom - p.Row(i).top;
    EXPECT_EQ(sum, p.list.HeightSum);
  }
  {
    // A narrow list: neither the one-line nor the wrapped widest choice fits beside the
    // longest caption, so the captions wrap at half the width.
    Page p(200);
    p.Init();
    EXPECT_GT(p.list.CapMax + p.list.ChoiceWrapMax + 21, p.list.ClientWidth);
    EXPECT_EQ(p.list.ColX, p.list.CapWrapMax + 13);
  }
}

// A click in the caption column (up to ColX) opens nothing; one pixel further opens the row's
// editor: digits and points for the address, holding its shown text.
TEST(FieldList, ClickOpensTheEditorOfTheValueColumn) {
  Page p;
  p.Init();
  p.ClickValue(2, p.list.ColX);
  EXPECT_FALSE(p.list.Editor.IsOpen());
  p.list.SetCurSel(-1);
  p.ClickValue(2, p.list.ColX + 1);
  ASSERT_TRUE(p.list.Editor.IsOpen());
  EXPECT_EQ(p.list.Editor.Kind, EMB_EDIT_IP);
  EXPECT_EQ(p.list.Editor.GetWindowTextW(), u"192.168.0.10");
  RECT er{};
  ::GetWindowRect(p.list.Editor.m_hWnd, &er);
  p.list.ScreenToClient(&er);
  EXPECT_EQ(er.left, p.list.ColX + 1);
  // Read-only numeric rows open nothing.
  p.ClickValue(1);
  EXPECT_FALSE(p.list.Editor.IsOpen());
}

// A typed address becomes the pending value (network byte order), is shown as typed in the
// pending colours, and the list's selection is cleared; the current value typed again leaves
// no pending value and the normal colours.
TEST(FieldList, TypedValueBecomesPending) {
  Page p;
  p.Init();
  EXPECT_EQ(p.CellColour(2), Q(Layout.clr_Params_bck));
  p.ClickValue(2);
  p.TypeInEditor(u"10.0.0.5");
  ui_test::Key(p.list.Editor.m_hWnd, Qt::Key_Return);
  EXPECT_FALSE(p.list.Editor.IsOpen());
  EXPECT_EQ(p.ip.New, static_cast<LONG>(0x0500000A));
  EXPECT_STREQ(p.rowIp.Txt, "10.0.0.5");
  EXPECT_EQ(p.list.GetCurSel(), -1);
  EXPECT_EQ(p.CellColour(2), Q(Layout.clr_Params_NewVal_bck));

  p.ClickValue(3);
  p.TypeInEditor(u"8080");
  ui_test::Key(p.list.Editor.m_hWnd, Qt::Key_Tab);
  EXPECT_EQ(p.port.New, -1);
  EXPECT_EQ(p.CellColour(3), Q(Layout.clr_Params_bck));

  // The owner wrote the device and read it back: the pending value became current.
  p.ip.Cur = p.ip.New;
  p.ip.New = -1;
  EXPECT_TRUE(p.list.UpdateVals());
  EXPECT_STREQ(p.rowIp.Txt, "10.0.0.5");
  EXPECT_EQ(p.CellColour(2), Q(Layout.clr_Params_bck));
}

// A value that gives none (a time below its limit) is refused with its message and drops an
// earlier pending value; the typed text is not kept.
TEST(FieldList, RefusedValueDropsThePendingOne) {
  ui_test::MessageBoxRecorder rec(&toolkit_test::ReadInfo);
  Page p;
  p.Init();
  p.time.New = 20;
  p.list.FormatVals();
  p.ClickValue(5);
  p.TypeInEditor(u"999");
  ui_test::Key(p.list.Editor.m_hWnd, Qt::Key_Return);
  ASSERT_EQ(rec.Records().size(), 1u);
  EXPECT_EQ(rec.Records()[0].caption, TXT_USER_ERR);
  EXPECT_EQ(p.time.New, -1);
  EXPECT_STREQ(p.rowTime.Txt, "2000");
  EXPECT_FALSE(p.list.Editor.IsOpen());
}

// With nothing typed, Enter and Tab end nothing: the editor stays open.
TEST(FieldList, EndWithoutTypingKeepsTheEditor) {
  Page p;
  p.Init();
  p.ClickValue(3);
  ui_test::Key(p.list.Editor.m_hWnd, Qt::Key_Return);
  ui_test::Key(p.list.Editor.m_hWnd, Qt::Key_Tab);
  EXPECT_TRUE(p.list.Editor.IsOpen());
  EXPECT_EQ(p.port.New, -1);
}

// The choice list opens below the cell with no line; a taken line becomes the pending item by
// its index in the table (a hidden choice does not shift it); the current item chosen again,
// Esc, or a focus loss leave no pending value.
TEST(FieldList, ChoiceRow) {
  Page p;
  p.Init();
  p.ClickValue(4);
  ASSERT_TRUE(::IsWindow(p.list.Editor.Popup.m_hWnd));
  cAdjListBox& choice = p.list.Editor.Popup;
  EXPECT_EQ(choice.GetCount(), 2);
  EXPECT_EQ(choice.GetCurSel(), -1);
  ui_test::Key(choice.m_hWnd, Qt::Key_Down);
  ui_test::Key(choice.m_hWnd, Qt::Key_Down);
  ui_test::Key(choice.m_hWnd, Qt::Key_Return);
  EXPECT_FALSE(p.list.Editor.IsOpen());
  EXPECT_EQ(p.lock.New, 2);
  EXPECT_EQ(p.CellColour(4), Q(Layout.clr_Params_NewVal_bck));

  p.lock = T_FIELD_VAL{0, -1};
  p.list.SetCurSel(-1);
  p.ClickValue(4);
  ui_test::Key(p.list.Editor.Popup.m_hWnd, Qt::Key_Down);
  ui_test::Key(p.list.Editor.Popup.m_hWnd, Qt::Key_Return);
  EXPECT_EQ(p.lock.New, -1);  // the current item

  p.list.SetCurSel(-1);
  p.ClickValue(4);
  ui_test::Key(p.list.Editor.Popup.m_hWnd, Qt::Key_Down);
  ui_test::Key(p.list.Editor.Popup.m_hWnd, Qt::Key_Escape);
  EXPECT_FALSE(p.list.Editor.IsOpen());
  EXPECT_EQ(p.lock.New, -1);
}

// Text rows: the typed text is kept beside the current one; equal texts keep the normal
// colours; a read-only text row still opens its editor.
TEST(FieldList, TextRow) {
  Page p;
  p.rowName.ReadOnly = 1;
  p.Init();
  p.ClickValue(6);
  ASSERT_TRUE(p.list.Editor.IsOpen());
  EXPECT_EQ(p.list.Editor.GetWindowTextW(), u"Вход");
  p.TypeInEditor(u"Вход");
  ui_test::Key(p.list.Editor.m_hWnd, Qt::Key_Return);
  EXPECT_EQ(std::u16string(p.rowName.NewVal), u"Вход");
  p.rowName.ReadOnly = 0;
  EXPECT_EQ(p.CellColour(6), Q(Layout.clr_Params_bck));
  p.list.SetCurSel(-1);
  p.ClickValue(6);
  p.TypeInEditor(u"Выход");
  ui_test::Key(p.list.Editor.m_hWnd, Qt::Key_Return);
  EXPECT_EQ(std::u16string(p.rowName.NewVal), u"Выход");
  EXPECT_EQ(p.CellColour(6), Q(Layout.clr_Params_NewVal_bck));
}

// Before the window exists UpdateVals does nothing; ClearVals blanks texts and choices but
// keeps the numbers' pairs; FormatVals shows pending values before current ones.
TEST(FieldList, FormatClearUpdate) {
  cExListBox bare;
  EXPECT_FALSE(bare.UpdateVals());
  Page p;
  p.port.New = static_cast<LONG>(0x5000);  // 80
  p.Init();
  EXPECT_STREQ(p.rowPort.Txt, "80");
  EXPECT_STREQ(p.rowSn.Txt, "16909060");
  p.list.ClearVals();
  EXPECT_EQ(p.rowPort.TxtLen, 0);
  EXPECT_EQ(p.port.New, 0x5000);
  EXPECT_EQ(p.lock.Cur, -1);
  EXPECT_EQ(p.rowName.ValLen, 0);
}

// The image header: hovering the image switches it to a button look and back; moves of up to
// 7 pixels change nothing.
TEST(FieldList, ImageHeaderHover) {
  Page p;
  BITMAPINFO bi{};
  bi.bmiHeader = BITMAPINFOHEADER{sizeof(BITMAPINFOHEADER), 20, -20, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
  void* bits = nullptr;
  cFieldImg img;
  img.SetHeader(u"Параметры", 9);
  img.Type = FIELD_IMG;
  img.hBmp = CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
  img.ImgWidth = img.ImgHeight = 20;
  p.rows[0] = &img;
  p.Init();
  ui_test::Pump();
  const RECT ir = img.ImgRect;
  ASSERT_GT(ir.right, ir.left);
  HoverLastX = HoverLastY = -100;
  ui_test::MouseMove(p.list.m_hWnd, (ir.left + ir.right) / 2, (ir.top + ir.bottom) / 2);
  EXPECT_EQ(img.ButtonLook, 1);
  EXPECT_EQ(p.list.HoverRow, 0);
  // A move of up to 7 pixels from the last change is not looked at.
  img.ButtonLook = 0;
  ui_test::MouseMove(p.list.m_hWnd, (ir.left + ir.right) / 2 + 7, (ir.top + ir.bottom) / 2 - 7);
  EXPECT_EQ(img.ButtonLook, 0);
  img.ButtonLook = 1;
  ui_test::MouseMove(p.list.m_hWnd, 5, (ir.top + ir.bottom) / 2);
  EXPECT_EQ(img.ButtonLook, 0);
  EXPECT_EQ(p.list.HoverRow, -1);
  DeleteObject(img.hBmp);
}

// A row of the page's buttons: the buttons move into the list at its first measure (the list
// is their parent now), take their place at the row's first drawing, and the row is as high
// as the first button + 11.
TEST(FieldList, ButtonsRow) {
  Page p;
  const HWND b1 = CreateWindowExW(0, u"Button", u"Прочитать", WS_CHILD | WS_VISIBLE, 40, 400, 100, 26, p.dlg.m_hWnd, 71,
                                  nullptr, nullptr);
  const HWND b2 = CreateWindowExW(0, u"Button", u"Записать", WS_CHILD | WS_VISIBLE, 160, 400, 100, 26, p.dlg.m_hWnd, 72,
                                  nullptr, nullptr);
  T_FIELD_BTTN table[3] = {{71, 0, nullptr, {}}, {72, 0, nullptr, {}}, {0, 0, nullptr, {}}};
  T_FIELD_BTTNS buttons(table);
  p.rows[6] = &buttons;
  p.Init();
  EXPECT_EQ(::GetParent(b1), p.list.m_hWnd);
  EXPECT_EQ(::GetParent(b2), p.list.m_hWnd);
  const RECT row = p.Row(6);
  EXPECT_EQ(row.bottom - row.top, 26 + 11);
  p.list.RedrawWindow();
  EXPECT_EQ(buttons.Placed, 1);
  RECT br{};
  ::GetWindowRect(b2, &br);
  p.list.ScreenToClient(&br);
  EXPECT_EQ(br.left, 160 + 30 - (30 + 10));  // the dialog's x, in the list's coordinates
  EXPECT_EQ(br.top, row.top + 5);
}

// The holiday editor's picker grows by 15 pixels both ways when it is attached.
TEST(FieldList, DateTimePickerGrows) {
  Page p;
  const HWND h = CreateWindowExW(0, u"SysDateTimePick32", u"", WS_CHILD | WS_VISIBLE, 10, 400, 120, 24, p.dlg.m_hWnd, 80,
                                 nullptr, nullptr);
  cExDateTimeCntrl dt;
  dt.SubclassWindow(h);
  RECT r{};
  dt.GetWindowRect(&r);
  EXPECT_EQ(r.right - r.left, 135);
  EXPECT_EQ(r.bottom - r.top, 39);
}

TEST(FieldList, FirstLineLength) {
  EXPECT_EQ(FirstLineLength("abc\r\ndef"), 3);
  EXPECT_EQ(FirstLineLength("\nab\ncd"), 3);  // the first character is not examined
  EXPECT_EQ(FirstLineLength("x"), 1);
  EXPECT_EQ(FirstLineLength(""), 0);
}

}  // namespace
