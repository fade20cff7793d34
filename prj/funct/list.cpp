// C_LIST: adding with the id rules, deleting, walking, hand-over and the list file
// format (count, next id, each record as its size word and image plus what the element
// callback writes, four 0xFFFFFFFF words; all integers 32-bit little-endian).
#include <cstring>
#include <new>
#include <vector>
#include "dbg_assert.h"
#include "list.h"
#include "log.h"

namespace {

constexpr DWORD kEndMark = 0xFFFFFFFFu;

// The checks of the list operations: reported under the operation's name, then it goes on.
void CheckFailed(const char* file, int line, const char* func, const char* cond) {
  if (DbgAssertFailed(file, line, func, cond, DBG_MODE_WARN)) DbgBreak();
}
#define LIST_CHECK(cond, func)                                 \
  do {                                                         \
    if (!(cond)) CheckFailed(__FILE__, __LINE__, func, #cond); \
  } while (0)

bool ReadWord(std::FILE* pF, DWORD* v) {
  BYTE b[4];
  if (std::fread(b, 1, 4, pF) != 4) return false;
  *v = b[0] | (b[1] << 8) | (b[2] << 16) | (static_cast<DWORD>(b[3]) << 24);
  return true;
}

bool WriteWord(std::FILE* pF, DWORD v) {
  const BYTE b[4] = {BYTE(v), BYTE(v >> 8), BYTE(v >> 16), BYTE(v >> 24)};
  return std::fwrite(b, 1, 4, pF) == 4;
}

bool LoadFailed(std::FILE* pF, int line) {
  LogErrno(__FILE__, line, "LoadFromFile", "fread");
  std::fclose(pF);
  return false;
}

bool SaveFailed(std::FILE* pF, int line) {
  LogErrno(__FILE__, line, "SaveToFile", "fwrite");
  std::fclose(pF);
  return false;
}

// Offset of the head's link slot in an element image (a tree's three are the caller's).
constexpr size_t kNextSlot = 8;

void PutSlot(BYTE* image, size_t off, DWORD v, DWORD l) {
  if (off + 4 <= l) std::memcpy(image + off, &v, 4);
}

// The element's image as the file keeps it: the list's own links carry no process handle.
void FileImage(const LIST_ELEM* pE, DWORD l, const LIST_TREE_SLOTS* tree, std::vector<BYTE>& image) {
  image.assign(l, 0);
  DWORD have = ListElemSize(pE);
  std::memcpy(image.data(), pE, have < l ? have : l);
  PutSlot(image.data(), kNextSlot, 0, l);
  if (!tree) return;
  DWORD child = 0;
  if (tree->Child + 4 <= have) std::memcpy(&child, reinterpret_cast<const BYTE*>(pE) + tree->Child, 4);
  PutSlot(image.data(), tree->Prev, 0, l);
  PutSlot(image.data(), tree->Parent, 0, l);
  PutSlot(image.data(), tree->Child, ListElemFromHandle(child) ? 1 : 0, l);
}

}  // namespace

void T_ELEM_HEAD::ZeroHead() {
  std::memset(static_cast<void*>(this), 0, sizeof(T_ELEM_HEAD));
  iE = 0xFFFFFFFFu;
  EDT = 0xFFFFFFFFu;
  TreeItemData.Kind = 5;
  TreeItemData.SetDefView();
}

T_TREE_ELEM::T_TREE_ELEM() : iParent(-1), Level(-1), Sel(0) {
  ZeroHead();
  std::memset(Txt, 0, sizeof(Txt));
  pPrevE = nullptr;
  pPE = nullptr;
  pFChild = nullptr;
}

C_LIST::C_LIST(ON_ELEM_FUNCT OnDel) : m_Rsrv(0) {
  m_OnDel.set(OnDel);
  Init();
}

C_LIST::~C_LIST() { Clear(); }

void C_LIST::Init() {
  m_pF = nullptr;
  m_pL = nullptr;
  m_Cnt = 0;
  m_NextId = 1;
}

void C_LIST::Reinit(ON_ELEM_FUNCT OnDel) {
  m_Rsrv = 0;
  m_OnDel.set(OnDel);
  Init();
}

void C_LIST::Clear() {
  // Walks the links, not the count, so a wrong count can neither leak elements nor skip
  // their delete callback.
  LIST_ELEM* pE = m_pF;
  while (pE) {
    LIST_ELEM* pNext = pE->pNE;
    LIST_CHECK(m_Cnt > 0, "Clear");
    FreeElem(pE);
    if (m_Cnt) m_Cnt--;
    pE = pNext;
  }
  LIST_CHECK(m_Cnt == 0, "Clear");
  Init();
}

LIST_ELEM* C_LIST::NewElem(const void* pRec, DWORD size, const char* func) {
  if (size < sizeof(LIST_ELEM)) {
    CheckFailed(__FILE__, __LINE__, func, "size >= sizeof(LIST_ELEM)");
    return nullptr;
  }
  LIST_ELEM* pE = static_cast<LIST_ELEM*>(ListElemAlloc(size));
  if (!pE) return nullptr;
  if (pRec) std::memcpy(static_cast<void*>(pE), pRec, size);
  pE->pNE = nullptr;
  return pE;
}

void C_LIST::GiveId(LIST_ELEM* pE, bool KeepId) {
  if (!KeepId) {
    pE->iE = m_NextId++;
    return;
  }
  DWORD above = pE->iE + 1;  // wraps for -1: such an element leaves m_NextId alone
  if (m_NextId < above) m_NextId = above;
}

// Links pE after pAfter, or at the head when pAfter is null, and counts it.
void C_LIST::LinkAfter(LIST_ELEM* pE, LIST_ELEM* pAfter) {
  if (!pAfter) {
    pE->pNE = m_pF;
    m_pF = pE;
    if (!m_pL) m_pL = pE;
  } else {
    pE->pNE = pAfter->pNE;
    pAfter->pNE = pE;
    if (m_pL == pAfter) m_pL = pE;
  }
  m_Cnt++;
}

void C_LIST::FreeElem(LIST_ELEM* pE) {
  if (ON_ELEM_FUNCT OnDel = m_OnDel.get()) OnDel(pE);
  ListElemFree(pE);
}

void C_LIST::CountDown(const char* func) {
  LIST_CHECK(m_Cnt > 0, func);
  if (m_Cnt) m_Cnt--;
  if (!m_Cnt) {
    m_pF = nullptr;
    m_pL = nullptr;
  }
}

LIST_ELEM* C_LIST::Add(const void* pRec, DWORD size, bool KeepId) {
  LIST_ELEM* pE = NewElem(pRec, size, "Add");
  if (!pE) return nullptr;
  GiveId(pE, KeepId);
  LinkAfter(pE, m_pL);
  return pE;
}

LIST_ELEM* C_LIST::AddFirst(const void* pRec, DWORD size) {
  LIST_ELEM* pE = NewElem(pRec, size, "AddFirst");
  if (!pE) return nullptr;
  GiveId(pE, false);
  LinkAfter(pE, nullptr);
  return pE;
}

LIST_ELEM* C_LIST::AddEmpty(DWORD size) {
  LIST_ELEM* pE = NewElem(nullptr, size, "AddEmpty");
  if (!pE) return nullptr;
  LinkAfter(pE, m_pL);
  return pE;
}

LIST_ELEM* C_LIST::InsertAfter(const void* pRec, DWORD size, LIST_ELEM* pAfter, bool KeepId) {
  LIST_ELEM* pE = NewElem(pRec, size, "InsertAfter");
  if (!pE) return nullptr;
  GiveId(pE, KeepId);
  LinkAfter(pE, pAfter);
  return pE;
}

LIST_ELEM* C_LIST::InsertBefore(const void* pRec, DWORD size, LIST_ELEM* pBefore, bool KeepId) {
  LIST_ELEM* pAfter = nullptr;
  if (pBefore && pBefore != m_pF) {
    bool found = false;
    pAfter = FindPrev(pBefore, &found);
    if (!found) {  // a foreign element: keep the record rather than walk off the list
      CheckFailed(__FILE__, __LINE__, "InsertBefore", "pBefore is in the list");
      pAfter = m_pL;
    }
  }
  LIST_ELEM* pE = NewElem(pRec, size, "InsertBefore");
  if (!pE) return nullptr;
  GiveId(pE, KeepId);
  LinkAfter(pE, pAfter);
  return pE;
}

// The predecessor of pE (null for the first); *found tells whether pE is in the list.
LIST_ELEM* C_LIST::FindPrev(const LIST_ELEM* pE, bool* found) const {
  LIST_ELEM* pPrev = nullptr;
  for (LIST_ELEM* p = m_pF; p; pPrev = p, p = p->pNE) {
    if (p == pE) {
      *found = true;
      return pPrev;
    }
  }
  *found = false;
  return nullptr;
}

LIST_ELEM* C_LIST::Del(DWORD id) {
  LIST_ELEM* pPrev = nullptr;
  for (LIST_ELEM* p = m_pF; p; pPrev = p, p = p->pNE) {
    if (p->iE == id) return Del(p, pPrev);
  }
  return nullptr;
}

LIST_ELEM* C_LIST::Del(LIST_ELEM* pE) {
  bool found = false;
  LIST_ELEM* pPrev = FindPrev(pE, &found);
  return found ? Del(pE, pPrev) : nullptr;
}

LIST_ELEM* C_LIST::Del(LIST_ELEM* pE, LIST_ELEM* pPrevE) {
  if (!pE) return nullptr;
  bool linked = pPrevE ? pPrevE->pNE == pE : pE == m_pF;
  if (!linked) {
    // Unlinking through a wrong predecessor would leave the real one pointing at a freed
    // element: report it, then use the real one (or delete nothing).
    CheckFailed(__FILE__, __LINE__, "Del", "pPrevE->pNE == pE");
    bool found = false;
    pPrevE = FindPrev(pE, &found);
    if (!found) return nullptr;
  }
  if (pPrevE) pPrevE->pNE = pE->pNE;
  else m_pF = pE->pNE;
  if (m_pL == pE) m_pL = pPrevE;
  FreeElem(pE);
  CountDown("Del");
  return pPrevE ? static_cast<LIST_ELEM*>(pPrevE->pNE) : m_pF.get();
}

LIST_ELEM* C_LIST::Find(DWORD id) const {
  for (LIST_ELEM* p = m_pF; p; p = p->pNE) {
    if (p->iE == id) return p;
  }
  return nullptr;
}

void C_LIST::ForEach(ON_ELEM_FUNCT fn) {
  if (!fn) return;
  for (LIST_ELEM* p = m_pF; p;) {
    LIST_ELEM* pNext = p->pNE;
    fn(p);
    p = pNext;
  }
}

void C_LIST::List(ON_ELEM_FUNCT OnListFunct) {
  if (!m_pF) return;
  LIST_CHECK(OnListFunct != 0, "List");
  ForEach(OnListFunct);
}

void C_LIST::MoveTo(C_LIST* pNewList) {
  if (!m_pF || !pNewList || pNewList == this) return;
  pNewList->Clear();
  pNewList->m_pF = m_pF;
  pNewList->m_pL = m_pL;
  pNewList->m_Cnt = m_Cnt;
  pNewList->m_NextId = m_NextId;
  pNewList->m_OnDel = m_OnDel;
  LIST_CHECK(pNewList->m_pF == m_pF, "MoveTo");
  LIST_CHECK(pNewList->m_pL == m_pL, "MoveTo");
  LIST_CHECK(pNewList->m_Cnt == m_Cnt, "MoveTo");
  Init();
}

bool C_LIST::LoadFromFile(std::FILE* pF, void* pElem, DWORD l, ON_ELEM_FILE OnElem) {
  return LoadList(pF, pElem, l, OnElem, LIST_FILE_SIZE_PER_RECORD);
}

bool C_LIST::LoadList(std::FILE* pF, void* pElem, DWORD l, ON_ELEM_FILE OnElem, LIST_FILE_FORM form) {
  Clear();
  if (!pF) return true;
  LIST_CHECK(pElem != 0, "LoadFromFile");
  if (!pElem || l < sizeof(LIST_ELEM)) {
    if (pElem) CheckFailed(__FILE__, __LINE__, "LoadFromFile", "l >= sizeof(LIST_ELEM)");
    std::fclose(pF);
    return false;
  }
  DWORD Cnt = 0, NextId = 0;
  if (!ReadWord(pF, &Cnt) || !ReadWord(pF, &NextId)) return LoadFailed(pF, __LINE__);
  const bool perRecord = form == LIST_FILE_SIZE_PER_RECORD;
  // The count only says how many records to expect; the records themselves bound the
  // loop, so a hostile count ends at the end of the file.
  for (DWORD i = 0; i < Cnt; i++) {
    if (perRecord || i == 0) {
      DWORD Data = 0;
      if (!ReadWord(pF, &Data)) return LoadFailed(pF, __LINE__);
      if (Data != l) {
        // Reading on with the wrong size would take every later record out of step.
        LIST_CHECK(Data == l, "LoadFromFile");
        std::fclose(pF);
        return false;
      }
    }
    if (std::fread(pElem, 1, l, pF) != l) return LoadFailed(pF, __LINE__);
    DWORD iE = static_cast<LIST_ELEM*>(pElem)->iE;
    const DWORD nextId = m_NextId;
    LIST_ELEM* pNewE = AddKeepId(pElem, l);
    if (!perRecord) m_NextId = nextId;
    if (!pNewE) {
      LogErrno(__FILE__, __LINE__, "LoadFromFile", "malloc");
      std::fclose(pF);
      return false;
    }
    LIST_CHECK(pNewE->iE == iE, "LoadFromFile");
    if (OnElem && !OnElem(pF, pNewE)) return false;  // the callback closed the stream
  }
  m_NextId = NextId;
  for (int i = 0; i < 4; i++) {
    DWORD End = 0;
    if (!ReadWord(pF, &End)) return LoadFailed(pF, __LINE__);
    if (End != kEndMark) {
      std::fclose(pF);
      return false;
    }
  }
  return true;
}

bool C_LIST::SaveToFile(std::FILE* pF, DWORD l, ON_ELEM_FILE OnElem) {
  return SaveList(pF, l, OnElem, nullptr, LIST_FILE_SIZE_PER_RECORD);
}

bool C_LIST::SaveList(std::FILE* pF, DWORD l, ON_ELEM_FILE OnElem, const LIST_TREE_SLOTS* tree,
                      LIST_FILE_FORM form) {
  if (!pF) {
    CheckFailed(__FILE__, __LINE__, "SaveToFile", "pF != 0");
    return false;
  }
  if (!WriteWord(pF, m_Cnt) || !WriteWord(pF, m_NextId)) return SaveFailed(pF, __LINE__);
  std::vector<BYTE> image;
  for (LIST_ELEM* pE = m_Cnt ? m_pF.get() : nullptr; pE; pE = pE->pNE) {
    // An element smaller than the record size is written padded, never read past its end.
    if (ListElemSize(pE) < l) CheckFailed(__FILE__, __LINE__, "SaveToFile", "l <= element size");
    FileImage(pE, l, tree, image);
    const bool sizeWord = form == LIST_FILE_SIZE_PER_RECORD || pE == m_pF.get();
    if (sizeWord && !WriteWord(pF, l)) return SaveFailed(pF, __LINE__);
    if (l && std::fwrite(image.data(), 1, l, pF) != l) return SaveFailed(pF, __LINE__);
    if (OnElem && !OnElem(pF, pE)) return false;  // the callback closed the stream
  }
  for (int i = 0; i < 4; i++) {
    if (!WriteWord(pF, kEndMark)) return SaveFailed(pF, __LINE__);
  }
  return true;
}

void DbgListDump(C_LIST* pList) {
  if (!pList) return;
  for (LIST_ELEM* p = pList->m_pF; p; p = p->pNE) {
    LOG_MSSG("%-3i   0x%08X", p->iE, ListElemHandle(p));
  }
}
