// Fuzz target of the family event decoders: an event as a device sent it, checked against
// its family's event table and decoded into the 44-byte record, the terminals' events first
// converted from their own layout (calendar bytes in local time).
//
// Input: byte 0 the family (2 QX ... 6 MRVT2; other values too), bytes 1-3 the readers'
// directions and the pass kind, byte 4 the door sensor setting (255: -1), then the 32 event
// bytes (fewer: zeros).
#include <cstdint>
#include <cstring>

#include "hw_evntshandler.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 5) return 0;
  T_DEV_COMMON dev;
  dev.Reader_1 = data[1];
  dev.Reader_2 = data[2];
  dev.PassType = data[3];
  const LONG doorSensor = data[4] == 255 ? -1 : data[4];
  T_DEV_EVNT raw{};
  std::memcpy(raw.Bytes, data + 5, size - 5 < sizeof raw.Bytes ? size - 5 : sizeof raw.Bytes);
  HW_EVNT_DATA r;
  r.D_TYPE = data[0];
  T_DEV_EVNT ev = raw;
  if (data[0] == DEV_TYPE_MRVT1_UDP || data[0] == DEV_TYPE_MRVT2_UDP) {
    T_MRVT_TM tm{};
    MrvtEvntConvert(raw, &ev, &tm);
  }
  DecodeHW_Evnt(ev, dev, doorSensor, &r);
  return 0;
}
