#include "demo.h"

#include <windows.h>

#include <cstdio>
#include <cstring>

#include "machine/machine.h"
#include "shared/everyone_descriptor.h"
#include "xp_machine.h"

namespace ambrix::sim {

namespace {

// A service-like publisher in session 0: it publishes a counter through a global mapping and
// announces each new value with a global event, then waits for the reader's acknowledgement.
int publisher(HINSTANCE, LPSTR, int) {
  // The suite's own security for global objects, so that a reader in another session opens them.
  EveryoneDescriptor everyone;
  if (!BuildEveryoneDescriptor(&everyone)) return 1;
  HANDLE mapping = CreateFileMappingA(INVALID_HANDLE_VALUE, &everyone.attributes, PAGE_READWRITE, 0, 16,
                                      "Global\\AmbrixDemoStatus");
  auto* words = static_cast<DWORD*>(MapViewOfFile(mapping, FILE_MAP_WRITE, 0, 0, 0));
  HANDLE ready = CreateEventA(&everyone.attributes, FALSE, FALSE, "Global\\AmbrixDemoReady");
  HANDLE ack = CreateEventA(&everyone.attributes, FALSE, FALSE, "Global\\AmbrixDemoAck");
  for (DWORD round = 1; round <= 3; ++round) {
    Sleep(1000);
    words[0] = round;
    words[1] = GetTickCount();
    SetEvent(ready);
    if (WaitForSingleObject(ack, 5000) != WAIT_OBJECT_0) break;
  }
  UnmapViewOfFile(words);
  CloseHandle(ack);
  CloseHandle(ready);
  CloseHandle(mapping);
  FreeEveryoneDescriptor(&everyone);
  return 0;
}

// A user program in session 1: it may not create the publisher's objects again, but it may open
// them to wait and signal.
int reader(HINSTANCE, LPSTR, int) {
  HANDLE ready = nullptr;
  while (!(ready = OpenEventA(SYNCHRONIZE, FALSE, "Global\\AmbrixDemoReady"))) Sleep(100);
  HANDLE again = CreateEventA(nullptr, FALSE, FALSE, "Global\\AmbrixDemoReady");
  printf("  reader: creating the publisher's event again fails with error %u (access denied)\n", GetLastError());
  if (again) CloseHandle(again);
  HANDLE ack = OpenEventA(EVENT_MODIFY_STATE, FALSE, "Global\\AmbrixDemoAck");
  HANDLE mapping = OpenFileMappingA(FILE_MAP_READ, FALSE, "Global\\AmbrixDemoStatus");
  auto* words = static_cast<const DWORD*>(MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, 0));
  while (WaitForSingleObject(ready, 10000) == WAIT_OBJECT_0) {
    printf("  reader: round %u published at %u ms\n", words[0], words[1]);
    SetEvent(ack);
  }
  return static_cast<int>(words[0]);
}

}  // namespace

int run_demo() {
  MachineConfig config;
  XpMachine machine(config);
  print_trace(machine);
  register_programs(machine, {{"publisher.exe", publisher}, {"reader.exe", reader}});

  printf("Ambrix demo: two simulated processes meet through a global event and a shared mapping.\n\n");
  ProcessPtr service = start_program(machine, "publisher.exe", nullptr, 0);
  ProcessPtr user = start_program(machine, "reader.exe", "Bob", 1);

  machine.run_until([&] { return service->exited() && user->exited(); }, 60'000);
  printf("\nAt %llu ms of virtual time: publisher exited with %u, reader with %u, after %llu baton hand-offs.\n",
         static_cast<unsigned long long>(machine.now_ms()), service->exit_code(), user->exit_code(),
         static_cast<unsigned long long>(machine.scheduler().handoffs()));
  return service->exited() && user->exited() ? 0 : 1;
}

}  // namespace ambrix::sim
