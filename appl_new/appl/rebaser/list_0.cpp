// The generation-0 containers: the keep-id add, the one-size-word list file and the tree
// kind over the system's tree operations.
#include "list_0.h"

#include <cstring>
#include "tree_list_impl.h"

template class C_TREE_LIST_T<T_TREE_ELEM_0, C_LIST_0>;

namespace {

const LIST_TREE_SLOTS TREE_SLOTS_0{280, 284, 288};

void ClearRunTime(T_TREE_ELEM_0* p) { std::memset(p->RunTime, 0, sizeof p->RunTime); }

}  // namespace

T_TREE_ELEM_0::T_TREE_ELEM_0() : Txt{}, iParent(-1), Level(-1), Sel(0), RunTime{} {
  pPrevE = nullptr;
  pPE = nullptr;
  pFChild = nullptr;
}

LIST_ELEM* C_LIST_0::Add(const void* pRec, DWORD size, bool keepId) {
  const DWORD nextId = m_NextId;
  LIST_ELEM* pE = C_LIST::Add(pRec, size, keepId);
  if (keepId) m_NextId = nextId;
  return pE;
}

bool C_LIST_0::LoadFromFile(std::FILE* pF, void* pElem, DWORD l) {
  return LoadList(pF, pElem, l, nullptr, LIST_FILE_ONE_SIZE);
}

bool C_LIST_0::SaveToFile(std::FILE* pF, DWORD l) {
  return SaveList(pF, l, nullptr, nullptr, LIST_FILE_ONE_SIZE);
}

T_TREE_ELEM_0* C_TREE_LIST_0::AddRoot(T_TREE_ELEM_0* pRec, DWORD size) {
  if (pRec) ClearRunTime(pRec);
  return C_TREE_LIST_T::AddRoot(pRec, size);
}

T_TREE_ELEM_0* C_TREE_LIST_0::AddChild(T_TREE_ELEM_0* pRec, DWORD size, T_TREE_ELEM_0* pPE) {
  if (pRec) ClearRunTime(pRec);
  return C_TREE_LIST_T::AddChild(pRec, size, pPE);
}

bool C_TREE_LIST_0::LoadFromFile(std::FILE* pF, void* pElem, DWORD l) {
  if (!pF) return true;
  if (l < sizeof(T_TREE_ELEM_0)) {  // the relinking needs the tree fields
    tree_list_detail::CheckFailed(__FILE__, __LINE__, "LoadFromFile", "l >= sizeof(T_TREE_ELEM_0)");
    Clear();
    std::fclose(pF);
    return false;
  }
  if (!C_LIST_0::LoadFromFile(pF, pElem, l)) {
    // What was read holds the writer's links: nothing of it may stay where they are followed.
    Clear();
    return false;
  }
  RelinkLoaded(ClearRunTime);
  return true;
}

bool C_TREE_LIST_0::SaveToFile(std::FILE* pF, DWORD l) {
  StoreParentIds();
  return SaveList(pF, l, nullptr, &TREE_SLOTS_0, LIST_FILE_ONE_SIZE);
}
