// The help viewer offscreen: a topic read from the help files the build installs, a text
// shown as it is (RTF formatted, any other text line by line), nothing selectable, and the
// stream-in callback.
#include <gtest/gtest.h>

#include <QStyle>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextEdit>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>

#include "platform/base/codepage.h"
#include "platform/ui/commctrl.h"
#include "platform/ui/rtf_reader.h"
#include "platform/ui/ui_app.h"
#include "platform/ui/ui_internal.h"
#include "prj/data/funct.h"
#include "prj/gui/client/cdlg_help.h"
#include "tests/prj/gui/cntrls/toolkit_test.h"
#include "tests/support/ui/window_tree.h"

namespace {

const auto* kEnv = ::testing::AddGlobalTestEnvironment(new toolkit_test::Env);

// What the viewer showed while it was up.
struct SHOWN {
  std::u16string text;
  DWORD eventMask = 0;
  bool firstBold = false;
  bool titleCentred = false;
  bool selected = false;
  int caretWidth = -1;
  std::string tree;
  bool ok = false;
};

class Help : public ::testing::Test {
 protected:
  void SetUp() override {
    work_ = tmp_.path() + "/";
    // The help files as the build installed them beside the tests' program folder.
    const std::string installed = ui::ProgramDir() + "Data/Help";
    std::filesystem::create_directories(work_ + "Data/Help");
    for (int n = 1; n <= 3; ++n) {
      const std::string name = "/Help" + std::to_string(n) + ".rtf";
      ASSERT_TRUE(std::filesystem::exists(installed + name)) << installed + name;
      std::filesystem::copy_file(installed + name, work_ + "Data/Help" + name);
    }
    std::strcpy(WorkDir, work_.c_str());
    WorkDir_len = static_cast<std::int32_t>(work_.size());
    ui_test::ResetModals();
  }
  void TearDown() override {
    WorkDir[0] = '\0';
    WorkDir_len = 0;
  }

  // Runs the viewer modally, looks at it, optionally acts on its rich edit, and closes it
  // with the caption's close button.
  static SHOWN Show(cDlg_Help& dlg, const std::function<void(HWND, QTextEdit*)>& act = nullptr) {
    SHOWN s;
    ui_test::OnNextModal([&](CDialog* d) {
      CWnd* edit = d->GetDlgItem(IDC_HELP_TEXT);
      if (!edit) {
        d->EndDialog(IDABORT);
        return;
      }
      auto* te = qobject_cast<QTextEdit*>(ui::State(edit->m_hWnd)->widget.data());
      if (act) act(edit->m_hWnd, te);
      ui_test::Pump();
      s.text = edit->GetWindowTextW();
      s.eventMask = static_cast<DWORD>(edit->SendMessage(EM_GETEVENTMASK));
      if (te && !s.text.empty()) {
        QTextCursor c(te->document());
        c.setPosition(1);
        s.firstBold = c.charFormat().fontWeight() == QFont::Bold;
        s.titleCentred = (te->document()->firstBlock().blockFormat().alignment() & Qt::AlignHCenter) != 0;
      }
      if (te) {
        s.selected = te->textCursor().hasSelection();
        s.caretWidth = te->style()->pixelMetric(QStyle::PM_TextCursorWidth, nullptr, te);
      }
      s.tree = ui_test::DumpWindowTree(d->m_hWnd);
      const auto tree = ui_test::WindowTree(d->m_hWnd);
      const ui_test::WindowInfo* w = ui_test::FindId(tree, IDC_HELP_TEXT);
      RECT client;
      d->GetClientRect(&client);
      s.ok = tree.size() == 2 && tree[0].text == u" Информация " && w && w->className == u"RichEdit20W" && w->visible &&
             w->rect.left == 0 && w->rect.top == 0 && w->rect.right == client.right && w->rect.bottom == client.bottom;
      d->SendMessage(WM_SYSCOMMAND, SC_CLOSE, 0);
    });
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
    return s;
  }

  std::u16string FileText(int topic) {
    const std::string bytes = ReadAll(work_ + HelpFileName(topic));
    ui::RTF_DOCUMENT d;
    EXPECT_TRUE(ui::RtfRead(bytes, &d));
    return ui::RtfPlainText(d);
  }
  static std::string ReadAll(const std::string& p) {
    std::FILE* f = std::fopen(p.c_str(), "rb");
    std::string s;
    if (!f) return s;
    char buf[4096];
    for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) s.append(buf, n);
    std::fclose(f);
    return s;
  }

  toolkit_test::TempDir tmp_;
  std::string work_;
};

// Each topic shows its file formatted (the title bold and centred) in the one control that
// fills the window; without the file the window stays empty, without a message.
TEST_F(Help, TopicShowsItsFileFormatted) {
  ui_test::MessageBoxRecorder boxes(toolkit_test::ReadInfo);
  for (int topic : {HELP_AO_AP, HELP_PZ, HELP_PG}) {
    cDlg_Help dlg;
    dlg.m_nHelp = topic;
    const SHOWN s = Show(dlg);
    EXPECT_TRUE(s.ok) << s.tree;
    EXPECT_EQ(s.text, FileText(topic)) << topic;
    EXPECT_GT(s.text.size(), 300u) << topic;
    EXPECT_TRUE(s.firstBold) << topic;
    EXPECT_TRUE(s.titleCentred) << topic;
    EXPECT_EQ(s.eventMask, ENM_SELCHANGE);
  }
  EXPECT_NE(FileText(HELP_PZ).find(u"Зоны прохода"), std::u16string::npos);

  std::filesystem::remove(work_ + "Data/Help/Help2.rtf");
  cDlg_Help gone;
  gone.m_nHelp = HELP_PZ;
  EXPECT_EQ(Show(gone).text, u"");
  cDlg_Help none;
  EXPECT_EQ(Show(none).text, u"");
  EXPECT_TRUE(boxes.Records().empty());
}

// A file the caller opened is read instead of the topic's and stays open.
TEST_F(Help, CallersFileIsReadAndLeftOpen) {
  const std::string other = tmp_.Write("other.rtf", Cp1251FromUtf8(R"({\rtf1 {\b Другой} файл})"));
  std::FILE* f = std::fopen(other.c_str(), "rb");
  ASSERT_NE(f, nullptr);
  cDlg_Help dlg;
  dlg.m_nHelp = HELP_AO_AP;
  dlg.m_pFile = f;
  EXPECT_EQ(Show(dlg).text, u"Другой файл");
  EXPECT_EQ(std::fseek(f, 0, SEEK_SET), 0);
  EXPECT_EQ(std::fgetc(f), '{');
  std::fclose(f);
}

// A text is shown as it is: a plain report line by line and unformatted, an RTF text (the
// built-in texts of the callers) formatted.
TEST_F(Help, TextShownAsItIs) {
  cDlg_Help report;
  report.m_Text = Cp1251FromUtf8("Строка 2: нет фамилии\r\nСтрока 5: неверный номер карты\r\nСтрока 9: {\\b} повтор");
  report.m_nHelp = HELP_PZ;  // the text wins
  SHOWN s = Show(report);
  EXPECT_EQ(s.text, u"Строка 2: нет фамилии\r\nСтрока 5: неверный номер карты\r\nСтрока 9: {\\b} повтор");
  EXPECT_FALSE(s.firstBold);

  cDlg_Help builtIn;
  builtIn.m_Text =
      "{\\rtf1\\ansi\\ansicpg1251 {\\b \xc7\xee\xed\xe0} \xef\xf0\xee\xf5\xee\xe4\xe0\\par \\'21 - "
      "\xee\xe1\xf9\xe8\xe9}";
  s = Show(builtIn);
  EXPECT_EQ(s.text, u"Зона прохода\r\n! - общий");
  EXPECT_TRUE(s.firstBold);
}

// A mouse drag over the text selects nothing and the caret is never drawn.
TEST_F(Help, NothingSelectableAndNoCaret) {
  cDlg_Help dlg;
  dlg.m_nHelp = HELP_PZ;
  int changes = 0;
  const SHOWN s = Show(dlg, [&](HWND, QTextEdit* te) {
    ASSERT_NE(te, nullptr);
    QObject::connect(te, &QTextEdit::selectionChanged, te, [&changes] { ++changes; });
    QWidget* port = te->viewport();
    QTest::mousePress(port, Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
    QTest::mouseMove(port, QPoint(200, 60));
    QTest::mouseRelease(port, Qt::LeftButton, Qt::NoModifier, QPoint(200, 60));
  });
  EXPECT_GT(changes, 0);  // the drag did select, and the viewer took it back
  EXPECT_FALSE(s.selected);
  EXPECT_EQ(s.caretWidth, 0);
}

// The stream-in callback hands out the file in pieces of the asked size, then 0 bytes.
TEST_F(Help, StreamInReadsTheFileInPieces) {
  const std::string p = tmp_.Write("ten.txt", "0123456789");
  std::FILE* f = std::fopen(p.c_str(), "rb");
  ASSERT_NE(f, nullptr);
  BYTE buf[8];
  LONG got = -1;
  EXPECT_EQ(HelpStreamIn(reinterpret_cast<DWORD_PTR>(f), buf, 4, &got), 0u);
  EXPECT_EQ(got, 4);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(buf), 4), "0123");
  EXPECT_EQ(HelpStreamIn(reinterpret_cast<DWORD_PTR>(f), buf, 8, &got), 0u);
  EXPECT_EQ(got, 6);
  EXPECT_EQ(HelpStreamIn(reinterpret_cast<DWORD_PTR>(f), buf, 8, &got), 0u);
  EXPECT_EQ(got, 0);
  std::fclose(f);
  EXPECT_EQ(HelpFileName(HELP_PG), "Data/Help/Help3.rtf");
  EXPECT_EQ(HelpFileName(HELP_NONE), "");
}

}  // namespace
