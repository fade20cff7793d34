// Card and fingerprint upload: puts one person's card into, or takes it out of, every
// device that guards the access objects the person's group may pass, and does the same for
// one fingerprint record on the fingerprint terminals (MRVT2) among them. The devices are
// found by walking the group's permissions (PG_Tree), each access object's access points
// (AO_Tree) and the device attached to each point. Server runs the four device operations
// from its card and fingerprint workers; Wardesk writes every valid card of every group when
// the operator activates the hardware configuration (LoadCardsList, WritePG_Cards).
//
// Everything runs on the caller's thread and returns when the last device has answered or
// failed; a failing device never stops the walk (a card walk stops only when its caller's
// time is up, below). The caller keeps PG_Tree, AO_Tree and the device lists stable
// meanwhile (Server: PWT_Lock shared).
//
// Locks: AddCard and DelCard hold the five family locks for their whole walk, always taken
// in the order ETH, PLX, ZRG, MRVT1, MRVT2 and released in reverse, so no other thread or
// process talks to a device meanwhile. AddFP and DelFP take no lock of their own; each
// terminal operation holds the MRVT2 lock for its own exchange.
//
// Results are DATA_EXCH_RSLT codes: 0 every device took it (devices that are passed over
// count as done), 16 at least one device command failed, 17 a family lock was not obtained
// and nothing was sent, 19 group 0 or no such group, 20 the tree is empty, 21 the group has
// no permitted access object, 23 a card walk stopped by its caller.
#pragma once

#include <cstdint>
#include <cstring>
#include <functional>
#include "pg_data.h"
#include "prj/funct/list.h"
#include "platform/base/wintypes.h"

// One card binding (element of CardsList).
struct T_CARD_DATA {
  DWORD Id_P;              // CARDS.ID_P
  DWORD Id_PG;             // CARDS.ID_PG
  DWORD Id_Card;           // CARDS.ID_CARD
  std::int64_t Created_T;  // CARDS.CREATED_T, seconds since 1970
  std::int64_t Del_T;      // CARDS.DEL_T; 0 = open-ended
};
struct T_ELEM_CARD : T_ELEM_HEAD {
  T_CARD_DATA Data;

  // A zeroed head with its defaults, all five fields 0. Inline: the client builds card
  // elements without linking the device upload.
  T_ELEM_CARD() {
    ZeroHead();
    std::memset(static_cast<void*>(&Data), 0, sizeof Data);
  }
};
static_assert(sizeof(T_ELEM_CARD) == 80);

// The upload's operations have a namespace of their own: Wardesk links them beside its
// requests to Server of the same names (AddCard, DelFP), which take other arguments.
namespace hw_upload {

extern C_LIST CardsList;

// goOn, when given, is asked before each device: once it says no, the walk stops there
// (the devices after it are not touched) and the result is 23 (DATA_EXCH_ERR_AUTH: the
// request outlived its requester's wait).
BYTE AddCard(DWORD Id_P, DWORD Id_PG, DWORD Id_Card, const std::function<bool()>& goOn = {});
BYTE DelCard(DWORD Id_P, DWORD Id_PG, DWORD Id_Card, const std::function<bool()>& goOn = {});
// The template is MRVT2_FP_REC_LEN (498) bytes; `rec` the record number (1 to 3000).
BYTE AddFP(DWORD Id_P, DWORD Id_PG, DWORD rec, const BYTE* pTmpl);
BYTE DelFP(DWORD Id_P, DWORD Id_PG, DWORD rec);

// Refills CardsList from CARDS (bindings whose person belongs to the binding's group);
// true when the query ran.
bool LoadCardsList();
// Writes every card of CardsList that belongs to the group and is still valid; true when
// all were written, else the text of the last failure's result goes to the log.
bool WritePG_Cards(T_ELEM_PG* pE_PG);

}  // namespace hw_upload
