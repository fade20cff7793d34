// The working-time report's person element: a fresh element is all zero with empty
// lists, and a copy added to the report list owns the embedded lists until its delete
// callback clears them.
#include <gtest/gtest.h>

#include <cstring>

#include "elem_p_mrv.h"
#include "lists_test_support.h"

using namespace liststest;

namespace {

struct T_ELEM_PASS_T : T_ELEM_HEAD {
  std::int64_t T0 = 0;
};

void OnDelPerson(LIST_ELEM* pE) {
  T_ELEM_P_MRV* p = static_cast<T_ELEM_P_MRV*>(pE);
  p->Data.list_Pass.Clear();
  p->Data.list_Card.Clear();
}

class PersonTest : public ListsFixture {};

TEST_F(PersonTest, FreshElementIsZeroWithEmptyLists) {
  std::vector<BYTE> dirty(sizeof(T_ELEM_P_MRV), 0xA5);
  T_ELEM_P_MRV* p = new (dirty.data()) T_ELEM_P_MRV;
  EXPECT_EQ(p->iE, 0xFFFFFFFFu);
  EXPECT_EQ(p->EDT, 0xFFFFFFFFu);
  EXPECT_EQ(p->pNE.get(), nullptr);
  EXPECT_EQ(p->Spare, 0u);
  EXPECT_EQ(p->TreeItemData.Kind, 5u);
  EXPECT_EQ(p->TreeItemData.Color, 0xFFFFFFu);
  const T_P_MRV_DATA& d = p->Data;
  EXPECT_EQ(d.FIO[0], 0);
  EXPECT_EQ(d.Id_P | d.Id_Card | d.Id_FP | d.Id_WT_Schedule | d.I_OBJ_In, 0u);
  EXPECT_EQ(d.dTtotal | d.dTcredit, 0);
  const T_MRV_DAY zero{};
  for (const T_MRV_DAY& day : d.MRV) EXPECT_EQ(std::memcmp(&day, &zero, sizeof day), 0);
  EXPECT_EQ(d.pWT, nullptr);
  EXPECT_EQ(d.pE_PG, nullptr);
  EXPECT_EQ(d.list_Card.GetCnt(), 0u);
  EXPECT_EQ(d.list_Pass.GetNextId(), 1u);
  p->~T_ELEM_P_MRV();
}

TEST_F(PersonTest, ReportListOwnsTheCopiesAndTheirLists) {
  C_LIST persons(&OnDelPerson);
  {
    T_ELEM_P_MRV local;
    wcsncpy16(local.Data.FIO, P_MRV_FIO_LEN, u"Иванов И.И.");
    local.Data.Id_P = 17;
    persons.Add(&local, sizeof local);
  }  // the local element goes with empty lists
  T_ELEM_P_MRV* copy = static_cast<T_ELEM_P_MRV*>(persons.GetFirst());
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->iE, 1u);
  EXPECT_EQ(copy->Data.Id_P, 17u);
  for (int i = 0; i < 3; i++) {
    T_ELEM_PASS_T pass;
    pass.T0 = 1000 + i;
    copy->Data.list_Pass.Add(&pass, sizeof pass);
  }
  EXPECT_EQ(copy->Data.list_Pass.GetCnt(), 3u);
  persons.Clear();  // the callback frees the passes (the leak check of the sanitizer run sees it)
  EXPECT_EQ(persons.GetCnt(), 0u);
}

}  // namespace
