// The families' event tables: the shape the polling threads check events against (group
// and type counts), the numbering (every code equals its index), the arrays the families
// share, and a few texts that the workstations show.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "evnt_tables.h"
#include "platform/base/codepage.h"

namespace {

std::string U8(const WCHAR* s) { return Utf8FromUtf16(s); }

}  // namespace

// Type counts per group (type 0, the blank, included); a miscount lets an invalid event be
// stored as valid, or drops a valid one.
TEST(EvntTables, GroupAndTypeCountsPerFamily) {
  struct Family {
    DWORD devType;
    std::vector<DWORD> types;  // per group
  };
  const Family families[] = {
      {2, {0, 2, 3, 2, 2, 2, 2, 2, 2, 2, 3, 2, 2, 6, 6, 6, 2, 2}},  // QX
      {3, {0, 2, 3, 2, 2, 2, 3, 4, 3, 2, 6, 2}},                    // PLX
      {4, {0, 2, 3, 2, 2, 2, 4, 3, 16}},                            // ZRG
      {5, {0, 2, 2, 2, 2, 2, 2, 2, 5}},                             // MRVT1
      {6, {0, 2, 2, 2, 2, 2, 2, 9}},                                // MRVT2
  };
  for (const Family& f : families) {
    DWORD n = 0;
    const T_EVNT_GROUP* g = GetEvntGroups(f.devType, &n);
    ASSERT_NE(g, nullptr) << f.devType;
    ASSERT_EQ(n, f.types.size()) << f.devType;
    for (DWORD i = 0; i < n; ++i) {
      EXPECT_EQ(g[i].Code, i) << f.devType;
      EXPECT_EQ(g[i].NumOfTypes, f.types[i]) << f.devType << " group " << i;
      for (DWORD t = 0; t < g[i].NumOfTypes; ++t) EXPECT_EQ(g[i].pTypes[t].Code, t);
      if (i > 0) {
        EXPECT_EQ(U8(g[i].pTypes[0].Txt), " ");
      }
    }
    // The checks at the edges of the table.
    EXPECT_FALSE(IsValidEvnt(f.devType, 0, 0)) << "group 0 has no types";
    EXPECT_TRUE(IsValidEvnt(f.devType, n - 1, f.types[n - 1] - 1));
    EXPECT_FALSE(IsValidEvnt(f.devType, n - 1, f.types[n - 1]));
    EXPECT_FALSE(IsValidEvnt(f.devType, n, 0));
    EXPECT_EQ(GetEvntGroup(f.devType, n), nullptr);
  }
  // QX behind a COM port uses the QX table too; the other types have none.
  EXPECT_EQ(GetEvntGroups(1), EvntGroups_QX);
  for (DWORD t : {0u, 7u, 8u, 9u, 255u}) {
    DWORD n = 99;
    EXPECT_EQ(GetEvntGroups(t, &n), nullptr) << t;
    EXPECT_EQ(n, 0u);
    EXPECT_FALSE(IsValidEvnt(t, 1, 1));
  }
}

// Groups that share their types: QX 13 to 15, and ZRG's reader and identifier groups, which
// swap places against PLX.
TEST(EvntTables, SharedTypeLists) {
  EXPECT_EQ(EvntGroups_QX[13].pTypes, EvntGroups_QX[14].pTypes);
  EXPECT_EQ(EvntGroups_QX[14].pTypes, EvntGroups_QX[15].pTypes);
  EXPECT_NE(U8(EvntGroups_QX[13].Name), U8(EvntGroups_QX[14].Name));
  EXPECT_EQ(U8(EvntGroups_QX[13].Name), "Хранение идентификаторов с типом \"мастер\"");
  EXPECT_EQ(U8(EvntGroups_QX[15].pTypes[5].Txt), "Номер идентификатора не найден в базе данных контроллера");

  EXPECT_EQ(EvntGroups_ZRG[6].pTypes, EvntGroups_PLX[7].pTypes);
  EXPECT_EQ(EvntGroups_ZRG[7].pTypes, EvntGroups_PLX[6].pTypes);
  EXPECT_EQ(U8(EvntGroups_ZRG[7].Name), "Считыватели");
  for (DWORD g = 1; g <= 5; ++g) {
    EXPECT_EQ(EvntGroups_ZRG[g].pTypes, EvntGroups_PLX[g].pTypes) << g;
    EXPECT_EQ(U8(EvntGroups_ZRG[g].Name), U8(EvntGroups_PLX[g].Name)) << g;
  }
  // MRVT2 keeps its own copies with the same texts.
  for (DWORD g = 1; g <= 6; ++g) {
    EXPECT_NE(EvntGroups_MRVT2[g].pTypes, EvntGroups_MRVT1[g].pTypes) << g;
    EXPECT_EQ(U8(EvntGroups_MRVT2[g].Name), U8(EvntGroups_MRVT1[g].Name)) << g;
    EXPECT_EQ(U8(EvntGroups_MRVT2[g].pTypes[1].Txt), U8(EvntGroups_MRVT1[g].pTypes[1].Txt)) << g;
  }
}

// Texts the views show, looked up the way they look them up.
TEST(EvntTables, TextsByDeviceType) {
  struct Case {
    DWORD devType, group, type;
    const char* name;
    const char* text;
  };
  const Case cases[] = {
      {2, 10, 2, "Считыватели", "Внешний считыватель. Получен номер идентификатора"},
      {3, 10, 5, "Информирование о состоянии прохода",
       "Направление не установлено. Сигнал \"Запрос прохода\". Доступ разрешен"},
      {3, 9, 1, "События входа \"Тревога АУПС\"", "Состояние сигнала на входе изменено"},
      {4, 8, 15, "Информирование о состоянии прохода", "Направление #2. Состояние прохода. Открыт"},
      {5, 2, 1, "Часы реального времени", "Время системы изменено"},
      {5, 7, 1, "Общее состояние контроллера",
       "Контроллер работает в составе сегмента сети Ethernet и находится на связи"},
      {6, 7, 5, "Управление режимами работы контроллера", "Регистрация выхода"},
      {6, 7, 8, "Управление режимами работы контроллера", "Регистрация входа. Запрос отклонен"},
  };
  for (const Case& c : cases) {
    const T_EVNT_GROUP* g = GetEvntGroup(c.devType, c.group);
    const T_EVNT_TYPE* t = GetEvntType(c.devType, c.group, c.type);
    ASSERT_NE(g, nullptr);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(U8(g->Name), c.name);
    EXPECT_EQ(U8(t->Txt), c.text);
  }
  EXPECT_EQ(U8(EvntGroups_MRVT1[0].Name), "no event");
  EXPECT_EQ(GetEvntType(6, 0, 0), nullptr);
}
