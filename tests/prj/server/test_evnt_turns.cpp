// The turns of concurrent callers at the event store, with a store of the test's own: which
// thread stored each record, in which order, and when a turn passes on. The callers queue
// one after another (each started once the one before it waits), so the order is known.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "hw_evnt_turns.h"
#include "tests/support/common/test_common.h"

namespace {

// Waits, within a bound, until `turns` has `n` records waiting.
bool WaitUntilWaiting(const EVNT_STORE_TURNS& turns, std::size_t n) {
  return vsttest::WaitUntil([&] { return turns.Waiting() == n; }, 20000, 1);
}

struct Stored {
  DWORD IdEvnt;
  std::thread::id By;
};

// Records what it stores; the first record waits until the test lets it go, so that the
// others queue behind it.
class TestStore {
 public:
  void operator()(EVNT_STORE_TURNS::RQST& r) {
    std::unique_lock<std::mutex> hold(lock_);
    if (stored_.empty()) {
      entered_ = true;
      go_.notify_all();
      go_.wait(hold, [&] { return let_; });
    }
    r.Ticket = stored_.size();
    stored_.push_back({r.Rec->ID_EVNT, std::this_thread::get_id()});
  }
  // Whether the first record's store began, within a bound.
  bool FirstBegun() {
    std::unique_lock<std::mutex> hold(lock_);
    return go_.wait_for(hold, std::chrono::seconds(20), [&] { return entered_; });
  }
  void LetGo() {
    std::lock_guard<std::mutex> hold(lock_);
    let_ = true;
    go_.notify_all();
  }
  std::vector<Stored> Done() {
    std::lock_guard<std::mutex> hold(lock_);
    return stored_;
  }

 private:
  std::mutex lock_;
  std::condition_variable go_;
  bool entered_ = false, let_ = false;
  std::vector<Stored> stored_;
};

}  // namespace

// A caller that found nobody storing stores its own record and then the waiting ones back
// to back, up to the cap; the next waiting caller takes the turn and stores its own and the
// rest. Every record is stored once, in the order it came, and each caller returns with its
// own record's result. Once nobody waits, the next caller stores at once in its own thread.
TEST(EvntStoreTurns, WaitingRecordsStoredBackToBackByOneCallerAtATime) {
  constexpr int kOthers = EVNT_STORE_TURNS::kTurnRecs + 5;
  EVNT_STORE_TURNS turns;
  TestStore store;
  std::vector<HW_EVNT_DATA> recs(kOthers + 1);
  std::vector<EVNT_STORE_TURNS::RQST> rqsts(kOthers + 1);
  std::vector<std::thread::id> callers(kOthers + 1);
  for (int i = 0; i <= kOthers; ++i) {
    recs[i].ID_EVNT = 100 + static_cast<DWORD>(i);
    rqsts[i].Rec = &recs[i];
    rqsts[i].Ticket = 999;
  }
  std::vector<std::thread> threads;
  threads.reserve(kOthers + 1);
  struct Ending {  // lets the store go and joins, also when an assertion ends the test early
    TestStore& s;
    std::vector<std::thread>& t;
    ~Ending() {
      s.LetGo();
      for (std::thread& th : t)
        if (th.joinable()) th.join();
    }
  } ending{store, threads};
  auto caller = [&](int i) {
    threads.emplace_back([&, i] { turns.Take(rqsts[i], store); });
    callers[i] = threads.back().get_id();
  };
  caller(0);  // the first: stores, held in its first record
  ASSERT_TRUE(store.FirstBegun());
  for (int i = 1; i <= kOthers; ++i) {
    ASSERT_TRUE(WaitUntilWaiting(turns, static_cast<std::size_t>(i - 1))) << i;
    caller(i);
  }
  ASSERT_TRUE(WaitUntilWaiting(turns, kOthers));
  store.LetGo();
  for (std::thread& t : threads) t.join();

  const std::vector<Stored> done = store.Done();
  ASSERT_EQ(done.size(), static_cast<std::size_t>(kOthers + 1));
  const int handed = EVNT_STORE_TURNS::kTurnRecs;  // the first record of the second turn
  for (int i = 0; i <= kOthers; ++i) {
    EXPECT_EQ(done[i].IdEvnt, 100u + i) << i;
    EXPECT_EQ(rqsts[i].Ticket, static_cast<std::uint64_t>(i)) << i;
    EXPECT_EQ(done[i].By, callers[i < handed ? 0 : handed]) << i;
  }
  EXPECT_EQ(turns.Waiting(), 0u);

  HW_EVNT_DATA alone;
  alone.ID_EVNT = 7;
  EVNT_STORE_TURNS::RQST r;
  r.Rec = &alone;
  turns.Take(r, store);
  ASSERT_EQ(store.Done().size(), static_cast<std::size_t>(kOthers + 2));
  EXPECT_EQ(store.Done().back().By, std::this_thread::get_id());
  EXPECT_EQ(r.Ticket, static_cast<std::uint64_t>(kOthers + 1));
}
