// Message boxes: MessageBoxA's box, the box a service or WTSSendMessageA shows in a session, and
// the machine's record of every box shown, for the runner to print.
//
// A message box is a modal dialog of the class "#32770" built the way Windows lays it out: an icon
// static with id 20 (when an MB_ICON* style asks for one), the text in a static with id 0xFFFF,
// and push buttons with the ids of their answers (IDOK, IDCANCEL, IDABORT, IDRETRY, IDIGNORE,
// IDYES, IDNO, IDTRYAGAIN, IDCONTINUE), labelled in the machine's UI language. MB_DEFBUTTONn
// makes the n-th button the default one and gives it the focus. Escape and the close box answer
// IDCANCEL when the box has a Cancel button, IDOK when OK is its only button, and do nothing
// otherwise. MB_SYSTEMMODAL and MB_TOPMOST make the box topmost; MB_SETFOREGROUND brings it to
// the foreground; the owner is disabled while the box is up, and with MB_TASKMODAL and no owner
// every top-level window of the calling thread is.
//
// MB_SERVICE_NOTIFICATION puts the box on the interactive desktop ("WinSta0\\Default") of the
// caller's session even when the caller is a service on a window station of its own: as Windows
// XP does for service notifications, the box is made by that session's csrss.exe, and the caller
// waits for the answer without handling messages. On XP that session is the console only until
// fast user switching moves the console to another session; WTSSendMessageA reaches any session
// through show_session_message_box.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "machine/machine.h"

namespace ambrix::user {

struct MessageBoxRecord {
  int serial = 0;  // 1, 2, ... in the order the boxes were shown
  HWND hwnd = nullptr;
  DWORD session_id = 0;
  std::string desktop;  // "WinSta0\\Default"
  DWORD process_id = 0;  // the process that shows the box (csrss.exe for a session's box)
  std::string image_name;
  DWORD thread_id = 0;
  std::string requested_by;  // the image of the process that asked for it
  std::string caption;
  std::string text;
  UINT style = 0;
  std::vector<int> button_ids;
  std::vector<std::string> buttons;  // their labels without '&': "OK", "Yes", "No", ...
  std::string icon;                  // "information", "warning", "error", "question" or ""
  VirtualMs shown_ms = 0;
  bool answered = false;
  int answer = 0;  // the button id, or IDTIMEOUT
  VirtualMs answered_ms = 0;
};

// Every message box the machine has shown, oldest first.
const std::vector<MessageBoxRecord>& message_boxes(Machine& machine);
// The record of the message box window `hwnd`, or null.
const MessageBoxRecord* message_box_record(Machine& machine, HWND hwnd);

// Shows a message box on the calling simulated thread and returns the answer (0 when the box
// could not be made, with the thread's last error set). `timeout_ms` 0 waits for ever; otherwise
// the box closes by itself after that long and answers IDTIMEOUT. `requested_by` names the asking
// program in the record (empty: the calling process).
int show_message_box(HWND owner, const char* text, const char* caption, UINT style, DWORD timeout_ms = 0,
                     const std::string& requested_by = {});

// Shows a message box on the interactive desktop ("WinSta0\\Default") of `session_id`, made by a
// new thread of that session's csrss.exe (started when the session has none), whatever the
// caller's own session. Called on a simulated thread. With `wait` the caller blocks, without
// handling messages, until the answer or the time-out and gets the button id or IDTIMEOUT; without
// it the caller gets IDASYNC at once and the box stays until it is answered or times out.
int show_session_message_box(DWORD session_id, const std::string& caption, const std::string& text, UINT style,
                             DWORD timeout_ms, bool wait);

}  // namespace ambrix::user
