// The members of C_TREE_LIST_T (list.h): included by the sources that instantiate a tree
// kind (template class C_TREE_LIST_T<TE, BASE>;), nowhere else.
#pragma once

#include <string>
#include <vector>
#include "dbg_assert.h"
#include "list.h"
#include "log.h"

namespace tree_list_detail {

inline void CheckFailed(const char* file, int line, const char* func, const char* cond) {
  if (DbgAssertFailed(file, line, func, cond, DBG_MODE_WARN)) DbgBreak();
}

template <class TE>
TE* NextOf(const TE* pE) {
  return static_cast<TE*>(pE->pNE.get());
}

// The name with its zero even when the stored one fills all 132 units, cut to `units`
// characters: the log texts convert one character to one Windows-1251 byte.
template <class TE>
std::u16string NameOf(const TE* pE, size_t units) {
  size_t n = 0;
  while (n < TREE_TXT_LEN && n < units && pE->Txt[n]) n++;
  return std::u16string(pE->Txt, n);
}

}  // namespace tree_list_detail

template <class TE, class BASE>
TE* C_TREE_LIST_T<TE, BASE>::LinkCopy(TE* pRec, DWORD size, TE* pAfter, bool KeepId) {
  TE* pNewE = static_cast<TE*>(this->InsertAfter(pRec, size, pAfter, KeepId));
  if (!pNewE) return nullptr;
  pNewE->pPrevE = pAfter;
  if (TE* pNext = tree_list_detail::NextOf(pNewE)) pNext->pPrevE = pNewE;
  return pNewE;
}

template <class TE, class BASE>
TE* C_TREE_LIST_T<TE, BASE>::AddRoot(TE* pRec, DWORD size, bool KeepId) {
  using namespace tree_list_detail;
  if (!pRec || size < sizeof(TE)) {
    CheckFailed(__FILE__, __LINE__, "AddRoot", "size >= sizeof(T_TREE_ELEM)");
    return nullptr;
  }
  TE* pLastRoot = GetFirst();
  if (pLastRoot) {
    for (TE* pNext = NextOf(pLastRoot); pNext && pNext->Level == 0; pNext = NextOf(pNext)) {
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

template <class TE, class BASE>
TE* C_TREE_LIST_T<TE, BASE>::AddChild(TE* pRec, DWORD size, TE* pPE, bool KeepId) {
  using namespace tree_list_detail;
  if (!pRec || !pPE || size < sizeof(TE)) {
    CheckFailed(__FILE__, __LINE__, "AddChild", "pPE != 0 && size >= sizeof(T_TREE_ELEM)");
    return nullptr;
  }
  pRec->Level = pPE->Level + 1;
  pRec->pPE = pPE;
  pRec->iParent = static_cast<LONG>(pPE->iE);
  pRec->pFChild = nullptr;
  pRec->Sel = 0;

  TE* pAfter = nullptr;
  bool newFirst = false;
  if (TE* pFirst = pPE->pFChild) {
    TE* pLastEq = nullptr;
    TE* pE_min = nullptr;
    TE* pLast = pFirst;
    for (TE* p = pFirst; p && p->pPE.get() == pPE; p = NextOf(p)) {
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
    // Before the first element after the parent that lies deeper than the new one, so no
    // run of another parent's children is split.
    pAfter = pPE;
    for (TE* pNext = NextOf(pAfter); pNext && pNext->Level <= pRec->Level; pNext = NextOf(pNext)) {
      pAfter = pNext;
    }
    newFirst = true;
  }
  TE* pNewE = LinkCopy(pRec, size, pAfter, KeepId);
  if (pNewE && newFirst) pPE->pFChild = pNewE;
  return pNewE;
}

template <class TE, class BASE>
TE* C_TREE_LIST_T<TE, BASE>::Del(TE* pE) {
  using namespace tree_list_detail;
  if (!pE || !this->m_pF) return nullptr;
  TE* pNext = NextOf(pE);
  if (TE* pParent = pE->pPE) {
    if (pParent->pFChild.get() == pE) {
      pParent->pFChild = pNext && pNext->pPE.get() == pParent ? pNext : nullptr;
    }
  }
  // Children keep no link to the freed parent (a forward DelBranch deletes them next).
  for (TE* c = pE->pFChild; c && c->pPE.get() == pE; c = NextOf(c)) c->pPE = nullptr;
  TE* pPrev = pE->pPrevE;
  if (pPrev) pPrev->pNE = pNext;
  else this->m_pF = pNext;
  if (pNext) pNext->pPrevE = pPrev;
  else this->m_pL = pPrev;
  this->FreeElem(pE);
  this->CountDown("Del");
  return pNext;
}

template <class TE, class BASE>
TE* C_TREE_LIST_T<TE, BASE>::SelBranch(TE* pE) {
  using namespace tree_list_detail;
  LOG_MSSG("SelBranch");
  if (!this->m_pF || !pE) return nullptr;
  pE->Sel = -1;
  for (TE* p = pE; p; p = NextOf(p)) {
    if (p->Sel != -1) continue;
    for (TE* c = p->pFChild; c && c->pPE.get() == p; c = NextOf(c)) c->Sel = -1;
    p->Sel = -2;
    LOG_TXTW(NameOf(p, TE::LOG_NAME_UNITS).c_str(), "%u: ", p->iE);
  }
  return pE;
}

template <class TE, class BASE>
bool C_TREE_LIST_T<TE, BASE>::UnselBranch(TE* pE, void (*fn)(TE*)) {
  using namespace tree_list_detail;
  if (!this->m_pF) return false;
  for (TE* p = pE; p; p = NextOf(p)) {
    if (p->Sel != -2) continue;
    if (fn) fn(p);
    p->Sel = 0;
  }
  return true;
}

// Whether pE is pRoot or one of its descendants (parent chain bounded by the count).
template <class TE, class BASE>
bool C_TREE_LIST_T<TE, BASE>::InBranch(const TE* pE, const TE* pRoot) const {
  DWORD steps = 0;
  for (const TE* p = pE; p && steps <= this->m_Cnt; p = p->pPE, steps++) {
    if (p == pRoot) return true;
  }
  return false;
}

// Marks the branch of pE and hands its elements to `visit` (element, position, all), in
// list order or backward from the tail; visit returns false to stop. Only this branch is
// visited: a mark left on another element by an earlier marking is not taken for it.
template <class TE, class BASE>
template <class F>
bool C_TREE_LIST_T<TE, BASE>::WalkBranch(TE* pE, bool backward, F&& visit) {
  using namespace tree_list_detail;
  if (!SelBranch(pE)) return true;
  std::vector<TE*> branch;
  if (backward) {
    for (TE* p = static_cast<TE*>(this->m_pL.get()); p; p = p->pPrevE) {
      if (p->Sel == -2 && InBranch(p, pE)) branch.push_back(p);
      if (p == pE) break;  // nothing of the branch stands before its root
    }
  } else {
    for (TE* p = pE; p; p = NextOf(p)) {
      if (p->Sel == -2 && InBranch(p, pE)) branch.push_back(p);
    }
  }
  for (size_t i = 0; i < branch.size(); i++) {
    if (!visit(branch[i], i, branch)) return false;
  }
  return true;
}

template <class TE, class BASE>
int C_TREE_LIST_T<TE, BASE>::DelBranch(TE* pE, int (*OnDel)(TE*, void*), void* pUser, bool backward) {
  using namespace tree_list_detail;
  if (!this->m_pF) return 0;
  int rslt = 0;
  WalkBranch(pE, backward, [&](TE* p, size_t i, std::vector<TE*>& branch) {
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

template <class TE, class BASE>
bool C_TREE_LIST_T<TE, BASE>::CheckBranch(TE* pE, bool (*Check)(TE*), bool backward) {
  if (!this->m_pF) return true;
  return WalkBranch(pE, backward, [&](TE* p, size_t i, std::vector<TE*>& branch) {
    if (Check && !Check(p)) {
      for (size_t k = i; k < branch.size(); k++) branch[k]->Sel = 0;
      return false;
    }
    p->Sel = 0;
    return true;
  });
}

template <class TE, class BASE>
void C_TREE_LIST_T<TE, BASE>::RelinkLoaded(void (*reset)(TE*)) {
  using namespace tree_list_detail;
  std::vector<bool> hadChildren;
  TE* pPrev = nullptr;
  for (TE* p = GetFirst(); p; pPrev = p, p = NextOf(p)) {
    hadChildren.push_back(p->pFChild.h != 0);
    p->pPrevE = pPrev;
    p->pPE = nullptr;
    p->pFChild = nullptr;
    if (reset) reset(p);
  }
  size_t i = 0;
  for (TE* p = GetFirst(); p; p = NextOf(p), i++) {
    if (!hadChildren[i]) continue;
    TE* c = NextOf(p);
    while (c && c->iParent != static_cast<LONG>(p->iE)) c = NextOf(c);
    p->pFChild = c;
    for (; c && c->iParent == static_cast<LONG>(p->iE); c = NextOf(c)) c->pPE = p;
  }
}

template <class TE, class BASE>
void C_TREE_LIST_T<TE, BASE>::StoreParentIds() {
  using namespace tree_list_detail;
  for (TE* pTmp0 = GetFirst(); pTmp0; pTmp0 = NextOf(pTmp0)) {
    for (TE* pChild1 = pTmp0->pFChild; pChild1 && pChild1->pPE.get() == pTmp0; pChild1 = NextOf(pChild1)) {
      pChild1->iParent = static_cast<LONG>(pTmp0->iE);
      if (!pChild1->iParent) CheckFailed(__FILE__, __LINE__, "SaveToFile", "pChild1->iParent= pTmp0->iE");
    }
  }
}
