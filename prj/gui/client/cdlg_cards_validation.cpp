// The card validation list (see cdlg_cards_validation.h).
#include "prj/gui/client/cdlg_cards_validation.h"

#include <ctime>

#include "platform/base/codepage.h"
#include "platform/base/msprintf.h"
#include "prj/gui/client/cdlg_pac.h"
#include "prj/gui/cntrls/msgbox.h"

// Fills a list box with card records, one text line per database row. The buttons ask either for
// the whole table in a chosen sort order, with a short staff name joined in, or for the rows of
// one typed card number. Both ways empty the list, then have DB_Select pass the rows to a plain
// callback that formats them and appends them through pCardsValidation. OnInitDialog sets that
// pointer, so rows have a target before a button is pressed.
cDlg_CardsValidation Dlg_CardsValidation;
cDlg_CardsValidation* pCardsValidation = nullptr;

namespace {

constexpr DWORD kBttn = BS_PUSHBUTTON | WS_VISIBLE | WS_TABSTOP;
// The list has no LBS_SORT, so lines stay in the order the query returns them. The fixed-pitch
// font is what lets the space-padded columns line up.
const DLGTEMPLATE_T kCV_Dlg{
    IDD_DLG_CARDS_VALIDATION, 0, 0, 480, 250, WS_POPUP | DS_SETFONT, 0, "Lucida Console", 12, nullptr,
    {{"Button", IDC_CV_ALL, "Все карты", 4, 4, 60, 12, BS_AUTOCHECKBOX | WS_VISIBLE | WS_TABSTOP, 0},
     {"Static", 0xFFFF, "Id карты", 70, 6, 40, 10, SS_LEFT | WS_VISIBLE, 0},
     {"Edit", IDC_CV_CARD, "", 112, 4, 60, 12, ES_NUMBER | ES_AUTOHSCROLL | WS_VISIBLE | WS_TABSTOP | WS_BORDER, 0},
     {"ComboBox", IDC_CV_REASON, "", 176, 4, 70, 60, CBS_DROPDOWNLIST | WS_VSCROLL | WS_VISIBLE | WS_TABSTOP, 0},
     {"Button", IDC_CV_MINUS, " -", 250, 4, 16, 12, kBttn, 0},
     {"Button", IDC_CV_BY_CARD, "id_card", 270, 4, 48, 12, kBttn, 0},
     {"Button", IDC_CV_BY_PERSONE, "id_P", 320, 4, 40, 12, kBttn, 0},
     {"Button", IDC_CV_BY_TIME, "creted T", 362, 4, 56, 12, kBttn, 0},
     {"Button", IDC_CV_BY_NAME, "P", 420, 4, 20, 12, kBttn, 0},
     {"ListBox", IDC_CV_LIST, "", 4, 20, 472, 226,
      LBS_NOTIFY | LBS_NOINTEGRALHEIGHT | WS_VSCROLL | WS_HSCROLL | WS_VISIBLE | WS_TABSTOP | WS_BORDER, 0}}};
// Registers the template during static initialization. kCV_Dlg is defined above it and so is
// already constructed by then.
struct Templates {
  Templates() { ui::RegisterDialogTemplate(&kCV_Dlg); }
} kTemplates;

// Gives local time as exactly 20 characters for a four-digit year, trailing space included:
// tm_mday 5, tm_mon 2, tm_year 124 at 09:07:01 gives "05.03.2024 09:07:01 ".
std::string TimeText(std::uint64_t t) {
  const std::time_t tt = static_cast<std::time_t>(t);
  std::tm lt{};
  localtime_r(&tt, &lt);
  return ms_format("%02u.%02u.%i %02u:%02u:%02u ", static_cast<unsigned>(lt.tm_mday), static_cast<unsigned>(lt.tm_mon + 1),
                   lt.tm_year + 1900, static_cast<unsigned>(lt.tm_hour), static_cast<unsigned>(lt.tm_min),
                   static_cast<unsigned>(lt.tm_sec));
}
// An undefined or text field counts as 0, which the line builders take as "not deleted" when the
// field is DEL_T.
std::uint64_t U64(const T_DB_TBL_FIELD& f) {
  return f.Type == DB_TBL_FIELD_TYPE_UNDEFINED || f.Type == DB_TBL_FIELD_TYPE_TEXT ? 0 : f.Bytes.Val_64;
}

void OnRowAll(T_DB_TBL_FIELD* row, void*) {
  if (pCardsValidation) pCardsValidation->m_lb.AddString(CardsValidationLine(row).c_str());
}
void OnRowCard(T_DB_TBL_FIELD* row, void*) {
  if (pCardsValidation) pCardsValidation->m_lb.AddString(CardsValidationCardLine(row).c_str());
}

}  // namespace

std::u16string CardsValidationLine(const T_DB_TBL_FIELD* row) {
  std::string s = TimeText(U64(row[2]));
  const std::uint64_t del = U64(row[4]);
  // The 20 spaces match the width of TimeText, keeping the card number column aligned for cards
  // without a deletion time.
  s += del ? TimeText(del) : std::string(20, ' ');
  s += ms_format("%10u   %u   ", row[0].ToU32(), row[7].ToU32());
  std::u16string line = Utf16FromCp1251(s);
  // CP1251 has one byte per character, so the cut at 131 bytes cannot split a letter.
  if (row[9].Type == DB_TBL_FIELD_TYPE_TEXT) line += Utf16FromCp1251(std::string(row[9].Bytes.Txt).substr(0, 131));
  return line;
}

// The deletion time comes last here, so it needs no padding when absent.
std::u16string CardsValidationCardLine(const T_DB_TBL_FIELD* row) {
  std::string s = TimeText(U64(row[2]));
  s += ms_format("%10u   %u   ", row[0].ToU32(), row[7].ToU32());
  if (const std::uint64_t del = U64(row[4])) s += TimeText(del);
  return Utf16FromCp1251(s);
}

// The line builders read columns by position (0 card, 2 created, 4 deleted, 7 person, 9 name), so
// the SELECT order must change together with them. The LEFT JOIN keeps cards with no matching
// staff row; their name comes out as " ..".
std::string CardsValidationSql(CV_ORDER order) {
  // Indexed by the CV_ORDER value, so the entries must follow the order of that enum.
  static const char* const kOrder[] = {"c.ID_CARD, c.CREATED_T", "c.ID_P, c.CREATED_T", "c.CREATED_T", "FIO, c.CREATED_T"};
  // A missing name part leaves the rest of the name standing.
  return std::string(
             "SELECT c.ID_CARD, c.CREATED_BY, c.CREATED_T, c.VALID_DATE, c.DEL_T, c.DEL_BY, c.DEL_REASON, c.ID_P, "
             "c.ID_PG, COALESCE(s.SURNAME, '') || ' ' || COALESCE(SUBSTRING(s.NAME FROM 1 FOR 1), '') || '.' || "
             "COALESCE(SUBSTRING(s.PATRONYMIC FROM 1 FOR 1), '') || '.' AS FIO FROM CARDS c LEFT JOIN STAFF s ON "
             "c.ID_P = s.ID AND c.ID_PG = s.ID_GROUP ORDER BY ") +
         kOrder[order];
}

BEGIN_MESSAGE_MAP(cDlg_CardsValidation, cDlg_Form)
ON_BN_CLICKED(IDC_CV_MINUS, OnBnClickedButtonMinus)
ON_BN_CLICKED(IDC_CV_BY_CARD, OnBnClickedButtonByCard)
ON_BN_CLICKED(IDC_CV_BY_PERSONE, OnBnClickedButtonByPersone)
ON_BN_CLICKED(IDC_CV_BY_TIME, OnBnClickedButtonByTime)
ON_BN_CLICKED(IDC_CV_BY_NAME, OnBnClickedButtonByName)
END_MESSAGE_MAP()

cDlg_CardsValidation::cDlg_CardsValidation() : cDlg_Form(IDD_DLG_CARDS_VALIDATION, nullptr) {}
cDlg_CardsValidation::~cDlg_CardsValidation() {
  if (pCardsValidation == this) pCardsValidation = nullptr;
}

void cDlg_CardsValidation::DoDataExchange(CDataExchange* pDX) {
  cDlg_Form::DoDataExchange(pDX);
  DDX_Control(pDX, IDC_CV_LIST, m_lb);
}

BOOL cDlg_CardsValidation::OnInitDialog() {
  cDlg_Form::OnInitDialog();
  CalcSize(0, 0);
  pCardsValidation = this;
  if (CWnd* cb = GetDlgItem(IDC_CV_REASON)) {
    cb->SendMessage(CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(u"карта утеряна"));
    cb->SendMessage(CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(u"увольнение"));
  }
  return TRUE;
}

void cDlg_CardsValidation::ShowAll(CV_ORDER order) {
  m_lb.ResetContent();
  DB_Select(CardsValidationSql(order).c_str(), NUM_OF_FIELDS_CARDS, OnRowAll, nullptr);
}

void cDlg_CardsValidation::ShowCard(std::uint32_t card) {
  m_lb.ResetContent();
  // For example, card 3000000000 is searched as -1294967296.
  char tail[64];
  // ID_CARD holds the signed image of the unsigned number.
  ms_snprintf(tail, sizeof tail, "where id_card=%i order by created_t", static_cast<std::int32_t>(card));
  T_DB_TBL_FIELD vals[NUM_OF_FIELDS_CARDS];
  DB_Select("CARDS", arr_FieldNames_CARDS, NUM_OF_FIELDS_CARDS - 1, tail, OnRowCard, nullptr, vals);
}

// The card number of the edit: 0 when empty, -1 when it does not fit 32 bits unsigned.
static std::int64_t TypedCard(CWnd* page) {
  const std::u16string t = page->GetDlgItem(IDC_CV_CARD)->GetWindowTextW();
  std::uint64_t n = 0;
  for (char16_t c : t) {
    if (c < u'0' || c > u'9') return -1;
    n = n * 10 + static_cast<unsigned>(c - u'0');
    // Checking after each digit keeps n below 2^36 before the test, so the 64-bit sum cannot wrap
    // however long the text is.
    if (n > 0xFFFFFFFFull) return -1;
  }
  return static_cast<std::int64_t>(n);
}

void cDlg_CardsValidation::OnBnClickedButtonMinus() {
  (void)TypedCard(this);
  (void)IsDlgButtonChecked(IDC_CV_ALL);
}

void cDlg_CardsValidation::OnBnClickedButtonByCard() {
  const std::int64_t card = TypedCard(this);
  // Must precede the cast below, which would turn -1 into card 4294967295.
  if (card < 0) {
    MsgBox(INFO_KIND_ERR, TXT_USER_ERR, u"Введен неправильный номер карты", nullptr);
    return;
  }
  // An empty edit and a typed 0 both list the whole table.
  if (card == 0) ShowAll(CV_BY_CARD);
  else ShowCard(static_cast<std::uint32_t>(card));
}
void cDlg_CardsValidation::OnBnClickedButtonByPersone() { ShowAll(CV_BY_PERSONE); }
void cDlg_CardsValidation::OnBnClickedButtonByTime() { ShowAll(CV_BY_TIME); }
void cDlg_CardsValidation::OnBnClickedButtonByName() { ShowAll(CV_BY_NAME); }
