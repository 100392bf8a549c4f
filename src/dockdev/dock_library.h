// CDockLibrary: the maker's dock information library "QXEKORVD.dll", bound at run time.
//
// Every function of the library takes a handle of the control device "\\.\KORVG" first and returns
// 0 on success. Each operation here opens that device for the one call and closes it again; it
// returns 0x7FFFFFFF without calling when the function is not bound (the library is missing), 0
// when the device cannot be opened, and the function's own result otherwise. An output is only
// written by a successful call, so callers preset it.
#pragma once

#include <windows.h>

// What an operation gives when its function is not bound.
#define DOCK_LIBRARY_NOT_BOUND 0x7FFFFFFF

// Dock events of the control driver.
#define DOCK_EVENT_PLACED 0x81
#define DOCK_EVENT_EJECT_REQUEST 0x82
#define DOCK_EVENT_LEFT 0x83

// One pending dock-event request: which event it waits for, what came of it, and the device handle
// it waits on (closing that handle from another thread ends the wait).
struct DockIoRecord {
  DWORD event_id;
  DWORD result;   // 1, 2 or 3 for the events above; DOCK_IO_ENDED when the request ended unanswered
  HANDLE device;  // null while no request is pending
};
#define DOCK_IO_ENDED 0x80000001

class CDockLibrary {
 public:
  CDockLibrary();
  virtual ~CDockLibrary();

  virtual DWORD GetDockID(DWORD* dock_id);
  virtual DWORD GetSerialNo(DWORD* serial_number);
  virtual DWORD SetDockControl(DWORD mode, DWORD* state);
  virtual DWORD DockDevEjectControl();
  virtual DWORD GetVlddStatus(DWORD* status);
  virtual DWORD GetDockDevInfoSize(DWORD* count);
  // `size` is the buffer's byte count (count × 16) on the way in.
  virtual DWORD GetDockDevInfo(void* buffer, DWORD* size);
  // Opens its own overlapped handle of "\\.\KORVG", keeps it in `record`, and waits without time-out
  // for the record's dock event, `overlapped` (with its event) carrying the request. 0 when the
  // event happened or the request ended because the handle was closed (see record->result);
  // DOCK_LIBRARY_NOT_BOUND for any other outcome.
  virtual DWORD WaitDockEvent(DockIoRecord* record, OVERLAPPED* overlapped);

 private:
  CDockLibrary(const CDockLibrary&);
  CDockLibrary& operator=(const CDockLibrary&);

  typedef DWORD(WINAPI* ReadValueFn)(HANDLE driver, DWORD* value);
  typedef DWORD(WINAPI* SetDockControlFn)(HANDLE driver, DWORD mode, DWORD* state);
  typedef DWORD(WINAPI* EjectFn)(HANDLE driver);
  typedef DWORD(WINAPI* GetDockDevInfoFn)(HANDLE driver, void* buffer, DWORD* size);

  // The control device for one call; INVALID_HANDLE_VALUE when it cannot be opened.
  static HANDLE OpenDriver();
  DWORD ReadValue(ReadValueFn function, DWORD* value);

  HMODULE library_;
  ReadValueFn get_dock_id_;
  ReadValueFn get_serial_no_;
  SetDockControlFn set_dock_control_;
  EjectFn dock_dev_eject_control_;
  ReadValueFn get_vldd_status_;
  ReadValueFn get_dock_dev_info_size_;
  GetDockDevInfoFn get_dock_dev_info_;
};
