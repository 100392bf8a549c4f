// The wait machinery shared by every blocking call: checking whether a thread's wait can be
// satisfied now, and ending a wait with a result.
#pragma once

#include <windows.h>

namespace ambrix {

class Thread;

// If the wait in `thread.wait` can be satisfied, applies its side effects and stores the result.
bool try_satisfy_wait(Thread& thread, DWORD* result);
// Ends the thread's wait with `result` and makes it runnable.
void finish_wait(Thread& thread, DWORD result);

}  // namespace ambrix
