// bench_link: what the workstation link costs per datagram, beside what the datagram's own
// handling costs. Server's check of a sealed request (SrvLinkTakeRqst: the tag, the session,
// the counter, the age) for a PING and for the longest request (ADD_FP, 514 bytes), against
// the handling of a PING (the length check, the dispatch and its reply sent on loopback);
// a reply and an event record sent as before (the message alone) and sealed; Wardesk's
// check of an event datagram. The log goes to a file in a temporary folder, as Server's
// does (the handling of a request writes its line).
#include <benchmark/benchmark.h>
#include <netinet/in.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "f_dataexch.h"
#include "f_server.h"
#include "hw_evnt_data.h"
#include "log.h"
#include "mssg_types.h"
#include "platform/base/codepage.h"
#include "prj/funct/udp_link.h"
#include "srv_link.h"
#include "bench/temp_log.h"

namespace {

constexpr DWORD kClient = 0x0200007F;  // 127.0.0.2, network order
constexpr std::size_t kBatch = 1 << 14;

// A socket that takes what the benchmarks send (a loopback port nobody reads: the datagrams
// are dropped by the system once its buffer is full, after the send's full work).
struct Sink {
  UDP_SOCKET sock;   // what is sent from
  UDP_SOCKET sink;   // where it goes
  sockaddr_in to{};
  Sink() {
    sink.Init(0, 0);
    sockaddr_in a{};
    socklen_t l = sizeof a;
    ::getsockname(sink.m_Sock, reinterpret_cast<sockaddr*>(&a), &l);
    UDP_SOCKET::InitSockAddr(htonl(INADDR_LOOPBACK), ntohs(a.sin_port), &to);
    sock.Init();
  }
};

Sink& TheSink() {
  static Sink s;
  return s;
}

sockaddr_in From() {
  sockaddr_in f{};
  f.sin_family = AF_INET;
  f.sin_addr.s_addr = kClient;
  f.sin_port = htons(40000);
  return f;
}

void Setup() {
  static BenchTempLog log("vst_bench_link_");
  static bool once = (LinkSetPassword("bench", 5), true);
  (void)once;
}

// kBatch requests of len bytes sealed in a new session of the client, counters 1 up.
std::vector<std::vector<BYTE>> SealedBatch(BYTE type, int len) {
  SrvLinkClear();
  LINK_CLIENT link;
  link.Adopt(SrvLinkOpenSession(kClient));
  std::vector<std::vector<BYTE>> all(kBatch, std::vector<BYTE>(SRV_RECV_BUFF_LEN));
  for (auto& b : all) {
    InitMssg(reinterpret_cast<MSSG_HDR*>(b.data()), type, static_cast<WORD>(len));
    LINK_SENT sent;
    LinkSeal(b.data(), len, link.NextRqst(LINK_KIND_RQST, false, &sent));
  }
  return all;
}

void BM_CheckRequest(benchmark::State& state) {
  Setup();
  const int len = static_cast<int>(state.range(0));
  const BYTE type = len == sizeof(MSSG_ADD_FP) ? MSSG_TYPE_ADD_FP : MSSG_TYPE_PING;
  const sockaddr_in from = From();
  std::vector<std::vector<BYTE>> batch = SealedBatch(type, len);
  std::size_t i = 0;
  alignas(4) BYTE buff[SRV_RECV_BUFF_LEN];
  for (auto _ : state) {
    if (i == kBatch) {
      state.PauseTiming();
      batch = SealedBatch(type, len);
      i = 0;
      state.ResumeTiming();
    }
    std::memcpy(buff, batch[i++].data(), static_cast<std::size_t>(len) + LINK_TRAILER_LEN);
    int inner = 0;
    LINK_RQST rq;
    const bool ok = SrvLinkTakeRqst(&TheSink().sock, buff, len + LINK_TRAILER_LEN, LINK_KIND_RQST, from, 0, &inner, &rq);
    benchmark::DoNotOptimize(ok);
  }
}
BENCHMARK(BM_CheckRequest)->Arg(sizeof(MSSG_PING))->Arg(sizeof(MSSG_ADD_FP));

// What a PING costs once taken: the length check, the dispatch, its sealed reply sent.
void BM_HandlePing(benchmark::State& state) {
  Setup();
  const sockaddr_in from = TheSink().to;
  alignas(4) BYTE buff[SRV_RECV_BUFF_LEN];
  LINK_RQST rq{0, 1};
  for (auto _ : state) {
    InitMssg(reinterpret_cast<MSSG_HDR*>(buff), MSSG_TYPE_PING, sizeof(MSSG_PING));
    TakeSrvRequest(buff, sizeof(MSSG_PING), "length", true);
    DataExchRequest(&TheSink().sock, buff, from, 0, rq);
  }
}
BENCHMARK(BM_HandlePing);

// A reply of len bytes: sent as before (the message alone) and sealed for its request.
void BM_ReplyPlain(benchmark::State& state) {
  Setup();
  alignas(4) BYTE buff[SRV_RECV_BUFF_LEN] = {};
  InitMssg(reinterpret_cast<MSSG_HDR*>(buff), MSSG_TYPE_HELLO, static_cast<WORD>(state.range(0)));
  for (auto _ : state) TheSink().sock.SendMssg(reinterpret_cast<MSSG_HDR*>(buff), &TheSink().to);
}
BENCHMARK(BM_ReplyPlain)->Arg(sizeof(MSSG_HDR))->Arg(sizeof(MSSG_HELLO));

void BM_ReplySealed(benchmark::State& state) {
  Setup();
  alignas(4) BYTE buff[SRV_RECV_BUFF_LEN] = {};
  InitMssg(reinterpret_cast<MSSG_HDR*>(buff), MSSG_TYPE_HELLO, static_cast<WORD>(state.range(0)));
  const LINK_RQST rq{0x5E55, 9};
  for (auto _ : state) SrvLinkReply(&TheSink().sock, reinterpret_cast<MSSG_HDR*>(buff), TheSink().to, 0, rq);
}
BENCHMARK(BM_ReplySealed)->Arg(sizeof(MSSG_HDR))->Arg(sizeof(MSSG_HELLO));

// One event record to one workstation: as before, and sealed for its session.
void BM_PushPlain(benchmark::State& state) {
  Setup();
  HW_EVNT_DATA e;
  for (auto _ : state) TheSink().sock.Send(&e, sizeof e, &TheSink().to);
}
BENCHMARK(BM_PushPlain);

void BM_PushSealed(benchmark::State& state) {
  Setup();
  HW_EVNT_DATA e;
  BYTE sealed[sizeof e + LINK_TRAILER_LEN];
  for (auto _ : state) {
    const int n = SrvLinkSealEvnt(0x5E55, &e, sealed);
    TheSink().sock.Send(sealed, n, &TheSink().to);
  }
}
BENCHMARK(BM_PushSealed);

void BM_SealEvnt(benchmark::State& state) {
  Setup();
  HW_EVNT_DATA e;
  BYTE sealed[sizeof e + LINK_TRAILER_LEN];
  for (auto _ : state) benchmark::DoNotOptimize(SrvLinkSealEvnt(0x5E55, &e, sealed));
}
BENCHMARK(BM_SealEvnt);

// Wardesk's side: the check of one event datagram (tag, session, counter). The datagrams are
// sealed beforehand, kBatch at a time outside the timing (their seal is BM_SealEvnt, above),
// each with a new counter, as Server sends them.
void BM_CheckEvnt(benchmark::State& state) {
  Setup();
  LINK_CLIENT link;
  link.Adopt(0x5E55);
  HW_EVNT_DATA e;
  constexpr std::size_t kLen = sizeof e + LINK_TRAILER_LEN;
  std::vector<BYTE> batch(kBatch * kLen);
  auto seal = [&] {
    for (std::size_t k = 0; k < kBatch; ++k) SrvLinkSealEvnt(0x5E55, &e, batch.data() + k * kLen);
  };
  seal();
  std::size_t i = 0;
  for (auto _ : state) {
    if (i == kBatch) {
      state.PauseTiming();
      seal();
      i = 0;
      state.ResumeTiming();
    }
    LINK_TRAILER t;
    const bool ok = LinkOpen(batch.data() + i++ * kLen, static_cast<int>(kLen), &t) == sizeof e && link.TakeEvnt(t);
    benchmark::DoNotOptimize(ok);
  }
}
BENCHMARK(BM_CheckEvnt);

}  // namespace

BENCHMARK_MAIN();
