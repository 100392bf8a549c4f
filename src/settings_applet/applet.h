// The suite's control-panel applet "QUILMET Ambrix": a property sheet with the dock service's page
// and the Swapbay page, each shown when its service's settings key can be opened with full access.
// Only one sheet may be open on the machine at a time. The qxeprpj build shows the Swapbay page
// first (QXE_SWAPBAY_PAGE_FIRST), qxeprop the dock page.
#pragma once

#include <windows.h>

#include <cpl.h>

#include "settings_applet/applet_base.h"
#include "settings_applet/resource.h"
#include "shared/everyone_descriptor.h"

extern "C" LONG APIENTRY CPlApplet(HWND control_panel, UINT message, LPARAM parameter1, LPARAM parameter2);

namespace QXE_APPLET_NAMESPACE {

#define QXEXP_PROP_MSG_NAME "QXEXP_PROP_MSG"
#define QXE_HELP_FILE_NAME "QXESRV.HLP"
#define QXE_WINDOW_TEXT_SIZE 261

// A parameter holding this value is not offered on this machine.
const DWORD kNotOffered = 0xFFFFFFFF;

class CQxeApp : public AppletApp {
 public:
  void InitInstance(HINSTANCE module) override;
};

// The process-wide state of the applet.
struct AppletState {
  CQxeApp app;
  UINT prop_message;
  HANDLE settings_event;
  volatile LONG watcher_running;
  HANDLE watcher;
  char window_text[QXE_WINDOW_TEXT_SIZE];
  BOOL sheet_running;
  EveryoneDescriptor descriptor;
  BOOL has_descriptor;
};

AppletState& Applet();

// The settings key of a service, opened with full access; null when it cannot be.
HKEY OpenParameterKey(LPCSTR service);
// A REG_DWORD of the key, or `fallback` when the key or the value cannot be read.
DWORD ReadParameter(LPCSTR service, LPCSTR name, DWORD fallback);
void WriteParameter(LPCSTR service, LPCSTR name, DWORD value);
// Shows WinHelp's pop-up for the control under a help request, from a page's table of
// (control id, help id) pairs ended by a zero pair.
BOOL ShowControlHelp(const HELPINFO* info, const DWORD* pairs);

// The first device whose instance id begins with `prefix` (case ignored), walking the device tree
// depth first: 0 with the id copied, 1 when it does not fit, -1 when there is none or no buffer.
int FindDeviceByPrefix(LPCSTR prefix, LPSTR buffer, DWORD size);

// The dock service's page (dialog 106).
class CQxePropPage : public AppletPage {
 public:
  explicit CQxePropPage(HINSTANCE module);
  BOOL Initialised() const { return initialised_; }

 protected:
  BOOL OnInitDialog() override;
  BOOL OnCommand(WORD id, WORD code) override;
  BOOL OnKillActive() override;
  void OnOK() override;
  BOOL OnHelp(const HELPINFO* info) override;
  BOOL OnMessage(UINT message, WPARAM wparam, LPARAM lparam, LRESULT* result) override;
  void DoDataExchange(BOOL save) override;

 private:
  struct Variables {
    int warm;
    int eject_sleep;
    int wake_check;
    int lpt;
    int undock_message;
    int ac_message;
  };
  void InitialiseWakeAndSleep(DWORD warm, DWORD wake, DWORD sleep_mode);
  void InitialiseLpt();
  void ReadNotifications();
  void BuildHelpTable(BOOL wake_shown);
  void OnWarmClicked();
  void OnEjectSleepClicked();
  // The sleep mode the list shows: 2 hibernate, 1 standby, 0 none selected.
  DWORD SelectedMode() const;
  void WriteIfShown(int id, LPCSTR name, int value);

  Variables vars_ = {1, 0, 0, 0, 0, 0};
  Variables snapshot_ = {};
  DWORD mode_ = 0;
  DWORD initial_mode_ = 0;
  BOOL changed_ = FALSE;
  BOOL initialised_ = FALSE;
  DWORD help_[2 * 13] = {};
  PictureStatic picture_;
};

// The Swapbay page (dialog 108).
class CSwbSrvPage : public AppletPage {
 public:
  explicit CSwbSrvPage(HINSTANCE module);

 protected:
  BOOL OnInitDialog() override;
  BOOL OnCommand(WORD id, WORD code) override;
  void OnOK() override;
  BOOL OnHelp(const HELPINFO* info) override;
  void DoDataExchange(BOOL save) override;

 private:
  void ShowSubOptions();

  int enable_ = 1;
  int hot_ = 1;
  int warm_ = 1;
  int snapshot_enable_ = 0;
  int snapshot_hot_ = 0;
  int snapshot_warm_ = 0;
  DWORD read_warm_ = 0;
  DWORD read_hot_ = 0;
  BOOL changed_ = FALSE;
  PictureStatic picture_;
};

// The sheet: both pages as members, the Swapbay page first.
class CQxePropDlg : public AppletSheet {
 public:
  CQxePropDlg(LPCSTR caption, HWND parent, UINT start_page);

 protected:
  void OnCreate() override;
  void OnInitialized() override;
  BOOL OnMessage(UINT message, WPARAM wparam, LPARAM lparam, LRESULT* result) override;

 private:
  void AddPageIfOffered(AppletPage* page, LPCSTR service);

  CSwbSrvPage swapbay_page_;
  CQxePropPage dock_page_;
};

}  // namespace QXE_APPLET_NAMESPACE
