// AdapterList from a fake interface table (and once from the real one): masks, prefixes,
// broadcasts only for the host's own addresses, order, ids and the failure lines.
#include <arpa/inet.h>
#include <cerrno>
#include <vector>

#include "adapters.h"
#include "log_test_support.h"
#include "platform/base/lasterror.h"
#include "platform/net/netif.h"
#include "platform/net/winsock.h"
#include "udp_socket.h"

using namespace logtest;

namespace {

// The stamp in the name is the time LogFixture::SetUp puts on the manual clock, so the two must
// change together.
const std::string FILE_NAME = "Appl.log 28.10.2026 15-40-50.log";

// Gives the address in network byte order. A string literal matches this overload exactly, so it
// wins over logtest::A, which needs a conversion to std::string.
DWORD A(const char* dotted) { return ws::inet_addr(dotted); }

// The mask is derived from the prefix, so the two can't disagree: 24 gives 255.255.255.0.
NetAdapter Adapter(const char* name, bool up, bool loop, std::vector<std::pair<const char*, BYTE>> addrs) {
  NetAdapter a;
  a.name = name;
  a.up = up;
  a.loopback = loop;
  for (auto& [ip, prefix] : addrs) a.addrs.push_back(NetIfAddr{A(ip), MaskFromPrefix(prefix), 0, prefix});
  return a;
}

struct Row {
  std::string addr, bcast, mask;
  int prefix;
  DWORD id;
  bool operator==(const Row&) const = default;
};

std::ostream& operator<<(std::ostream& o, const Row& r) {
  return o << r.id << ":" << r.addr << "/" << r.prefix << " mask " << r.mask << " bcast " << r.bcast;
}

// Walks the linked elements in list order and turns addresses into text, so one comparison covers
// order, ids and values and a mismatch is readable.
std::vector<Row> Rows() {
  std::vector<Row> rows;
  for (LIST_ELEM* p = AdapterList.GetFirst(); p != nullptr; p = p->pNE) {
    auto* e = static_cast<T_ELEM_ADAPTER*>(p);
    EXPECT_EQ(e->EDT, 0xFFFFFFFFu);
    rows.push_back(Row{IPtoStr(e->Addr), IPtoStr(e->Bcast), IPtoStr(e->Mask), e->PrefixLen, e->iE});
  }
  return rows;
}

class AdaptersTest : public LogFixture {
 protected:
  // The base SetUp must run first: it sets the folder and the clock that LogOpen depends on.
  void SetUp() override {
    LogFixture::SetUp();
    LogOpen(u"Appl.log", true);
    table = {
        Adapter("lo", true, true, {{"127.0.0.1", 8}}),
        Adapter("eth0", true, false, {{"192.168.1.10", 24}, {"10.20.30.40", 32}}),
        Adapter("wlan0", false, false, {{"172.16.5.6", 16}}),
        Adapter("tun0", true, false, {}),
    };
    // The address of the member is passed, so TearDown withdraws it while the table still exists.
    SetFakeNetAdapters(&table);
  }
  void TearDown() override {
    SetFakeNetAdapters(nullptr);
    // The host entry is global; left set, it would give broadcasts to a later test that expects
    // none.
    pHostEnt = nullptr;
    AdapterList.Clear();
    LogFixture::TearDown();
  }
  // Closes the log before reading it, so call this after the last step that should log.
  std::string Logged() {
    LogClose();
    return Read(FILE_NAME);
  }
  std::vector<NetAdapter> table;
};

}  // namespace

// Broadcasts only for the host's own addresses: loopback and the adapter that is down are
// listed without one; /32 broadcasts to itself.
TEST_F(AdaptersTest, ElementsMasksAndBroadcasts) {
  GetHostAddr();
  LoadAdapters();
  std::vector<Row> expect = {
      {"127.0.0.1", "0.0.0.0", "255.0.0.0", 8, 1},
      {"192.168.1.10", "192.168.1.255", "255.255.255.0", 24, 2},
      {"10.20.30.40", "10.20.30.40", "255.255.255.255", 32, 3},
      {"172.16.5.6", "0.0.0.0", "255.255.0.0", 16, 4},
  };
  EXPECT_EQ(Rows(), expect);
  std::string text = Logged();
  EXPECT_NE(text.find("\tUnicast IP: 192.168.1.10   Mask: 16777215"), std::string::npos) << text;
  EXPECT_NE(text.find("\tUnicast IP: 10.20.30.40   Mask: -1"), std::string::npos);
  EXPECT_NE(text.find("\tNo Unicast Addresses"), std::string::npos);
}

TEST_F(AdaptersTest, ReloadRestartsIdsAndNoHostEntryMeansNoBroadcast) {
  LoadAdapters();  // before GetHostAddr
  for (const Row& r : Rows()) EXPECT_EQ(r.bcast, "0.0.0.0") << r;
  GetHostAddr();
  table.erase(table.begin());
  SetFakeNetAdapters(&table);
  LoadAdapters();
  std::vector<Row> rows = Rows();
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0].id, 1u);
  EXPECT_EQ(rows[0].bcast, "192.168.1.255");
  EXPECT_EQ(AdapterList.GetCnt(), 3u);
  EXPECT_EQ(GetBcastAddr(A("192.168.1.10"), MaskFromPrefix(16)), A("192.168.255.255"));
  EXPECT_EQ(GetBcastAddr(A("192.168.1.11"), MaskFromPrefix(24)), 0u);
}

TEST_F(AdaptersTest, FailureLines) {
  std::vector<NetAdapter> noIPv4 = {Adapter("eth0", true, false, {})};
  SetFakeNetAdapters(&noIPv4);
  LoadAdapters();
  EXPECT_EQ(AdapterList.GetCnt(), 0u);
  // Replaces the pointer to the local vector before that goes out of scope, and makes the query
  // fail with ENOMEM, logged as error 8.
  SetFakeNetAdapters(nullptr, ENOMEM);
  LoadAdapters();
  EXPECT_EQ(AdapterList.GetCnt(), 0u);
  std::string text = Logged();
  EXPECT_NE(text.find("Call to GetAdaptersAddresses failed with error: 232"), std::string::npos) << text;
  EXPECT_NE(text.find("\tNo addresses were found for the requested parameters"), std::string::npos);
  EXPECT_NE(text.find("Call to GetAdaptersAddresses failed with error: 8"), std::string::npos);
  std::string sys = SysErrText(ERROR_NOT_ENOUGH_MEMORY);
  // An empty system text is skipped, since size() - 2 would wrap around.
  if (!sys.empty()) {
    EXPECT_NE(text.find("\tError: " + sys.substr(0, sys.size() - 2)), std::string::npos) << text;
  }
}

TEST_F(AdaptersTest, RealTableListsTheLoopbackAddress) {
  SetFakeNetAdapters(nullptr);
  LoadAdapters();
  bool sawLoop = false;
  // One matching row is enough, because the other addresses depend on the machine.
  for (const Row& r : Rows()) sawLoop = sawLoop || (r.addr == "127.0.0.1" && r.prefix == 8);
  EXPECT_TRUE(sawLoop);
}
