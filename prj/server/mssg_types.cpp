// The client-server message catalogue (see mssg_types.h).
#include "mssg_types.h"

// Two tables indexed by message type give each type's printable name and its exchange: port,
// request length, reply length. GetMssgDesc is the bounds-checked way into the second table, while
// InitMssg and MakeReply fill the header of a request and of its answer. Both tables rely on
// position alone, so a new type needs its row at the same index in each; a row left out in the
// middle shifts all later ones without a compile error.
const char MssgTypeTxt[NUM_OF_MSSG_TYPES][32] = {
    "MSSG_TYPE_PING",
    "MSSG_TYPE_HELLO",
    "MSSG_TYPE_BYE",
    "MSSG_TYPE_LOGIN",
    "MSSG_TYPE_LOGIN_RSLT",
    "MSSG_TYPE_LOGOUT",
    "MSSG_TYPE_RSLT",
    "MSSG_TYPE_HW_EVNTS",
    "MSSG_TYPE_HW_CNFG",
    "MSSG_TYPE_UPDATE_CNFG_DATA",
    "MSSG_TYPE_UPDATE_AOBJS",
    "MSSG_TYPE_EDIT_PASS_ZONES",
    "MSSG_TYPE_GET_DEV_LIST",
    "MSSG_TYPE_SAVE_DEV_LIST",
    "MSSG_TYPE_ADD_QX_DEV",
    "MSSG_TYPE_DEL_QX_DEV",
    "MSSG_TYPE_ADD_ZRG_DEV",
    "MSSG_TYPE_DEL_ZRG_DEV",
    "MSSG_TYPE_GET_ZRG_UDP_PARAMS",
    "MSSG_TYPE_SET_ZRG_UDP_PARAMS",
    "MSSG_TYPE_GET_QX_UDP_PARAMS",
    "MSSG_TYPE_SET_QX_UDP_PARAMS",
    "MSSG_TYPE_OPEN",
    "MSSG_TYPE_FILE_CHUNK",
    "MSSG_TYPE_DEL_PG",
    "MSSG_TYPE_ADD_PG",
    "MSSG_TYPE_DEL_P",
    "MSSG_TYPE_UPDATE_P_DATA",
    "MSSG_TYPE_UPDATE_WT_DATA",
    "MSSG_TYPE_UPDATE_PG_DATA",
    "MSSG_TYPE_DEL_CARD",
    "MSSG_TYPE_ADD_CARD",
    "MSSG_TYPE_DEL_FP",
    "MSSG_TYPE_ADD_FP",
};

namespace {

// Lengths in the table count the header, so a message without a body has length HDR, not 0.
constexpr WORD HDR = sizeof(MSSG_HDR);
// All zeros, the same as a row missing at the table's end would get.
constexpr T_MSSG_DESC RESERVED = {0, 0, 0};
constexpr T_MSSG_DESC ON_5001(WORD rqst, WORD reply) { return {SRV_DATA_EXCH_PORT, rqst, reply}; }
constexpr T_MSSG_DESC ON_5004(WORD rqst, WORD reply) { return {SRV_HW_CMD_PORT, rqst, reply}; }

}  // namespace

// Example: OPEN is index 22 here and in MssgTypeTxt, after the reserved run 10 to 21. A reply
// length of 0 means no answer.
const T_MSSG_DESC MssgDesc[NUM_OF_MSSG_TYPES] = {
    ON_5001(HDR, HDR),                                 // PING
    ON_5001(sizeof(MSSG_HELLO), sizeof(MSSG_HELLO)),   // HELLO
    ON_5001(HDR, 0),                                   // BYE: never answered
    RESERVED, RESERVED, RESERVED, RESERVED,            // LOGIN .. RSLT
    ON_5001(HDR, HDR),                                 // HW_EVNTS
    ON_5004(sizeof(MSSG_HW_CNFG), HDR),                // HW_CNFG
    ON_5004(HDR, HDR),                                 // UPDATE_CNFG_DATA
    RESERVED, RESERVED, RESERVED, RESERVED, RESERVED,  // UPDATE_AOBJS .. ADD_QX_DEV
    RESERVED, RESERVED, RESERVED, RESERVED, RESERVED,  // DEL_QX_DEV .. SET_ZRG_UDP_PARAMS
    RESERVED, RESERVED,                                // GET_QX_UDP_PARAMS, SET_QX_UDP_PARAMS
    ON_5004(sizeof(MSSG_OPEN), HDR),                   // OPEN
    RESERVED, RESERVED, RESERVED,                      // FILE_CHUNK, DEL_PG, ADD_PG
    RESERVED,                                          // DEL_P: accepted on 5001, no effect
    ON_5001(sizeof(MSSG_UPDATE_P_DATA), HDR),          // UPDATE_P_DATA
    ON_5001(sizeof(MSSG_UPDATE_PG_WT_DATA), HDR),      // UPDATE_WT_DATA
    ON_5001(sizeof(MSSG_UPDATE_PG_DATA), HDR),         // UPDATE_PG_DATA
    ON_5001(sizeof(MSSG_DEL_CARD), HDR),               // DEL_CARD
    ON_5001(sizeof(MSSG_ADD_CARD), HDR),               // ADD_CARD
    ON_5001(sizeof(MSSG_DEL_FP), HDR),                 // DEL_FP
    ON_5001(sizeof(MSSG_ADD_FP), sizeof(MSSG_ADD_FP_RSLT)),  // ADD_FP
};

// A reserved type gives a non-null row of zeros; null comes only from NUM_OF_MSSG_TYPES upwards.
const T_MSSG_DESC* GetMssgDesc(unsigned type) {
  return type < NUM_OF_MSSG_TYPES ? &MssgDesc[type] : nullptr;
}

// Resets the whole header first, so other header fields must be set after this call. The body is
// not touched.
void InitMssg(MSSG_HDR* pHdr, BYTE type, WORD len) {
  *pHdr = MSSG_HDR();
  pHdr->Type = type;
  pHdr->MssgLen = len;
}

// Reuses the request's header: Type stays, but Data is overwritten, so read it beforehand.
void MakeReply(MSSG_HDR* pHdr, BYTE rslt, WORD len) {
  pHdr->Data = rslt;
  pHdr->MssgLen = len;
}
