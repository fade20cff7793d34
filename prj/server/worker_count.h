// The worker counters of the client protocol service (internal to f_dataexch and
// f_workers): raised by the service thread before a worker starts, lowered by the worker
// as its last step; the stop waits until both are 0.
#pragma once

#include <atomic>
#include "platform/base/wintypes.h"

void WorkerStarted(std::atomic<LONG>& cnt);
void WorkerEnded(std::atomic<LONG>& cnt);
