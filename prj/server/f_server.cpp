// Server core: client slots and the fingerprint slot file (see f_server.h).
#include "f_server.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>
#include "log.h"
#include "platform/fs/files.h"
#include "platform/kernel/critical_section.h"
#include "mssg_types.h"
#include "srv_link.h"
#include "platform/kernel/thread.h"
#include "u_db.h"
#include "udp_socket.h"

T_CLIENT Clients[MAX_CLIENTS];

void ClearClients() {
  for (T_CLIENT& c : Clients) {
    c.bEvnts = 0;
    c.EvntSession = 0;
    c.IP = 0;
  }
  SrvLinkClear();
}

// ---- fingerprint slot file --------------------------------------------------------------

namespace {

// Everything below is guarded by SlotLock.
CRITICAL_SECTION SlotLock;
std::FILE* SlotFile = nullptr;
T_FP_SLOTS Slots;

bool ValidSlot(DWORD n) { return n >= 1 && n <= FP_NUM_OF_SLOTS; }

bool WriteSlots() {
  if (std::fseek(SlotFile, 0, SEEK_SET) != 0 ||
      std::fwrite(&Slots, sizeof Slots, 1, SlotFile) != 1 || std::fflush(SlotFile) != 0) {
    LOG_ERRNO("FP_Slots. fwrite");
    return false;
  }
  return true;
}

// Sets slot n and writes the image; on a failed write the slot keeps its old state.
bool SetSlot(DWORD n, DWORD state) {
  if (!ValidSlot(n)) {
    LOG_MSSG("FP_Slots. Неверный номер отпечатка: %u", n);
    return false;
  }
  CsGuard hold(&SlotLock);
  if (!SlotFile) return false;
  const DWORD old = Slots.Slot[n - 1];
  Slots.Slot[n - 1] = state;
  if (WriteSlots()) return true;
  Slots.Slot[n - 1] = old;
  return false;
}

// The first slot whose word is no state at all (0 when every word is one).
DWORD FirstBadSlot() {
  for (DWORD n = 1; n <= FP_NUM_OF_SLOTS; ++n)
    if (Slots.Slot[n - 1] > FP_SLOT_USED) return n;
  return 0;
}

void CollectId(T_DB_TBL_FIELD* first, void* user) {
  auto* ids = static_cast<std::vector<std::int64_t>*>(user);
  if (first->Type == DB_TBL_FIELD_TYPE_64) ids->push_back(static_cast<std::int64_t>(first->Bytes.Val_64));
  else if (first->Type == DB_TBL_FIELD_TYPE_32) ids->push_back(first->Bytes.Val_32);
}

}  // namespace

bool FP_SlotsOpen(const char* workPath) {
  CsGuard hold(&SlotLock);
  if (SlotFile) return true;
  const std::string path = std::string(workPath ? workPath : "") + FP_SLOTS_FILE;
  std::memset(&Slots, 0, sizeof Slots);
  std::FILE* f = FileOpen(path.c_str(), "r+b");
  if (f) {
    const std::size_t n = std::fread(&Slots, 1, sizeof Slots, f);
    LOG_MSSG("FP_SlotsOpen. %s: %u", path.c_str(), static_cast<unsigned>(n));
    if (const DWORD bad = FirstBadSlot()) {
      // Not a slot file: every number would count as taken. It is kept for a look under
      // another name, and a new file starts; FP_SlotsSyncDb then takes back the numbers
      // that persons hold.
      const std::string aside = path + ".bad";
      LOG_MSSG("FP_SlotsOpen. Файл номеров отпечатков повреждён (номер %u: %u), отложен как %s; начат новый", bad,
               Slots.Slot[bad - 1], aside.c_str());
      std::fclose(f);
      f = nullptr;
      std::memset(&Slots, 0, sizeof Slots);
      if (!MoveFileExA(path.c_str(), aside.c_str(), MOVEFILE_REPLACE_EXISTING)) {
        LOG_ERR("FP_SlotsOpen. %s", aside.c_str());
        return false;
      }
      f = FileOpen(path.c_str(), "w+b");
    }
  } else if (!PathExists(path)) {
    // Only a missing file is created: "w+b" would empty one that is there but not readable.
    f = FileOpen(path.c_str(), "w+b");
  }
  if (!f) {
    LOG_ERR("FP_SlotsOpen. %s", path.c_str());
    return false;
  }
  SlotFile = f;
  return true;
}

std::int32_t FP_SlotsSyncDb() {
  std::vector<std::int64_t> ids;
  if (!DB_Select("SELECT ID_FP FROM STAFF WHERE ID_FP > 0 UNION "
                 "SELECT ID_FP FROM VISITORS WHERE ID_FP > 0",
                 1, CollectId, &ids))
    return -1;
  CsGuard hold(&SlotLock);
  if (!SlotFile) return 0;
  std::int32_t marked = 0;
  for (std::int64_t id : ids) {
    if (id < 1 || id > FP_NUM_OF_SLOTS) continue;
    DWORD& s = Slots.Slot[id - 1];
    if (s != FP_SLOT_FREE) continue;
    s = FP_SLOT_USED;
    ++marked;
  }
  if (marked) {
    LOG_MSSG("FP_SlotsSyncDb. Номера отпечатков из БД отмечены занятыми: %i", marked);
    WriteSlots();
  }
  return marked;
}

DWORD FP_SlotAlloc() {
  CsGuard hold(&SlotLock);
  if (!SlotFile) {
    LOG_MSSG("FP_SlotAlloc. Файл номеров отпечатков не открыт");
    return 0;
  }
  for (DWORD n = 1; n <= FP_NUM_OF_SLOTS; ++n) {
    if (Slots.Slot[n - 1] != FP_SLOT_FREE) continue;
    Slots.Slot[n - 1] = FP_SLOT_RESERVED;
    if (WriteSlots()) return n;
    // Not on disk: after a restart the number could be handed out twice.
    Slots.Slot[n - 1] = FP_SLOT_FREE;
    return 0;
  }
  WriteSlots();
  LOG_MSSG("FP_SlotAlloc. Нет свободных номеров отпечатков (%u)", FP_NUM_OF_SLOTS);
  return 0;
}

bool FP_SlotUse(DWORD n) { return SetSlot(n, FP_SLOT_USED); }

bool FP_SlotFree(DWORD n) { return SetSlot(n, FP_SLOT_FREE); }

DWORD FP_SlotState(DWORD n) {
  if (!ValidSlot(n)) return FP_SLOT_FREE;
  CsGuard hold(&SlotLock);
  return Slots.Slot[n - 1];
}

void FP_SlotsClose() {
  CsGuard hold(&SlotLock);
  if (SlotFile) std::fclose(SlotFile);
  SlotFile = nullptr;
  std::memset(&Slots, 0, sizeof Slots);
}

bool RecvSrvRequest(WorkerThread& self, UDP_SOCKET* pSock, BYTE* buff, sockaddr_in* from, DWORD* local,
                    int* len, const char* lenErr, bool logEmpty, DWORD kind, LINK_RQST* pRq) {
  auto* pHdr = reinterpret_cast<MSSG_HDR*>(buff);
  while (!self.StopRequested()) {
    pHdr->MssgLen = 0xFFFF;
    pHdr->Type = 255;
    *from = sockaddr_in{};
    const int l = pSock->RecvI(buff, SRV_RECV_BUFF_LEN, from, local);
    if (self.StopRequested()) break;
    if (l < 0) {
      // An empty or over-long datagram is only skipped: a pause here would let any host
      // hold the port up with a stream of them.
      if (RecvSocketFailed()) self.StopWait(100);
      continue;
    }
    int inner = 0;
    if (!SrvLinkTakeRqst(pSock, buff, l, kind, *from, *local, &inner, pRq)) continue;
    if (!TakeSrvRequest(buff, inner, lenErr, logEmpty)) continue;
    *len = inner;
    return true;
  }
  return false;
}

bool TakeSrvRequest(BYTE* buff, int l, const char* lenErr, bool logEmpty) {
  const auto* pHdr = reinterpret_cast<const MSSG_HDR*>(buff);
  if (l < static_cast<int>(sizeof(MSSG_HDR)) || l > SRV_RECV_BUFF_LEN || l != pHdr->MssgLen) {
    if (l > 0 || logEmpty) LOG_MSSG("%s", lenErr);
    return false;
  }
  std::memset(buff + l, 0, SRV_RECV_BUFF_LEN - static_cast<std::size_t>(l));
  return true;
}
