// Exchange result texts and the message box: the texts a box shows, the layout that grows a
// template, end codes and log lines, the 45 s warning time-out, and the busy bar around it.
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/base/clock.h"
#include "platform/base/codepage.h"
#include "prj/funct/log.h"
#include "prj/gui/cntrls/dataexch_rslt.h"
#include "prj/gui/cntrls/progresscntrl.h"
#include "tests/prj/gui/cntrls/toolkit_test.h"

namespace {

const auto* kEnv = ::testing::AddGlobalTestEnvironment(new toolkit_test::Env);
using toolkit_test::ReadInfo;

using toolkit_test::LogDuring;

// ---- Result codes -------------------------------------------------------------------------------
TEST(ExchangeTexts, TableAndOutOfRange) {
  EXPECT_EQ(std::u16string(TXT_DATA_EXCH_RSLT[DATA_EXCH_OK]), u"OK");
  EXPECT_EQ(std::u16string(TXT_DATA_EXCH_RSLT[3]), std::u16string(TXT_DATA_EXCH_RSLT[4]));
  EXPECT_EQ(std::u16string(TXT_DATA_EXCH_RSLT[21]).rfind(u"DATA_EXCH_ERR_NO_PZ. ", 0), 0u);
  size_t longest = 0;
  for (const WCHAR* t : TXT_DATA_EXCH_RSLT) longest = std::max(longest, wcslen16(t));
  EXPECT_EQ(longest, 116u);  // code 21; every text fits 127 units
  EXPECT_EQ(wcslen16(TXT_DATA_EXCH_RSLT[21]), 116u);
  EXPECT_EQ(std::u16string(TXT_DATA_EXCH_RSLT[24]), u"Версии клиента и сервера не совпадают. \r\nОбновите ПО.");
  // A code read from the network may be any byte: the fallback answers outside the table.
  for (int c : {-1, 25, 255, 100000}) EXPECT_EQ(std::u16string(DataExchRsltText(c)), u"UNKNOWN_ERROR") << c;
  EXPECT_EQ(DataExchRsltTextA(13), std::string("\xCD\xE5\xF2 \xEE\xF2\xE2\xE5\xF2\xE0 \xEE\xF2 \xF1\xE5\xF0\xE2\xE5\xF0\xE0"));
}

// What MsgBoxDataExch shows: the code text (or UNKNOWN_ERROR, also for 0), or the detail
// with the code text as hint, ending in a full stop.
TEST(MessageBox, DataExchTexts) {
  struct Case {
    int code;
    const char16_t* detail;
    const char16_t* text;
    const char16_t* hint;
  } cases[] = {
      {0, nullptr, u"UNKNOWN_ERROR", u""},
      {-3, nullptr, u"UNKNOWN_ERROR", u""},
      {25, nullptr, u"UNKNOWN_ERROR", u""},
      {13, u"Ошибка записи карты в устройство.", u"Ошибка записи карты в устройство.", u"Нет ответа от сервера."},
      {24, u"d", u"d", u"Версии клиента и сервера не совпадают. \r\nОбновите ПО."},
      {7, u"d", u"d", u"INT_ERR."},
      {7, nullptr, u"INT_ERR", u""},
  };
  for (const Case& c : cases) {
    std::u16string text, hint;
    DataExchBoxTexts(c.code, c.detail, &text, &hint);
    EXPECT_EQ(text, c.text) << c.code;
    EXPECT_EQ(hint, c.hint) << c.code;
  }
}

// ---- Layout -----------------------------------------------------------------------------------
// The box grows only: by dW when the text column would be narrower than 60, by dH when the
// text block would leave less than 50; the icon sits half a line above a lone short line.
TEST(MessageBox, LayoutArithmetic) {
  // Template 173 at the theme font: about 318 x 57 pixels, OK top 26, c = 19, icon 48.
  INFO_LAYOUT a = CalcInfoLayout(318, 57, 26, 19, 48, 100, 19, false, 0, 0);
  EXPECT_EQ(a.dW, 0);
  EXPECT_EQ(a.dH, 50 - (26 - 49 - 19));
  EXPECT_EQ(a.rcCaption.bottom, 49);
  EXPECT_EQ(a.rcText.left, 48 + (318 - 30 - 48 - 100) / 2 + 30);
  EXPECT_EQ(a.rcText.top, 49 + 25);
  EXPECT_EQ(a.icon.y, a.rcText.top - 19 / 2);
  EXPECT_EQ(a.icon.x, (a.rcText.left - 48) / 2);

  INFO_LAYOUT wide = CalcInfoLayout(318, 57, 26, 19, 48, 400, 19, false, 0, 0);
  EXPECT_EQ(wide.dW, 60 - (318 - 30 - 48 - 400));
  EXPECT_EQ(wide.rcCaption.right, 318 + wide.dW);
  EXPECT_EQ(wide.rcText.left, 48 + 30 + 30);

  INFO_LAYOUT hinted = CalcInfoLayout(392, 240, 200, 19, 48, 100, 38, true, 120, 19);
  EXPECT_EQ(hinted.dH, 0);
  EXPECT_EQ(hinted.rcHint.top, hinted.rcText.bottom + 25);
  EXPECT_EQ(hinted.icon.y, hinted.rcText.top);
  EXPECT_EQ(hinted.rcText.left, 48 + (392 - 30 - 48 - 120) / 2 + 30);

  INFO_LAYOUT noIcon = CalcInfoLayout(318, 57, 26, 19, 0, 300, 19, false, 0, 0);
  EXPECT_EQ(noIcon.icon.x, 30);  // x is not beyond I + 60
}

// A real box: a long line widens it and moves OK right by dW; many lines make it taller
// and move OK down by dH; the box shows the kind's icon.
TEST(MessageBox, RealBoxGrowsAndMovesItsButton) {
  const DLGTEMPLATE_T* tpl = ui::FindDialogTemplate(IDD_DLG_INFO);
  ASSERT_NE(tpl, nullptr);
  const RECT tr = ui::DluToPixels(tpl, 0, 0, tpl->cx, tpl->cy);
  const RECT okTpl = ui::DluToPixels(tpl, 109, 16, 42, 14);
  struct Case {
    std::u16string text;
    bool wider, taller;
  } cases[] = {{std::u16string(120, u'Ш'), true, true},
               {u"1\r\n2\r\n3\r\n4\r\n5\r\n6\r\n7\r\n8", false, true}};
  for (const Case& c : cases) {
    RECT box{}, ok{};
    INT iconSize = -1;
    ui_test::OnNextModal([&](CDialog* d) {
      d->GetWindowRect(&box);
      CWnd* b = d->GetDlgItem(IDOK);
      b->GetWindowRect(&ok);
      d->ScreenToClient(&ok);
      iconSize = InfoIconSize;
      d->EndDialog(IDOK);
    });
    MsgBox(INFO_KIND_INFO, TXT_INFORMATION, c.text.c_str(), nullptr);
    const int dW = (box.right - box.left) - (tr.right - tr.left);
    const int dH = (box.bottom - box.top) - (tr.bottom - tr.top);
    EXPECT_EQ(dW > 0, c.wider) << dW;
    EXPECT_EQ(dH > 0, c.taller) << dH << " box " << box.bottom - box.top << " tpl " << tr.bottom - tr.top;
    EXPECT_EQ(ok.left - okTpl.left, dW);
    EXPECT_EQ(ok.top - okTpl.top, dH);
    EXPECT_EQ(iconSize, 48);
  }
}

// End codes and log lines: Yes/No answered with Esc gives 2 and logs nothing; the right
// button gives 1 and logs "_____ " and the text without a line end; MsgBox logs its text.
TEST(MessageBox, EndCodesAndLogLines) {
  INT_PTR esc = 0, yes = 0;
  std::string log = LogDuring([&] {
    ui_test::OnNextModal([](CDialog* d) {
      EXPECT_EQ(d->GetDlgItem(IDOK)->GetWindowTextW(), u"Удалить");
      EXPECT_EQ(d->GetDlgItem(IDCANCEL)->GetWindowTextW(), u"Отмена");
      ui_test::Key(::GetFocus() ? ::GetFocus() : d->m_hWnd, Qt::Key_Escape);
    });
    esc = MsgBoxYesNo(TXT_ATTENTION, u"Удалить?", nullptr, u"Отмена", u"Удалить");
    ui_test::OnNextModal([](CDialog* d) {
      EXPECT_EQ(d->GetDlgItem(IDOK)->GetWindowTextW(), u"Yes");
      EXPECT_EQ(d->GetDlgItem(IDCANCEL)->GetWindowTextW(), u"No");
      ui_test::Click(d->GetDlgItem(IDOK)->m_hWnd);
    });
    yes = MsgBoxYesNo(TXT_ATTENTION, u"Подключиться?", nullptr, nullptr, nullptr);
    ui_test::OnNextModal([](CDialog* d) { d->EndDialog(IDOK); });
    MsgBox(INFO_KIND_ERR, TXT_SYS_ERR, u"Сбой", nullptr);
    ui_test::OnNextModal([](CDialog* d) { d->EndDialog(IDOK); });
    MsgBoxDataExch(TXT_SYS_ERR, DATA_EXCH_NO_REPLY, nullptr);
  });
  EXPECT_EQ(esc, IDCANCEL);
  EXPECT_EQ(yes, IDOK);
  EXPECT_EQ(log.find("\xD3\xE4\xE0\xEB\xE8\xF2\xFC?"), std::string::npos);  // "Удалить?" never logged
  const std::string connect = Cp1251FromUtf16(u"_____ Подключиться?");
  const std::string fail = Cp1251FromUtf16(u"Сбой\r\n");
  const std::string noReply = Cp1251FromUtf16(u"_____ Нет ответа от сервера");
  EXPECT_NE(log.find(connect + fail), std::string::npos) << log;  // no line end after "_____ " text
  EXPECT_NE(log.find(noReply), std::string::npos) << log;
}

// A warning left alone ends after 45 s of the process clock, as if OK were pressed.
TEST(MessageBox, WarningClosesAfter45Seconds) {
  ManualClock clock(5'000'000);
  SetClock(&clock);
  int result = 0;
  bool endedEarly = true;
  ui_test::OnNextModal([&](CDialog* d) {
    clock.Advance(44999);
    ui_test::Pump();
    endedEarly = static_cast<CDialog*>(d)->IsEnding();
    clock.Advance(1);
    ui_test::Pump();
    result = d->ModalResult();
    if (!d->IsEnding()) d->EndDialog(-9);
  });
  MsgBoxWarning(INFO_KIND_WARNING, TXT_ATTENTION, u"Внимание!", nullptr);
  SetClock(nullptr);
  EXPECT_FALSE(endedEarly);
  EXPECT_EQ(result, IDOK);
}

// The busy bar leaves the screen while a box is up and comes back after; the login's -2
// leaves it alone.
TEST(MessageBox, BusyBarPausedAroundTheBox) {
  CWnd anchor;
  ASSERT_TRUE(anchor.CreateEx(0, "Static", u"", WS_POPUP | WS_VISIBLE, RECT{100, 100, 400, 140}, nullptr, 0));
  {
    cProgressCntrl bar;
    bar.CreateOver(&anchor);
    bar.StartAnnimation();
    ASSERT_EQ(PrgState.load(), 1);
    int during = 99;
    BOOL visibleDuring = TRUE;
    ui_test::OnNextModal([&](CDialog* d) {
      during = PrgState.load();
      visibleDuring = ::IsWindowVisible(bar.m_hWnd);
      d->EndDialog(IDOK);
    });
    MsgBox(INFO_KIND_INFO, TXT_INFORMATION, u"Готово", nullptr);
    EXPECT_EQ(during, 0);
    EXPECT_FALSE(visibleDuring);
    EXPECT_EQ(PrgState.load(), 1);
    EXPECT_TRUE(::IsWindowVisible(bar.m_hWnd));
    PrgState = -2;
    ui_test::OnNextModal([&](CDialog* d) {
      during = PrgState.load();
      d->EndDialog(IDOK);
    });
    MsgBox(INFO_KIND_INFO, TXT_INFORMATION, u"Готово", nullptr);
    EXPECT_EQ(during, -2);
    EXPECT_EQ(PrgState.load(), -2);
    PrgState = 1;
  }
  EXPECT_EQ(PrgState.load(), -1);
  anchor.DestroyWindow();
}

// A recorder answers boxes for code that shows them; it reads what the box says.
TEST(MessageBox, RecorderReadsAndAnswers) {
  ui_test::MessageBoxRecorder rec(&ReadInfo);
  rec.Answer(IDCANCEL);
  EXPECT_EQ(MsgBoxDel(TXT_ATTENTION, u"Удалить запись?", u"Без возврата"), IDCANCEL);
  MsgBoxDataExch(TXT_SYS_ERR, DATA_EXCH_ERR_DB, u"Ошибка записи.");
  ASSERT_EQ(rec.Records().size(), 2u);
  EXPECT_EQ(rec.Records()[0].kind, INFO_KIND_QUESTION);
  EXPECT_EQ(rec.Records()[0].hint, u"Без возврата");
  EXPECT_EQ(rec.Records()[1].caption, u"Системная ошибка");
  EXPECT_EQ(rec.Records()[1].text, u"Ошибка записи.");
  EXPECT_EQ(rec.Records()[1].hint, u"Ошибка при обращении к БД.");
}

}  // namespace
