// libFuzzer target for the device frame decoders, which take bytes from the network and
// the serial line: the UDP device reply check, the QX reply line (framing, hex decoding,
// status, the answer check) and the legacy device list files. The first input byte picks
// the decoder; the rest is its input.
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "dev_data.h"
#include "qx_dev.h"
#include "udp_dev_frame.h"

namespace {

void UdpReply(const uint8_t* data, size_t size) {
  T_UDP_DEV_HDR rq{};
  if (size >= 16) std::memcpy(&rq, data, 16);  // a request that may or may not match
  UdpDevCheckReply(data, static_cast<int>(size), rq);
  if (size >= 8) UdpDevReplyCnt(data);
}

void QxReply(const uint8_t* data, size_t size) {
  static _QX_DEV qx;
  qx.MakeFrame(data[0] % (NUM_OF_QX_CMMNDS + 1), size > 1 ? data[1] : 1, data, static_cast<int>(size % 64));
  size_t n = size < 256 ? size : 256;
  std::memcpy(qx.Reply_ASCII, data, n);
  qx.ReplyLen_ASCII = static_cast<LONG>(size);  // also beyond the buffer
  qx.CmmndInd = size > 2 ? data[2] : 0;
  qx.ParseReply();
  qx.ReplyLen_ASCII = static_cast<LONG>(n);
  if (qx.DecodeReply()) qx.ReplyAnswersRqst();
  BYTE out[16];
  int count = static_cast<int>(size % 17);
  MakeBytes(reinterpret_cast<const char*>(data), static_cast<int>(size), out, &count);
}

void ListFile(const uint8_t* data, size_t size) {
  if (size < 2) return;
  const DWORD type = data[0] % 10;
  std::FILE* f = fmemopen(const_cast<uint8_t*>(data + 1), size - 1, "rb");
  if (f == nullptr) return;
  DEV_LIST list;
  // A failing list load closes the stream itself.
  if (list.LoadDat(f, type) || type == 0 || type > 8) std::fclose(f);
  list.Clear();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  switch (data[0] % 3) {
    case 0: UdpReply(data + 1, size - 1); break;
    case 1: if (size > 1) QxReply(data + 1, size - 1); break;
    default: ListFile(data + 1, size - 1); break;
  }
  return 0;
}
