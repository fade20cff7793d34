// The generation-0 containers: the list file with one size word (its worked sizes, its
// failures at every field, the data behind the end marks), the keep-id add, the tree relink
// from iParent with the old links taken only as flags, the placement of a first child and
// the branch marking's log lines.
#include <cstdio>
#include <string>
#include <vector>

#include "rebaser_test_support.h"

namespace {

using namespace gen0;
using rbtest::Next;

class List0 : public rbtest::Gen0Test {
 protected:
  std::FILE* Open(const std::string& bytes) {
    Write("Data/t.dat", bytes);
    return std::fopen((work_ + "/Data/t.dat").c_str(), "rb+");
  }
  // Saves to a memory stream and returns the bytes.
  template <class L>
  static std::string Saved(L& list, DWORD size) {
    char* buf = nullptr;
    std::size_t len = 0;
    std::FILE* f = open_memstream(&buf, &len);
    EXPECT_TRUE(list.SaveToFile(f, size));
    std::fclose(f);
    std::string out(buf, len);
    std::free(buf);
    return out;
  }
};

std::vector<DWORD> Ids(const C_LIST& l) {
  std::vector<DWORD> ids;
  for (LIST_ELEM* p = l.GetFirst(); p; p = p->pNE) ids.push_back(p->iE);
  return ids;
}

// 24 bytes empty, 676 for two records of 324 with the size word once at 8; read back the
// same, the stored next id kept as it is and every record's own id.
TEST_F(List0, WorkedSizesAndRoundTrip) {
  C_LIST_0 empty;
  empty.SetNextId(7);
  EXPECT_EQ(Saved(empty, 324), U32(0) + U32(7) + EndMarks());

  std::FILE* f = Open(ListFile(3, 324, {Ap(9, 0, u"A", -1, 0, false, 0, 0), Ap(2, 0, u"B", -1, 0, false, 0, 0)}));
  ASSERT_NE(f, nullptr);
  C_LIST_0 l;
  T_ELEM_AP_0 buf;
  ASSERT_TRUE(l.LoadFromFile(f, &buf, sizeof buf));
  EXPECT_EQ(std::ftell(f), 676);
  std::fclose(f);
  EXPECT_EQ(Ids(l), (std::vector<DWORD>{9, 2}));
  EXPECT_EQ(l.GetNextId(), 3u);
  const std::string saved = Saved(l, 324);
  ASSERT_EQ(saved.size(), 676u);
  EXPECT_EQ(saved.substr(8, 4), U32(324));
  EXPECT_EQ(saved.substr(12 + 8, 4), U32(0)) << "the written link is no handle of this process";
}

// Each way a file can end early or hold something else: the result, what stays and the log.
TEST_F(List0, FailuresAtEveryField) {
  const Rec r1 = Ap(1, 0, u"A", -1, 0, false, 0, 0), r2 = Ap(2, 0, u"B", -1, 0, false, 0, 0);
  const std::string three = U32(3) + U32(9) + U32(324) + r1.b + r2.b;
  std::string badMark = ListFile(9, 324, {r1, r2});
  badMark.replace(badMark.size() - 8, 4, U32(0));
  struct Case {
    const char* what;
    std::string file;
    std::vector<DWORD> ids;
    DWORD nextId;
    bool logged;
  } cases[] = {
      {"zero length", "", {}, 1, true},
      {"no end marks", U32(0) + U32(9), {}, 9, true},
      {"a record short", three, {1, 2}, 1, true},
      {"third end mark 0", badMark, {1, 2}, 9, false},
      {"record size 320", U32(1) + U32(9) + U32(320) + r1.b + EndMarks(), {}, 1, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    LogOpen(nullptr, false);  // empties the log
    C_LIST_0 l;
    T_ELEM_AP_0 buf;
    EXPECT_FALSE(l.LoadFromFile(Open(c.file), &buf, sizeof buf));
    EXPECT_EQ(Ids(l), c.ids);
    EXPECT_EQ(l.GetNextId(), c.nextId);
    EXPECT_EQ(!Log().empty(), c.logged) << Log();
  }
  LogOpen(nullptr, false);
  C_LIST_0 l;
  T_ELEM_AP_0 buf;
  EXPECT_FALSE(l.LoadFromFile(Open(""), &buf, sizeof buf));
  EXPECT_NE(Log().find(" \r\nLoadFromFile \r\n\tfread\r\nErr. #"), std::string::npos) << Log();
}

// The device part of a zone file follows the end marks: the reader stops right there.
TEST_F(List0, DataBehindEndMarksLeftToCaller) {
  std::FILE* f = Open(ListFile(1, 348, {Zone(4, 1001, u"Z", 0, 0)}) + U32(0) + "tail");
  C_LIST_0 l;
  T_ELEM_PZ_0 buf;
  ASSERT_TRUE(l.LoadFromFile(f, &buf, sizeof buf));
  EXPECT_EQ(std::ftell(f), 28 + 348);
  std::fclose(f);
  buf.Data.DevList.Reinit();
  static_cast<T_ELEM_PZ_0*>(l.GetFirst())->Data.DevList.Reinit();
}

TEST_F(List0, KeepIdAddLeavesNextId) {
  C_LIST_0 l;
  T_PZ_DEV_0 d;
  d.iE = 7;
  EXPECT_EQ(l.Add(&d, sizeof d, true)->iE, 7u);
  EXPECT_EQ(l.GetNextId(), 1u);
  EXPECT_EQ(l.Add(&d, sizeof d)->iE, 1u);
  EXPECT_EQ(l.GetNextId(), 2u);
}

// Relinked from iParent where the stored pFChild says there were children; every other old
// link and the run-time words cleared, also of children outside their parent's run.
TEST_F(List0, TreeRelinkTakesOldLinksOnlyAsFlags) {
  // A had children (B, C, then D after an element of another parent); E names F, which
  // had none stored; G says it had children that no record names. D's stored parent link
  // is a live handle of this process.
  C_LIST_0 live;
  T_PZ_DEV_0 d;
  const DWORD h = ListElemHandle(live.Add(&d, sizeof d));
  std::FILE* f = Open(ListFile(
      8, 324,
      {Ap(1, 0, u"A", -1, 0, true, 0, 0), Ap(6, 0, u"F", -1, 0, false, 0, 0), Ap(7, 0, u"G", -1, 0, true, 0, 0),
       Ap(2, 0, u"B", 1, 1, false, 0, 0), Ap(3, 0, u"C", 1, 1, false, 0, 0), Ap(5, 0, u"E", 6, 1, false, 0, 0),
       Ap(4, 0, u"D", 1, 1, false, 0, 0).W(284, h).W(280, h)}));
  C_TREE_LIST_0 t;
  T_ELEM_AP_0 buf;
  ASSERT_TRUE(t.LoadFromFile(f, &buf, sizeof buf));
  std::fclose(f);
  std::vector<T_TREE_ELEM_0*> e;
  for (T_TREE_ELEM_0* p = t.GetFirst(); p; p = Next<T_TREE_ELEM_0>(p)) e.push_back(p);
  ASSERT_EQ(e.size(), 7u);
  T_TREE_ELEM_0 *A = e[0], *F = e[1], *G = e[2], *B = e[3], *C = e[4], *E = e[5], *D = e[6];
  EXPECT_EQ(A->pFChild.get(), B);
  EXPECT_EQ(B->pPE.get(), A);
  EXPECT_EQ(C->pPE.get(), A);
  EXPECT_EQ(D->pPE.get(), nullptr) << "outside its parent's run";
  EXPECT_EQ(F->pFChild.get(), nullptr);
  EXPECT_EQ(E->pPE.get(), nullptr);
  EXPECT_EQ(G->pFChild.get(), nullptr);
  EXPECT_EQ(A->pPrevE.get(), nullptr);
  EXPECT_EQ(C->pPrevE.get(), B);
  for (T_TREE_ELEM_0* p : e) {
    EXPECT_EQ(p->RunTime[0] | p->RunTime[1] | p->RunTime[2], 0u);
    EXPECT_EQ(p->Level, p == A || p == F || p == G ? 0 : 1) << "kept as stored";
  }
  // A failed read leaves nothing with the writer's links.
  std::string cut = ListFile(8, 324, {Ap(1, 0, u"A", -1, 0, true, 0, 0), Ap(2, 0, u"B", 1, 1, false, 0, 0)});
  cut.resize(cut.size() - 20);
  EXPECT_FALSE(t.LoadFromFile(Open(cut), &buf, sizeof buf));
  EXPECT_EQ(t.GetCnt(), 0u);
  EXPECT_TRUE(t.LoadFromFile(nullptr, &buf, sizeof buf)) << "no file: true, the tree as it was";
}

// A first child goes before the first deeper element, so no run of children is split; the
// marking of a branch then reaches every descendant and logs each of them.
TEST_F(List0, FirstChildKeepsRunsWholeAndBranchMarking) {
  C_TREE_LIST_0 t;
  auto add = [&](const char16_t* name, T_TREE_ELEM_0* parent) {
    T_TREE_ELEM_0 r;
    wcsncpy16(r.Txt, TREE_TXT_LEN, name);
    r.EDT = 0;
    r.RunTime[1] = 5;
    T_TREE_ELEM_0* p = parent ? t.AddChild(&r, sizeof r, parent) : t.AddRoot(&r, sizeof r);
    EXPECT_EQ(p->RunTime[1], 0u);
    return p;
  };
  T_TREE_ELEM_0* R = add(u"R", nullptr);
  T_TREE_ELEM_0* A = add(u"A", R);
  add(u"B", R);
  T_TREE_ELEM_0* A1 = add(u"A1", A);
  add(u"A11", A1);
  add(u"A12", A1);
  T_TREE_ELEM_0* C = add(u"C", R);
  add(u"C1", C);
  std::u16string order;
  for (T_TREE_ELEM_0* p = t.GetFirst(); p; p = Next<T_TREE_ELEM_0>(p)) order += std::u16string(p->Txt) + u" ";
  EXPECT_EQ(order, u"R A B C A1 C1 A11 A12 ");

  LogOpen(nullptr, false);
  t.SelBranch(A1);
  EXPECT_EQ(Log(), rbtest::Line("SelBranch") + std::to_string(A1->iE) + ": A1\r\n" +
                       std::to_string(A1->iE + 1) + ": A11\r\n" + std::to_string(A1->iE + 2) + ": A12\r\n");
  std::vector<std::u16string> marked;
  for (T_TREE_ELEM_0* p = t.GetFirst(); p; p = Next<T_TREE_ELEM_0>(p))
    if (p->Sel == -2) marked.push_back(p->Txt);
  EXPECT_EQ(marked, (std::vector<std::u16string>{u"A1", u"A11", u"A12"}));
  EXPECT_EQ(t.DelBranch(A, nullptr, nullptr, true), 0);
  EXPECT_EQ(t.GetCnt(), 4u);
}

}  // namespace
