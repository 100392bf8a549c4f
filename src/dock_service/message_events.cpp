#include "dock_service/message_events.h"

#include <wtsapi32.h>

#include "dock_service/control_window.h"
#include "dock_service/service_control.h"
#include "dock_service/worker_threads.h"
#include "process_local.h"
#include "shared/named_events.h"
#include "shared/names.h"

namespace {

#define MESSAGE_EVENT_THREADS 7
#define EVENT_NAME_SIZE 64

// One message event thread: the message and code it sends, and the event it waits on.
struct MessageEvent {
  UINT message;
  WPARAM code;
  char name[EVENT_NAME_SIZE];
};

struct MessageEventState {
  MessageEvent events[MESSAGE_EVENT_THREADS];
  HANDLE threads[MESSAGE_EVENT_THREADS];
  BOOL started;
  HANDLE finish;
  EveryoneDescriptor finish_descriptor;
  HANDLE mapping;
  EveryoneDescriptor mapping_descriptor;
  ServiceStatusRecord* record;
};

ProcessLocal<MessageEventState> state;

BOOL IsFinishing() {
  HANDLE finish = state->finish;
  return finish && WaitForSingleObject(finish, 0) == WAIT_OBJECT_0;
}

DWORD WINAPI MessageEventThread(LPVOID parameter) {
  const MessageEvent* entry = static_cast<const MessageEvent*>(parameter);
  EveryoneDescriptor descriptor;
  HANDLE event = CreateGlobalEvent(entry->name, &descriptor);
  if (!event) return 0;
  // A stop that came before the event existed could not wake this thread by name.
  while (!IsFinishing()) {
    if (WaitForSingleObject(event, INFINITE) != WAIT_OBJECT_0) continue;
    if (IsFinishing()) break;
    // A signal set between the wake and this reset is answered by the same message.
    ResetEvent(event);
    SendNotifyMessageA(Service().control_window, entry->message, entry->code, 0);
  }
  CloseHandle(event);
  FreeEveryoneDescriptor(&descriptor);
  return 0;
}

void FillTable(MessageEvent* events) {
  const UINT registered = ControlMessage();
  const struct {
    UINT message;
    WPARAM code;
  } table[MESSAGE_EVENT_THREADS] = {
      {WM_QXESRV_COMMAND, CMD_EJECT}, {WM_QXESRV_COMMAND, CMD_EJECT_SLEEP}, {WM_QXESRV_COMMAND, CMD_LOGON},
      {registered, CTL_RELOAD},       {registered, CTL_QUERY},             {registered, CTL_EJECT},
      {WM_QXESRV_COMMAND, CMD_REFRESH_SHORTCUTS},
  };
  for (int i = 0; i < MESSAGE_EVENT_THREADS; ++i) {
    events[i].message = table[i].message;
    events[i].code = table[i].code;
    // The settings applet cannot know the registered number, so its event has a fixed name.
    if (table[i].message == registered && table[i].code == CTL_RELOAD) {
      lstrcpyA(events[i].name, QXE_CPL_SETTINGS_EVENT);
    } else {
      wsprintfA(events[i].name, QXE_MSG_EVENT_FORMAT, static_cast<int>(table[i].message),
                static_cast<int>(table[i].code));
    }
  }
}

void CreateStatusMemory() {
  MessageEventState& s = state.get();
  if (!BuildEveryoneDescriptor(&s.mapping_descriptor)) return;
  s.mapping = CreateFileMappingA(INVALID_HANDLE_VALUE, &s.mapping_descriptor.attributes, PAGE_READWRITE, 0,
                                 sizeof(ServiceStatusRecord), QXE_STATUS_SHARED_MEMORY);
  // A client that kept the memory open from an earlier run holds it: the deny entry makes the
  // create fail, and the memory is opened instead.
  if (!s.mapping) s.mapping = OpenFileMappingA(FILE_MAP_WRITE, FALSE, QXE_STATUS_SHARED_MEMORY);
  if (s.mapping) {
    s.record = static_cast<ServiceStatusRecord*>(MapViewOfFile(s.mapping, FILE_MAP_WRITE, 0, 0, 0));
    if (s.record) return;
    CloseHandle(s.mapping);
    s.mapping = NULL;
  }
  FreeEveryoneDescriptor(&s.mapping_descriptor);
}

}  // namespace

BOOL BeginMessageEventThreads() {
  MessageEventState& s = state.get();
  if (s.started || s.mapping) EndMessageEventThreads();
  CreateStatusMemory();
  s.finish = CreateGlobalEvent(QXE_MSG_THREAD_FINISH_EVENT, &s.finish_descriptor);
  // The event outlives an earlier stop while another program still holds it; a set state from
  // that stop must not end the new threads at their first signal.
  if (s.finish) ResetEvent(s.finish);
  s.started = TRUE;
  FillTable(s.events);
  // A client that still holds a message event keeps it, set, past the stop that signalled it; the
  // threads must not take that signal for a request. A request made from here on is kept.
  for (int i = 0; i < MESSAGE_EVENT_THREADS; ++i) ResetNamedEvent(s.events[i].name);
  BOOL all_created = TRUE;
  for (int i = 0; i < MESSAGE_EVENT_THREADS; ++i) {
    DWORD id = 0;
    s.threads[i] = CreateThread(NULL, 0, MessageEventThread, &s.events[i], 0, &id);
    if (!s.threads[i]) all_created = FALSE;
  }
  return all_created;
}

void EndMessageEventThreads() {
  MessageEventState& s = state.get();
  if (s.started) {
    if (s.finish) SetEvent(s.finish);
    for (int i = 0; i < MESSAGE_EVENT_THREADS; ++i) SignalNamedEvent(s.events[i].name);
    EndWorkerThreads(s.threads, MESSAGE_EVENT_THREADS, NULL, NULL);
    s.started = FALSE;
  }
  if (s.finish) {
    CloseHandle(s.finish);
    s.finish = NULL;
    FreeEveryoneDescriptor(&s.finish_descriptor);
  }
  if (s.mapping) {
    if (s.record) UnmapViewOfFile(s.record);
    s.record = NULL;
    CloseHandle(s.mapping);
    s.mapping = NULL;
    FreeEveryoneDescriptor(&s.mapping_descriptor);
  }
}

ServiceStatusRecord* StatusRecord() { return state->record; }

BOOL IsMenuStatusSet() {
  const DWORD session = WTSGetActiveConsoleSessionId();
  if (session == 0xFFFFFFFF) return FALSE;
  char name[EVENT_NAME_SIZE];
  wsprintfA(name, QXE_MENU_STATUS_EVENT_FORMAT, session);
  HANDLE event = OpenEventA(SYNCHRONIZE, FALSE, name);
  if (!event) return FALSE;
  const BOOL set = WaitForSingleObject(event, 0) == WAIT_OBJECT_0;
  CloseHandle(event);
  return set;
}
