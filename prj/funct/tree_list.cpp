// C_TREE_LIST: a forest kept in one list (department and group tree, access objects with
// their access points, pass zones). Placement keeps the order the marking and deleting
// rely on: roots first, children after their parent in one run per parent.
#include <cstring>
#include <string>
#include <vector>
#include "dbg_assert.h"
#include "list.h"
#include "log.h"

namespace {

void CheckFailed(const char* file, int line, const char* func, const char* cond) {
  if (DbgAssertFailed(file, line, func, cond, DBG_MODE_WARN)) DbgBreak();
}

T_TREE_ELEM* NextOf(const T_TREE_ELEM* pE) { return static_cast<T_TREE_ELEM*>(pE->pNE.get()); }

// The name with its zero even when the stored one fills all 132 units, cut to `units`
// characters: the log texts convert one character to one Windows-1251 byte.
std::u16string NameOf(const T_TREE_ELEM* pE, size_t units) {
  size_t n = 0;
  while (n < TREE_TXT_LEN && n < units && pE->Txt[n]) n++;
  return std::u16string(pE->Txt, n);
}

}  // namespace

T_TREE_ELEM* C_TREE_LIST::LinkCopy(T_TREE_ELEM* pRec, DWORD size, T_TREE_ELEM* pAfter, bool KeepId) {
  T_TREE_ELEM* pNewE = static_cast<T_TREE_ELEM*>(InsertAfter(pRec, size, pAfter, KeepId));
  if (!pNewE) return nullptr;
  pNewE->pPrevE = pAfter;
  if (T_TREE_ELEM* pNext = NextOf(pNewE)) pNext->pPrevE = pNewE;
  return pNewE;
}

T_TREE_ELEM* C_TREE_LIST::AddRoot(T_TREE_ELEM* pRec, DWORD size, bool KeepId) {
  if (!pRec || size < sizeof(T_TREE_ELEM)) {
    CheckFailed(__FILE__, __LINE__, "AddRoot", "size >= sizeof(T_TREE_ELEM)");
    return nullptr;
  }
  T_TREE_ELEM* pLastRoot = GetFirst();
  if (pLastRoot) {
    for (T_TREE_ELEM* pNext = NextOf(pLastRoot); pNext && pNext->Level == 0; pNext = NextOf(pNext)) {
      pLastRoot = pNext;
    }
  }
  pRec->Level = 0;
  pRec->pPE = nullptr;
  pRec->iParent = -1;
  pRec->pFChild = nullptr;
  pRec->Sel = 0;
  return LinkCopy(pRec, size, pLastRoot, KeepId);
}

T_TREE_ELEM* C_TREE_LIST::AddChild(T_TREE_ELEM* pRec, DWORD size, T_TREE_ELEM* pPE, bool KeepId) {
  if (!pRec || !pPE || size < sizeof(T_TREE_ELEM)) {
    CheckFailed(__FILE__, __LINE__, "AddChild", "pPE != 0 && size >= sizeof(T_TREE_ELEM)");
    return nullptr;
  }
  pRec->Level = pPE->Level + 1;
  pRec->pPE = pPE;
  pRec->iParent = static_cast<LONG>(pPE->iE);
  pRec->pFChild = nullptr;
  pRec->Sel = 0;

  T_TREE_ELEM* pAfter = nullptr;
  bool newFirst = false;
  if (T_TREE_ELEM* pFirst = pPE->pFChild) {
    T_TREE_ELEM* pLastEq = nullptr;
    T_TREE_ELEM* pE_min = nullptr;
    T_TREE_ELEM* pLast = pFirst;
    for (T_TREE_ELEM* p = pFirst; p && p->pPE.get() == pPE; p = NextOf(p)) {
      if (p->EDT == pRec->EDT) pLastEq = p;
      else if (p->EDT < pRec->EDT && !pE_min) pE_min = p;
      pLast = p;
    }
    if (pLastEq) {
      pAfter = pLastEq;
    } else if (pE_min) {
      pAfter = pE_min->pPrevE;
      if (!pAfter || pAfter->pPE.get() != pPE) {
        if (!(pE_min == pPE->pFChild)) CheckFailed(__FILE__, __LINE__, "AddChild", "pE_min == pPE->pFChild");
        newFirst = true;
      }
    } else {
      pAfter = pLast;
    }
  } else {
    // Before the first element after the parent that lies deeper than the new one.
    pAfter = pPE;
    for (T_TREE_ELEM* pNext = NextOf(pAfter); pNext && pNext->Level <= pRec->Level; pNext = NextOf(pNext)) {
      pAfter = pNext;
    }
    newFirst = true;
  }
  T_TREE_ELEM* pNewE = LinkCopy(pRec, size, pAfter, KeepId);
  if (pNewE && newFirst) pPE->pFChild = pNewE;
  return pNewE;
}

T_TREE_ELEM* C_TREE_LIST::Del(T_TREE_ELEM* pE) {
  if (!pE || !m_pF) return nullptr;
  T_TREE_ELEM* pNext = NextOf(pE);
  if (T_TREE_ELEM* pParent = pE->pPE) {
    if (pParent->pFChild.get() == pE) {
      pParent->pFChild = pNext && pNext->pPE.get() == pParent ? pNext : nullptr;
    }
  }
  // Children keep no link to the freed parent (a forward DelBranch deletes them next).
  for (T_TREE_ELEM* c = pE->pFChild; c && c->pPE.get() == pE; c = NextOf(c)) c->pPE = nullptr;
  T_TREE_ELEM* pPrev = pE->pPrevE;
  if (pPrev) pPrev->pNE = pNext;
  else m_pF = pNext;
  if (pNext) pNext->pPrevE = pPrev;
  else m_pL = pPrev;
  FreeElem(pE);
  CountDown("Del");
  return pNext;
}

T_TREE_ELEM* C_TREE_LIST::SelBranch(T_TREE_ELEM* pE) {
  LOG_MSSG("SelBranch");
  if (!m_pF || !pE) return nullptr;
  pE->Sel = -1;
  for (T_TREE_ELEM* p = pE; p; p = NextOf(p)) {
    if (p->Sel != -1) continue;
    for (T_TREE_ELEM* c = p->pFChild; c && c->pPE.get() == p; c = NextOf(c)) c->Sel = -1;
    p->Sel = -2;
    LOG_TXTW(NameOf(p, 260).c_str(), "%u: ", p->iE);
  }
  return pE;
}

bool C_TREE_LIST::UnselBranch(T_TREE_ELEM* pE, ON_TREE_FUNCT fn) {
  if (!m_pF) return false;
  for (T_TREE_ELEM* p = pE; p; p = NextOf(p)) {
    if (p->Sel != -2) continue;
    if (fn) fn(p);
    p->Sel = 0;
  }
  return true;
}

bool C_TREE_LIST::SelAll(ON_TREE_FUNCT fn) {
  if (!m_pF) return false;
  for (T_TREE_ELEM* p = GetFirst(); p; p = NextOf(p)) {
    p->Sel = -2;
    if (fn) fn(p);
  }
  return true;
}

// Whether pE is pRoot or one of its descendants (parent chain bounded by the count).
bool C_TREE_LIST::InBranch(const T_TREE_ELEM* pE, const T_TREE_ELEM* pRoot) const {
  DWORD steps = 0;
  for (const T_TREE_ELEM* p = pE; p && steps <= m_Cnt; p = p->pPE, steps++) {
    if (p == pRoot) return true;
  }
  return false;
}

// Marks the branch of pE and hands its elements to `visit` (element, position, all), in
// list order or backward from the tail; visit returns false to stop. Only this branch is
// visited: a mark left on another element by an earlier marking is not taken for it.
template <class F>
bool C_TREE_LIST::WalkBranch(T_TREE_ELEM* pE, bool backward, F&& visit) {
  if (!SelBranch(pE)) return true;
  std::vector<T_TREE_ELEM*> branch;
  if (backward) {
    for (T_TREE_ELEM* p = static_cast<T_TREE_ELEM*>(m_pL.get()); p; p = p->pPrevE) {
      if (p->Sel == -2 && InBranch(p, pE)) branch.push_back(p);
      if (p == pE) break;  // nothing of the branch stands before its root
    }
  } else {
    for (T_TREE_ELEM* p = pE; p; p = NextOf(p)) {
      if (p->Sel == -2 && InBranch(p, pE)) branch.push_back(p);
    }
  }
  for (size_t i = 0; i < branch.size(); i++) {
    if (!visit(branch[i], i, branch)) return false;
  }
  return true;
}

int C_TREE_LIST::DelBranch(T_TREE_ELEM* pE, ON_DEL_BRANCH OnDel, void* pUser, bool backward) {
  if (!m_pF) return 0;
  int rslt = 0;
  WalkBranch(pE, backward, [&](T_TREE_ELEM* p, size_t i, std::vector<T_TREE_ELEM*>& branch) {
    if (OnDel) {
      LOG_MSSG("OnDel. %u: %S", p->iE, NameOf(p, 127).c_str());
      rslt = OnDel(p, pUser);
      if (rslt) {
        for (size_t k = i; k < branch.size(); k++) branch[k]->Sel = 0;  // those still in the list
        return false;
      }
    }
    Del(p);
    return true;
  });
  return rslt;
}

bool C_TREE_LIST::CheckBranch(T_TREE_ELEM* pE, ON_CHECK_ELEM Check, bool backward) {
  if (!m_pF) return true;
  return WalkBranch(pE, backward, [&](T_TREE_ELEM* p, size_t i, std::vector<T_TREE_ELEM*>& branch) {
    if (Check && !Check(p)) {
      for (size_t k = i; k < branch.size(); k++) branch[k]->Sel = 0;
      return false;
    }
    p->Sel = 0;
    return true;
  });
}

int C_TREE_LIST::GetParentsTxt(T_TREE_ELEM* pE, WCHAR* pBuff, int limit, int cap) {
  int pos = 0;
  for (T_TREE_ELEM* p = pE; p && pBuff; p = p->pPE) {
    std::u16string name = NameOf(p, TREE_TXT_LEN);
    int len = static_cast<int>(name.size());
    int sep = pos ? 1 : 0;
    if (pos + len > limit || pos + sep + len + 1 > cap) break;
    if (sep) pBuff[pos++] = u'|';
    std::memcpy(pBuff + pos, name.data(), len * sizeof(WCHAR));
    pos += len;
    pBuff[pos] = 0;
  }
  return pos;
}

void C_TREE_LIST::Link() {
  T_TREE_ELEM* pPrev = nullptr;
  for (T_TREE_ELEM* p = GetFirst(); p; pPrev = p, p = NextOf(p)) {
    p->pPrevE = pPrev;
    p->pPE = nullptr;
    p->pFChild = nullptr;
    p->Level = 0;
    p->Sel = 0;
    if (p->iParent < 0) continue;
    T_TREE_ELEM* pParent = nullptr;
    for (T_TREE_ELEM* q = GetFirst(); q != p; q = NextOf(q)) {
      if (q->iE == static_cast<DWORD>(p->iParent)) {
        pParent = q;
        break;
      }
    }
    if (!pParent) {
      p->iParent = -1;
      continue;
    }
    p->pPE = pParent;
    p->Level = pParent->Level + 1;
    if (!pParent->pFChild) pParent->pFChild = p;
  }
}

bool C_TREE_LIST::LoadFromFile(std::FILE* pF, void* pElem, DWORD l, ON_ELEM_FILE OnElem) {
  if (pF && l < sizeof(T_TREE_ELEM)) {  // the relinking below needs the tree fields
    CheckFailed(__FILE__, __LINE__, "LoadFromFile", "l >= sizeof(T_TREE_ELEM)");
    Clear();
    std::fclose(pF);
    return false;
  }
  if (!C_LIST::LoadFromFile(pF, pElem, l, OnElem)) return false;
  RelinkLoaded();
  return true;
}

// After a load: the stored links are other processes' values. Only whether pFChild was
// non-zero is used; children are found by their iParent.
void C_TREE_LIST::RelinkLoaded() {
  std::vector<bool> hadChildren;
  T_TREE_ELEM* pPrev = nullptr;
  for (T_TREE_ELEM* p = GetFirst(); p; pPrev = p, p = NextOf(p)) {
    hadChildren.push_back(p->pFChild.h != 0);
    p->pPrevE = pPrev;
    p->pPE = nullptr;
    p->pFChild = nullptr;
    p->TreeItemData.hItem = 0;
    p->TreeItemData.hParent = 0;
    p->TreeItemData.SetDefView();
  }
  size_t i = 0;
  for (T_TREE_ELEM* p = GetFirst(); p; p = NextOf(p), i++) {
    if (!hadChildren[i]) continue;
    T_TREE_ELEM* c = NextOf(p);
    while (c && c->iParent != static_cast<LONG>(p->iE)) c = NextOf(c);
    p->pFChild = c;
    for (; c && c->iParent == static_cast<LONG>(p->iE); c = NextOf(c)) c->pPE = p;
  }
}

bool C_TREE_LIST::SaveToFile(std::FILE* pF, DWORD l, ON_ELEM_FILE OnElem) {
  for (T_TREE_ELEM* pTmp0 = GetFirst(); pTmp0; pTmp0 = NextOf(pTmp0)) {
    for (T_TREE_ELEM* pChild1 = pTmp0->pFChild; pChild1 && pChild1->pPE.get() == pTmp0; pChild1 = NextOf(pChild1)) {
      pChild1->iParent = static_cast<LONG>(pTmp0->iE);
      if (!pChild1->iParent) CheckFailed(__FILE__, __LINE__, "SaveToFile", "pChild1->iParent= pTmp0->iE");
    }
  }
  return SaveList(pF, l, OnElem, true);
}

void DbgTreeDump(C_TREE_LIST* pList) {
  if (!pList) return;
  for (T_TREE_ELEM* p = pList->GetFirst(); p; p = NextOf(p)) {
    LOG_MSSG("%-3i   %-3i   0x%08X   %-3i   0x%08X   %S", p->iE, p->Level, ListElemHandle(p), p->iParent,
             p->pFChild.h, NameOf(p, 130).c_str());
  }
}
