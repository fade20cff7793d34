// Record lists (C_LIST, DEV_DATA_LIST), tree lists (C_TREE_LIST), the element heads every
// list record begins with, and the list file format. Nearly every module keeps its
// collections here; the hardware ".dat" files and nested lists use the file format.
//
// Element records are the system's 32-bit images, byte for byte: every link field is a
// 4-byte slot (LINK_SLOT). In memory a slot holds the 32-bit handle of an element that a
// list allocated; a process-wide element table turns the handle back into the address.
// A freed element's handle stops resolving (the slot then reads as null), so a stale link
// can never reach freed memory. Handles mean nothing outside the process, and a value
// read from a file or made by another process practically never resolves: the list file
// writer stores the lists' own link slots as 0 (pFChild as 1 when there are children),
// and the readers never follow a slot read from a file.
//
// The lists take no lock; an owner that shares a list between threads guards it.
#pragma once

#include <cstddef>
#include <cstdio>
#include "platform/base/wintypes.h"

// ---- element table ----------------------------------------------------------------

// The handle of an element allocated by a list (0 for null). Any other address is a
// programming error: it is reported and gives 0.
DWORD ListElemHandle(const void* pE);
// The element of a handle, or null for 0 and for a handle whose element was freed.
void* ListElemFromHandle(DWORD h);
// Element blocks: a zero-filled block of `size` bytes with a handle, or null when memory
// or handles run out; ListElemFree releases it (null is ignored).
void* ListElemAlloc(DWORD size);
void ListElemFree(void* pE);
// The size a block was allocated with (0 for null).
DWORD ListElemSize(const void* pE);

// A 4-byte link field of an element image. Reads as a T*, takes a T* (or nullptr).
// `(T_DERIVED*)pE->pNE` casts to a record type derived from T.
template <class T>
struct LINK_SLOT {
  SLOT32 h;

  T* get() const { return static_cast<T*>(ListElemFromHandle(h)); }
  operator T*() const { return get(); }
  T* operator->() const { return get(); }
  template <class U>
  explicit operator U*() const { return static_cast<U*>(get()); }
  LINK_SLOT& operator=(T* p) {
    h = ListElemHandle(p);
    return *this;
  }
  LINK_SLOT& operator=(std::nullptr_t) {
    h = 0;
    return *this;
  }
};

struct LIST_ELEM;
using ON_ELEM_FUNCT = void (*)(LIST_ELEM* pE);
// Element callback of the list file: called with the stream right after an element was
// written or read. Returns false when it failed; it has then closed the stream (as a
// failing nested LoadFromFile or SaveToFile does), and the outer operation stops.
using ON_ELEM_FILE = bool (*)(std::FILE* pF, LIST_ELEM* pE);

// A 4-byte slot that holds a delete callback (an index into a process-wide table).
struct FUNCT_SLOT {
  SLOT32 h;

  ON_ELEM_FUNCT get() const;
  void set(ON_ELEM_FUNCT f);
  explicit operator bool() const { return h != 0; }
};

// ---- element heads ----------------------------------------------------------------

// The beginning of every list element.
struct LIST_ELEM {
  DWORD iE;                   // element id, unique within its list; -1 when fresh
  DWORD EDT;                  // element data type chosen by the owner; -1 when fresh
  LINK_SLOT<LIST_ELEM> pNE;   // next element; null at the tail

  LIST_ELEM() : iE(0xFFFFFFFFu), EDT(0xFFFFFFFFu) { pNE = nullptr; }
};
static_assert(sizeof(LIST_ELEM) == 12);

// Binds an element to its item in a tree control. Item handles are the control's
// 32-bit ids (0 = none).
struct T_TREE_ITEM_DATA {
  DWORD hItem;       // the element's item; 0 while not shown
  DWORD hParent;     // the parent's item, stored by the tree filling
  DWORD Rsrv0;       // word, 0
  COLORREF Color;    // own text colour; 0xFFFFFF (and 0) mean none
  DWORD Rsrv1;       // word, 0
  DWORD Kind;        // 5 by default; other kinds are drawn in another colour
  BYTE IsValid;      // 0: drawn in the theme's invalid-item colour
  BYTE IsChecked;
  BYTE ExSel;        // mark of the extended (multiple) selection
  BYTE Pad;

  T_TREE_ITEM_DATA() : hItem(0), hParent(0), Rsrv0(0), Rsrv1(0), Kind(5), Pad(0) { SetDefView(); }
  void SetDefView() {
    Color = 0xFFFFFF;
    IsValid = 1;
    IsChecked = 0;
    ExSel = 0;
  }
};
static_assert(sizeof(T_TREE_ITEM_DATA) == 28);

// Head of every record that can be shown in a tree control. The constructor leaves the
// spare word as it finds it; records whose head must be all defined zero it first.
struct T_ELEM_HEAD : LIST_ELEM {
  DWORD Spare;  // used by neither the lists nor the tree control
  T_TREE_ITEM_DATA TreeItemData;

  T_ELEM_HEAD() {}
  // Zeroes the whole head, then gives it the constructor's values.
  void ZeroHead();
};
static_assert(sizeof(T_ELEM_HEAD) == 44);

constexpr int TREE_TXT_LEN = 132;  // UTF-16 units of a tree element's name, with the zero

struct T_TREE_ELEM;
using ON_TREE_FUNCT = void (*)(T_TREE_ELEM* pE);
using ON_DEL_BRANCH = int (*)(T_TREE_ELEM* pE, void* pUser);
using ON_CHECK_ELEM = bool (*)(T_TREE_ELEM* pE);

// The common beginning of every element of a C_TREE_LIST.
struct T_TREE_ELEM : T_ELEM_HEAD {
  WCHAR Txt[TREE_TXT_LEN];            // the element's name, zero-terminated
  LINK_SLOT<T_TREE_ELEM> pPrevE;      // previous element of the list
  LINK_SLOT<T_TREE_ELEM> pPE;         // parent; null for a root
  LINK_SLOT<T_TREE_ELEM> pFChild;     // first child; null without children
  LONG iParent;                       // iE of the parent, -1 for a root (kept in files)
  LONG Level;                         // 0 for a root, the parent's Level + 1
  LONG Sel;                           // 0 none, -1 branch being marked, -2 marked

  static constexpr int LOG_NAME_UNITS = 260;  // of the name in a branch marking's log line

  // Zeroed head with its defaults, empty name, no links, iParent -1, Level -1, Sel 0.
  T_TREE_ELEM();
};
static_assert(sizeof(T_TREE_ELEM) == 332);

// Offsets of the element image (the records derive from each other, so offsetof needs
// the conditionally-supported form; GCC and Clang lay bases out first, as the image does).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
static_assert(offsetof(LIST_ELEM, pNE) == 8);
static_assert(offsetof(T_ELEM_HEAD, Spare) == 12 && offsetof(T_ELEM_HEAD, TreeItemData) == 16);
static_assert(offsetof(T_TREE_ITEM_DATA, Color) == 12 && offsetof(T_TREE_ITEM_DATA, Kind) == 20);
static_assert(offsetof(T_TREE_ITEM_DATA, IsValid) == 24 && offsetof(T_TREE_ITEM_DATA, ExSel) == 26);
static_assert(offsetof(T_TREE_ELEM, Txt) == 44 && offsetof(T_TREE_ELEM, pPrevE) == 308);
static_assert(offsetof(T_TREE_ELEM, pPE) == 312 && offsetof(T_TREE_ELEM, pFChild) == 316);
static_assert(offsetof(T_TREE_ELEM, iParent) == 320 && offsetof(T_TREE_ELEM, Level) == 324);
static_assert(offsetof(T_TREE_ELEM, Sel) == 328);
#pragma GCC diagnostic pop

// ---- lists ------------------------------------------------------------------------

// Where the tree links of an element image lie, for the list file writer.
struct LIST_TREE_SLOTS {
  DWORD Prev, Parent, Child;
};

// The two forms of the list file: a size word before every record (every list the system
// writes), or one size word for the whole file, after the next id and only when the count
// is not 0 (the oldest data generation, read by the data converter).
enum LIST_FILE_FORM { LIST_FILE_SIZE_PER_RECORD, LIST_FILE_ONE_SIZE };

// A singly linked list of fixed-size records; the list owns byte copies of the callers'
// records. The object is the 24-byte image that records embedding a list store
// (T_ELEM_AO's access points, a group's permissions): a copied record carries its list,
// after which the caller resets its own with Init (not Clear). The destructor is not
// virtual, to keep that image; the derived lists add no members.
class C_LIST {
 public:
  SLOT32 m_Rsrv;                 // the image's first word; 0
  LINK_SLOT<LIST_ELEM> m_pF;     // first element
  LINK_SLOT<LIST_ELEM> m_pL;     // last element
  DWORD m_Cnt;                   // element count
  DWORD m_NextId;                // id of the next element given a fresh id; 1 when new
  FUNCT_SLOT m_OnDel;            // called with each element before it is freed; may be absent

  explicit C_LIST(ON_ELEM_FUNCT OnDel = nullptr);
  ~C_LIST();
  C_LIST(const C_LIST&) = delete;
  C_LIST& operator=(const C_LIST&) = delete;

  // Forgets every element without freeing it; m_NextId back to 1; m_OnDel kept.
  void Init();
  // What the constructor does, for a list embedded in a record image just read from a
  // file: its members there are another process's values, the delete callback included.
  // An element callback that reads the embedded list calls this first.
  void Reinit(ON_ELEM_FUNCT OnDel = nullptr);
  // Frees every element (delete callback first), then Init.
  void Clear();

  // Copies of `pRec` (`size` bytes, at least the LIST_ELEM head); null when no memory.
  LIST_ELEM* Add(const void* pRec, DWORD size, bool KeepId = false);
  LIST_ELEM* AddKeepId(const void* pRec, DWORD size) { return Add(pRec, size, true); }
  LIST_ELEM* AddFirst(const void* pRec, DWORD size);
  // A zero-filled element at the tail; no id is given (iE 0).
  LIST_ELEM* AddEmpty(DWORD size);
  // After pAfter; at the head when it is null.
  LIST_ELEM* InsertAfter(const void* pRec, DWORD size, LIST_ELEM* pAfter, bool KeepId = false);
  // Before pBefore; at the head when it is null or first. An element not in the list is
  // reported and the copy goes to the tail.
  LIST_ELEM* InsertBefore(const void* pRec, DWORD size, LIST_ELEM* pBefore, bool KeepId = false);

  // Each returns the element that followed the deleted one (m_pF when the first went),
  // or null when nothing was deleted or the last element went.
  LIST_ELEM* Del(DWORD id);
  LIST_ELEM* Del(LIST_ELEM* pE, LIST_ELEM* pPrevE);
  LIST_ELEM* Del(LIST_ELEM* pE);

  LIST_ELEM* Find(DWORD id) const;
  LIST_ELEM* GetFirst() const { return m_pF; }
  DWORD GetCnt() const { return m_Cnt; }
  DWORD GetNextId() const { return m_NextId; }
  void SetNextId(DWORD id) { m_NextId = id; }

  // Calls the function with every element, first to last (it must not change the list).
  void ForEach(ON_ELEM_FUNCT fn);
  void List(ON_ELEM_FUNCT OnListFunct);

  // Hands every element (and the count, next id and delete callback) over to the target,
  // which is cleared first; nothing happens when this list is empty.
  void MoveTo(C_LIST* pNewList);

  // The list file format at the stream's position. `pElem` is the caller's record of `l`
  // bytes, preset with the defaults; each image is read into it and a copy added with its
  // id. A null stream gives an empty list and true. On success the stream stays open;
  // on failure it is closed, false is returned and the elements read so far stay.
  bool LoadFromFile(std::FILE* pF, void* pElem, DWORD l, ON_ELEM_FILE OnElem = nullptr);
  bool SaveToFile(std::FILE* pF, DWORD l, ON_ELEM_FILE OnElem = nullptr);

 protected:
  LIST_ELEM* NewElem(const void* pRec, DWORD size, const char* func);
  void GiveId(LIST_ELEM* pE, bool KeepId);
  void LinkAfter(LIST_ELEM* pE, LIST_ELEM* pAfter);
  void FreeElem(LIST_ELEM* pE);
  void CountDown(const char* func);
  LIST_ELEM* FindPrev(const LIST_ELEM* pE, bool* found) const;
  // Both forms; a stored record size other than `l` fails the read (the file cannot be read
  // in step with it). In the one-size form a record's kept id leaves m_NextId as it is.
  bool LoadList(std::FILE* pF, void* pElem, DWORD l, ON_ELEM_FILE OnElem, LIST_FILE_FORM form);
  // `tree`: the link slots of a tree's images (null for a plain list).
  bool SaveList(std::FILE* pF, DWORD l, ON_ELEM_FILE OnElem, const LIST_TREE_SLOTS* tree,
                LIST_FILE_FORM form);
};
static_assert(sizeof(C_LIST) == 24);
static_assert(offsetof(C_LIST, m_pF) == 4 && offsetof(C_LIST, m_Cnt) == 12);
static_assert(offsetof(C_LIST, m_NextId) == 16 && offsetof(C_LIST, m_OnDel) == 20);

// The device records (prj/hw/inc/dev_data.h) the device lists hold.
struct T_DEV_DATA;
struct T_DEV_DATA_QX_RS485;
struct T_DEV_DATA_QX_UDP;
struct T_DEV_DATA_PLX;
struct T_DEV_DATA_ZRG;
struct T_DEV_DATA_MRVT;
struct T_DEV_DATA_ETH;

// The list kind that holds device records; no delete callback. Its device operations are
// defined with the records, in the device layer.
class DEV_DATA_LIST : public C_LIST {
 public:
  DEV_DATA_LIST() : C_LIST(nullptr) {}
  ~DEV_DATA_LIST() {}

  // New records of each type, added with the list's next id.
  T_DEV_DATA_QX_RS485* AddDev_QX_RS485(DWORD iDev, DWORD SN);
  T_DEV_DATA_QX_UDP* AddDev_QX_UDP(DWORD iDev, DWORD SN);
  T_DEV_DATA_PLX* AddDev_PLX_UDP(DWORD SN);
  T_DEV_DATA_ZRG* AddDev_ZRG_UDP(DWORD SN);
  T_DEV_DATA_MRVT* AddDev_MRVT1_UDP(DWORD SN);
  T_DEV_DATA_MRVT* AddDev_MRVT2_UDP(DWORD SN);
  T_DEV_DATA_ETH* AddDev_ETH_UDP(DWORD SN);
  // Records a discovery filled: the type fields are set in the caller's record, then a
  // copy is added (the caller's record is not kept).
  T_DEV_DATA_ZRG* AddFoundDev_ZRG_UDP(T_DEV_DATA_ZRG* pRec);
  T_DEV_DATA_PLX* AddFoundDev_PLX_UDP(T_DEV_DATA_PLX* pRec);
  T_DEV_DATA_MRVT* AddFoundDev_MRVT1_UDP(T_DEV_DATA_MRVT* pRec);
  T_DEV_DATA_MRVT* AddFoundDev_MRVT2_UDP(T_DEV_DATA_MRVT* pRec);
  T_DEV_DATA_ETH* AddFoundDev_ETH_UDP(T_DEV_DATA_ETH* pRec);

  // The first device from the head (or from pStart, itself included) whose connection
  // serial number is SN; types 1 and 8 never match. Null when none.
  T_DEV_DATA* FindBySN(DWORD SN) const { return FindBySN(SN, GetFirst()); }
  T_DEV_DATA* FindBySN(DWORD SN, LIST_ELEM* pStart) const;

  // The legacy list file with the record size of the type; false for a type outside 1-8
  // and when the file operation fails (a null file reads as an empty list).
  bool LoadDat(std::FILE* pF, DWORD type);
  bool SaveDat(std::FILE* pF, DWORD type);
};
static_assert(sizeof(DEV_DATA_LIST) == 24);

// A forest in one list of tree elements: TE is T_TREE_ELEM or a record with the same tree
// fields (pPrevE, pPE, pFChild, iParent, Level, Sel, and LOG_NAME_UNITS for the log lines)
// at its own offsets; BASE is the list kind it keeps them in. Order: the roots first, every
// element after its parent, the children of one parent in one run from its pFChild;
// siblings placed by AddChild in descending EDT (unsigned), equal EDT in the order added.
// The tree keeps pPrevE, so deleting needs no walk. Use only the tree operations on it.
// The members are defined in tree_list_impl.h and instantiated where a tree kind is.
template <class TE, class BASE = C_LIST>
class C_TREE_LIST_T : public BASE {
 public:
  explicit C_TREE_LIST_T(ON_ELEM_FUNCT OnDel = nullptr) : BASE(OnDel) {}

  TE* GetFirst() const { return static_cast<TE*>(this->m_pF.get()); }

  // Both write the tree fields into the caller's record, then add a copy (`size` at
  // least sizeof(TE)); null when no memory.
  TE* AddRoot(TE* pRec, DWORD size, bool KeepId = false);
  TE* AddChild(TE* pRec, DWORD size, TE* pPE, bool KeepId = false);
  // Deletes one element (its children become parentless); returns the one that followed.
  TE* Del(TE* pE);

  // Marks the element and its descendants -2.
  TE* SelBranch(TE* pE);
  bool UnselBranch(TE* pE, void (*fn)(TE*));
  // Deletes the element's branch (children first when backward); a non-zero callback
  // result stops it, unmarks what is left of the branch and is returned.
  int DelBranch(TE* pE, int (*OnDel)(TE*, void*), void* pUser, bool backward);
  // True when the check passes every element of the branch.
  bool CheckBranch(TE* pE, bool (*Check)(TE*), bool backward);

 protected:
  TE* LinkCopy(TE* pRec, DWORD size, TE* pAfter, bool KeepId);
  bool InBranch(const TE* pE, const TE* pRoot) const;
  template <class F>
  bool WalkBranch(TE* pE, bool backward, F&& visit);
  // After a load: the stored links are other processes' values. Only whether pFChild was
  // non-zero is used; children are found by their iParent. `reset` clears what else of
  // an element is the writer's (null: nothing).
  void RelinkLoaded(void (*reset)(TE*));
  // Before a save: every child's iParent from its parent.
  void StoreParentIds();
};

// The system's tree of T_TREE_ELEM records (C_LIST::AddKeepId followed by Link also
// builds one).
class C_TREE_LIST : public C_TREE_LIST_T<T_TREE_ELEM> {
 public:
  explicit C_TREE_LIST(ON_ELEM_FUNCT OnDel = nullptr) : C_TREE_LIST_T(OnDel) {}
  ~C_TREE_LIST() {}

  bool SelAll(ON_TREE_FUNCT fn);
  // The element's name, then each ancestor's behind a "|", while the names (with the
  // separators written before) stay within `limit` characters and the text with its zero
  // fits `cap` units. Returns the characters written; 0 and nothing written when even the
  // first name does not fit.
  int GetParentsTxt(T_TREE_ELEM* pE, WCHAR* pBuff, int limit, int cap);
  template <std::size_t N>
  int GetParentsTxt(T_TREE_ELEM* pE, WCHAR (&buff)[N], int limit) {
    return GetParentsTxt(pE, buff, limit, static_cast<int>(N));
  }
  // Rebuilds pPrevE, pPE, pFChild and Level from iParent after elements were added with
  // C_LIST::AddKeepId; an element whose parent id names no earlier element becomes a root.
  void Link();

  bool LoadFromFile(std::FILE* pF, void* pElem, DWORD l, ON_ELEM_FILE OnElem = nullptr);
  bool SaveToFile(std::FILE* pF, DWORD l, ON_ELEM_FILE OnElem = nullptr);
};
static_assert(sizeof(C_TREE_LIST) == 24);

// Developer aids: one log line per element; the hex column is the element's handle, the
// 32-bit value the links to it hold.
void DbgListDump(C_LIST* pList);
void DbgTreeDump(C_TREE_LIST* pList);
