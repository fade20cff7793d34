// The control tables of the settings bar's pages and of the help viewer, checked against a
// window's tree, offscreen and on X alike.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "prj/gui/client/cdlg_admin_feedback.h"
#include "prj/gui/client/cdlg_admin_sw_settings.h"
#include "prj/gui/client/cdlg_admin_sw_users.h"
#include "prj/gui/client/cdlg_help.h"
#include "tests/support/ui/window_tree.h"

namespace admintest {

// One row of a page's control table: id, window class and text ("*": any text).
struct CTRL {
  // The key of the row: the control is looked up by this id alone, so the order of rows in a table
  // does not matter. It is also printed with each failed check to tell which row broke.
  int id;
  const char16_t* cls;
  // Compared whole, so leading and trailing spaces count: u" Администратор" does not match the
  // same word without the space. An empty string is a real expectation, that the control shows no
  // text; only "*" skips the comparison.
  const char16_t* text;
};

// Every control of the table is in the page's window tree with its class and text.
inline void ExpectControls(HWND page, const std::vector<CTRL>& table) {
  // The tree is read once, so all rows are checked against the same state of the page; a change
  // made to the page afterwards needs a new call.
  const auto tree = ui_test::WindowTree(page);
  for (const CTRL& c : table) {
    const ui_test::WindowInfo* w = ui_test::FindId(tree, c.id);
    // A missing control ends this function, since w is dereferenced below, and the rows after it
    // go unchecked. The calling test still runs on unless it checks HasFatalFailure().
    ASSERT_TRUE(w) << c.id << "\n" << ui_test::DumpWindowTree(tree);
    EXPECT_EQ(w->className, c.cls) << c.id;
    // Made a string first because comparing two char16_t pointers would compare addresses, not
    // characters.
    if (std::u16string(c.text) != u"*") {
      EXPECT_EQ(w->text, c.text) << c.id;
    }
    // Checked for "*" rows too, so the page has to be shown before the call.
    EXPECT_TRUE(w->visible) << c.id;
  }
}

// The labels of a page that have no id of their own, found in the tree's dump.
inline void ExpectLabels(HWND page, const std::vector<const char*>& labels) {
  const std::string dump = ui_test::DumpWindowTree(page);
  // A plain substring search over the whole dump: it proves that the text occurs somewhere, not in
  // which window or how many times. A missing label does not stop the loop, so one run reports all
  // that are absent.
  for (const char* label : labels) EXPECT_NE(dump.find(label), std::string::npos) << label << "\n" << dump;
}

// The login and password rows expect empty fields, so the table fits the page before anything is
// typed into them.
inline const std::vector<CTRL> kSwUsersCtrls = {{IDC_USERS_LIST, u"ListBox", u""},
                                                {IDC_USERS_NEW_TXT, u"Static", u""},
                                                {IDC_USERS_LOGIN, u"Edit", u""},
                                                {IDC_USERS_PASS, u"Edit", u""},
                                                {IDC_USERS_CAPTION_LIST, u"Static", u"Список пользователей"},
                                                {IDC_USERS_FRAME_LIST, u"Static", u""},
                                                {IDC_USERS_CAPTION_RIGHTS, u"Static", u" Права доступа "},
                                                {IDC_USERS_FRAME_RIGHTS, u"Static", u""},
                                                {IDC_RIGHT_ADMIN, u"Button", u" Администратор"},
                                                {IDC_RIGHT_PAC, u"Button", u" Персональный проход"},
                                                {IDC_RIGHT_EVNTS, u"Button", u" Монитор событий"},
                                                {IDC_RIGHT_HW_CNTRL, u"Button", u" Управление устройствами"},
                                                {IDC_RIGHT_MRV, u"Button", u" Учет рабочего времени"},
                                                {IDC_RIGHT_WTD_EDIT, u"Button", u" Вносить и править отклонения"},
                                                {IDC_RIGHT_WT_FIX, u"Button", u" Исправлять приход и уход"},
                                                {IDC_USERS_DEL, u"Button", u""},
                                                {IDC_USERS_ADD, u"Button", u""},
                                                {IDC_USERS_SAVE, u"Button", u""}};

inline const std::vector<CTRL> kSwSettingsCtrls = {
    {IDC_SET_CAPTION_SYSTEM, u"Static", u"Для всей системы"},
    {IDC_SET_CAPTION_WS, u"Static", u"Для этого рабочего места"},
    {IDC_SET_FRAME_SYSTEM, u"Static", u""},
    {IDC_SET_FRAME_WS, u"Static", u""},
    {IDC_SET_WTD_TYPES, u"Button", u"Справочник…"},
    {IDC_SET_RULES_EXPORT, u"Button", u"Выгрузить в файл…"},
    {IDC_SET_RULES_IMPORT, u"Button", u"Загрузить из файла…"},
    {IDC_SET_EDIT_MONTHS, u"ComboBox", u"*"},
    {IDC_SET_WTD_TIME, u"Button", u" Вывод времени по отклонениям в отчёте УРВ "},
    {IDC_SET_USE_FP, u"Button", u" Использовать сканер отпечатка пальца "}};
inline const std::vector<const char*> kSwSettingsLabels = {"Виды отклонений",
                                                           "Правила пересечения отклонений",
                                                           "Правка задним числом",
                                                           "Хранится на этом компьютере",
                                                           "В закрытых месяцах отклонения",
                                                           "Выключено: время дня и «Всего отработано»"};

// The first field holds the day the page opened ("*" here).
inline const std::vector<CTRL> kFeedBackCtrls = {{IDC_FEEDBACK_FROM, u"Edit", u"*"},
                                                 {IDC_FEEDBACK_TO, u"Edit", u""},
                                                 {IDC_FEEDBACK_SAVE, u"Button", u"Заархивировать логи в файл "},
                                                 {IDC_FEEDBACK_CAPTION, u"Static", u" выгрузить логи за период "}};
// The quotes are part of the searched text: with them a label this short has to match a complete
// quoted text in the dump, not a few letters inside a longer one.
inline const std::vector<const char*> kFeedBackLabels = {"\"c \"", "\"по\""};

// With "*" the check covers the viewer's presence, window class and visibility, whatever help text
// is loaded.
inline const std::vector<CTRL> kHelpCtrls = {{IDC_HELP_TEXT, u"RichEdit20W", u"*"}};

}  // namespace admintest
