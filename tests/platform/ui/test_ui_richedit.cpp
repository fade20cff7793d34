// The RTF reader and the rich edit window class: snippets of the subset read into text and
// character formats, the control's stream-in, text, selection and notification messages, and
// a help text drawn into a picture.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextEdit>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/base/codepage.h"
#include "platform/ui/commctrl.h"
#include "platform/ui/controls.h"
#include "platform/ui/rtf_reader.h"
#include "platform/ui/ui_app.h"
#include "platform/ui/ui_internal.h"
#include "tests/support/ui/ui_harness.h"
#include "tests/support/ui/x_server.h"

namespace {

struct Env : ::testing::Environment {
  void SetUp() override { ui_test::InitApp(); }
};
const auto* kEnv = ::testing::AddGlobalTestEnvironment(new Env);

// ---- The reader ------------------------------------------------------------------------------

// A document in short: paragraphs separated by " | ", each "[c li720 fi-360]" (left, 0 and 0
// left out) and its runs as "text" with {b i u fs32 Arial #RRGGBB} for what is not the default.
std::string Describe(const ui::RTF_DOCUMENT& d) {
  std::string out;
  for (const ui::RTF_PARAGRAPH& p : d.paragraphs) {
    if (!out.empty()) out += " | ";
    std::string head;
    if (p.align == ui::RTF_ALIGN_CENTER) head += "c";
    if (p.align == ui::RTF_ALIGN_RIGHT) head += "r";
    if (p.leftTwips) head += (head.empty() ? "" : " ") + ("li" + std::to_string(p.leftTwips));
    if (p.firstTwips) head += (head.empty() ? "" : " ") + ("fi" + std::to_string(p.firstTwips));
    if (!head.empty()) out += "[" + head + "]";
    for (const ui::RTF_RUN& r : p.runs) {
      out += "\"" + Utf8FromUtf16(r.text) + "\"";
      std::string f;
      auto add = [&f](const std::string& s) { f += (f.empty() ? "" : " ") + s; };
      if (r.format.bold) add("b");
      if (r.format.italic) add("i");
      if (r.format.underline) add("u");
      if (r.format.halfPoints != 24) add("fs" + std::to_string(r.format.halfPoints));
      if (!r.format.face.empty()) add(Utf8FromUtf16(r.format.face));
      if (r.format.hasColor) {
        char c[8];
        std::snprintf(c, sizeof c, "#%02X%02X%02X", GetRValue(r.format.color), GetGValue(r.format.color),
                      GetBValue(r.format.color));
        add(c);
      }
      if (!f.empty()) out += "{" + f + "}";
    }
  }
  return out;
}

std::string Read(std::string_view rtf) {
  ui::RTF_DOCUMENT d;
  if (!ui::RtfRead(rtf, &d)) return "(not rtf)";
  return Describe(d);
}

TEST(UiRtfReader, SnippetsGiveTextAndFormats) {
  struct Case {
    const char* rtf;
    const char* expected;
  } cases[] = {
      {R"({\rtf1 Hello})", R"("Hello")"},
      {"plain text", "(not rtf)"},
      {R"( {\rtf1 x})", "(not rtf)"},
      // Character switches, their 0 forms, and a group restoring what it changed.
      {R"({\rtf1 a\b b\b0 c\i d\i0\ul e\ul0 f\ul g\ulnone h})", R"("a""b"{b}"c""d"{i}"e"{u}"f""g"{u}"h")"},
      {R"({\rtf1 {\b\i x}y})", R"("x"{b i}"y")"},
      {R"({\rtf1\fs40 big\fs16 small\plain n})", R"("big"{fs40}"small"{fs16}"n")"},
      // Paragraphs, line breaks and tabs; the line break ends with the file's own line ends.
      {"{\\rtf1 a\\par\r\nb\\line c\\tab d\\par}", R"("a" | "b
c	d")"},
      {R"({\rtf1 a\par\par b})", R"("a" |  | "b")"},
      // Fonts by the table (\deff when no \f is given), colours by theirs (\cf0: automatic).
      {R"({\rtf1\deff0{\fonttbl{\f0\fswiss\fcharset204 Arial;}{\f1\fmodern Courier New;}}a\f1 b\f0 c})",
       R"("a"{Arial}"b"{Courier New}"c"{Arial})"},
      {R"({\rtf1{\colortbl;\red192\green0\blue0;\red0\green0\blue255;}\cf1 r\cf2 b\cf0 n\cf9 x})",
       R"("r"{#C00000}"b"{#0000FF}"nx")"},
      // Paragraph alignment and indents until \pard.
      {R"({\rtf1\qc c\par\qr r\par\pard\li720\fi-360 l\par\pard\qj j})",
       R"([c]"c" | [r]"r" | [li720 fi-360]"l" | "j")"},
      {R"({\rtf1 a\par {\qc\li200 b}})", R"("a" | [c li200]"b")"},
      // 8-bit characters in the document's code page, 1251 when none is given.
      {R"({\rtf1\ansi\ansicpg1251 \'cf\'f0\'e8\'e2\'e5\'f2})", R"("Привет")"},
      {R"({\rtf1 \'c4\'e0})", R"("Да")"},
      {R"({\rtf1\ansi\ansicpg1252 caf\'e9})", R"("café")"},
      // Unicode characters and the count of fallback characters after them.
      {R"({\rtf1 \u1055?\u-3913?z})", "\"П\xEF\x82\xB7z\""},
      {R"({\rtf1\uc2\u1055\'3f\'3fz\uc0\u1044 q})", R"("ПzДq")"},
      {R"({\rtf1 {\uc2\u1055 ab}c})", R"("Пc")"},
      // Destinations and words outside the subset are skipped.
      {R"({\rtf1{\*\generator Writer 1.0;}{\stylesheet{\s0 Normal;}}{\info{\title T}}{\pict\pngblip 89504e47}a\unknown12 b})",
       R"("ab")"},
      {R"({\rtf1 \\\{\}\~x})", "\"\\{}\xC2\xA0x\""},
      // Braces left open at the end are forgiven.
      {R"({\rtf1 {\b open)", R"("open"{b})"},
  };
  for (const Case& c : cases) EXPECT_EQ(Read(c.rtf), c.expected) << c.rtf;
}

TEST(UiRtfReader, PlainTextJoinsParagraphs) {
  ui::RTF_DOCUMENT d;
  ASSERT_TRUE(ui::RtfRead(R"({\rtf1 one\par two\line three})", &d));
  EXPECT_EQ(ui::RtfPlainText(d), u"one\r\ntwo\nthree");
}

// ---- The window class ------------------------------------------------------------------------

// A top-level window that keeps the EN_SELCHANGE notifications of its child and, when asked,
// collapses the selection each time (as a viewer that lets nothing be selected).
class Viewer : public CWnd {
 public:
  std::vector<SELCHANGE> changes;
  bool collapse = false;
  CWnd edit;
  bool Open(int width = 400, int height = 300) {
    if (!CreateEx(0, "Static", u"", WS_POPUP | WS_VISIBLE, RECT{40, 40, 40 + width, 40 + height}, nullptr, 0))
      return false;
    if (!edit.Create("RichEdit20W", u"", WS_VISIBLE | ES_MULTILINE | ES_READONLY | WS_VSCROLL,
                     RECT{0, 0, width, height}, this, 1343))
      return false;
    ui_test::Pump();
    return true;
  }
  QTextEdit* Editor() const { return qobject_cast<QTextEdit*>(ui::State(edit.m_hWnd)->widget.data()); }
  std::u16string Text() const { return edit.GetWindowTextW(); }
  CHARRANGE Sel() {
    CHARRANGE r{};
    edit.SendMessage(EM_EXGETSEL, 0, reinterpret_cast<LPARAM>(&r));
    return r;
  }
  LRESULT WindowProc(UINT m, WPARAM w, LPARAM l) override {
    if (m == WM_NOTIFY && reinterpret_cast<NMHDR*>(l)->code == EN_SELCHANGE) {
      const auto* sc = reinterpret_cast<const SELCHANGE*>(l);
      EXPECT_EQ(sc->nmhdr.idFrom, 1343u);
      EXPECT_EQ(sc->nmhdr.hwndFrom, edit.m_hWnd);
      changes.push_back(*sc);
      if (collapse) edit.SendMessage(EM_SETSEL, static_cast<WPARAM>(-1), -1);
      return 1;
    }
    return CWnd::WindowProc(m, w, l);
  }
};

// A source for EM_STREAMIN: hands the bytes out `chunk` at a time; fails with `error` on
// call `failAt` (0: never).
struct Source {
  std::string bytes;
  std::size_t pos = 0;
  LONG chunk = 7;
  int calls = 0, failAt = 0;
  DWORD error = 0;
  static DWORD Callback(DWORD_PTR cookie, BYTE* buf, LONG cb, LONG* pcb) {
    auto* s = reinterpret_cast<Source*>(cookie);
    if (++s->calls == s->failAt) return s->error;
    const std::size_t n = std::min<std::size_t>(
        {static_cast<std::size_t>(cb), static_cast<std::size_t>(s->chunk), s->bytes.size() - s->pos});
    std::memcpy(buf, s->bytes.data() + s->pos, n);
    s->pos += n;
    *pcb = static_cast<LONG>(n);
    return 0;
  }
};

LRESULT StreamIn(CWnd& w, Source* src, WPARAM format, DWORD* error = nullptr) {
  EDITSTREAM es{reinterpret_cast<DWORD_PTR>(src), 0xFFFF, Source::Callback};
  const LRESULT r = w.SendMessage(EM_STREAMIN, format, reinterpret_cast<LPARAM>(&es));
  if (error) *error = es.dwError;
  return r;
}

QTextCharFormat FormatAt(QTextEdit* te, int pos) {
  QTextCursor c(te->document());
  c.setPosition(pos + 1);  // the format of the character before the cursor
  return c.charFormat();
}

// EM_STREAMIN reads the callback's chunks to the end: RTF shown formatted, SF_TEXT as the
// bytes stand; a callback error stops the stream and is reported in dwError.
TEST(UiRichEdit, StreamInReadsChunksAsRtfOrText) {
  Viewer v;
  ASSERT_TRUE(v.Open());
  Source rtf{
      R"({\rtf1\ansicpg1251{\colortbl;\red255\green0\blue0;}\qc{\b \'c6\'e8\'f0} \cf1\i red\par\pard\li300 next})"};
  DWORD err = 1;
  StreamIn(v.edit, &rtf, SF_RTF, &err);
  EXPECT_EQ(err, 0u);
  EXPECT_GT(rtf.calls, 10);
  EXPECT_EQ(v.Text(), u"Жир red\r\nnext");
  QTextEdit* te = v.Editor();
  ASSERT_NE(te, nullptr);
  EXPECT_EQ(FormatAt(te, 0).fontWeight(), QFont::Bold);
  EXPECT_FALSE(FormatAt(te, 0).fontItalic());
  EXPECT_NE(FormatAt(te, 3).fontWeight(), QFont::Bold);
  EXPECT_TRUE(FormatAt(te, 4).fontItalic());
  EXPECT_EQ(FormatAt(te, 4).foreground().color(), QColor(255, 0, 0));
  EXPECT_EQ(te->document()->firstBlock().blockFormat().alignment() & Qt::AlignHorizontal_Mask, Qt::AlignHCenter);
  EXPECT_EQ(te->document()->lastBlock().blockFormat().leftMargin(), 20.0);
  EXPECT_TRUE(te->isReadOnly());

  Source text{"{\\rtf1 \\b x}\r\n\xcf\xf0\xee"};
  StreamIn(v.edit, &text, SF_TEXT);
  EXPECT_EQ(v.Text(), u"{\\rtf1 \\b x}\r\nПро");

  // With SF_RTF, bytes that are no RTF are shown as text.
  Source notRtf{"line 1\r\nline 2"};
  StreamIn(v.edit, &notRtf, SF_RTF);
  EXPECT_EQ(v.Text(), u"line 1\r\nline 2");

  Source failing{R"({\rtf1 abcdefghijklmnopqrstuvwxyz})"};
  failing.failAt = 2;
  failing.error = 5;
  StreamIn(v.edit, &failing, SF_RTF, &err);
  EXPECT_EQ(err, 5u);
  EXPECT_EQ(failing.calls, 2);
  v.DestroyWindow();
}

// WM_SETTEXT shows a text that starts with "{\rtf" formatted and any other text plain, line
// by line; WM_GETTEXT answers the text shown.
TEST(UiRichEdit, SetTextTellsRtfFromPlain) {
  Viewer v;
  ASSERT_TRUE(v.Open());
  v.edit.SetWindowText(u"{\\rtf1 {\\b Жирный} текст\\par вторая}");
  EXPECT_EQ(v.Text(), u"Жирный текст\r\nвторая");
  EXPECT_EQ(FormatAt(v.Editor(), 0).fontWeight(), QFont::Bold);
  EXPECT_EQ(v.Editor()->document()->blockCount(), 2);

  v.edit.SetWindowText(u"Ошибка в строке 3\r\nОшибка в строке 7\r\n{\\rtf1 \\b нет}");
  EXPECT_EQ(v.Text(), u"Ошибка в строке 3\r\nОшибка в строке 7\r\n{\\rtf1 \\b нет}");
  EXPECT_EQ(v.Editor()->document()->blockCount(), 3);
  EXPECT_NE(FormatAt(v.Editor(), 0).fontWeight(), QFont::Bold);
  EXPECT_EQ(v.edit.SendMessage(WM_GETTEXTLENGTH), static_cast<LRESULT>(v.Text().size()));

  v.edit.SetWindowText(u" {\\rtf1 x}");
  EXPECT_EQ(v.Text(), u" {\\rtf1 x}");
  v.DestroyWindow();
}

// EN_SELCHANGE only after EM_SETEVENTMASK asked for it, once per change, with the range;
// EM_SETSEL (-1, -1) collapses the selection at the end of the text; a parent that collapses
// on every change leaves nothing selected after a mouse drag; the caret can be hidden.
TEST(UiRichEdit, SelectionChangesAreNotified) {
  Viewer v;
  ASSERT_TRUE(v.Open());
  v.edit.SetWindowText(u"Первая строка текста\r\nвторая строка");
  v.edit.SendMessage(EM_SETSEL, 0, 6);
  EXPECT_TRUE(v.changes.empty());
  EXPECT_EQ(v.edit.SendMessage(EM_SETEVENTMASK, 0, ENM_SELCHANGE), static_cast<LRESULT>(ENM_NONE));
  EXPECT_EQ(v.edit.SendMessage(EM_GETEVENTMASK), static_cast<LRESULT>(ENM_SELCHANGE));

  v.edit.SendMessage(EM_SETSEL, 2, 8);
  ASSERT_EQ(v.changes.size(), 1u);
  EXPECT_EQ(v.changes[0].chrg.cpMin, 2);
  EXPECT_EQ(v.changes[0].chrg.cpMax, 8);
  EXPECT_EQ(v.changes[0].seltyp, SEL_TEXT);
  v.edit.SendMessage(EM_SETSEL, 2, 8);
  EXPECT_EQ(v.changes.size(), 1u);

  v.edit.SendMessage(EM_SETSEL, static_cast<WPARAM>(-1), -1);
  ASSERT_EQ(v.changes.size(), 2u);
  const LONG end = static_cast<LONG>(v.Editor()->document()->characterCount() - 1);
  EXPECT_EQ(v.changes[1].chrg.cpMin, end);
  EXPECT_EQ(v.changes[1].chrg.cpMax, end);
  EXPECT_EQ(v.changes[1].seltyp, SEL_EMPTY);

  v.collapse = true;
  QWidget* port = v.Editor()->viewport();
  QTest::mousePress(port, Qt::LeftButton, Qt::NoModifier, QPoint(5, 8));
  QTest::mouseMove(port, QPoint(150, 30));
  QTest::mouseRelease(port, Qt::LeftButton, Qt::NoModifier, QPoint(150, 30));
  ui_test::Pump();
  EXPECT_GT(v.changes.size(), 2u);
  EXPECT_FALSE(v.Editor()->textCursor().hasSelection());
  EXPECT_EQ(v.Sel().cpMin, end);
  EXPECT_EQ(v.Sel().cpMax, end);

  EXPECT_TRUE(::HideCaret(v.edit.m_hWnd));
  v.DestroyWindow();
}

// A help text drawn: not blank, the title's colour and the warning's red among its pixels.
TEST(UiRichEdit, HelpTextDrawn) {
  std::ifstream in(VESTRAL_HELP_RTF, std::ios::binary);
  ASSERT_TRUE(in) << VESTRAL_HELP_RTF;
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ui::RTF_DOCUMENT d;
  ASSERT_TRUE(ui::RtfRead(bytes, &d));
  ASSERT_GT(d.paragraphs.size(), 5u);

  Viewer v;
  ASSERT_TRUE(v.Open(640, 900));
  Source src{bytes};
  src.chunk = 4096;
  StreamIn(v.edit, &src, SF_RTF);
  EXPECT_EQ(v.Text(), ui::RtfPlainText(d));
  ui_test::Pump();
  const QImage img = ui_test::Grab(v.m_hWnd);
  ui_test::SavePng(img, "ui_richedit_help");
  EXPECT_FALSE(ui_test::IsBlank(img));
  int title = 0, red = 0;
  for (int y = 0; y < img.height(); ++y)
    for (int x = 0; x < img.width(); ++x) {
      const QColor c = img.pixelColor(x, y);
      if (c.red() < 80 && c.blue() > 90 && c.blue() < 160) ++title;
      if (c.red() > 150 && c.green() < 60 && c.blue() < 60) ++red;
    }
  EXPECT_GT(title, 20);
  EXPECT_GT(red, 20);
  v.DestroyWindow();
}

}  // namespace
