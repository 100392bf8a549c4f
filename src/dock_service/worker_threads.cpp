#include "dock_service/worker_threads.h"

// The most threads one table holds (the message event threads).
#define MAX_WORKER_THREADS 8

void EndWorkerThreads(HANDLE* threads, int count, void (*before_wait)(void* context), void* context) {
  HANDLE running[MAX_WORKER_THREADS];
  DWORD running_count = 0;
  for (int i = 0; i < count && running_count < MAX_WORKER_THREADS; ++i)
    if (threads[i]) running[running_count++] = threads[i];
  for (int wait = 0; running_count && wait < WORKER_END_WAITS; ++wait) {
    if (before_wait) before_wait(context);
    if (WaitForMultipleObjects(running_count, running, TRUE, WORKER_END_WAIT_MS) != WAIT_TIMEOUT) break;
  }
  for (int i = 0; i < count; ++i) {
    if (!threads[i]) continue;
    if (WaitForSingleObject(threads[i], 0) != WAIT_OBJECT_0) TerminateThread(threads[i], WORKER_TERMINATED_EXIT_CODE);
    CloseHandle(threads[i]);
    threads[i] = NULL;
  }
}
