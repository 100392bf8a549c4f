// The display profile keeper's entry: the single-instance and command-line checks, the dock
// device list and the profile object around the message loop.
#include <windows.h>

#include <new>

#include "display_keeper/display_keeper.h"
#include "process_local.h"

namespace {

ProcessLocal<KeeperState> keeper_state;

// The main thread owns the dock device list and the profile object: they go when it leaves
// WinMain, also when the process ends under it in the message loop.
struct KeeperObjects {
  ~KeeperObjects() {
    KeeperState& s = Keeper();
    delete s.profile;
    s.profile = NULL;
    delete s.dock_list;
    s.dock_list = NULL;
  }
};

void RunMessageLoop() {
  MSG msg;
  while (GetMessageA(&msg, NULL, 0, 0) > 0) {
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
  }
}

}  // namespace

KeeperState& Keeper() { return *keeper_state; }

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR command_line, int) {
  if (FindWindowA(QXERZCTL_CLASS, QXERZCTL_WINDOW_TITLE)) return 0;
  if (!command_line || lstrcmpiA(command_line, "/Service") != 0) return 0;
  if (!RegisterKeeperClass(instance)) return 0;
  KeeperState& s = Keeper();
  ZeroMemory(&s, sizeof s);
  s.instance = instance;
  // Either object may be missing; without the list every dock state counts as undocked.
  KeeperObjects objects;
  s.dock_list = new (std::nothrow) CDockDevList;
  s.profile = new (std::nothrow) CDisplayProfile(s.dock_list);
  HWND window = CreateKeeperWindow(instance);
  if (window) {
    ShowWindow(window, SW_HIDE);
    RunMessageLoop();
  }
  return 0;
}
