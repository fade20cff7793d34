// The UDP device frame without sockets: checksum, counter, request bytes and the reply
// checks, as tables of frames built by hand from the header layout.
#include "hw_test_support.h"
#include "udp_dev_frame.h"

using namespace hwtest;

namespace {

Bytes Frame(const T_UDP_DEV_FRAME& f, int len) {
  const auto* p = reinterpret_cast<const std::uint8_t*>(&f);
  return Bytes(p, p + len);
}

}  // namespace

// A wrong checksum makes every device drop the request; a wrong counter rule sends the
// values 0 or 0xFFFFFFFF that devices may take for "no counter".
TEST(UdpDevFrame, CheckSumMakesTheByteSumZero) {
  const struct {
    Bytes in;
    int cs;
  } cases[] = {
      {{}, 0x00},
      {{0x01}, 0xFF},
      {{0x80, 0x80}, 0x00},
      {{0xFF, 0xFF, 0xFF}, 0x03},
      {B({0x01, 0, 0, 0, 0, 0, 0, 0, 0x07, 0x3C, 0x0B, 0x5A, 0x00, 0x01, 0x01, 0x00}), 0x55},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(UdpDevCheckSum(c.in.data(), static_cast<int>(c.in.size())), c.cs) << Hex(c.in);
  }
}

TEST(UdpDevFrame, CounterSkipsZeroAndAllOnes) {
  const struct {
    DWORD in, out;
  } cases[] = {{0, 1}, {1, 2}, {0x7FFFFFFF, 0x80000000}, {0xFFFFFFFD, 0xFFFFFFFE}, {0xFFFFFFFE, 1}, {0xFFFFFFFF, 1}};
  for (const auto& c : cases) EXPECT_EQ(UdpDevNextCnt(c.in), c.out) << c.in;
}

// The two requests of the command layer's description, byte for byte.
TEST(UdpDevFrame, RequestBytes) {
  T_UDP_DEV_FRAME f{};
  int len = UdpDevMakeRqst(&f, 0x5A0B3C07, 0x01, 0x01, nullptr, 0);
  EXPECT_EQ(Hex(Frame(f, len)), "01 00 00 00 00 00 00 00 07 3C 0B 5A 55 01 01 00");

  T_UDP_DEV_FRAME g{};
  g.Hdr.Cnt = 1;
  g.Hdr.Rsrv = 0x12345678;  // cleared at each send
  g.Hdr.Status = 9;
  const BYTE id[4] = {0x00, 0x12, 0xD6, 0x87};
  len = UdpDevMakeRqst(&g, 0x5A0B3C07, 0x0a, 0x02, id, 4);
  EXPECT_EQ(Hex(Frame(g, len)), "02 00 00 00 00 00 00 00 07 3C 0B 5A DB 0A 02 00 00 12 D6 87");

  T_UDP_DEV_FRAME w{};
  w.Hdr.Cnt = 0xFFFFFFFE;
  UdpDevMakeRqst(&w, 1, 1, 1, nullptr, 0);
  EXPECT_EQ(w.Hdr.Cnt, 1u);
}

TEST(UdpDevFrame, ReplyChecksInOrder) {
  T_UDP_DEV_HDR rq{};
  rq.Cnt = 0x11223344;
  rq.Cmd1 = 0x0a;
  rq.Cmd2 = 0x02;
  auto reply = [](DWORD echo, int c1, int c2, int len) {
    Bytes b(static_cast<std::size_t>(len > 16 ? len : 16), 0);
    PutLe32(b, 0, 0xDEADBEEF);  // the device's own counter is not examined
    PutLe32(b, 4, echo);
    b[13] = static_cast<std::uint8_t>(c1);
    b[14] = static_cast<std::uint8_t>(c2);
    b.resize(static_cast<std::size_t>(len));
    return b;
  };
  const struct {
    const char* what;
    Bytes r;
    UDP_DEV_REPLY want;
  } cases[] = {
      {"answer", reply(0x11223344, 0x0a, 0x02, 16), UDP_DEV_REPLY_OK},
      {"answer with data", reply(0x11223344, 0x0a, 0x02, 145), UDP_DEV_REPLY_OK},
      {"15 bytes", reply(0x11223344, 0x0a, 0x02, 15), UDP_DEV_REPLY_SHORT},
      {"empty", {}, UDP_DEV_REPLY_SHORT},
      {"other counter", reply(0x11223343, 0x0a, 0x02, 16), UDP_DEV_REPLY_WRONG_CNT},
      {"counter and command wrong: counter first", reply(1, 0x0b, 0x02, 16), UDP_DEV_REPLY_WRONG_CNT},
      {"other group", reply(0x11223344, 0x0b, 0x02, 16), UDP_DEV_REPLY_WRONG_CMD},
      {"other code", reply(0x11223344, 0x0a, 0x01, 20), UDP_DEV_REPLY_WRONG_CMD},
  };
  for (const auto& c : cases)
    EXPECT_EQ(UdpDevCheckReply(c.r.empty() ? nullptr : c.r.data(), static_cast<int>(c.r.size()), rq), c.want)
        << c.what;
}
