// The containers of the oldest data generation ("generation 0"), which the converter reads:
// record lists, device lists and tree lists over the system's list machinery (prj/funct
// list.h), with the generation's 16-byte element head, its tree fields at bytes 280 to 315
// and its list file: count, next id, ONE record-size word for the whole file (only when the
// count is not 0), the records back to back, four 0xFFFFFFFF words. A keep-id add leaves
// the list's next id as it is; everything else behaves as the system's lists do.
//
// Stored link slots are the writing process's values: the readers take only what they say
// as flags (a tree element's stored pFChild not 0: it had children) and clear every slot
// they read before anything can follow it.
#pragma once

#include <cstddef>
#include <cstdio>
#include "list.h"

// The generation's element head: the system's head and a fourth word.
struct LIST_ELEM_0 : LIST_ELEM {
  DWORD Rsrv;  // not used by the lists
  LIST_ELEM_0() : Rsrv(0) {}
};
static_assert(sizeof(LIST_ELEM_0) == 16);

// A record list. The object is the 24-byte image that records embedding a list store.
class C_LIST_0 : public C_LIST {
 public:
  explicit C_LIST_0(ON_ELEM_FUNCT OnDel = nullptr) : C_LIST(OnDel) {}
  ~C_LIST_0() {}

  // At the tail; with keepId the record's iE stays and m_NextId is not changed.
  LIST_ELEM* Add(const void* pRec, DWORD size, bool keepId = false);

  // The generation's list file at the stream's position into the emptied list, `pElem`
  // the caller's record of `l` bytes. A null stream gives an empty list and true. On
  // success the stream stands behind the fourth end mark (data of the caller may follow);
  // on failure it is closed, false is returned and the records read so far stay. A stored
  // record size other than `l` fails the read.
  bool LoadFromFile(std::FILE* pF, void* pElem, DWORD l);
  bool SaveToFile(std::FILE* pF, DWORD l);
};
static_assert(sizeof(C_LIST_0) == 24);

// The common beginning of every generation-0 tree element (316 bytes).
struct T_TREE_ELEM_0 : LIST_ELEM_0 {
  WCHAR Txt[TREE_TXT_LEN];            // the name, zero-terminated
  LINK_SLOT<T_TREE_ELEM_0> pPrevE;    // previous element of the list
  LINK_SLOT<T_TREE_ELEM_0> pPE;       // parent; null for a root
  LINK_SLOT<T_TREE_ELEM_0> pFChild;   // first child; null without children
  LONG iParent;                       // iE of the parent, -1 for a root (kept in files)
  LONG Level;                         // 0 for a root, the parent's Level + 1
  LONG Sel;                           // 0 none, -1 branch being marked, -2 marked
  DWORD RunTime[3];                   // cleared whenever the element enters a tree

  static constexpr int LOG_NAME_UNITS = 129;  // the log line's 130 bytes with the zero

  // Empty name, no links, iParent -1, Level -1, Sel 0, run-time words 0.
  T_TREE_ELEM_0();
};
static_assert(sizeof(T_TREE_ELEM_0) == 316);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
static_assert(offsetof(T_TREE_ELEM_0, Txt) == 16 && offsetof(T_TREE_ELEM_0, pPrevE) == 280);
static_assert(offsetof(T_TREE_ELEM_0, pPE) == 284 && offsetof(T_TREE_ELEM_0, pFChild) == 288);
static_assert(offsetof(T_TREE_ELEM_0, iParent) == 292 && offsetof(T_TREE_ELEM_0, Level) == 296);
static_assert(offsetof(T_TREE_ELEM_0, Sel) == 300 && offsetof(T_TREE_ELEM_0, RunTime) == 304);
#pragma GCC diagnostic pop

// A generation-0 forest: the system's tree operations on T_TREE_ELEM_0 records in a C_LIST_0.
class C_TREE_LIST_0 : public C_TREE_LIST_T<T_TREE_ELEM_0, C_LIST_0> {
 public:
  explicit C_TREE_LIST_0(ON_ELEM_FUNCT OnDel = nullptr) : C_TREE_LIST_T(OnDel) {}
  ~C_TREE_LIST_0() {}

  // As the system's tree, the caller's record's run-time words cleared first.
  T_TREE_ELEM_0* AddRoot(T_TREE_ELEM_0* pRec, DWORD size);
  T_TREE_ELEM_0* AddChild(T_TREE_ELEM_0* pRec, DWORD size, T_TREE_ELEM_0* pPE);

  // With no stream: true and the tree as it was. Then as C_LIST_0::LoadFromFile, and the
  // tree relinked from iParent: an element stored with a non-zero pFChild gets the run of
  // later elements naming it that begins at the first of them; every other stored link and
  // the run-time words are cleared. A failed read empties the tree.
  bool LoadFromFile(std::FILE* pF, void* pElem, DWORD l);
  // Every child's iParent from its parent, then as C_LIST_0::SaveToFile.
  bool SaveToFile(std::FILE* pF, DWORD l);
};
static_assert(sizeof(C_TREE_LIST_0) == 24);
