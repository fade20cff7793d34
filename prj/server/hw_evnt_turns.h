// The turns of concurrent callers at the event store. The records go to the database one
// at a time, in the order they come, each stored by one of the callers: a caller that finds
// nobody storing stores its own record and then, back to back, the records that came
// meanwhile, at most kTurnRecs in all; then it hands the turn to the caller of the oldest
// record still waiting (who stores its own first), or ends it when none waits. The other
// callers sleep until their record is done and return with it.
//
// Why: a lock that changes hands between every two records leaves the database idle while
// each waiter wakes, and the commit of a thread just woken is the slower one; a storer that
// goes from one record to the next keeps the commits back to back. The cap keeps a storer's
// own thread from being kept off its devices for long.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <semaphore>
#include "hw_evnt_data.h"

class EVNT_STORE_TURNS {
 public:
  static constexpr int kTurnRecs = 16;

  // One record to store; the store sets Ticket (whatever the caller needs back beside the
  // record itself).
  struct RQST {
    HW_EVNT_DATA* Rec = nullptr;
    std::uint64_t Ticket = 0;
  };

  // Returns once `r` was stored through `store(RQST&)`, called for one record at a time,
  // by this thread or by the one whose turn it is.
  template <class STORE>
  void Take(RQST& r, STORE&& store);

  // Records waiting for a turn (not the one being stored).
  std::size_t Waiting() const {
    std::lock_guard<std::mutex> q(lock_);
    return queue_.size();
  }

 private:
  struct WAITER {
    RQST* R;
    std::binary_semaphore* Wake;  // its caller's, which lives as long as that thread
    bool Done;                    // written before Wake is released, read after
  };

  // Every thread has one record at a time here, so one wake-up of its own.
  static std::binary_semaphore& ThreadWake() {
    static thread_local std::binary_semaphore wake{0};
    return wake;
  }

  mutable std::mutex lock_;
  std::deque<WAITER*> queue_;  // guarded by lock_
  bool storing_ = false;       // a turn is on; guarded by lock_
};

template <class STORE>
void EVNT_STORE_TURNS::Take(RQST& r, STORE&& store) {
  WAITER me{&r, &ThreadWake(), false};
  bool mine = false;
  {
    std::lock_guard<std::mutex> q(lock_);
    if (storing_) {
      queue_.push_back(&me);
    } else {
      storing_ = true;
      mine = true;
    }
  }
  if (!mine) {
    me.Wake->acquire();
    if (me.Done) return;
    // Handed the turn, with the record not yet stored.
  }
  store(r);
  for (int n = 1;; ++n) {
    WAITER* next = nullptr;
    {
      std::lock_guard<std::mutex> q(lock_);
      if (queue_.empty()) {
        storing_ = false;
        return;
      }
      next = queue_.front();
      queue_.pop_front();
    }
    if (n == kTurnRecs) {
      next->Wake->release();  // its turn (storing_ stays on)
      return;
    }
    store(*next->R);
    next->Done = true;
    next->Wake->release();  // `next` may be gone from here on
  }
}
