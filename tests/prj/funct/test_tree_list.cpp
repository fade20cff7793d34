// C_TREE_LIST: sibling order, placement of first children, Link, names of ancestors,
// marking, branch deletion and checks, and the file round trip with the links rebuilt.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "list.h"
#include "lists_test_support.h"

using namespace liststest;

namespace {

// A record longer than T_TREE_ELEM. The tests pass its full size to AddRoot, AddChild and
// SaveToFile, so the list works with records that carry fields of their own behind the tree
// fields.
struct T_NODE : T_TREE_ELEM {
  DWORD own = 0;
};
// SaveAndLoadRebuildTheLinks computes file offsets by hand from this size: 4 length bytes plus 336
// make its stride of 340. A change of layout has to stop the build here before those offsets go
// wrong.
static_assert(sizeof(T_NODE) == 336);

T_NODE Node(const char* name, DWORD EDT = 0) {
  T_NODE n;
  wcsncpy16(n.Txt, TREE_TXT_LEN, Utf16FromUtf8(name));
  n.EDT = EDT;
  return n;
}

std::string Name(const T_TREE_ELEM* p) { return p ? Utf8FromUtf16(p->Txt) : "-"; }

// The cast holds because these lists are filled with tree elements only. The link is a handle that
// get() resolves, and the last element yields null, which ends the loops below.
T_TREE_ELEM* Next(const T_TREE_ELEM* p) { return static_cast<T_TREE_ELEM*>(p->pNE.get()); }

// The names in list order, blank-separated.
std::string Order(const C_TREE_LIST& t) {
  std::string s;
  for (T_TREE_ELEM* p = t.GetFirst(); p; p = Next(p)) s += (s.empty() ? "" : " ") + Name(p);
  return s;
}

// The order rules and the links the tree operations rely on.
void ExpectTreeInvariants(const C_TREE_LIST& t) {
  // Filled as the walk goes on, so finding a parent in it proves that the parent stands earlier in
  // the list. Only the presence of the key is tested, not the index.
  std::map<const T_TREE_ELEM*, size_t> pos;
  size_t i = 0;
  const T_TREE_ELEM* prev = nullptr;
  bool rootsDone = false;
  for (T_TREE_ELEM* p = t.GetFirst(); p; prev = p, p = Next(p), i++) {
    pos[p] = i;
    EXPECT_EQ(p->pPrevE.get(), prev) << Name(p);
    // The first element with a level other than 0 closes the run of roots; a level 0 met after it
    // is a failure.
    if (p->Level != 0) rootsDone = true;
    else EXPECT_FALSE(rootsDone) << "root after a child: " << Name(p);
    if (T_TREE_ELEM* parent = p->pPE) {
      ASSERT_TRUE(pos.count(parent)) << Name(p) << " before its parent";
      EXPECT_EQ(p->Level, parent->Level + 1);
      EXPECT_EQ(p->iParent, static_cast<LONG>(parent->iE));
    }
    // The children of p are exactly the run from pFChild.
    size_t runLen = 0;
    // The run is counted from pFChild up to the first element with another parent, then compared
    // with a count over the whole list. With children G1 and G2 split by a stranger the run gives
    // 1 and the full count 2; a pFChild that points at the second child fails the same way.
    for (T_TREE_ELEM* c = p->pFChild; c && c->pPE.get() == p; c = Next(c)) runLen++;
    size_t all = 0;
    for (T_TREE_ELEM* c = t.GetFirst(); c; c = Next(c)) all += c->pPE.get() == p;
    EXPECT_EQ(runLen, all) << "children of " << Name(p) << " not in one run";
  }
  EXPECT_EQ(i, t.GetCnt());
  // After the loop prev is the last element visited, or null for an empty list, and m_pL must
  // agree with it in both cases.
  EXPECT_EQ(t.m_pL.get(), prev);
}

class TreeTest : public ListsFixture {};

// Siblings stand by descending EDT, equal ones in the order added.
TEST_F(TreeTest, SiblingOrderTable) {
  struct ROW {
    std::vector<std::pair<const char*, DWORD>> adds;
    const char* order;
    const char* first;  // the parent's pFChild afterwards
  };
  // In the first row d4 passes over both fives and stops before c3. In the second e5 goes behind
  // b5, since equals keep the order of adding. In the third d9 goes to the front, so the parent's
  // pFChild has to move from a5 to d9.
  const ROW rows[] = {
      {{{"a5", 5}, {"b5", 5}, {"c3", 3}, {"d4", 4}}, "a5 b5 d4 c3", "a5"},
      {{{"a5", 5}, {"b5", 5}, {"c3", 3}, {"d4", 4}, {"e5", 5}}, "a5 b5 e5 d4 c3", "a5"},
      {{{"a5", 5}, {"b5", 5}, {"c3", 3}, {"d9", 9}}, "d9 a5 b5 c3", "d9"},
      {{{"a5", 5}, {"b5", 5}, {"c3", 3}, {"d1", 1}}, "a5 b5 c3 d1", "a5"},
      {{{"a0", 0}, {"b0", 0}, {"c0", 0}}, "a0 b0 c0", "a0"},
      {{{"a1", 1}, {"bF", 0xFFFFFFFF}}, "bF a1", "bF"},  // unsigned compare
  };
  for (const ROW& r : rows) {
    // A fresh tree for each row, so no siblings are left over from the row before.
    C_TREE_LIST t;
    T_NODE rootRec = Node("R");
    T_TREE_ELEM* root = t.AddRoot(&rootRec, sizeof rootRec);
    T_NODE tailRec = Node("Z");
    t.AddRoot(&tailRec, sizeof tailRec);  // a second root: children go after it
    std::string expect = "R Z";
    for (auto [name, edt] : r.adds) {
      T_NODE n = Node(name, edt);
      ASSERT_NE(t.AddChild(&n, sizeof n, root), nullptr);
    }
    EXPECT_EQ(Order(t), expect + " " + r.order);
    EXPECT_EQ(Name(root->pFChild), r.first);
    ExpectTreeInvariants(t);
  }
  EXPECT_TRUE(Checks().empty());
}

// B has no child yet when F is added, so there is no sibling to place F by. F gets level 1 and
// goes before D, the first element of level 2, which keeps the list grouped by level: A B, then C
// F, then D E.
TEST_F(TreeTest, FirstChildGoesBeforeTheFirstDeeperElement) {
  C_TREE_LIST t;
  T_NODE a = Node("A"), b = Node("B"), c = Node("C"), d = Node("D"), e = Node("E"), f = Node("F");
  T_TREE_ELEM* pA = t.AddRoot(&a, sizeof a);
  T_TREE_ELEM* pB = t.AddRoot(&b, sizeof b);
  T_TREE_ELEM* pC = t.AddChild(&c, sizeof c, pA);
  t.AddChild(&d, sizeof d, pC);
  t.AddChild(&e, sizeof e, pC);
  t.AddChild(&f, sizeof f, pB);
  EXPECT_EQ(Order(t), "A B C F D E");
  EXPECT_EQ(Name(pB->pFChild), "F");
  ExpectTreeInvariants(t);
  // The caller's record got the tree fields before it was copied.
  EXPECT_EQ(f.Level, 1);
  EXPECT_EQ(f.iParent, static_cast<LONG>(pB->iE));
  EXPECT_EQ(f.pPE.get(), pB);
}

// B is added after the child C yet lands before it, because roots stay together at the front. The
// third argument keeps the caller's id 40, and the next id moves past it to 41 so that later
// elements cannot repeat it.
TEST_F(TreeTest, AddRootGoesAfterTheLastRootAndKeepsIds) {
  C_TREE_LIST t;
  T_NODE a = Node("A"), b = Node("B"), c = Node("C");
  T_TREE_ELEM* pA = t.AddRoot(&a, sizeof a);
  t.AddChild(&c, sizeof c, pA);
  b.iE = 40;
  T_TREE_ELEM* pB = t.AddRoot(&b, sizeof b, true);
  EXPECT_EQ(Order(t), "A B C");
  EXPECT_EQ(pB->iE, 40u);
  EXPECT_EQ(t.GetNextId(), 41u);
  ExpectTreeInvariants(t);
}

// Parents are looked up by iParent among the elements that stand earlier. B finds A and gets level
// 1, E finds B and gets level 2. C and D find none and become roots where they stand, behind the
// child B, so the roots-first rule of ExpectTreeInvariants does not hold for this list.
TEST_F(TreeTest, LinkRebuildsFromParentIdsAndMakesOrphansRoots) {
  C_TREE_LIST t;
  struct ROW {
    const char* name;
    DWORD iE;
    LONG iParent;
  };
  const ROW rows[] = {{"A", 1, -1}, {"B", 2, 1}, {"C", 3, 9}, {"D", 4, 5}, {"E", 5, 2}, {"F", 6, 2}};
  for (const ROW& r : rows) {
    T_NODE n = Node(r.name);
    n.iE = r.iE;
    n.iParent = r.iParent;
    // Sel and Level start with wrong values to show that Link sets both anew instead of keeping
    // what the record brought.
    n.Sel = -2;
    n.Level = 7;
    t.AddKeepId(&n, sizeof n);
  }
  t.Link();
  std::map<std::string, std::pair<LONG, std::string>> got;  // name -> level, parent
  for (T_TREE_ELEM* p = t.GetFirst(); p; p = Next(p)) {
    got[Name(p)] = {p->Level, Name(p->pPE)};
    EXPECT_EQ(p->Sel, 0);
  }
  EXPECT_EQ(got["A"], std::make_pair(0, std::string("-")));
  EXPECT_EQ(got["B"], std::make_pair(1, std::string("A")));
  EXPECT_EQ(got["C"], std::make_pair(0, std::string("-")));  // parent 9 does not exist
  EXPECT_EQ(got["D"], std::make_pair(0, std::string("-")));  // parent 5 stands after it
  EXPECT_EQ(got["E"], std::make_pair(2, std::string("B")));
  T_TREE_ELEM* pD = static_cast<T_TREE_ELEM*>(t.Find(4));
  // An orphan loses its old parent id as well: D came with 5 and now holds -1, the same value as
  // the true root A.
  EXPECT_EQ(pD->iParent, -1);
  T_TREE_ELEM* pB = static_cast<T_TREE_ELEM*>(t.Find(2));
  EXPECT_EQ(Name(pB->pFChild), "E");
  EXPECT_EQ(Name(pD->pPrevE), "C");
}

// The text runs from the element up to its root, and only whole names are taken. The limit counts
// the text alone, while the capacity must also hold the closing zero: "Группа|B" has 8 units, so
// it passes a limit of 8 but needs a capacity of 9.
TEST_F(TreeTest, GetParentsTxtTable) {
  C_TREE_LIST t;
  T_NODE a = Node("Отдел"), b = Node("B"), c = Node("Группа");
  T_TREE_ELEM* pA = t.AddRoot(&a, sizeof a);
  T_TREE_ELEM* pB = t.AddChild(&b, sizeof b, pA);
  T_TREE_ELEM* pC = t.AddChild(&c, sizeof c, pB);
  struct ROW {
    T_TREE_ELEM* e;
    int limit;
    int cap;
    const char* text;
  };
  const ROW rows[] = {
      {pA, 256, 300, "Отдел"},
      {pB, 256, 300, "B|Отдел"},
      {pC, 256, 300, "Группа|B|Отдел"},
      {pC, 8, 300, "Группа|B"},      // the next name would pass the limit
      {pC, 5, 300, ""},              // not even the first name: nothing written
      {pC, 256, 9, "Группа|B"},      // "Группа|B|Отдел" and its zero do not fit 9 units
      {pC, 256, 7, "Группа"},
      {pC, 256, 6, ""},              // the zero needs the seventh unit
  };
  for (const ROW& r : rows) {
    SCOPED_TRACE(std::string(r.text) + " limit " + std::to_string(r.limit) + " cap " + std::to_string(r.cap));
    // Four units more than the capacity passed on, all preset to '#', so that a write past the end
    // or into a buffer that should stay untouched shows up.
    std::vector<WCHAR> buf(r.cap + 4, u'#');
    int n = t.GetParentsTxt(r.e, buf.data(), r.limit, r.cap);
    std::u16string want = Utf16FromUtf8(r.text);
    EXPECT_EQ(n, static_cast<int>(want.size()));
    if (want.empty()) {
      EXPECT_EQ(buf[0], u'#');  // untouched
    } else {
      EXPECT_EQ(std::u16string(buf.data()), want);
    }
    EXPECT_EQ(buf[r.cap], u'#');  // never past the capacity
  }
  // Exactly enough: "B|Отдел" has 7 units and the zero takes the eighth.
  WCHAR fixed[8];
  EXPECT_EQ(t.GetParentsTxt(pB, fixed, 256), 7);  // the array form passes its size
  EXPECT_EQ(std::u16string(fixed), u"B|Отдел");
}

// R1{C1{G1,G2},C2} R2{C3}
struct FOREST {
  C_TREE_LIST t;
  T_TREE_ELEM *r1, *r2, *c1, *c2, *c3, *g1, *g2;
  // All EDT values are 0, so siblings keep the order of adding and the list reads R1 R2 C1 C2 C3
  // G1 G2. The record n is assigned afresh before each add because adding writes level and parent
  // fields into it. The pointers kept are those of the list's own elements and dangle once their
  // element is deleted.
  explicit FOREST(ON_ELEM_FUNCT onDel = nullptr) : t(onDel) {
    T_NODE n = Node("R1");
    r1 = t.AddRoot(&n, sizeof n);
    n = Node("R2");
    r2 = t.AddRoot(&n, sizeof n);
    n = Node("C1");
    c1 = t.AddChild(&n, sizeof n, r1);
    n = Node("C2");
    c2 = t.AddChild(&n, sizeof n, r1);
    n = Node("C3");
    c3 = t.AddChild(&n, sizeof n, r2);
    n = Node("G1");
    g1 = t.AddChild(&n, sizeof n, c1);
    n = Node("G2");
    g2 = t.AddChild(&n, sizeof n, c1);
  }
};

// The callbacks below all append here, so a test can read from it which elements were visited and
// in what order.
std::vector<std::string>& Visited() {
  static std::vector<std::string> v;
  return v;
}
int RefuseAt;  // refuse the element with this id (0: none)
// Counts through pUser without a null check, so a caller whose branch is not empty must pass an
// int. The 7 is just a nonzero result that the tests can recognise when DelBranch hands it back.
int OnDelBranch(T_TREE_ELEM* pE, void* pUser) {
  Visited().push_back(Name(pE));
  *static_cast<int*>(pUser) += 1;
  return pE->iE == static_cast<DWORD>(RefuseAt) ? 7 : 0;
}
// Here true means go on and false means refuse, the reverse of OnDelBranch, where 0 lets the
// deletion go on.
bool RefuseG1(T_TREE_ELEM* pE) {
  Visited().push_back(Name(pE));
  return Name(pE) != "G1";
}
void OnFreed(LIST_ELEM* pE) { Visited().push_back("freed " + Name(static_cast<T_TREE_ELEM*>(pE))); }

class BranchTest : public TreeTest {
 protected:
  // Visited and RefuseAt outlive a single test, so both are reset here; a refusal id left set
  // would stop a deletion in a later test.
  void SetUp() override {
    TreeTest::SetUp();
    Visited().clear();
    RefuseAt = 0;
  }
};

TEST_F(BranchTest, DelBranchBackwardDeletesChildrenFirst) {
  FOREST f;
  EXPECT_EQ(Order(f.t), "R1 R2 C1 C2 C3 G1 G2");
  int calls = 0;
  // Built before the deletion, since f.g2 is no longer valid afterwards.
  std::string g2Line = "OnDel. " + std::to_string(f.g2->iE) + ": G2\r\n";
  EXPECT_EQ(f.t.DelBranch(f.c1, &OnDelBranch, &calls, true), 0);
  EXPECT_EQ(Visited(), (std::vector<std::string>{"G2", "G1", "C1"}));
  EXPECT_EQ(calls, 3);
  EXPECT_EQ(Order(f.t), "R1 R2 C2 C3");
  EXPECT_EQ(Name(f.r1->pFChild), "C2");
  ExpectTreeInvariants(f.t);
  EXPECT_NE(LogText().find(g2Line), std::string::npos);
}

// Forward follows the list order, so C1 is freed before G1 and G2 are reached. Their deletion must
// therefore not read anything from the parent.
TEST_F(BranchTest, DelBranchForwardDeletesTheParentFirstWithoutTouchingIt) {
  FOREST f(&OnFreed);
  EXPECT_EQ(f.t.DelBranch(f.c1, nullptr, nullptr, false), 0);
  EXPECT_EQ(Visited(), (std::vector<std::string>{"freed C1", "freed G1", "freed G2"}));
  EXPECT_EQ(Order(f.t), "R1 R2 C2 C3");
  ExpectTreeInvariants(f.t);
}

// Marking uses Sel -2, so marks left by earlier work could be taken for members of the branch. The
// first half has them on every element but C1; the second has one on C3, which stands between C1
// and its children G1 and G2.
TEST_F(BranchTest, DelBranchLeavesStaleMarksOutsideTheBranchAlone) {
  FOREST f;
  f.t.SelAll(nullptr);          // an earlier marking left every element at -2
  f.c1->Sel = 0;
  EXPECT_EQ(f.t.DelBranch(f.c1, nullptr, nullptr, true), 0);
  EXPECT_EQ(Order(f.t), "R1 R2 C2 C3");  // R2, C2, C3 survive despite their marks
  f.t.UnselBranch(f.t.GetFirst(), nullptr);
  FOREST g;
  g.c3->Sel = -2;
  EXPECT_EQ(g.t.DelBranch(g.c1, nullptr, nullptr, false), 0);
  EXPECT_EQ(Order(g.t), "R1 R2 C2 C3");
}

// Backward order deletes G2, then G1 answers 7 and the walk ends, so C1 is never asked. C1 and G1
// stay in the tree and must not keep their marks.
TEST_F(BranchTest, RefusedDeletionStopsAndUnmarksWhatIsLeft) {
  FOREST f;
  RefuseAt = static_cast<int>(f.g1->iE);
  // The value is not compared, but OnDelBranch increments through this pointer and needs a real
  // int.
  int calls = 0;
  EXPECT_EQ(f.t.DelBranch(f.c1, &OnDelBranch, &calls, true), 7);
  EXPECT_EQ(Visited(), (std::vector<std::string>{"G2", "G1"}));
  EXPECT_EQ(Order(f.t), "R1 R2 C1 C2 C3 G1");
  for (T_TREE_ELEM* p = f.t.GetFirst(); p; p = Next(p)) EXPECT_EQ(p->Sel, 0) << Name(p);
  ExpectTreeInvariants(f.t);
}

// Forward visits R1, C1, C2 and G1, skipping R2 and C3 because they belong to the other root.
// Backward starts at G2 and meets the refusal on its second call. Marks have to be cleared on the
// early exit too.
TEST_F(BranchTest, CheckBranchStopsAtTheFirstRefusalAndClearsMarks) {
  FOREST f;
  EXPECT_FALSE(f.t.CheckBranch(f.r1, &RefuseG1, false));
  EXPECT_EQ(Visited(), (std::vector<std::string>{"R1", "C1", "C2", "G1"}));
  Visited().clear();
  EXPECT_FALSE(f.t.CheckBranch(f.r1, &RefuseG1, true));
  EXPECT_EQ(Visited(), (std::vector<std::string>{"G2", "G1"}));
  for (T_TREE_ELEM* p = f.t.GetFirst(); p; p = Next(p)) EXPECT_EQ(p->Sel, 0) << Name(p);
  EXPECT_TRUE(f.t.CheckBranch(f.r2, &RefuseG1, true));
  EXPECT_EQ(f.t.GetCnt(), 7u);  // checking deletes nothing
}

// A null element is accepted throughout: the check passes because nothing refused, and the
// deletion returns 0. The null user pointer does no harm only because OnDelBranch is not called.
TEST_F(BranchTest, MarkingOperationsOnAnEmptyTree) {
  C_TREE_LIST t;
  EXPECT_FALSE(t.SelAll(nullptr));
  EXPECT_FALSE(t.UnselBranch(nullptr, nullptr));
  EXPECT_TRUE(t.CheckBranch(nullptr, &RefuseG1, true));
  EXPECT_EQ(t.DelBranch(nullptr, &OnDelBranch, nullptr, true), 0);
  EXPECT_EQ(t.SelBranch(nullptr), nullptr);
  EXPECT_TRUE(Visited().empty());
}

TEST_F(BranchTest, SelBranchMarksOnlyTheBranchAndLogsItsNames) {
  FOREST f;
  EXPECT_EQ(f.t.SelBranch(f.c1), f.c1);
  std::string marked;
  for (T_TREE_ELEM* p = f.t.GetFirst(); p; p = Next(p)) {
    if (p->Sel == -2) marked += Name(p) + " ";
  }
  EXPECT_EQ(marked, "C1 G1 G2 ");
  std::string log = LogText();
  EXPECT_NE(log.find("   SelBranch\r\n" + std::to_string(f.c1->iE) + ": C1\r\n"), std::string::npos) << log;
}

// Del removes a single element, not its branch: G1 and G2 stay in the list without a parent, and
// the name walk ends at G1 itself. The grandparent's pFChild moves on to C2.
TEST_F(BranchTest, DeletingAParentLeavesNoLinkToIt) {
  FOREST f;
  f.t.Del(f.c1);
  EXPECT_EQ(f.g1->pPE.get(), nullptr);
  EXPECT_EQ(f.g2->pPE.get(), nullptr);
  WCHAR buf[64];
  EXPECT_EQ(f.t.GetParentsTxt(f.g1, buf, 256), 2);  // just its own name
  EXPECT_EQ(Name(f.r1->pFChild), "C2");
}

TEST_F(TreeTest, DumpsWriteOneLinePerElement) {
  FOREST f;
  DbgTreeDump(&f.t);
  DbgListDump(&f.t);
  std::string log = LogText();
  // id, level, handle, parent id, first-child slot, name
  std::string g1 = std::to_string(f.g1->iE);
  // Ids are padded with blanks to the three-character column of the dump. This suits ids of up to
  // three digits; resize would cut a longer one.
  g1.resize(3, ' ');
  std::string c1 = std::to_string(f.c1->iE);
  c1.resize(3, ' ');
  EXPECT_NE(log.find(g1 + "   2     0x"), std::string::npos) << log;
  EXPECT_NE(log.find("   " + c1 + "   0x00000000   G1\r\n"), std::string::npos) << log;
  size_t lines = 0;
  for (size_t at = 0; (at = log.find("   0x", at)) != std::string::npos; at++) lines++;
  EXPECT_EQ(lines, 7u * 2 + 7u);  // two hex columns per tree line, one per list line
}

// ---- file round trip ----------------------------------------------------------------

TEST_F(TreeTest, SaveAndLoadRebuildTheLinks) {
  FOREST f;
  // A wrong id on purpose: the check on record 5 below expects the id of C1, taken from the live
  // parent link.
  f.g1->iParent = 99;  // brought up to date before writing
  f.c2->TreeItemData.hItem = 0x1234;
  f.c2->TreeItemData.Color = 0x0000FF;
  f.c2->TreeItemData.Kind = 2;
  MEM_STREAM m;
  ASSERT_TRUE(f.t.SaveToFile(m.Open("w"), sizeof(T_NODE)));
  // An 8-byte head, seven records of 4 + 336 bytes and a 16-byte trailer, 2404 bytes in all.
  EXPECT_EQ(m.data.size(), 8 + 7 * (4 + 336) + 16u);
  // The stored links carry no process handles: parent and previous 0, first child 0 or 1.
  auto rec = [&](int i) { return 8 + static_cast<size_t>(i) * 340 + 4; };
  // rec(i) gives the start of record i behind the head and its own length field: for i = 2 that is
  // 8 + 680 + 4 = 692. Records lie in list order, so 2 is C1, 3 is C2 and 5 is G1.
  for (int i = 0; i < 7; i++) {
    EXPECT_EQ(GetU32(m.data, rec(i) + 8), 0u);
    EXPECT_EQ(GetU32(m.data, rec(i) + 308), 0u);
    EXPECT_EQ(GetU32(m.data, rec(i) + 312), 0u);
  }
  EXPECT_EQ(GetU32(m.data, rec(2) + 316), 1u);  // C1 has children
  EXPECT_EQ(GetU32(m.data, rec(3) + 316), 0u);  // C2 has none
  EXPECT_EQ(static_cast<LONG>(GetU32(m.data, rec(5) + 320)), static_cast<LONG>(f.c1->iE));

  C_TREE_LIST back;
  T_NODE tmpl;
  MEM_STREAM in;
  in.data = m.data;
  ASSERT_TRUE(back.LoadFromFile(in.Open("r"), &tmpl, sizeof tmpl));
  EXPECT_EQ(Order(back), "R1 R2 C1 C2 C3 G1 G2");
  ExpectTreeInvariants(back);
  T_TREE_ELEM* c2 = static_cast<T_TREE_ELEM*>(back.Find(f.c2->iE));
  // The item handle and the colour are reset on loading, to 0 and 0xFFFFFF, whatever was stored.
  EXPECT_EQ(c2->TreeItemData.hItem, 0u);
  EXPECT_EQ(c2->TreeItemData.Color, 0xFFFFFFu);
  EXPECT_EQ(c2->TreeItemData.Kind, 2u);  // kept
  T_TREE_ELEM* c1 = static_cast<T_TREE_ELEM*>(back.Find(f.c1->iE));
  EXPECT_EQ(Name(c1->pFChild), "G1");
  EXPECT_EQ(c1->Level, 1);
}

TEST_F(TreeTest, LoadedChildrenOfAnUnflaggedParentStayParentless) {
  // A file whose parent says "no children" (pFChild 0): its children get no parent link,
  // and the stored values of the other link slots are never followed.
  std::string file;
  PutU32(file, 2);
  PutU32(file, 3);
  for (int i = 1; i <= 2; i++) {
    T_NODE n = Node(i == 1 ? "P" : "K");
    n.iE = static_cast<DWORD>(i);
    n.iParent = i == 1 ? -1 : 1;
    n.Level = i - 1;
    // If the loader looked these handles up, it could reach an unrelated object of this process.
    // The previous link checked below comes from the order of the records instead.
    n.pNE.h = 0x01000005;  // handles another process might have stored
    n.pPE.h = 0x01000007;
    n.pFChild.h = 0;
    PutU32(file, sizeof n);
    file.append(reinterpret_cast<const char*>(&n), sizeof n);
  }
  PutTrailer(file);
  MEM_STREAM in;
  in.data = file;
  C_TREE_LIST t;
  T_NODE tmpl;
  ASSERT_TRUE(t.LoadFromFile(in.Open("r"), &tmpl, sizeof tmpl));
  T_TREE_ELEM* k = static_cast<T_TREE_ELEM*>(t.Find(2));
  // K names P by iParent 1, but the 0 in P's first-child slot outweighs that. In a saved file the
  // slot holds 1 for an element with children.
  EXPECT_EQ(k->pPE.get(), nullptr);
  EXPECT_EQ(k->Level, 1);  // stored values kept
  EXPECT_EQ(Name(k->pPrevE), "P");
}

TEST_F(TreeTest, LoadRefusesARecordSizeWithoutTheTreeFields) {
  MEM_STREAM in;
  PutU32(in.data, 0);
  PutU32(in.data, 1);
  PutTrailer(in.data);
  C_TREE_LIST t;
  T_NODE tmpl;
  // The file holds no records, so the refusal comes from the size argument alone: 44 bytes cannot
  // hold the tree fields. The stream must be closed on this path as well.
  EXPECT_FALSE(t.LoadFromFile(in.Open("r"), &tmpl, 44));
  EXPECT_EQ(in.closed, 1);
  EXPECT_TRUE(Checked("l >= sizeof(T_TREE_ELEM)", "LoadFromFile"));
}

}  // namespace
