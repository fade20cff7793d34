// The PLX controller's command codes.
#include "plx_sim.h"

namespace sim {

namespace {

// Both commands of a SET/GET pair name the same second code, that of the SET: 09.01 and 09.02 each
// carry Code(0x09, 0x01). A new pair has to share its code the same way. 0f.01 does both jobs
// under one code and so names no second one. A code listed twice would keep just its first entry,
// since std::map ignores a later duplicate key.
std::map<std::uint16_t, FamRole> PlxRoles() {
  return {
      {Code(0x01, 0x01), {FR_VALUE}},       {Code(0x01, 0x02), {FR_RESTART}},
      {Code(0x01, 0x03), {FR_VALUE}},       {Code(0x03, 0x02), {FR_VALUE}},
      {Code(0x03, 0x03), {FR_RESET}},       {Code(0x05, 0x03), {FR_SET_DST}},
      {Code(0x05, 0x05), {FR_SLOT_VALUE}},  {Code(0x05, 0x06), {FR_GET_DST}},
      {Code(0x06, 0x01), {FR_EVNT}},        {Code(0x06, 0x02), {FR_EVNT_ACK}},
      {Code(0x07, 0x01), {FR_SET_TIME}},    {Code(0x07, 0x02), {FR_GET_TIME}},
      {Code(0x08, 0x01), {FR_VALUE}},       {Code(0x0a, 0x01), {FR_WRITE_ID}},
      {Code(0x0a, 0x02), {FR_FIND_ID}},     {Code(0x0a, 0x03), {FR_DEL_ID}},
      {Code(0x0a, 0x04), {FR_DEL_ALL_ID}},  {Code(0x09, 0x01), {FR_SET_PARAM, Code(0x09, 0x01)}},
      {Code(0x09, 0x02), {FR_GET_PARAM, Code(0x09, 0x01)}},
      {Code(0x0c, 0x01), {FR_SET_PARAM, Code(0x0c, 0x01)}},
      {Code(0x0c, 0x02), {FR_GET_PARAM, Code(0x0c, 0x01)}},
      {Code(0x0c, 0x03), {FR_SET_PARAM, Code(0x0c, 0x03)}},
      {Code(0x0c, 0x04), {FR_GET_PARAM, Code(0x0c, 0x03)}},
      {Code(0x0e, 0x01), {FR_SET_PARAM, Code(0x0e, 0x01)}},
      {Code(0x0e, 0x02), {FR_GET_PARAM, Code(0x0e, 0x01)}},
      {Code(0x0e, 0x03), {FR_SET_PARAM, Code(0x0e, 0x03)}},
      {Code(0x0e, 0x04), {FR_GET_PARAM, Code(0x0e, 0x03)}},
      {Code(0x0f, 0x01), {FR_SET_GET_PARAM}},
      {Code(0x0d, 0x01), {FR_COUNT}},
  };
}

}  // namespace

// The table is the only thing specific to this family here; how a role behaves is decided in the
// base class.
PlxSim::PlxSim(std::uint32_t snWord) : FamDevSim(snWord, PlxRoles(), false) {}

}  // namespace sim
