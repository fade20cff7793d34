// C_TREE_LIST: a forest kept in one list (department and group tree, access objects with
// their access points, pass zones). Placement keeps the order the marking and deleting
// rely on: roots first, children after their parent in one run per parent (the tree
// operations themselves are C_TREE_LIST_T's, tree_list_impl.h).
#include <cstring>
#include <string>
#include <vector>
#include "dbg_assert.h"
#include "list.h"
#include "log.h"
#include "tree_list_impl.h"

template class C_TREE_LIST_T<T_TREE_ELEM>;

using tree_list_detail::CheckFailed;
using tree_list_detail::NameOf;
using tree_list_detail::NextOf;

namespace {

void ResetItem(T_TREE_ELEM* p) {
  p->TreeItemData.hItem = 0;
  p->TreeItemData.hParent = 0;
  p->TreeItemData.SetDefView();
}

const LIST_TREE_SLOTS TREE_SLOTS{308, 312, 316};

}  // namespace

bool C_TREE_LIST::SelAll(ON_TREE_FUNCT fn) {
  if (!m_pF) return false;
  for (T_TREE_ELEM* p = GetFirst(); p; p = NextOf(p)) {
    p->Sel = -2;
    if (fn) fn(p);
  }
  return true;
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
  RelinkLoaded(ResetItem);
  return true;
}

bool C_TREE_LIST::SaveToFile(std::FILE* pF, DWORD l, ON_ELEM_FILE OnElem) {
  StoreParentIds();
  return SaveList(pF, l, OnElem, &TREE_SLOTS, LIST_FILE_SIZE_PER_RECORD);
}

void DbgTreeDump(C_TREE_LIST* pList) {
  if (!pList) return;
  for (T_TREE_ELEM* p = pList->GetFirst(); p; p = NextOf(p)) {
    LOG_MSSG("%-3i   %-3i   0x%08X   %-3i   0x%08X   %S", p->iE, p->Level, ListElemHandle(p), p->iParent,
             p->pFChild.h, NameOf(p, 130).c_str());
  }
}
