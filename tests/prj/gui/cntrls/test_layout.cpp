// The theme: the layout file's reading (counts, rejections, forms, value kinds), the
// installation's default file, the defaults, the halving at load, the forced menu font size,
// the fonts and their fallbacks, and the log line of the load.
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/base/codepage.h"
#include "prj/funct/log.h"
#include "tests/prj/gui/cntrls/toolkit_test.h"

namespace {

const auto* kEnv = ::testing::AddGlobalTestEnvironment(new toolkit_test::Env);
using toolkit_test::TempDir;

// A record with the construction defaults (as the file reader starts from them).
T_LAYOUT Defaults() {
  static cLayout fresh;
  return static_cast<const T_LAYOUT&>(fresh);
}

int Read(const std::string& json, T_LAYOUT* rec) {
  TempDir d;
  return LoadLayoutJson(rec, d.Write("layout.json", json).c_str());
}

TEST(LayoutFile, KeyTableMatchesTheRecord) {
  EXPECT_EQ(LAYOUT_FIELDS_COUNT, 135);
  EXPECT_STREQ(LAYOUT_FIELDS[0].key, "MainFFN");
  EXPECT_STREQ(LAYOUT_FIELDS[21].key, "clr_WS_bck");
  EXPECT_STREQ(LAYOUT_FIELDS[130].key, "clr_MainMenuBttn_brd");
  EXPECT_STREQ(LAYOUT_FIELDS[134].key, "Tip_Style");
  int colours = 0;
  for (const JSON_FIELD& f : LAYOUT_FIELDS) {
    colours += f.type == JSON_FT_COLOR;
    EXPECT_LT(f.offset, sizeof(T_LAYOUT)) << f.key;
  }
  EXPECT_EQ(colours, 110);
}

// Results and what each does to the record; a rejected file changes nothing.
TEST(LayoutFile, ResultsAndRejections) {
  struct Case {
    const char* name;
    std::string json;
    int result;
  } cases[] = {
      {"empty object", "{}", 0},
      {"one colour", R"({"clr_Warning": "#010203"})", 1},
      {"bom", "\xEF\xBB\xBF{\"clr_Warning\": \"#010203\"}", 1},
      {"unknown keys skipped", R"({"nothing": {"a": [1, "}"]}, "clr_Warning": "#010203",})", 1},
      {"other format", R"({"clr_Warning": "#010203", "_format": "vestral-layout-9"})", -4},
      {"key of 64 bytes", "{\"" + std::string(64, 'k') + "\": 1}", -3},
      {"not an object", "[1]", -3},
      {"unterminated", R"({"clr_Warning": "#010203")", -3},
      {"empty file", "", -1},
  };
  for (const Case& c : cases) {
    T_LAYOUT rec = Defaults();
    EXPECT_EQ(Read(c.json, &rec), c.result) << c.name;
    EXPECT_EQ(rec.clr_Warning, c.result > 0 ? RGB(1, 2, 3) : Defaults().clr_Warning) << c.name;
  }
  T_LAYOUT rec = Defaults();
  EXPECT_EQ(LoadLayoutJson(&rec, "/nonexistent/layout.json"), -1);
}

// 65536 bytes are read, 65537 are not.
TEST(LayoutFile, SizeLimit) {
  for (size_t size : {size_t(65536), size_t(65537)}) {
    std::string json = R"({"clr_Warning": "#010203"})";
    json.insert(1, std::string(size - json.size(), ' '));
    ASSERT_EQ(json.size(), size);
    T_LAYOUT rec = Defaults();
    EXPECT_EQ(Read(json, &rec), size == 65536 ? 1 : -1) << size;
  }
}

// Value kinds: colours with or without '#', integers in three bases, texts cut or refused,
// the older form's four keys skipped only after its tag, a repeated key's later value.
TEST(LayoutFile, ValueKindsAndForms) {
  T_LAYOUT rec = Defaults();
  const std::string json = std::string("{") +
      R"("clr_TitleBar_bck": "#000001",)" R"("_format": "vestral-layout-1",)" R"("clr_TitleBar_txt": "#000002",)"
      R"("clr_Warning": "E63C25",)" R"("clr_Frame": "#12345",)" R"("clr_Yellow": "#1234567A",)"
      R"("DX_CNTRLS": 0x10,)" R"("DY_CNTRLS": 010,)" R"("EDIT_RAD": "abc",)" R"("BTTN_RAD": 5,)" R"("BTTN_RAD": 6,)"
      R"("MainFFN": ")" + std::string(300, 'm') + R"(",)" R"("FontName_Edit": ")" + std::string(200, 'e') + R"(",)"
      R"("FontName_Tree": "Лента")" "}";
  // Stored: TitleBar_bck, Warning, DX, DY, EDIT_RAD (0 counts), BTTN_RAD twice, MainFFN, FontName_Tree.
  EXPECT_EQ(Read(json, &rec), 9);
  EXPECT_EQ(rec.clr_TitleBar_bck, RGB(0, 0, 1));                 // before the tag: taken
  EXPECT_EQ(rec.clr_TitleBar_txt, Defaults().clr_TitleBar_txt);  // after it: ignored
  EXPECT_EQ(rec.clr_Warning, RGB(0xE6, 0x3C, 0x25));
  EXPECT_EQ(rec.clr_Frame, Defaults().clr_Frame);
  EXPECT_EQ(rec.clr_Yellow, Defaults().clr_Yellow);
  EXPECT_EQ(rec.DX_CNTRLS, 16);
  EXPECT_EQ(rec.DY_CNTRLS, 8);
  EXPECT_EQ(rec.EDIT_RAD, 0);
  EXPECT_EQ(rec.BTTN_RAD, 6);
  EXPECT_EQ(std::strlen(rec.MainFFN), 255u);
  EXPECT_EQ(std::u16string(rec.FontName_Edit), u"Arial");
  EXPECT_EQ(std::u16string(rec.FontName_Tree), u"Лента");
}

// The installation's default layout file holds every field, each with the value the theme
// has when there is no file.
TEST(LayoutFile, DefaultFileHoldsTheDefaults) {
  T_LAYOUT rec{};
  ASSERT_EQ(LoadLayoutJson(&rec, VESTRAL_DEFAULT_LAYOUT), LAYOUT_FIELDS_COUNT);
  const T_LAYOUT want = Defaults();
  for (const JSON_FIELD& f : LAYOUT_FIELDS) {
    const std::size_t n = f.type == JSON_FT_STR ? f.size : f.type == JSON_FT_WSTR ? f.size * sizeof(WCHAR) : 4;
    EXPECT_EQ(std::memcmp(reinterpret_cast<const char*>(&rec) + f.offset,
                          reinterpret_cast<const char*>(&want) + f.offset, n),
              0)
        << f.key;
  }
}

// Construction defaults, then a load: the listed lengths halved (0 becomes 1), the menu font
// forced to 8 points, the brushes remade from the file's colours, one log line.
TEST(LayoutTheme, DefaultsHalvingAndLog) {
  cLayout lay;
  EXPECT_EQ(lay.DLG_RAD, 40);
  EXPECT_EQ(lay.clr_Brd, GetSysColor(COLOR_ACTIVEBORDER));
  EXPECT_EQ(lay.clr_Menu_bck, lay.clr_WS_bck);
  EXPECT_EQ(std::string(lay.Tip_Style), "1");
  EXPECT_EQ(lay.pPen3->GetAlignment(), Gdiplus::PenAlignmentInset);
  TempDir work;
  work.Write("Client/layout.json", R"({"_format": "vestral-layout-2", "BTTN_SHADOW_LEN": 28, "D_BTTN_IMG": 3,
      "DLG_RAD": -3, "fHeight_MainMenu": 20, "clr_Yellow": "#102030"})");
  wcsncpy16(LogDir, LOG_PATH_SIZE, Utf16FromUtf8(work.path() + "/"));
  LogOpen(u"Theme.log", true);
  lay.Load((work.path() + "/").c_str());
  LogResetState();
  std::string log;
  for (const auto& e : std::filesystem::directory_iterator(work.path()))
    if (e.is_regular_file()) {
      std::ifstream in(e.path(), std::ios::binary);
      std::stringstream ss;
      ss << in.rdbuf();
      log += ss.str();
    }
  EXPECT_NE(log.find("layout.json: 5\r\n"), std::string::npos) << log;
  struct Halved {
    INT got, want;
  } halved[] = {{lay.BTTN_SHADOW_LEN, 7}, {lay.D_BTTN_IMG, 1}, {lay.DLG_RAD, -1},   {lay.DY_CNTRLS, 1},
                {lay.EDIT_RAD, 7},        {lay.EDIT_SHADOW_LEN, 3}, {lay.FRAME_RAD, 9}, {lay.DLG_SHADOW_LEN, 7},
                {lay.V_LNE_SHADOW, 5},    {lay.BTTN_RAD, 9},        {lay.DX_CNTRLS, 8}};
  for (const Halved& h : halved) EXPECT_EQ(h.got, h.want);
  EXPECT_EQ(lay.fHeight_MainMenu, 8);
  ASSERT_NE(lay.pFontMenu, nullptr);
  EXPECT_EQ(lay.hBr_Yellow->color, RGB(0x10, 0x20, 0x30));
  EXPECT_GT(lay.cxScreen, 0);
  // A second load changes nothing (it would halve the lengths again).
  lay.Load((work.path() + "/").c_str());
  EXPECT_EQ(lay.BTTN_SHADOW_LEN, 7);
}

// Fonts come from the program's Fonts folder; without the semibold file only the semibold
// font falls back; without any file the regular font falls back too.
TEST(LayoutTheme, FontsAndFallbacks) {
  TempDir prog;
  const std::string fonts = std::string(Utf8FromUtf16(Layout.ProgDir)) + "Fonts/";
  struct Case {
    bool regular, semibold;
  } cases[] = {{true, true}, {true, false}, {false, false}};
  for (const Case& c : cases) {
    TempDir dir;
    std::filesystem::create_directories(dir.path() + "/Fonts");
    if (c.regular) std::filesystem::copy_file(fonts + LAYOUT_FONT_REGULAR, dir.path() + "/Fonts/" + LAYOUT_FONT_REGULAR);
    if (c.semibold) std::filesystem::copy_file(fonts + LAYOUT_FONT_SEMIBOLD, dir.path() + "/Fonts/" + LAYOUT_FONT_SEMIBOLD);
    cLayout lay;
    wcsncpy16(lay.ProgDir, 261, Utf16FromUtf8(dir.path() + "/"));
    lay.Load((prog.path() + "/").c_str());
    ASSERT_NE(lay.hFont, nullptr);
    ASSERT_NE(lay.hFontSB, nullptr);
    const std::u16string regularFace(lay.hFont->lf.lfFaceName);
    const std::u16string semiFace(lay.hFontSB->lf.lfFaceName);
    EXPECT_EQ(regularFace == u"Microsoft Sans Serif", !c.regular);
    EXPECT_EQ(lay.hFont->lf.lfWeight, c.regular ? 400 : 600);
    EXPECT_EQ(semiFace, c.semibold ? u"Inter-SemiBold" : u"Microsoft Sans Serif");
    EXPECT_EQ(lay.hFontSB->lf.lfHeight, -MulDiv(lay.Form_Heght - 1, 96, 72));
    EXPECT_EQ(std::u16string(lay.hFontList->lf.lfFaceName), u"Lucida Console");
    EXPECT_EQ(lay.pFontMenu != nullptr, c.regular);
  }
}

}  // namespace
