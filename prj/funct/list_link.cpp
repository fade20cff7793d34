// The element table behind the 4-byte link slots of list records, and the table of
// delete callbacks behind C_LIST::m_OnDel. Used by the lists; any record type may keep
// LINK_SLOTs to list elements.
//
// A handle is a 24-bit table index and an 8-bit generation (1..255). Freeing an element
// moves its entry to the next generation, so old handles stop resolving. Each element
// block is a hidden header (its handle, a mark and its size) followed by the record.
// Reads are lock-free; allocation and freeing take one mutex. The tables are never freed,
// so lists destroyed at process exit still find them.
//
// Slot values are mixed with a random number of the process: a value read from a file
// or made by another process (record images carry embedded lists as they stood) almost
// never names a live element or a registered callback, so it reads as null.
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <random>
#include "dbg_assert.h"
#include "list.h"

namespace {

constexpr DWORD kIndexBits = 24;
constexpr DWORD kIndexMask = (1u << kIndexBits) - 1;
constexpr DWORD kChunkBits = 12;
constexpr DWORD kChunkSize = 1u << kChunkBits;
constexpr DWORD kChunks = 1u << (kIndexBits - kChunkBits);
constexpr DWORD kMark = 0x4C454D45;  // "EMEL"

struct ENTRY {
  std::atomic<void*> p;
  std::atomic<DWORD> h;  // the live handle; 0 while free
  DWORD gen;             // generation of the next handle (guarded by the mutex)
  DWORD nextFree;        // next free index + 1 (guarded by the mutex)
};
struct CHUNK {
  ENTRY e[kChunkSize];
};

struct alignas(16) NODE_HDR {
  DWORD h;
  DWORD mark;
  DWORD size;
  DWORD rsrv;
};
static_assert(sizeof(NODE_HDR) == 16);

std::atomic<CHUNK*> Chunks[kChunks];
std::mutex TableMtx;
DWORD FreeHead;       // first free index + 1; 0 when none
DWORD UnusedIndex = 1;  // next never-used index (index 0 is never given)

DWORD RandomBits(DWORD mask) {
  std::random_device rd;
  DWORD v = 0;
  while (!v) v = static_cast<DWORD>(rd()) & mask;
  return v;
}
// Mixed into the index bits of every element handle (the generation byte stays, so a
// handle is never 0).
DWORD ElemSalt() {
  static const DWORD salt = RandomBits(kIndexMask);
  return salt;
}

ENTRY* EntryAt(DWORD index) {
  CHUNK* c = Chunks[index >> kChunkBits].load(std::memory_order_acquire);
  return c ? &c->e[index & (kChunkSize - 1)] : nullptr;
}

// A free entry's index, or 0 when the table is full. Caller holds TableMtx.
DWORD TakeIndex() {
  if (FreeHead) {
    DWORD index = FreeHead - 1;
    FreeHead = EntryAt(index)->nextFree;
    return index;
  }
  if (UnusedIndex > kIndexMask) return 0;
  DWORD index = UnusedIndex;
  DWORD chunk = index >> kChunkBits;
  if (!Chunks[chunk].load(std::memory_order_relaxed)) {
    CHUNK* c = new (std::nothrow) CHUNK();
    if (!c) return 0;
    for (ENTRY& e : c->e) e.gen = 1;
    Chunks[chunk].store(c, std::memory_order_release);
  }
  UnusedIndex++;
  return index;
}

DWORD Register(void* p) {
  std::lock_guard<std::mutex> hold(TableMtx);
  DWORD index = TakeIndex();
  if (!index) return 0;
  ENTRY* e = EntryAt(index);
  DWORD h = ((e->gen << kIndexBits) | index) ^ ElemSalt();
  e->p.store(p, std::memory_order_relaxed);
  e->h.store(h, std::memory_order_release);
  return h;
}

void Unregister(DWORD h) {
  std::lock_guard<std::mutex> hold(TableMtx);
  DWORD index = (h ^ ElemSalt()) & kIndexMask;
  ENTRY* e = EntryAt(index);
  if (!e || e->h.load(std::memory_order_relaxed) != h) return;
  e->h.store(0, std::memory_order_release);
  e->p.store(nullptr, std::memory_order_relaxed);
  e->gen = e->gen == 255 ? 1 : e->gen + 1;
  e->nextFree = FreeHead;
  FreeHead = index + 1;
}

const NODE_HDR* HeaderOf(const void* pE) { return static_cast<const NODE_HDR*>(pE) - 1; }

// ---- delete callbacks ----
// A slot value is the process's 22-bit tag above the 10-bit number (index + 1).
constexpr DWORD kFunctBits = 10;
constexpr DWORD kFuncts = (1u << kFunctBits) - 1;
std::atomic<ON_ELEM_FUNCT> Functs[kFuncts];
std::mutex FunctMtx;
DWORD FunctCnt;

DWORD FunctTag() {
  static const DWORD tag = RandomBits((1u << (32 - kFunctBits)) - 1) << kFunctBits;
  return tag;
}

}  // namespace

void* ListElemFromHandle(DWORD h) {
  if (!h) return nullptr;
  ENTRY* e = EntryAt((h ^ ElemSalt()) & kIndexMask);
  if (!e || e->h.load(std::memory_order_acquire) != h) return nullptr;
  return e->p.load(std::memory_order_relaxed);
}

DWORD ListElemHandle(const void* pE) {
  if (!pE) return 0;
  const NODE_HDR* hdr = HeaderOf(pE);
  if (hdr->mark == kMark && ListElemFromHandle(hdr->h) == pE) return hdr->h;
  DbgAssertFailed(__FILE__, __LINE__, "ListElemHandle", "pE is an element of a list", DBG_MODE_WARN);
  return 0;
}

void* ListElemAlloc(DWORD size) {
  void* block = std::calloc(1, sizeof(NODE_HDR) + static_cast<size_t>(size));
  if (!block) return nullptr;
  NODE_HDR* hdr = static_cast<NODE_HDR*>(block);
  void* pE = hdr + 1;
  hdr->h = Register(pE);
  if (!hdr->h) {
    std::free(block);
    return nullptr;
  }
  hdr->mark = kMark;
  hdr->size = size;
  return pE;
}

void ListElemFree(void* pE) {
  if (!pE) return;
  NODE_HDR* hdr = static_cast<NODE_HDR*>(pE) - 1;
  Unregister(hdr->h);
  hdr->mark = 0;
  std::free(hdr);
}

DWORD ListElemSize(const void* pE) { return pE ? HeaderOf(pE)->size : 0; }

ON_ELEM_FUNCT FUNCT_SLOT::get() const {
  if (!h || (h & ~kFuncts) != FunctTag()) return nullptr;
  DWORD n = h & kFuncts;
  return n ? Functs[n - 1].load(std::memory_order_acquire) : nullptr;
}

void FUNCT_SLOT::set(ON_ELEM_FUNCT f) {
  if (!f) {
    h = 0;
    return;
  }
  std::lock_guard<std::mutex> hold(FunctMtx);
  for (DWORD i = 0; i < FunctCnt; i++) {
    if (Functs[i].load(std::memory_order_relaxed) == f) {
      h = FunctTag() | (i + 1);
      return;
    }
  }
  if (FunctCnt == kFuncts) {  // a program has a handful; running out is a programming error
    DbgAssertFailed(__FILE__, __LINE__, "set", "FunctCnt < kFuncts", DBG_MODE_WARN);
    h = 0;
    return;
  }
  Functs[FunctCnt].store(f, std::memory_order_release);
  h = FunctTag() | ++FunctCnt;
}
