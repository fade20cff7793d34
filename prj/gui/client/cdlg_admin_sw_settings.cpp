// The general settings page (see cdlg_admin_sw_settings.h).
#include "prj/gui/client/cdlg_admin_sw_settings.h"

#include <cstdio>
#include <cstring>

#include "platform/base/codepage.h"
#include "prj/client/client.h"
#include "prj/data/funct.h"
#include "prj/data/funct_dlg.h"
#include "prj/funct/log.h"
#include "prj/gui/client/cdlg_persone.h"
#include "prj/gui/client/cdlg_wtd_types.h"
#include "prj/gui/cntrls/layout.h"
#include "prj/gui/cntrls/msgbox.h"
#include "schema/migr_main.h"
#include "schema/wt/wt_settings_store.h"
#include "schema/wt/wtd_type_store.h"

namespace {

constexpr DWORD kBttn = BS_PUSHBUTTON | WS_VISIBLE | WS_TABSTOP;
constexpr DWORD kText = SS_LEFT | WS_VISIBLE;
constexpr DWORD kCheck = BS_AUTOCHECKBOX | WS_VISIBLE | WS_TABSTOP;
const DLGTEMPLATE_T kSettingsDlg{
    IDD_DLG_ADMIN_SW_SETTINGS, 0, 0, 360, 250, WS_POPUP | DS_SETFONT, 0, "Inter-Regular", 12, nullptr,
    {{"Static", IDC_SET_FRAME_SYSTEM, "", 10, 10, 340, 170, WS_VISIBLE, 0},
     {"Static", IDC_SET_CAPTION_SYSTEM, "Для всей системы", 20, 15, 150, 10, kText, 0},
     {"Static", 0, "Виды отклонений", 20, 34, 130, 8, kText, 0},
     {"Button", IDC_SET_WTD_TYPES, "Справочник…", 160, 32, 88, 12, kBttn, 0},
     {"Static", 0, "Правила пересечения отклонений", 20, 52, 135, 8, kText, 0},
     {"Button", IDC_SET_RULES_EXPORT, "Выгрузить в файл…", 160, 50, 88, 12, kBttn, 0},
     {"Button", IDC_SET_RULES_IMPORT, "Загрузить из файла…", 252, 50, 88, 12, kBttn, 0},
     {"Static", 0, "Правка задним числом", 20, 72, 135, 8, kText, 0},
     {"ComboBox", IDC_SET_EDIT_MONTHS, "", 160, 70, 180, 60, CBS_DROPDOWN | WS_VSCROLL | WS_VISIBLE | WS_TABSTOP, 0},
     {"Static", 0,
      "В закрытых месяцах отклонения и правки прихода и ухода не меняются; номер и дату документа и "
      "комментарий можно править всегда",
      20, 90, 320, 18, kText, 0},
     {"Button", IDC_SET_WTD_TIME, " Вывод времени по отклонениям в отчёте УРВ ", 20, 114, 320, 10, kCheck, 0},
     {"Static", 0,
      "Выключено: время дня и «Всего отработано» в сводном отчёте - только по проходам и ручным правкам. "
      "Включено: недостающие до нормы часы уважительных отклонений засчитываются как отработанные",
      20, 128, 320, 44, kText, 0},
     {"Static", IDC_SET_FRAME_WS, "", 10, 188, 340, 52, WS_VISIBLE, 0},
     {"Static", IDC_SET_CAPTION_WS, "Для этого рабочего места", 20, 193, 150, 10, kText, 0},
     {"Button", IDC_SET_USE_FP, " Использовать сканер отпечатка пальца ", 20, 210, 200, 10, kCheck, 0},
     {"Static", 0, "Хранится на этом компьютере", 20, 224, 200, 8, kText, 0}}};
struct Templates {
  Templates() { ui::RegisterDialogTemplate(&kSettingsDlg); }
} kTemplates;

// The position in this list is the entry number that EditMonthsEntry and EditMonthsValue convert
// from and to the stored value, so the order cannot change without them.
const WCHAR* const kMonthsEntries[] = {u"Без ограничения", u"Только текущий месяц", u"Текущий и предыдущий месяц",
                                       u"Текущий и два предыдущих месяца"};
// Pairs of description and pattern, each ended by a zero; the literal's own final zero closes the
// list.
const WCHAR kRulesFilter[] = u"Правила пересечения (*.json)\0*.json\0";
const WCHAR kNotSaved[] = u"Настройка не сохранена: нет связи с базой данных";
const WCHAR kRulesRefused[] = u"Файл правил не принят.";

void DbErrBox() { MsgBox(INFO_KIND_ERR, TXT_SYS_ERR, TXT_DB_ERR, TXT_CALL_ADMIN); }

bool IsChecked(CWnd* w) { return w && w->SendMessage(BM_GETCHECK) == BST_CHECKED; }
void SetChecked(CWnd* w, bool on) {
  if (w) w->SendMessage(BM_SETCHECK, on ? BST_CHECKED : BST_UNCHECKED);
}

// Returns an empty string when no file was chosen; both callers then stop without a message.
std::u16string ChooseRulesFile(HWND owner, const WCHAR* title, bool open) {
  WCHAR path[FILE_NAME_DLG_PATH] = {};
  GetFileNameDlg(owner, title, kRulesFilter, 0, path, open, nullptr);
  return path;
}

}  // namespace

cDlg_Admin_SW_Settings Dlg_Admin_SW_Settings;

// Walks the text one character at a time: the first byte gives the length and the top bits, each
// following byte adds six bits, and the finished code point is checked for its range. A zero byte
// passes as plain ASCII, so CheckRulesFileText looks for it separately.
bool IsStrictUtf8(std::string_view text) {
  const auto* s = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t n = text.size();
  for (std::size_t i = 0; i < n;) {
    const unsigned c = s[i];
    if (c < 0x80) {
      ++i;
      continue;
    }
    std::size_t len = 0;
    std::uint32_t cp = 0;
    // 0xC0 and 0xC1 are left out because they could only encode values below 0x80, which need one
    // byte. From 0xC2 on the result is at least 0x80, so two-byte characters need no range check
    // afterwards.
    if (c >= 0xC2 && c <= 0xDF) {
      len = 2;
      cp = c & 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
      len = 3;
      cp = c & 0x0F;
    } else if (c >= 0xF0 && c <= 0xF4) {
      len = 4;
      cp = c & 0x07;
    } else {
      // Reached by a following byte (0x80 to 0xBF) without a start, by 0xC0 and 0xC1, and by 0xF5
      // and above, which would lie beyond 0x10FFFF.
      return false;
    }
    // A character cut off by the end of the text is refused before the loop can read past it; i <
    // n holds here, so the subtraction cannot wrap.
    if (n - i < len) return false;
    for (std::size_t k = 1; k < len; ++k) {
      if ((s[i + k] & 0xC0) != 0x80) return false;
      // Example: D0 96 starts with cp = 0x10; shifted by six bits that is 0x400, and 0x16 from the
      // second byte makes 0x416, the letter Ж.
      cp = (cp << 6) | (s[i + k] & 0x3F);
    }
    // Refuses overlong forms and surrogates: E0 80 AF would give 0x2F, which fits in one byte, and
    // ED A0 80 would give 0xD800.
    if (len == 3 && (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF))) return false;
    // The same for four bytes: F4 has valid uses, but F4 90 80 80 gives 0x110000, just past the
    // last code point.
    if (len == 4 && (cp < 0x10000 || cp > 0x10FFFF)) return false;
    i += len;
  }
  return true;
}

// Changes its argument: a leading byte order mark is erased, so the caller goes on to check and
// save the text without it. The size is tested first, so the mark's three bytes count towards the
// limit.
RULES_FILE_CHECK CheckRulesFileText(std::string& text) {
  if (text.size() > WTD_RULES_FILE_MAX) return RULES_FILE_TOO_BIG;
  if (text.size() >= 3 && text.compare(0, 3, "\xEF\xBB\xBF") == 0) text.erase(0, 3);
  if (text.find('\0') != std::string::npos || !IsStrictUtf8(text)) return RULES_FILE_NOT_UTF8;
  return RULES_FILE_OK;
}

// Letter case does not matter and the name is kept as typed: "rules.JSON" stays, "rules" becomes
// "rules.json", and "rules.txt" becomes "rules.txt.json" because another extension is not
// replaced.
std::u16string RulesJsonName(const std::u16string& name) {
  if (name.size() >= 5 && ToLower16(name.substr(name.size() - 5)) == u".json") return name;
  return name + u".json";
}

BEGIN_MESSAGE_MAP(cDlg_Admin_SW_Settings, cDlg_Form)
ON_WM_CTLCOLOR()
ON_CBN_SELCHANGE(IDC_SET_EDIT_MONTHS, OnSelChangeEditMonths)
ON_BN_CLICKED(IDC_SET_WTD_TYPES, OnBnClickedTypes)
ON_BN_CLICKED(IDC_SET_RULES_EXPORT, OnBnClickedRulesExport)
ON_BN_CLICKED(IDC_SET_RULES_IMPORT, OnBnClickedRulesImport)
ON_BN_CLICKED(IDC_SET_WTD_TIME, OnBnClickedWtdTime)
ON_BN_CLICKED(IDC_SET_USE_FP, OnBnClickedUseFP)
END_MESSAGE_MAP()

cDlg_Admin_SW_Settings::cDlg_Admin_SW_Settings() : cDlg_Form(IDD_DLG_ADMIN_SW_SETTINGS, nullptr) {}
cDlg_Admin_SW_Settings::~cDlg_Admin_SW_Settings() = default;

void cDlg_Admin_SW_Settings::DoDataExchange(CDataExchange* pDX) {
  cDlg_Form::DoDataExchange(pDX);
  DDX_Control(pDX, IDC_SET_CAPTION_SYSTEM, m_CaptionSystem);
  DDX_Control(pDX, IDC_SET_CAPTION_WS, m_CaptionWs);
  DDX_Control(pDX, IDC_SET_FRAME_SYSTEM, m_FrameSystem);
  DDX_Control(pDX, IDC_SET_FRAME_WS, m_FrameWs);
  DDX_Control(pDX, IDC_SET_WTD_TYPES, m_BttnTypes);
  DDX_Control(pDX, IDC_SET_RULES_EXPORT, m_BttnExport);
  DDX_Control(pDX, IDC_SET_RULES_IMPORT, m_BttnImport);
  DDX_Control(pDX, IDC_SET_EDIT_MONTHS, m_ComboMonths);
}

// The system-wide settings come from the database; a control whose value could not be read is
// disabled, so that its default look is not taken for the stored value or saved over it. The
// scanner flag comes from clCnfg and works without a database.
BOOL cDlg_Admin_SW_Settings::OnInitDialog() {
  cDlg_Form::OnInitDialog();
  CalcSize(0, 0);
  m_FrameSystem.Init();
  m_FrameWs.Init();
  for (const WCHAR* e : kMonthsEntries) m_ComboMonths.AddString(e);
  // A CBS_DROPDOWN box has a field one can type in; read-only, it takes only the entries of the
  // list.
  if (m_ComboMonths.m_hEdit) ::SendMessage(m_ComboMonths.m_hEdit, EM_SETREADONLY, TRUE, 0);
  int months = -1;
  if (bDB_Connected && WT_EditMonths_Load(months)) {
    // The last value known to be in the database: OnSelChangeEditMonths compares with it and
    // returns to it when a save fails.
    m_EditMonths = months;
    m_ComboMonths.SetCurSel(EditMonthsEntry(months));
  } else {
    m_ComboMonths.EnableWindow(FALSE);
  }
  CWnd* wtdTime = GetDlgItem(IDC_SET_WTD_TIME);
  bool on = false;
  if (bDB_Connected && WT_WtdTime_Load(on)) SetChecked(wtdTime, on);
  else if (wtdTime) wtdTime->EnableWindow(FALSE);
  for (cExBttn* b : {&m_BttnTypes, &m_BttnExport, &m_BttnImport}) b->EnableWindow(bDB_Connected ? TRUE : FALSE);
  SetChecked(GetDlgItem(IDC_SET_USE_FP), clCnfg.UseFP != 0);
  return TRUE;
}

// Windows asks for a read-only field's colours with CTLCOLOR_STATIC, so the kind is replaced by
// CTLCOLOR_EDIT for that one window.
HBRUSH cDlg_Admin_SW_Settings::OnCtlColor(HDC dc, CWnd* wnd, UINT kind) {
  // The combo box's read-only field looks editable while the box is enabled.
  if (wnd && m_ComboMonths.m_hEdit && wnd->m_hWnd == m_ComboMonths.m_hEdit && m_ComboMonths.IsWindowEnabled())
    return cDlg_Form::OnCtlColor(dc, wnd, CTLCOLOR_EDIT);
  return cDlg_Form::OnCtlColor(dc, wnd, kind);
}

void cDlg_Admin_SW_Settings::OnSelChangeEditMonths() {
  const int entry = m_ComboMonths.GetCurSel();
  // GetCurSel gives a negative number when nothing is selected. Choosing the current entry again
  // writes nothing.
  if (entry < 0 || entry == EditMonthsEntry(m_EditMonths)) return;
  const int months = EditMonthsValue(entry);
  if (WT_EditMonths_Save(months)) {
    m_EditMonths = months;
    return;
  }
  MsgBox(INFO_KIND_ERR, TXT_SYS_ERR, kNotSaved, nullptr);
  // SetCurSel sends no CBN_SELCHANGE, so going back to the old entry does not start another save.
  m_ComboMonths.SetCurSel(EditMonthsEntry(m_EditMonths));
}

void cDlg_Admin_SW_Settings::OnBnClickedWtdTime() {
  CWnd* box = GetDlgItem(IDC_SET_WTD_TIME);
  // An automatic check box has already flipped when its click arrives, so this is the new value;
  // if the save fails, !on brings back the old one.
  const bool on = IsChecked(box);
  if (WT_WtdTime_Save(on)) return;
  MsgBox(INFO_KIND_ERR, TXT_SYS_ERR, kNotSaved, nullptr);
  SetChecked(box, !on);
}

void cDlg_Admin_SW_Settings::OnBnClickedUseFP() {
  const BYTE was = clCnfg.UseFP;
  // The new value is derived from the flag, not from the box, and the box is then set from the
  // flag, so the two agree whichever way the save goes. Any nonzero value turns into 0.
  clCnfg.UseFP = was ? 0 : 1;
  if (!SaveClCnfg()) {
    // The flag stays what the file holds.
    clCnfg.UseFP = was;
    SetChecked(GetDlgItem(IDC_SET_USE_FP), was != 0);
    MsgBox(INFO_KIND_ERR, TXT_SYS_ERR, u"Настройка не сохранена.", TXT_CALL_ADMIN);
    return;
  }
  SetChecked(GetDlgItem(IDC_SET_USE_FP), clCnfg.UseFP != 0);
  // Switching on takes effect only after a restart, as the message says; switching off is passed
  // to Dlg_Persone at once.
  if (clCnfg.UseFP) {
    MsgBox(INFO_KIND_INFO, TXT_INFORMATION, u"Для использования сканера отпечатка пальца перезапустите приложение",
           nullptr);
  } else {
    Dlg_Persone.ShowFP();
  }
}

void cDlg_Admin_SW_Settings::OnBnClickedTypes() {
  cDlg_WTD_Types dlg(this);
  // Both the types and the rules are loaded again, but only when the dialog closes with OK.
  if (dlg.DoModal() == IDOK) {
    WTD_Types_Load();
    WTD_Rules_Load();
  }
}

void cDlg_Admin_SW_Settings::OnBnClickedRulesExport() {
  std::string text;
  // Read before the file dialog opens, so a database error shows before the user has picked a
  // name.
  if (!WTD_Rules_ReadText(text)) {
    DbErrBox();
    return;
  }
  const std::u16string path = ChooseRulesFile(m_hWnd, u"Выгрузить правила пересечения отклонений", false);
  if (path.empty()) return;
  WriteRulesFile(RulesJsonName(path), text);
}

// The export without the file dialog: the path is used as given, with no ".json" added.
bool cDlg_Admin_SW_Settings::ExportRulesTo(const std::u16string& path) {
  std::string text;
  if (!WTD_Rules_ReadText(text)) {
    DbErrBox();
    return false;
  }
  return WriteRulesFile(path, text);
}

bool cDlg_Admin_SW_Settings::WriteRulesFile(const std::u16string& path, std::string text) {
  // An empty text is replaced by the default rules, so the exported file is never empty. `text` is
  // a copy, and the caller's string keeps its value.
  if (text.empty()) text = WTD_RULES_DEFAULT_TEXT;
  std::FILE* f = std::fopen(Utf8FromUtf16(path).c_str(), "wb");
  bool ok = f != nullptr;
  if (ok) ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
  // fwrite may only have filled a buffer; a full disk can show up as late as fclose, so its result
  // counts too. The file is closed even after a failed write.
  if (f && std::fclose(f) != 0) ok = false;
  if (!ok) {
    LOG_ERRNO("WTD. Файл правил не записан: %s", Utf8FromUtf16(path).c_str());
    MsgBox(INFO_KIND_ERR, TXT_SYS_ERR, u"Файл не записан.", path.c_str());
    return false;
  }
  LOG_MSSG("WTD. Правила пересечения отклонений выгружены в файл, %u байт", static_cast<unsigned>(text.size()));
  MsgBox(INFO_KIND_INFO, TXT_INFORMATION, u"Правила пересечения выгружены.", path.c_str());
  return true;
}

void cDlg_Admin_SW_Settings::OnBnClickedRulesImport() {
  const std::u16string path = ChooseRulesFile(m_hWnd, u"Загрузить правила пересечения отклонений", true);
  if (path.empty()) return;
  ImportRulesFrom(path);
}

// Reads the file, checks its size and encoding, then its rules, asks the user and only then saves.
// Any refusal or failure before the save leaves the stored rules untouched and returns false.
bool cDlg_Admin_SW_Settings::ImportRulesFrom(const std::u16string& path) {
  std::FILE* f = std::fopen(Utf8FromUtf16(path).c_str(), "rb");
  if (!f) {
    MsgBox(INFO_KIND_ERR, TXT_SYS_ERR, u"Файл не открылся.", path.c_str());
    return false;
  }
  std::string text;
  char block[4096];
  // Stops once the limit is passed, so a huge file is not read whole. With the 30 000 bytes the
  // message names, seven full blocks make 28 672 and the eighth makes 32 768, which ends the loop
  // and is enough for the check to refuse the text.
  while (text.size() <= WTD_RULES_FILE_MAX) {
    const std::size_t n = std::fread(block, 1, sizeof block, f);
    text.append(block, n);
    if (n < sizeof block) break;
  }
  std::fclose(f);
  switch (CheckRulesFileText(text)) {
    case RULES_FILE_TOO_BIG: MsgBox(INFO_KIND_ERR, TXT_USER_ERR, kRulesRefused, u"Файл больше 30 000 байт."); return false;
    case RULES_FILE_NOT_UTF8:
      MsgBox(INFO_KIND_ERR, TXT_USER_ERR, kRulesRefused, u"Текст должен быть в кодировке UTF-8.");
      return false;
    case RULES_FILE_OK: break;
  }
  // An empty result means that the rules were accepted; otherwise it holds the reason in code page
  // 1251, which is converted for the message box.
  const std::string err = WTD_Rules_Check(text);
  if (!err.empty()) {
    MsgBox(INFO_KIND_ERR, TXT_USER_ERR, kRulesRefused, Utf16FromCp1251(err).c_str());
    return false;
  }
  if (MsgBoxYesNo(TXT_ATTENTION, u"Загрузить правила пересечения отклонений?",
                  u"Отчёты, в том числе за прошлые периоды, будут считаться по новым правилам. Прежние правила можно "
                  u"сначала сохранить кнопкой «Выгрузить в файл…».",
                  u"Отмена", u"Загрузить") != IDOK)
    return false;
  if (!WTD_Rules_Save(text)) {
    DbErrBox();
    return false;
  }
  // The save writes the database only; this brings the rules the program works with into line with
  // it, so it has to follow a successful save.
  WTD_Rules_Load();
  LOG_MSSG("WTD. Правила пересечения отклонений загружены из файла, %u байт", static_cast<unsigned>(text.size()));
  MsgBox(INFO_KIND_INFO, TXT_INFORMATION, u"Правила пересечения загружены.",
         u"Они действуют в отчётах, построенных после загрузки.");
  return true;
}
