// The in-place editor as a person types into it, and what its owner receives: the
// characters each kind accepts (the clipboard keys included), the Changed flag, the end-of-
// edit messages for Tab, Enter, Esc and focus loss (sent, twice for a key that leaves the
// editor open, once when the owner destroys it inside the call), the callback form, the list
// form; and the dialogs' edit with its frame and shadow.
#include <QClipboard>
#include <QGuiApplication>
#include <vector>

#include "platform/ui/ui_internal.h"
#include "prj/gui/cntrls/exedit.h"
#include "tests/prj/gui/cntrls/toolkit_test.h"

namespace {

const auto* kEnv = ::testing::AddGlobalTestEnvironment(new toolkit_test::Env);

struct End {
  WPARAM key;
  LPARAM index;
  bool operator==(const End& o) const { return key == o.key && index == o.index; }
};

// The editor's owner: records each end of edit; may take the edit (clear Changed, destroy).
class Owner : public CWnd {
 public:
  std::vector<End> ends;
  cEmbeddedEdit* editor = nullptr;
  bool takes = false;
  LRESULT WindowProc(UINT m, WPARAM w, LPARAM l) override {
    if (m == WM_EDIT_END) {
      ends.push_back(End{w, l});
      if (takes && editor) {
        editor->Changed = 0;
        editor->DestroyWindow();
      }
      return 1;
    }
    return CWnd::WindowProc(m, w, l);
  }
};

struct Fixture {
  Owner owner;
  cEmbeddedEdit ed;
  Fixture() {
    owner.CreateEx(0, "Static", u"", WS_POPUP | WS_VISIBLE, RECT{40, 40, 440, 240}, nullptr, 0);
    owner.editor = &ed;
    ui_test::Pump();
  }
  ~Fixture() { owner.DestroyWindow(); }
  void Open(LONG kind) { ed.CreateCtrl(kind, RECT{20, 20, 220, 44}, &owner, true); }
  std::u16string Text() const { return ed.GetWindowTextW(); }
};

std::u16string g_doneText;
void RecordDoneText(const WCHAR* text) { g_doneText = text ? text : u"<null>"; }

// Each kind keeps the characters of its set (backspace always); kind 5 keeps everything.
TEST(EmbeddedEdit, CharacterSetsByKind) {
  struct Case {
    LONG kind;
    std::u16string typed;
    std::u16string kept;
  } cases[] = {
      {EMB_EDIT_DIGITS, u"1a.-2\b3", u"13"},
      {EMB_EDIT_SIGNED, u"-1-2x", u"-1-2"},
      {EMB_EDIT_TIME, u"12:30", u"12:30"},
      {EMB_EDIT_TIME, u"12.30", u"1230"},
      {EMB_EDIT_IP, u"192.168.x0", u"192.168.0"},
      {EMB_EDIT_DECIMAL, u"-1.5:", u"-1.5"},
      {EMB_EDIT_TEXT, u"Иванов Ж!-.", u"Иванов Ж!-."},
  };
  for (const Case& c : cases) {
    Fixture f;
    f.Open(c.kind);
    for (char16_t ch : c.typed) {
      if (ch == u'\b') ui_test::Key(f.ed.m_hWnd, Qt::Key_Backspace);
      else ui_test::Type(f.ed.m_hWnd, std::u16string(1, ch));
    }
    EXPECT_EQ(f.Text(), c.kept) << "kind " << c.kind;
    EXPECT_EQ(f.ed.Changed, 1) << "kind " << c.kind;
  }
}

// Ctrl+V arrives as character 22: refused by the filtered kinds (nothing is pasted, but the
// refusal counts as typing), taken by kind 5.
TEST(EmbeddedEdit, ClipboardKeysOnlyInTheFreeTextKind) {
  QGuiApplication::clipboard()->setText(QStringLiteral("999"));
  for (LONG kind : {EMB_EDIT_DIGITS, EMB_EDIT_TEXT}) {
    Fixture f;
    f.Open(kind);
    ui_test::Key(f.ed.m_hWnd, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(f.Text(), kind == EMB_EDIT_TEXT ? u"999" : u"") << "kind " << kind;
    EXPECT_EQ(f.ed.Changed, 1);
  }
}

// Without a callback the keys end the edit by message: Tab and Enter on both key-down and
// key-up (the owner left the editor open), Esc swallowed in edit boxes, sent for the list.
TEST(EmbeddedEdit, KeysSendTheEndOfEdit) {
  Fixture f;
  f.Open(EMB_EDIT_TEXT);
  ui_test::Key(f.ed.m_hWnd, Qt::Key_Tab);
  EXPECT_EQ(f.owner.ends, (std::vector<End>{{9, 0}, {9, 0}}));
  f.owner.ends.clear();
  ui_test::Key(f.ed.m_hWnd, Qt::Key_Return);
  EXPECT_EQ(f.owner.ends, (std::vector<End>{{13, 0}, {13, 0}}));
  f.owner.ends.clear();
  ui_test::Key(f.ed.m_hWnd, Qt::Key_Escape);
  EXPECT_TRUE(f.owner.ends.empty());
  EXPECT_TRUE(f.ed.IsOpen());
}

// An owner that takes the edit destroys the editor inside the call: one message, no key-up
// message afterwards, and the editor object is ready for the next edit.
TEST(EmbeddedEdit, OwnerDestroysTheEditorInsideTheCall) {
  Fixture f;
  f.owner.takes = true;
  f.Open(EMB_EDIT_DIGITS);
  ui_test::Type(f.ed.m_hWnd, u"5");
  ui_test::Key(f.ed.m_hWnd, Qt::Key_Return);
  EXPECT_EQ(f.owner.ends, (std::vector<End>{{13, 0}}));
  EXPECT_FALSE(f.ed.IsOpen());
  f.Open(EMB_EDIT_DIGITS);
  EXPECT_TRUE(f.ed.IsOpen());
  EXPECT_EQ(f.Text(), u"");
}

// The callback form: Enter hands over the text (empty included) and sends nothing; Esc hands
// over null; a focus loss hands over null.
TEST(EmbeddedEdit, CallbackInsteadOfMessage) {
  Fixture f;
  f.Open(EMB_EDIT_TEXT);
  f.ed.OnDone = &RecordDoneText;
  ui_test::Key(f.ed.m_hWnd, Qt::Key_Return);
  EXPECT_EQ(g_doneText, u"");
  ui_test::Type(f.ed.m_hWnd, u"Отдел кадров");
  ui_test::Key(f.ed.m_hWnd, Qt::Key_Return);
  EXPECT_EQ(g_doneText, u"Отдел кадров");
  ui_test::Key(f.ed.m_hWnd, Qt::Key_Escape);
  EXPECT_EQ(g_doneText, u"<null>");
  EXPECT_TRUE(f.owner.ends.empty());
  g_doneText.clear();
  CEdit other;
  other.Create(WS_VISIBLE, RECT{20, 100, 200, 120}, &f.owner, 99);
  other.SetFocus();
  EXPECT_EQ(g_doneText, u"<null>");
}

// Losing the focus ends the edit only after typing: nothing before, WM_APP + 1 (0, 0) after.
TEST(EmbeddedEdit, FocusLossAfterTyping) {
  Fixture f;
  CEdit other;
  other.Create(WS_VISIBLE, RECT{20, 100, 200, 120}, &f.owner, 99);
  f.Open(EMB_EDIT_DIGITS);
  other.SetFocus();
  EXPECT_TRUE(f.owner.ends.empty());
  f.ed.SetFocus();
  ui_test::Type(f.ed.m_hWnd, u"x");  // refused, yet typing
  other.SetFocus();
  EXPECT_EQ(f.owner.ends, (std::vector<End>{{0, 0}}));
}

// The list form lies over the owner's cell in the owner's parent, holds the records' texts,
// and a click (13) or Esc (27) ends the edit, reported to the owner it was opened over.
TEST(EmbeddedEdit, ListForm) {
  Fixture f;
  Owner cellOwner;
  ASSERT_TRUE(cellOwner.CreateEx(0, "Static", u"", WS_CHILD | WS_VISIBLE, RECT{50, 30, 350, 180}, &f.owner, 5));
  struct Rec {
    WCHAR txt[132];
  } recs[2] = {{u"Первый"}, {u"Второй"}};
  static_assert(sizeof(Rec) == 264);
  f.ed.CreateList(RECT{10, 10, 200, 90}, &cellOwner, true, recs, 2);
  ASSERT_TRUE(f.ed.IsOpen());
  EXPECT_EQ(::GetParent(f.ed.m_hWnd), f.owner.m_hWnd);
  RECT wr{};
  ::GetWindowRect(f.ed.m_hWnd, &wr);
  EXPECT_EQ(wr.left, 40 + 50 + 10);
  EXPECT_EQ(::SendMessage(f.ed.m_hWnd, LB_GETCOUNT, 0, 0), 2);
  WCHAR first[132] = {};
  ::SendMessage(f.ed.m_hWnd, LB_GETTEXT, 0, reinterpret_cast<LPARAM>(first));
  EXPECT_EQ(std::u16string(first), u"Первый");
  ui_test::Click(f.ed.m_hWnd, 20, 5);
  EXPECT_EQ(cellOwner.ends, (std::vector<End>{{13, 0}}));
  cellOwner.ends.clear();
  ui_test::Key(f.ed.m_hWnd, Qt::Key_Escape);
  EXPECT_EQ(cellOwner.ends, (std::vector<End>{{27, 0}, {27, 0}}));
  EXPECT_TRUE(f.owner.ends.empty());
  f.ed.DestroyWindow();
  cellOwner.DestroyWindow();
}

// The editor's colours come back to it from its owner (reflected WM_CTLCOLOR): the face is
// the theme's list background.
TEST(EmbeddedEdit, ReflectedColours) {
  Fixture f;
  f.Open(EMB_EDIT_TEXT);
  ui_test::Pump();
  const QImage shot = ui_test::Shown(f.owner.m_hWnd);
  const QColor c(shot.pixel(30, 26));
  EXPECT_EQ(c, QColor(GetRValue(Layout.clr_LB_bck), GetGValue(Layout.clr_LB_bck), GetBValue(Layout.clr_LB_bck)));
}

// The dialogs' edit grows by the shadow's length and takes its text area off the corners and
// the shadow; its frame and white face are painted around the text.
TEST(ExEdit, InitInsetsAndLook) {
  Owner dlg;
  ASSERT_TRUE(dlg.CreateEx(0, "Static", u"", WS_POPUP | WS_VISIBLE, RECT{40, 40, 440, 240}, nullptr, 0));
  CWnd tmp;
  const HWND h = CreateWindowExW(WS_EX_CLIENTEDGE, u"Edit", u"Текст", WS_CHILD | WS_VISIBLE, 20, 20, 200, 20, dlg.m_hWnd,
                                 101, nullptr, nullptr);
  ASSERT_NE(h, 0u);
  cExEdit ed;
  ASSERT_TRUE(ed.SubclassWindow(h));
  ed.Init();
  RECT wr{}, cr{};
  ed.GetWindowRect(&wr);
  ed.GetClientRect(&cr);
  EXPECT_EQ(wr.bottom - wr.top, 20 + Layout.EDIT_SHADOW_LEN);
  EXPECT_EQ(ed.GetExStyle() & WS_EX_CLIENTEDGE, 0u);
  EXPECT_EQ(cr.right, 200 - 2 * Layout.EDIT_RAD - Layout.EDIT_SHADOW_LEN);
  EXPECT_EQ(cr.bottom, 20 + Layout.EDIT_SHADOW_LEN - 2 * Layout.Edit_brd_len - Layout.EDIT_SHADOW_LEN);
  EXPECT_EQ(ed.ClientWidth, cr.right);
  EXPECT_EQ(ed.WndWidth, 200);
  ui_test::Pump();
  const QImage shot = ui_test::Shown(dlg.m_hWnd);
  EXPECT_EQ(QColor(shot.pixel(20 + 100, 20 + 10)), QColor(255, 255, 255));  // the face
  const QColor shadow(shot.pixel(20 + 100, 20 + 20 + Layout.EDIT_SHADOW_LEN / 2));
  EXPECT_NE(shadow, QColor(255, 255, 255));
  dlg.DestroyWindow();
}

// The face is the colour of the owner's edit brush: a page marks a field so.
class YellowOwner : public CWnd {
 public:
  HBRUSH br = CreateSolidBrush(RGB(250, 250, 200));
  ~YellowOwner() override { DeleteObject(br); }
  LRESULT WindowProc(UINT m, WPARAM w, LPARAM l) override {
    if (m == WM_CTLCOLOREDIT) return reinterpret_cast<LRESULT>(br);
    return CWnd::WindowProc(m, w, l);
  }
};

TEST(ExEdit, FaceTakesTheOwnersBrush) {
  YellowOwner dlg;
  ASSERT_TRUE(dlg.CreateEx(0, "Static", u"", WS_POPUP | WS_VISIBLE, RECT{40, 40, 440, 240}, nullptr, 0));
  const HWND h = CreateWindowExW(0, u"Edit", u"", WS_CHILD | WS_VISIBLE, 20, 20, 200, 20, dlg.m_hWnd, 101, nullptr, nullptr);
  cExEdit ed;
  ASSERT_TRUE(ed.SubclassWindow(h));
  ed.Init();
  ed.RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
  ui_test::Pump();
  const QImage shot = ui_test::Shown(dlg.m_hWnd);
  EXPECT_EQ(QColor(shot.pixel(20 + 100, 20 + 10)), QColor(250, 250, 200));
  dlg.DestroyWindow();
}

}  // namespace
