// The client-server catalogue and the event record as wire bytes: every layout is checked
// against a byte image written out by hand from the protocol's offsets, so a field moved or
// padded in the structures shows up as a wrong byte, not only as a wrong size.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "hw_evnt_data.h"
#include "mssg_types.h"

namespace {

using Bytes = std::vector<unsigned char>;

template <class T>
Bytes Image(const T& m) {
  const auto* p = reinterpret_cast<const unsigned char*>(&m);
  return Bytes(p, p + sizeof m);
}

// Little-endian bytes of a 32-bit value at `off`.
void Put32(Bytes& b, std::size_t off, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b[off + i] = static_cast<unsigned char>(v >> (8 * i));
}

Bytes Header(unsigned char type, unsigned char data, std::uint16_t len) {
  Bytes b(len, 0);
  b[0] = 0x02, b[1] = 0x01, b[2] = 0x03, b[3] = 0x03;
  b[4] = type, b[5] = data;
  b[6] = static_cast<unsigned char>(len), b[7] = static_cast<unsigned char>(len >> 8);
  return b;
}

}  // namespace

// Per type: the port that serves it, the request length and the normal reply length. A wrong
// row makes a server drop a valid request or a client wait for a reply of the wrong size.
TEST(SrvMssg, CatalogueRowsFollowTheProtocol) {
  struct Row {
    int type, port, rqst, reply;
  };
  const Row rows[] = {
      {MSSG_TYPE_PING, 5001, 8, 8},           {MSSG_TYPE_HELLO, 5001, 269, 269},
      {MSSG_TYPE_BYE, 5001, 8, 0},            {MSSG_TYPE_HW_EVNTS, 5001, 8, 8},
      {MSSG_TYPE_HW_CNFG, 5004, 12, 8},       {MSSG_TYPE_UPDATE_CNFG_DATA, 5004, 8, 8},
      {MSSG_TYPE_OPEN, 5004, 21, 8},          {MSSG_TYPE_UPDATE_P_DATA, 5001, 125, 8},
      {MSSG_TYPE_UPDATE_WT_DATA, 5001, 267, 8}, {MSSG_TYPE_UPDATE_PG_DATA, 5001, 267, 8},
      {MSSG_TYPE_DEL_CARD, 5001, 20, 8},      {MSSG_TYPE_ADD_CARD, 5001, 20, 8},
      {MSSG_TYPE_DEL_FP, 5001, 20, 8},        {MSSG_TYPE_ADD_FP, 5001, 514, 16},
  };
  int served = 0;
  for (const Row& r : rows) {
    const T_MSSG_DESC* d = GetMssgDesc(static_cast<unsigned>(r.type));
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->Port, r.port) << MssgTypeTxt[r.type];
    EXPECT_EQ(d->RqstLen, r.rqst) << MssgTypeTxt[r.type];
    EXPECT_EQ(d->ReplyLen, r.reply) << MssgTypeTxt[r.type];
  }
  // Everything else is reserved: served on no port.
  for (unsigned t = 0; t < NUM_OF_MSSG_TYPES; ++t)
    if (GetMssgDesc(t)->Port) ++served;
  EXPECT_EQ(served, static_cast<int>(std::size(rows)));
  EXPECT_EQ(GetMssgDesc(34), nullptr);
  EXPECT_EQ(GetMssgDesc(255), nullptr);
  EXPECT_STREQ(MssgTypeTxt[0], "MSSG_TYPE_PING");
  EXPECT_STREQ(MssgTypeTxt[22], "MSSG_TYPE_OPEN");
  EXPECT_STREQ(MssgTypeTxt[33], "MSSG_TYPE_ADD_FP");
}

// Requests with bodies, field by field, against their byte images.
TEST(SrvMssg, RequestLayoutsAreTheWireImage) {
  alignas(4) MSSG_OPEN open{};
  InitMssg(&open.Hdr, MSSG_TYPE_OPEN, sizeof open);
  open.ID_DEV = 0x11223344;
  open.DevType = 4;
  open.SN = 0x0005F3A1;
  open.Dir = 2;
  Bytes want = Header(22, 255, 21);
  Put32(want, 8, 0x11223344);
  Put32(want, 12, 4);
  Put32(want, 16, 0x0005F3A1);
  want[20] = 2;
  EXPECT_EQ(Image(open), want);

  alignas(4) MSSG_UPDATE_P_DATA p{};
  InitMssg(&p.Hdr, MSSG_TYPE_UPDATE_P_DATA, sizeof p);
  p.ID_P = 7, p.ID_PG = 9, p.ID_Card = 0xA1B2C3D4, p.ID_FP = 300, p.bNew = 1;
  want = Header(27, 255, 125);
  Put32(want, 8, 7);
  Put32(want, 12, 9);
  Put32(want, 20, 0xA1B2C3D4);
  Put32(want, 24, 300);
  want[28] = 1;
  EXPECT_EQ(Image(p), want);

  alignas(4) MSSG_UPDATE_PG_WT_DATA wt{};
  InitMssg(&wt.Hdr, MSSG_TYPE_UPDATE_WT_DATA, sizeof wt);
  wt.ID_WT = 5, wt.ID_PG = 6, wt.bNew = 1;
  wt.W_Schedule[0] = 8, wt.W_Schedule[249] = 0x7F;
  want = Header(28, 255, 267);
  Put32(want, 8, 5);
  Put32(want, 12, 6);
  want[16] = 1, want[17] = 8, want[266] = 0x7F;
  EXPECT_EQ(Image(wt), want);

  alignas(4) MSSG_ADD_FP fp{};
  InitMssg(&fp.Hdr, MSSG_TYPE_ADD_FP, sizeof fp);
  fp.ID_P = 42, fp.ID_PG = 3;
  for (std::size_t i = 0; i < FP_TMPL_LEN; ++i) fp.Tmpl[i] = static_cast<BYTE>(i);
  want = Header(33, 255, 514);
  Put32(want, 8, 42);
  Put32(want, 12, 3);
  for (std::size_t i = 0; i < FP_TMPL_LEN; ++i) want[16 + i] = static_cast<unsigned char>(i);
  EXPECT_EQ(Image(fp), want);
}

// A reply is the request's own header with Data and MssgLen rewritten; the ADD_FP reply puts
// the slot where the request had the group.
TEST(SrvMssg, RepliesAreBuiltFromTheRequest) {
  alignas(4) MSSG_ADD_FP fp{};
  InitMssg(&fp.Hdr, MSSG_TYPE_ADD_FP, sizeof fp);
  fp.ID_P = 42, fp.ID_PG = 3;
  // The reply overlays the request's first 16 bytes.
  alignas(4) MSSG_ADD_FP_RSLT r{};
  std::memcpy(static_cast<void*>(&r), &fp, sizeof r);
  r.ID_FP = 17;
  MakeReply(&r.Hdr, 0, sizeof r);
  Bytes want = Header(33, 0, 16);
  Put32(want, 8, 42);
  Put32(want, 12, 17);
  EXPECT_EQ(Image(r), want);

  alignas(4) MSSG_HELLO hello{};
  InitMssg(&hello.Hdr, MSSG_TYPE_HELLO, sizeof hello);
  std::strcpy(hello.DB_Path, "/srv/Data/DB/VESTRAL.FDB");
  MakeReply(&hello.Hdr, 0, hello.Hdr.MssgLen);
  want = Header(1, 0, 269);
  std::memcpy(&want[8], "/srv/Data/DB/VESTRAL.FDB", 25);
  EXPECT_EQ(Image(hello), want);
}

// The event record: unaligned EVNT_VALUE at +37, the two zero bytes at +42, the magic first.
TEST(SrvMssg, EventRecordIsTheWireImage) {
  HW_EVNT_DATA e;
  e.D_TYPE = 3, e.EVNT_GROUP = 10, e.EVNT_TYPE = 2, e.EVNT_STATE = 1;
  e.T = 0x65F3A1B2, e.ID_EVNT = 0x01020304, e.ID_DEV = 12, e.SN = 0xA1F30500;
  e.ID_CARD = 0xDEADBEEF, e.I_OBJ = 4;
  e.IS_HW_STATE = 1, e.IS_NO_REPLY = 1, e.IS_NA_PASS = 1, e.IS_DB_ERR = 1, e.IS_PASS = 6;
  e.EVNT_VALUE = 0xCAFEF00D, e.IS_FP = 1;
  Bytes want(44, 0);
  want[0] = 0x02, want[1] = 0x01, want[2] = 0x03, want[3] = 0x03;
  want[4] = 3, want[5] = 10, want[6] = 2, want[7] = 1;
  Put32(want, 8, 0x65F3A1B2);
  Put32(want, 12, 0x01020304);
  Put32(want, 16, 12);
  Put32(want, 20, 0xA1F30500);
  Put32(want, 24, 0xDEADBEEF);
  Put32(want, 28, 4);
  want[32] = 1, want[33] = 1, want[34] = 1, want[35] = 1, want[36] = 6;
  Put32(want, 37, 0xCAFEF00D);
  want[41] = 1;
  EXPECT_EQ(Image(e), want);

  // A fresh record is all zero but the magic.
  Bytes fresh(44, 0);
  fresh[0] = 0x02, fresh[1] = 0x01, fresh[2] = 0x03, fresh[3] = 0x03;
  EXPECT_EQ(Image(HW_EVNT_DATA{}), fresh);
}
