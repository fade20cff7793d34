// The person-group tree and its records (see pg_data.h).
#include "pg_data.h"

#include <cstring>
#include "prj/funct/dbg_assert.h"

C_TREE_LIST PG_Tree(OnDelE_PG);

T_ELEM_PG_AO::T_ELEM_PG_AO() : MRV_Mark(0), Flags(0) { pAO = nullptr; }

T_PG_DATA::T_PG_DATA()
    : Id(0), Id_Parent(0), Type(0), cnt_AO(0), cnt_P(0), list_AO(nullptr), MRV_Objs{}, MRV_ObjsLen(0), Id_WT(0) {
  pE_WT = nullptr;
}

T_PG_DATA::~T_PG_DATA() { list_AO.Clear(); }

void OnDelE_PG(LIST_ELEM* pE) {
  DBG_ASSERT(pE != 0);
  if (pE) static_cast<T_ELEM_PG*>(pE)->Data.list_AO.Clear();
}

T_ELEM_PG* FindPG(DWORD id) {
  for (LIST_ELEM* p = PG_Tree.GetFirst(); p; p = p->pNE) {
    auto* pE = static_cast<T_ELEM_PG*>(p);
    if (pE->Data.Id == id) return pE;
  }
  return nullptr;
}

T_ELEM_PG* AddPG(T_ELEM_PG* pRec, T_ELEM_PG* pParent) {
  T_TREE_ELEM* pE = pParent ? PG_Tree.AddChild(pRec, sizeof(T_ELEM_PG), pParent)
                            : PG_Tree.AddRoot(pRec, sizeof(T_ELEM_PG));
  // The copy owns the permissions now (or, without a copy, nobody frees them twice).
  if (pE) pRec->Data.list_AO.Init();
  return static_cast<T_ELEM_PG*>(pE);
}
