// The collecting side of the descriptor hand-over against an offerer of the test's own that
// sends crafted messages over a real local socket: what the message does not place in a
// position it asked for is closed, never left open in the collecting process.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <string>
#include <thread>

#include "platform/net/fd_pass.h"
#include "tests/platform/net/fd_pass_peer.h"

namespace {

#pragma pack(push, 1)
struct MSG_BYTES {  // the hand-over message as it travels
  char Magic[4];
  std::uint32_t Count;
  std::uint32_t Mask;
  std::uint8_t Token[FD_PASS_TOKEN_LEN];
};
#pragma pack(pop)
static_assert(sizeof(MSG_BYTES) == 28);

// Listens on a name of its own and answers one connection with the message and `nFds`
// descriptors of /dev/null.
class Offerer {
 public:
  explicit Offerer(const char* tag) {
    std::snprintf(ticket_.Name, sizeof ticket_.Name, "@vst-test-fdpass-%s-%d", tag, static_cast<int>(::getpid()));
    std::memset(ticket_.Token, 0x5C, sizeof ticket_.Token);
    ticket_.OwnerPid = static_cast<DWORD>(::getpid());
    listen_ = fd_pass_peer::Listen(ticket_, 1);
    ok_ = listen_ >= 0;
  }
  ~Offerer() {
    if (th_.joinable()) th_.join();
    if (listen_ >= 0) ::close(listen_);
  }
  bool Ok() const { return ok_; }
  const FD_PASS_TICKET& Ticket() const { return ticket_; }
  MSG_BYTES Message(std::uint32_t count, std::uint32_t mask) const {
    MSG_BYTES m{{'V', 'S', 'T', 'F'}, count, mask, {}};
    std::memcpy(m.Token, ticket_.Token, sizeof m.Token);
    return m;
  }
  void Answer(const MSG_BYTES& m, int nFds) {
    th_ = std::thread([this, m, nFds] {
      const int c = ::accept4(listen_, nullptr, nullptr, SOCK_CLOEXEC);
      if (c < 0) return;
      fd_pass_peer::SendMessage(c, &m, sizeof m, nFds);
      ::close(c);
    });
  }
  void Join() {
    if (th_.joinable()) th_.join();
  }

 private:
  FD_PASS_TICKET ticket_{};
  int listen_ = -1;
  bool ok_ = false;
  std::thread th_;
};

// Two positions asked for; each message sends two descriptors. A mask that names a position
// beyond those asked for is refused, and both descriptors are closed.
TEST(FdPassCollect, DescriptorsOutsideThePositionsAreClosed) {
  const struct {
    const char* name;
    std::uint32_t mask;
    bool ok;
  } cases[] = {
      {"both positions", 0b11, true},
      {"a position beyond the two", 0b101, false},
      {"the highest bit", 0x80000001u, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Offerer o(std::to_string(&c - cases).c_str());
    ASSERT_TRUE(o.Ok());
    const int before = fd_pass_peer::OpenFds();
    o.Answer(o.Message(2, c.mask), 2);
    int fds[2] = {-7, -7};
    EXPECT_EQ(FdPassCollect(o.Ticket(), fds, 2, 5000), c.ok);
    o.Join();
    if (c.ok) {
      // Both placed, each an open descriptor of its own.
      EXPECT_NE(fds[0], fds[1]);
      for (int fd : fds) EXPECT_NE(::fcntl(fd, F_GETFD), -1) << fd;
      EXPECT_EQ(fd_pass_peer::OpenFds(), before + 2);
    } else {
      EXPECT_EQ(fds[0], -1);
      EXPECT_EQ(fds[1], -1);
    }
    for (int fd : fds)
      if (fd >= 0) ::close(fd);
    EXPECT_EQ(fd_pass_peer::OpenFds(), before) << "a descriptor of the message stayed open";
  }
}

}  // namespace
