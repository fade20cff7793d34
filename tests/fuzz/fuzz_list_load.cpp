// Fuzz target of the list file loader. The first byte picks the reader: a plain list of
// 20-byte records, a tree list (relinked from the stored parent ids), or a list whose
// records carry a nested list through the element callback, as the access objects do.
// What loads is saved again and freed. A crash, a leak or a read out of bounds is a finding.
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "list.h"

namespace {

struct T_REC : LIST_ELEM {
  DWORD a = 0;
  DWORD b = 0;
};
struct T_NODE : T_TREE_ELEM {
  DWORD own = 0;
};
struct T_OUTER : T_ELEM_HEAD {
  C_LIST list_In;
  DWORD x = 0;
};

void OnDelOuter(LIST_ELEM* pE) { static_cast<T_OUTER*>(pE)->list_In.Clear(); }
bool OnLoadOuter(std::FILE* pF, LIST_ELEM* pE) {
  T_OUTER* o = static_cast<T_OUTER*>(pE);
  o->list_In.Init();
  T_REC tmpl;
  return o->list_In.LoadFromFile(pF, &tmpl, sizeof tmpl);
}
bool OnSaveOuter(std::FILE* pF, LIST_ELEM* pE) {
  return static_cast<T_OUTER*>(pE)->list_In.SaveToFile(pF, sizeof(T_REC));
}

void SaveAgain(C_LIST& l, DWORD size, ON_ELEM_FILE cb, bool tree) {
  char* buf = nullptr;
  std::size_t len = 0;
  std::FILE* out = open_memstream(&buf, &len);
  if (!out) return;
  bool ok = tree ? static_cast<C_TREE_LIST&>(l).SaveToFile(out, size, cb) : l.SaveToFile(out, size, cb);
  if (ok) std::fclose(out);
  std::free(buf);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  std::FILE* f = fmemopen(const_cast<std::uint8_t*>(data + 1), size - 1, "rb");
  if (!f) return 0;
  bool ok = false;
  switch (data[0] % 3) {
    case 0: {
      C_LIST l;
      T_REC tmpl;
      ok = l.LoadFromFile(f, &tmpl, sizeof tmpl);
      SaveAgain(l, sizeof tmpl, nullptr, false);
      break;
    }
    case 1: {
      C_TREE_LIST t;
      T_NODE tmpl;
      ok = t.LoadFromFile(f, &tmpl, sizeof tmpl);
      if (ok) {
        WCHAR names[300];
        for (T_TREE_ELEM* p = t.GetFirst(); p; p = static_cast<T_TREE_ELEM*>(p->pNE.get()))
          t.GetParentsTxt(p, names, 256);
        t.DelBranch(t.GetFirst(), nullptr, nullptr, true);
      }
      SaveAgain(t, sizeof tmpl, nullptr, true);
      break;
    }
    default: {
      C_LIST l(&OnDelOuter);
      T_OUTER tmpl;
      ok = l.LoadFromFile(f, &tmpl, sizeof tmpl, &OnLoadOuter);
      tmpl.list_In.Init();  // the template holds the last image read, lists and all
      SaveAgain(l, sizeof tmpl, &OnSaveOuter, false);
      break;
    }
  }
  if (ok) std::fclose(f);  // a failed load closed the stream itself
  return 0;
}
