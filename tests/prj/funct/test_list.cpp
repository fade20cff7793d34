// C_LIST: ids, placement, deleting, hand-over, and the list file format byte for byte,
// including truncated and hostile files and lists nested through the element callback.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "list.h"
#include "lists_test_support.h"

using namespace liststest;

namespace {

struct T_REC : LIST_ELEM {
  DWORD a = 0;
  DWORD b = 0;
};
static_assert(sizeof(T_REC) == 20);

T_REC Rec(DWORD iE, DWORD EDT = 0, DWORD a = 0, DWORD b = 0) {
  T_REC r;
  r.iE = iE;
  r.EDT = EDT;
  r.a = a;
  r.b = b;
  return r;
}

std::vector<DWORD> Ids(const C_LIST& l) {
  std::vector<DWORD> ids;
  for (LIST_ELEM* p = l.GetFirst(); p; p = p->pNE) ids.push_back(p->iE);
  return ids;
}

// Walk, count and last element agree: the faults of a bad link update show here.
void ExpectConsistent(const C_LIST& l) {
  DWORD n = 0;
  LIST_ELEM* last = nullptr;
  for (LIST_ELEM* p = l.GetFirst(); p; p = p->pNE) last = p, n++;
  EXPECT_EQ(n, l.m_Cnt);
  EXPECT_EQ(last, l.m_pL.get());
}

std::vector<DWORD>& Deleted() {
  static std::vector<DWORD> ids;
  return ids;
}
void RecordDel(LIST_ELEM* pE) { Deleted().push_back(pE->iE); }
void OtherDel(LIST_ELEM* pE) { Deleted().push_back(1000 + pE->iE); }

class ListTest : public ListsFixture {
 protected:
  void SetUp() override {
    ListsFixture::SetUp();
    Deleted().clear();
  }
};

// ---- ids --------------------------------------------------------------------------

// Each row: the operation, the record's id, the id the element gets, m_NextId after.
TEST_F(ListTest, IdsFollowTheAddingRules) {
  struct ROW {
    const char* op;
    DWORD iE;
    DWORD gets;
    DWORD next;
  };
  const ROW rows[] = {
      {"add", 99, 1, 2},            // a fresh id ignores the record's
      {"add", 99, 2, 3},
      {"keep", 7, 7, 8},            // a kept id above raises the next id
      {"keep", 2, 2, 8},            // a kept id below leaves it
      {"keep", 0xFFFFFFFF, 0xFFFFFFFF, 8},  // -1 + 1 wraps: unchanged
      {"empty", 0, 0, 8},           // AddEmpty gives no id
      {"first", 5, 8, 9},           // AddFirst always gives a fresh one
      {"keep", 0xFFFFFFFE, 0xFFFFFFFE, 0xFFFFFFFF},
  };
  C_LIST l;
  for (const ROW& r : rows) {
    SCOPED_TRACE(std::string(r.op) + " " + std::to_string(r.iE));
    T_REC rec = Rec(r.iE);
    LIST_ELEM* e = nullptr;
    std::string op = r.op;
    if (op == "add") e = l.Add(&rec, sizeof rec);
    if (op == "keep") e = l.AddKeepId(&rec, sizeof rec);
    if (op == "empty") e = l.AddEmpty(sizeof rec);
    if (op == "first") e = l.AddFirst(&rec, sizeof rec);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->iE, r.gets);
    EXPECT_EQ(l.GetNextId(), r.next);
  }
  ExpectConsistent(l);
}

TEST_F(ListTest, DeletedIdsAreNotGivenAgainAndInitRestarts) {
  C_LIST l;
  T_REC r = Rec(0);
  l.Add(&r, sizeof r);
  l.Add(&r, sizeof r);
  l.Del(DWORD{2});
  EXPECT_EQ(l.Add(&r, sizeof r)->iE, 3u);
  l.Clear();
  EXPECT_EQ(l.GetNextId(), 1u);
  EXPECT_EQ(l.Add(&r, sizeof r)->iE, 1u);
}

// ---- placement and deleting --------------------------------------------------------

TEST_F(ListTest, InsertOperationsPlaceAndKeepTheTail) {
  C_LIST l;
  T_REC r = Rec(0);
  LIST_ELEM* e1 = l.Add(&r, sizeof r);                    // 1
  LIST_ELEM* e3 = l.Add(&r, sizeof r);                    // 1 2
  l.InsertAfter(&r, sizeof r, e1);                        // 1 3 2
  l.InsertAfter(&r, sizeof r, nullptr);                   // 4 1 3 2
  LIST_ELEM* e5 = l.InsertAfter(&r, sizeof r, e3);        // 4 1 3 2 5 (new tail)
  EXPECT_EQ(l.m_pL.get(), e5);
  l.InsertBefore(&r, sizeof r, nullptr);                  // 6 ...
  l.InsertBefore(&r, sizeof r, e1);                       // 6 4 7 1 3 2 5
  l.Add(&r, sizeof r);                                    // ... 5 8
  EXPECT_EQ(Ids(l), (std::vector<DWORD>{6, 4, 7, 1, 3, 2, 5, 8}));
  ExpectConsistent(l);
  EXPECT_TRUE(Checks().empty());
}

TEST_F(ListTest, InsertBeforeAForeignElementIsReportedAndAppends) {
  C_LIST l, other;
  T_REC r = Rec(0);
  l.Add(&r, sizeof r);
  LIST_ELEM* foreign = other.Add(&r, sizeof r);
  EXPECT_NE(l.InsertBefore(&r, sizeof r, foreign), nullptr);
  EXPECT_EQ(Ids(l), (std::vector<DWORD>{1, 2}));
  ExpectConsistent(l);
  ExpectConsistent(other);
  EXPECT_TRUE(Checked("pBefore is in the list", "InsertBefore"));
}

TEST_F(ListTest, DelReturnsTheFollowerAndCallsTheCallbackOnce) {
  C_LIST l(&RecordDel);
  T_REC r = Rec(0);
  for (int i = 0; i < 4; i++) l.Add(&r, sizeof r);        // 1 2 3 4
  EXPECT_EQ(l.Del(DWORD{9}), nullptr);                     // not there: nothing
  EXPECT_EQ(l.GetCnt(), 4u);
  EXPECT_EQ(l.Del(DWORD{1})->iE, 2u);                      // first: the new first
  LIST_ELEM* e4 = l.Find(4);
  EXPECT_EQ(l.Del(e4), nullptr);                           // last: null, tail moves
  EXPECT_EQ(l.m_pL->iE, 3u);
  LIST_ELEM* e2 = l.Find(2);
  EXPECT_EQ(l.Del(l.Find(3), e2), nullptr);                // with its predecessor
  EXPECT_EQ(Deleted(), (std::vector<DWORD>{1, 4, 3}));
  ExpectConsistent(l);
  EXPECT_EQ(l.Del(e2), nullptr);                           // the last one: empty list
  EXPECT_EQ(l.GetFirst(), nullptr);
  EXPECT_EQ(l.m_pL.get(), nullptr);
}

TEST_F(ListTest, DelWithAWrongPredecessorIsReportedAndUnlinksCorrectly) {
  C_LIST l(&RecordDel);
  T_REC r = Rec(0);
  for (int i = 0; i < 4; i++) l.Add(&r, sizeof r);
  LIST_ELEM* e1 = l.Find(1);
  LIST_ELEM* e3 = l.Find(3);
  EXPECT_EQ(l.Del(e3, e1)->iE, 4u);                        // e1 is not e3's predecessor
  EXPECT_TRUE(Checked("pPrevE->pNE == pE", "Del"));
  EXPECT_EQ(Ids(l), (std::vector<DWORD>{1, 2, 4}));
  ExpectConsistent(l);
  C_LIST other;
  LIST_ELEM* foreign = other.Add(&r, sizeof r);
  EXPECT_EQ(l.Del(foreign, nullptr), nullptr);             // not in the list: nothing
  EXPECT_EQ(other.GetCnt(), 1u);
  EXPECT_EQ(l.GetCnt(), 3u);
}

TEST_F(ListTest, ClearFreesEveryLinkedElementEvenWithAWrongCount) {
  C_LIST l(&RecordDel);
  T_REC r = Rec(0);
  for (int i = 0; i < 3; i++) l.Add(&r, sizeof r);
  l.m_Cnt = 1;  // a count that lost track of the elements
  l.Clear();
  EXPECT_EQ(Deleted(), (std::vector<DWORD>{1, 2, 3}));
  EXPECT_TRUE(Checked("m_Cnt > 0", "Clear"));
  EXPECT_EQ(l.GetFirst(), nullptr);
  EXPECT_EQ(l.GetCnt(), 0u);
}

TEST_F(ListTest, LinksToAFreedElementReadAsNull) {
  C_LIST l;
  T_REC r = Rec(0);
  l.Add(&r, sizeof r);
  LIST_ELEM* e2 = l.Add(&r, sizeof r);
  T_REC holder;
  holder.pNE = e2;  // a record that keeps a link to an element of another list
  EXPECT_EQ(holder.pNE.get(), e2);
  l.Del(e2);
  EXPECT_EQ(holder.pNE.get(), nullptr);
  LIST_ELEM* again = l.Add(&r, sizeof r);  // may reuse the table entry
  EXPECT_EQ(holder.pNE.get(), nullptr);
  EXPECT_EQ(static_cast<T_REC*>(again->pNE.get()), nullptr);
}

TEST_F(ListTest, ForEachAndListWalkInOrder) {
  C_LIST l;
  T_REC r = Rec(0);
  for (int i = 0; i < 3; i++) l.Add(&r, sizeof r);
  l.ForEach(&RecordDel);
  EXPECT_EQ(Deleted(), (std::vector<DWORD>{1, 2, 3}));
  l.List(nullptr);
  EXPECT_TRUE(Checked("OnListFunct != 0", "List"));
  C_LIST empty;
  Checks().clear();
  empty.List(nullptr);  // an empty list checks nothing
  EXPECT_TRUE(Checks().empty());
}

TEST_F(ListTest, MoveToHandsEverythingOver) {
  C_LIST src(&RecordDel), dst(&OtherDel);
  T_REC r = Rec(0);
  dst.Add(&r, sizeof r);
  src.MoveTo(&dst);  // empty source: the target keeps its element
  EXPECT_EQ(dst.GetCnt(), 1u);
  for (int i = 0; i < 2; i++) src.Add(&r, sizeof r);
  src.SetNextId(40);
  src.MoveTo(&dst);
  EXPECT_EQ(Deleted(), (std::vector<DWORD>{1001}));  // the target's own element went
  EXPECT_EQ(Ids(dst), (std::vector<DWORD>{1, 2}));
  EXPECT_EQ(dst.GetNextId(), 40u);
  EXPECT_EQ(src.GetFirst(), nullptr);
  EXPECT_EQ(src.GetNextId(), 1u);
  ExpectConsistent(dst);
  dst.Clear();  // the callback came along
  EXPECT_EQ(Deleted(), (std::vector<DWORD>{1001, 1, 2}));
  EXPECT_TRUE(Checks().empty());
}

// ---- list file format ----------------------------------------------------------------

// The file of two T_REC records written by hand from the format: count, next id, each
// record as size word + image (next link slot 0), four 0xFFFFFFFF words.
std::string GoldenFile() {
  std::string f;
  PutU32(f, 2);
  PutU32(f, 3);
  for (DWORD id : {1u, 2u}) {
    PutU32(f, 20);
    PutU32(f, id);
    PutU32(f, id + 6);        // EDT
    PutU32(f, 0);             // next link slot
    PutU32(f, 0x11111111u * id);
    PutU32(f, 0x22222222u * id);
  }
  PutTrailer(f);
  return f;
}

void FillGolden(C_LIST& l) {
  for (DWORD id : {1u, 2u}) {
    T_REC r = Rec(0, id + 6, 0x11111111u * id, 0x22222222u * id);
    l.Add(&r, sizeof r);
  }
}

TEST_F(ListTest, SavesTheGoldenBytes) {
  C_LIST l;
  FillGolden(l);
  MEM_STREAM m;
  ASSERT_TRUE(l.SaveToFile(m.Open("w"), sizeof(T_REC)));
  EXPECT_EQ(m.closed, 0);  // left open for the caller
  EXPECT_EQ(m.data, GoldenFile());
}

TEST_F(ListTest, SavedSizeIsEightPlusRecordsPlusSixteen) {
  struct ROW {
    DWORD n, s;
  };
  for (ROW r : {ROW{0, 12}, ROW{1, 12}, ROW{3, 44}, ROW{5, 332}}) {
    C_LIST l;
    std::vector<BYTE> rec(r.s, 0);
    for (DWORD i = 0; i < r.n; i++) l.Add(rec.data(), r.s);
    MEM_STREAM m;
    ASSERT_TRUE(l.SaveToFile(m.Open("w"), r.s));
    EXPECT_EQ(m.data.size(), 8 + r.n * (4 + r.s) + 16) << r.n << " x " << r.s;
  }
}

TEST_F(ListTest, EmptyListIs24BytesAndReadsBackWithItsNextId) {
  C_LIST l;
  l.SetNextId(5);
  MEM_STREAM m;
  ASSERT_TRUE(l.SaveToFile(m.Open("w"), sizeof(T_REC)));
  std::string expect;
  PutU32(expect, 0);
  PutU32(expect, 5);
  PutTrailer(expect);
  EXPECT_EQ(m.data, expect);

  C_LIST back;
  T_REC tmpl;
  MEM_STREAM in;
  in.data = m.data;
  ASSERT_TRUE(back.LoadFromFile(in.Open("r"), &tmpl, sizeof tmpl));
  EXPECT_EQ(back.GetCnt(), 0u);
  EXPECT_EQ(back.GetNextId(), 5u);
}

TEST_F(ListTest, LoadsTheGoldenFileAndKeepsTheStreamAtTheBlockEnd) {
  C_LIST l(&RecordDel);
  T_REC old = Rec(0);
  l.Add(&old, sizeof old);  // cleared by the load (callback first)
  MEM_STREAM m;
  m.data = GoldenFile() + "tail";
  T_REC tmpl;
  std::FILE* f = m.Open("r");
  ASSERT_TRUE(l.LoadFromFile(f, &tmpl, sizeof tmpl));
  EXPECT_EQ(Deleted(), (std::vector<DWORD>{1}));
  EXPECT_EQ(m.closed, 0);
  char rest[8] = {};
  EXPECT_EQ(std::fread(rest, 1, sizeof rest, f), 4u);
  EXPECT_STREQ(rest, "tail");
  ASSERT_EQ(Ids(l), (std::vector<DWORD>{1, 2}));
  const T_REC* second = static_cast<const T_REC*>(l.Find(2));
  EXPECT_EQ(second->EDT, 8u);
  EXPECT_EQ(second->a, 0x22222222u);
  EXPECT_EQ(second->b, 0x44444444u);
  EXPECT_EQ(tmpl.a, 0x22222222u);  // the buffer holds the last image read
  EXPECT_EQ(l.GetNextId(), 3u);
  ExpectConsistent(l);
}

TEST_F(ListTest, StoredNextIdWinsOverTheElementIds) {
  std::string f = GoldenFile();
  f[4] = 1;  // next id 1, below the ids 1 and 2
  MEM_STREAM m;
  m.data = f;
  C_LIST l;
  T_REC tmpl;
  ASSERT_TRUE(l.LoadFromFile(m.Open("r"), &tmpl, sizeof tmpl));
  EXPECT_EQ(l.GetNextId(), 1u);
}

TEST_F(ListTest, NullStreamClearsAndSucceeds) {
  C_LIST l;
  T_REC r = Rec(0);
  l.Add(&r, sizeof r);
  T_REC tmpl;
  EXPECT_TRUE(l.LoadFromFile(nullptr, &tmpl, sizeof tmpl));
  EXPECT_EQ(l.GetCnt(), 0u);
}

// Damaged and hostile files: the load fails, closes the stream exactly once, keeps the
// records read completely before the fault and never reads out of step.
TEST_F(ListTest, DamagedFilesFailCleanly) {
  const std::string good = GoldenFile();
  const size_t rec2 = 8 + 24;  // offset of the second record's size word
  auto with = [&](size_t at, DWORD v) {
    std::string f = good;
    for (int i = 0; i < 4; i++) f[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
    return f;
  };
  struct ROW {
    const char* what;
    std::string bytes;
    DWORD kept;
    const char* check;  // the reported condition, or ""
    bool freadLogged;
  };
  const ROW rows[] = {
      {"empty file", "", 0, "", true},
      {"cut in the header", good.substr(0, 6), 0, "", true},
      {"cut in the second record", good.substr(0, rec2 + 10), 1, "", true},
      {"no trailer", good.substr(0, good.size() - 16), 2, "", true},
      {"short trailer", good.substr(0, good.size() - 3), 2, "", true},
      {"wrong trailer word", with(good.size() - 8, 0), 2, "", false},
      {"huge count", with(0, 0xFFFFFFFFu), 2, "Data == l", false},  // trailer read as a size
      {"count beyond the file", with(0, 3) .substr(0, good.size() - 16), 2, "", true},
      {"size word too small", with(8, 12), 0, "Data == l", false},
      {"size word too big", with(rec2, 0x7FFFFFFFu), 1, "Data == l", false},
  };
  for (const ROW& r : rows) {
    SCOPED_TRACE(r.what);
    Checks().clear();
    std::string logBefore = LogText();
    MEM_STREAM m;
    m.data = r.bytes;
    C_LIST l;
    T_REC tmpl;
    EXPECT_FALSE(l.LoadFromFile(m.Open("r"), &tmpl, sizeof tmpl));
    EXPECT_EQ(m.closed, 1);
    EXPECT_EQ(l.GetCnt(), r.kept);
    ExpectConsistent(l);
    if (*r.check) {
      EXPECT_TRUE(Checked(r.check, "LoadFromFile"));
    } else {
      EXPECT_TRUE(Checks().empty());
    }
    std::string logged = LogText().substr(logBefore.size());
    EXPECT_EQ(logged.find("fread") != std::string::npos, r.freadLogged) << logged;
    if (r.freadLogged) {
      EXPECT_NE(logged.find("LoadFromFile"), std::string::npos);
    }
  }
}

TEST_F(ListTest, LoadWithoutABufferFailsWithTheCheck) {
  MEM_STREAM m;
  m.data = GoldenFile();
  C_LIST l;
  EXPECT_FALSE(l.LoadFromFile(m.Open("r"), nullptr, sizeof(T_REC)));
  EXPECT_TRUE(Checked("pElem != 0", "LoadFromFile"));
  EXPECT_EQ(m.closed, 1);
}

TEST_F(ListTest, FailedWriteIsLoggedAndClosesTheStream) {
  C_LIST l;
  FillGolden(l);
  MEM_STREAM m;
  m.writeLimit = 30;  // inside the first record
  EXPECT_FALSE(l.SaveToFile(m.Open("w"), sizeof(T_REC)));
  EXPECT_EQ(m.closed, 1);
  std::string logged = LogText();
  EXPECT_NE(logged.find("fwrite"), std::string::npos);
  EXPECT_NE(logged.find("SaveToFile"), std::string::npos);
}

TEST_F(ListTest, ElementSmallerThanTheRecordSizeIsWrittenPadded) {
  C_LIST l;
  LIST_ELEM head;
  head.iE = 9;
  l.AddKeepId(&head, sizeof head);  // 12 bytes, saved as 20
  MEM_STREAM m;
  ASSERT_TRUE(l.SaveToFile(m.Open("w"), sizeof(T_REC)));
  EXPECT_TRUE(Checked("l <= element size", "SaveToFile"));
  ASSERT_EQ(m.data.size(), 8u + 24 + 16);
  EXPECT_EQ(GetU32(m.data, 12), 9u);
  EXPECT_EQ(m.data.substr(24, 8), std::string(8, '\0'));
}

// ---- nested lists ----------------------------------------------------------------

// A record that embeds a list, as access objects embed their access points.
struct T_OUTER : T_ELEM_HEAD {
  C_LIST list_In;
  DWORD x = 0;
};
static_assert(sizeof(T_OUTER) == 72);

void OnDelOuter(LIST_ELEM* pE) { static_cast<T_OUTER*>(pE)->list_In.Clear(); }
bool OnSaveOuter(std::FILE* pF, LIST_ELEM* pE) {
  return static_cast<T_OUTER*>(pE)->list_In.SaveToFile(pF, sizeof(T_REC));
}
bool OnLoadOuter(std::FILE* pF, LIST_ELEM* pE) {
  T_OUTER* o = static_cast<T_OUTER*>(pE);
  o->list_In.Reinit();  // the list members read with the image mean nothing
  T_REC tmpl;
  return o->list_In.LoadFromFile(pF, &tmpl, sizeof tmpl);
}
// The reset the older readers do: Init keeps the delete callback slot read from the file.
bool OnLoadOuterInitOnly(std::FILE* pF, LIST_ELEM* pE) {
  T_OUTER* o = static_cast<T_OUTER*>(pE);
  o->list_In.Init();
  T_REC tmpl;
  return o->list_In.LoadFromFile(pF, &tmpl, sizeof tmpl);
}

void FillNested(C_LIST& outer) {
  for (DWORD i = 1; i <= 2; i++) {
    T_OUTER rec;
    rec.x = 100 * i;
    for (DWORD k = 0; k < i + 1; k++) {
      T_REC in = Rec(0, 0, 10 * i + k);
      rec.list_In.Add(&in, sizeof in);
    }
    outer.Add(&rec, sizeof rec);
    rec.list_In.Init();  // the copy owns the elements now
  }
}

TEST_F(ListTest, NestedListsRoundTripThroughTheElementCallback) {
  C_LIST outer(&OnDelOuter);
  FillNested(outer);
  MEM_STREAM m;
  ASSERT_TRUE(outer.SaveToFile(m.Open("w"), sizeof(T_OUTER), &OnSaveOuter));
  // 8 + (4 + 72 + nested block) per object + 16; a nested block of k records is 24 + 24k.
  EXPECT_EQ(m.data.size(), 8u + (76 + 24 + 2 * 24) + (76 + 24 + 3 * 24) + 16);
  EXPECT_EQ(GetU32(m.data, 8 + 76), 2u);  // the first nested block starts behind the image

  C_LIST back(&OnDelOuter);
  T_OUTER tmpl;
  MEM_STREAM in;
  in.data = m.data;
  ASSERT_TRUE(back.LoadFromFile(in.Open("r"), &tmpl, sizeof tmpl, &OnLoadOuter));
  tmpl.list_In.Init();
  ASSERT_EQ(back.GetCnt(), 2u);
  const T_OUTER* second = static_cast<const T_OUTER*>(back.Find(2));
  EXPECT_EQ(second->x, 200u);
  std::vector<DWORD> vals;
  for (LIST_ELEM* p = second->list_In.GetFirst(); p; p = p->pNE) vals.push_back(static_cast<T_REC*>(p)->a);
  EXPECT_EQ(vals, (std::vector<DWORD>{20, 21, 22}));
  EXPECT_EQ(in.closed, 0);
}

TEST_F(ListTest, FailingNestedBlockStopsTheOuterLoadWithoutTouchingTheStream) {
  C_LIST outer(&OnDelOuter);
  FillNested(outer);
  MEM_STREAM m;
  ASSERT_TRUE(outer.SaveToFile(m.Open("w"), sizeof(T_OUTER), &OnSaveOuter));
  MEM_STREAM in;
  in.data = m.data.substr(0, 8 + 76 + 30);  // cut inside the first nested block
  C_LIST back(&OnDelOuter);
  T_OUTER tmpl;
  EXPECT_FALSE(back.LoadFromFile(in.Open("r"), &tmpl, sizeof tmpl, &OnLoadOuter));
  tmpl.list_In.Init();
  EXPECT_EQ(in.closed, 1);  // closed once, by the nested load
  EXPECT_EQ(back.GetCnt(), 1u);
}

// The embedded list of a stored record holds another process's values (here: small
// callback numbers and element handles as a hostile or foreign file may hold them).
// None of them may name a callback or an element of this process.
TEST_F(ListTest, EmbeddedListValuesFromAFileNeverResolve) {
  C_LIST keep(&RecordDel);  // registers a callback and allocates elements here
  T_REC r = Rec(0);
  keep.Add(&r, sizeof r);
  std::string file;
  PutU32(file, 1);
  PutU32(file, 2);
  PutU32(file, 72);
  T_OUTER img;
  img.iE = 1;
  std::string image(reinterpret_cast<const char*>(&img), 44);
  for (DWORD v : {0u, 1u, 2u, 1u, 1u, 1u}) PutU32(image, v);  // the list: m_pF 1 ... m_OnDel 1
  PutU32(image, 0);
  file += image;
  PutU32(file, 1);  // the nested block: one T_REC
  PutU32(file, 2);
  PutU32(file, 20);
  for (DWORD v : {1u, 0u, 0u, 0u, 0u}) PutU32(file, v);
  PutTrailer(file);
  PutTrailer(file);
  img.list_In.Init();
  for (ON_ELEM_FILE cb : {&OnLoadOuterInitOnly, &OnLoadOuter}) {
    MEM_STREAM m;
    m.data = file;
    C_LIST outer(&OnDelOuter);
    T_OUTER tmpl;
    ASSERT_TRUE(outer.LoadFromFile(m.Open("r"), &tmpl, sizeof tmpl, cb));
    tmpl.list_In.Init();
    T_OUTER* o = static_cast<T_OUTER*>(outer.GetFirst());
    EXPECT_EQ(o->list_In.m_OnDel.get(), nullptr);
    EXPECT_EQ(o->list_In.GetCnt(), 1u);
    outer.Clear();  // RecordDel must not run on the nested T_REC
    EXPECT_TRUE(Deleted().empty());
  }
  EXPECT_EQ(keep.GetCnt(), 1u);
}

}  // namespace
