// Ending the service's worker threads: each was asked to end (its event set, its request
// cancelled); the threads get 11 waits of 1000 ms between them, and whichever is still running
// then is terminated.
#pragma once

#include <windows.h>

#define WORKER_END_WAITS 11
#define WORKER_END_WAIT_MS 1000
#define WORKER_TERMINATED_EXIT_CODE 0xFFFFFFFF

// Waits for the non-null `threads`, calling `before_wait`(context) (when given) before each wait,
// terminates those still running, closes every handle and clears the table.
void EndWorkerThreads(HANDLE* threads, int count, void (*before_wait)(void* context), void* context);
