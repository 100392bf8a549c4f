// The dock service's page: one check box per option, the sleep mode of "Eject PC and Sleep", and
// the notices. A parameter that holds kNotOffered hides its control; options that depend on
// another are disabled while it is off. OK writes what is shown and, when anything changed, tells
// the dock service to reload.
#include <initializer_list>

#include "settings_applet/applet.h"
#include "shared/named_events.h"
#include "shared/names.h"

namespace QXE_APPLET_NAMESPACE {

namespace {

const DWORD kModeOff = 0;
const DWORD kModeStandby = 1;
const DWORD kModeHibernate = 2;
const DWORD kNoTopic = 0xFFFFFFFF;
const char kParallelPortPrefix[] = "ACPI\\PNP040";

// Every option on this page is read through here, so the service name stands in one place. Callers
// compare the result with kNotOffered before they treat it as a switch or a mode.
DWORD ReadDock(LPCSTR name, DWORD fallback) { return ReadParameter(QXESRV_SERVICE_NAME, name, fallback); }

// The top bit, the dialog id in the upper word and the control id in the lower word make one topic
// number. Dialog 0x6C with control 0x3EE would give 0x806C03EE, the form that the Swapbay page's
// table spells out. A control id must fit in 16 bits, or it would run into the dialog id.
DWORD HelpId(UINT control) { return 0x80000000 | (IDD_DOCK_PAGE << 16) | control; }

}  // namespace

CQxePropPage::CQxePropPage(HINSTANCE module) : AppletPage(module, IDD_DOCK_PAGE), picture_(module, IDB_PICTURE) {}

// Covers the check boxes only. The sleep mode list is filled in InitialiseWakeAndSleep and read
// back through SelectedMode.
void CQxePropPage::DoDataExchange(BOOL save) {
  ExchangeCheck(save, IDC_WARM_UNDOCK, &vars_.warm);
  ExchangeCheck(save, IDC_EJECT_SLEEP, &vars_.eject_sleep);
  ExchangeCheck(save, IDC_WAKE_CHECK, &vars_.wake_check);
  ExchangeCheck(save, IDC_LPT_CHECK, &vars_.lpt);
  ExchangeCheck(save, IDC_UNDOCK_MESSAGE, &vars_.undock_message);
  ExchangeCheck(save, IDC_AC_MESSAGE, &vars_.ac_message);
}

// Needs vars_.warm settled by the caller. It changes variables and control states, but the ticks
// appear only with the caller's next UpdateData(FALSE).
void CQxePropPage::InitialiseWakeAndSleep(DWORD warm, DWORD wake, DWORD sleep_mode) {
  const BOOL wake_shown = wake != kNotOffered && warm != kNotOffered;
  if (!wake_shown) {
    ShowItem(IDC_WAKE_CHECK, FALSE);
  } else {
    if (!vars_.warm) EnableItem(IDC_WAKE_CHECK, FALSE);
    vars_.wake_check = wake != 0;
  }
  vars_.eject_sleep = 1;
  // The frame goes only when nothing inside it is left: without warm undock both options are
  // hidden, otherwise both must be hidden on their own account. With warm 1, wake kNotOffered and
  // sleep_mode 1 the frame stays.
  if (warm == kNotOffered || (!wake_shown && sleep_mode == kNotOffered)) ShowItem(IDC_SLEEP_FRAME, FALSE);
  if (sleep_mode == kNotOffered || warm == kNotOffered) {
    vars_.eject_sleep = 0;
    ShowItem(IDC_EJECT_SLEEP, FALSE);
    ShowItem(IDC_SLEEP_MODE_LABEL, FALSE);
    ShowItem(IDC_SLEEP_MODE, FALSE);
  } else {
    // The stored value is kept even if it is not in the list. A value of 3, say, leaves the box
    // ticked with no item selected, and OnKillActive then asks for a choice.
    mode_ = sleep_mode;
    if (sleep_mode == kModeOff) vars_.eject_sleep = 0;
    // Each item carries its mode, so that the page never has to recognise it by its text.
    char text[64];
    HWND list = Item(IDC_SLEEP_MODE);
    const struct {
      UINT text_id;
      DWORD mode;
    } items[] = {{IDS_HIBERNATE, kModeHibernate}, {IDS_STANDBY, kModeStandby}};
    for (const auto& item : items) {
      if (LoadStringA(module_, item.text_id, text, sizeof text) <= 0) continue;
      const LRESULT index = SendMessageA(list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
      // CB_ADDSTRING reports failure as a negative index, which must not reach the calls below as
      // a position.
      if (index < 0) continue;
      SendMessageA(list, CB_SETITEMDATA, static_cast<WPARAM>(index), static_cast<LPARAM>(item.mode));
      if (sleep_mode == item.mode) SendMessageA(list, CB_SETCURSEL, static_cast<WPARAM>(index), 0);
    }
    if (!vars_.warm) {
      EnableItem(IDC_EJECT_SLEEP, FALSE);
      EnableItem(IDC_SLEEP_MODE_LABEL, FALSE);
      EnableItem(IDC_SLEEP_MODE, FALSE);
    }
    // Separate from the test above: with warm undock on and the mode off, the box itself must stay
    // usable while its label and list are disabled.
    if (!vars_.eject_sleep) {
      EnableItem(IDC_SLEEP_MODE_LABEL, FALSE);
      EnableItem(IDC_SLEEP_MODE, FALSE);
    }
  }
  BuildHelpTable(wake_shown);
}

// The Lpt snapshot is taken before the port is looked for: a machine without a parallel port
// shows the box cleared and disabled, and OK writes 0 as a change.
void CQxePropPage::InitialiseLpt() {
  vars_.lpt = 1;
  const DWORD lpt = ReadDock(QXE_VALUE_ENABLE_LPT_CONTROL, 1);
  if (lpt == kNotOffered) {
    vars_.lpt = 0;
    ShowItem(IDC_LPT_CHECK, FALSE);
    snapshot_.lpt = 0;
    return;
  }
  if (lpt == 0) vars_.lpt = 0;
  // With a stored 1 and no port, the snapshot stays 1 while vars_.lpt drops to 0 below; that
  // difference is what OnOK later sees.
  snapshot_.lpt = vars_.lpt;
  char id[MAX_PATH];
  if (FindDeviceByPrefix(kParallelPortPrefix, id, sizeof id) != 0) {
    vars_.lpt = 0;
    EnableItem(IDC_LPT_CHECK, FALSE);
  }
}

// Runs at initialisation and again from OnMessage. It sets only the variables and hides controls;
// the caller's UpdateData(FALSE) moves the values into the boxes.
void CQxePropPage::ReadNotifications() {
  // Starts from 1 on each run, so that a second reading can turn on a notice that an earlier one
  // had cleared.
  vars_.ac_message = 1;
  const DWORD ac = ReadDock(QXE_VALUE_NOTIFY_DOCK_WHEN_DC, 1);
  if (ac == 0 || ac == kNotOffered) vars_.ac_message = 0;
  if (ac == kNotOffered) ShowItem(IDC_AC_MESSAGE, FALSE);
  vars_.undock_message = 1;
  const DWORD undock = ReadDock(QXE_VALUE_NOTIFY_UNDOCK_COMPLETE, 1);
  if (undock == 0 || undock == kNotOffered) vars_.undock_message = 0;
  if (undock == kNotOffered) ShowItem(IDC_UNDOCK_MESSAGE, FALSE);
  if (ac == kNotOffered && undock == kNotOffered) ShowItem(IDC_NOTIFY_GROUP, FALSE);
}

// Hidden controls count as enabled; a disabled control has no topic.
void CQxePropPage::BuildHelpTable(BOOL wake_shown) {
  int n = 0;
  auto add = [&](UINT control, DWORD topic) {
    help_[n++] = control;
    help_[n++] = topic;
  };
  const BOOL warm_enabled = ItemEnabled(IDC_WARM_UNDOCK);
  if (warm_enabled) add(IDC_WARM_UNDOCK, HelpId(IDC_WARM_UNDOCK));
  if (warm_enabled && wake_shown) add(IDC_WAKE_CHECK, HelpId(IDC_WAKE_CHECK));
  if (warm_enabled) {
    add(IDC_EJECT_SLEEP, HelpId(IDC_EJECT_SLEEP));
    add(IDC_SLEEP_MODE_LABEL, kNoTopic);
    add(IDC_SLEEP_MODE, HelpId(IDC_SLEEP_MODE));
  }
  if (ItemEnabled(IDC_LPT_CHECK)) add(IDC_LPT_CHECK, HelpId(IDC_LPT_CHECK));
  if (ItemEnabled(IDC_UNDOCK_MESSAGE)) add(IDC_UNDOCK_MESSAGE, HelpId(IDC_UNDOCK_MESSAGE));
  if (ItemEnabled(IDC_AC_MESSAGE)) add(IDC_AC_MESSAGE, HelpId(IDC_AC_MESSAGE));
  for (UINT frame : {IDC_BEHAVIOUR_GROUP, IDC_SLEEP_FRAME, IDC_NOTIFY_GROUP, IDC_PICTURE}) add(frame, kNoTopic);
  help_[n++] = 0;
  help_[n] = 0;
}

BOOL CQxePropPage::OnInitDialog() {
  const DWORD warm = ReadDock(QXE_VALUE_ENABLE_WARM_UNDOCK, 1);
  // Has to come before InitialiseWakeAndSleep, which disables the dependent controls by
  // vars_.warm.
  if (warm == 0 || warm == kNotOffered) vars_.warm = 0;
  if (warm == kNotOffered) ShowItem(IDC_WARM_UNDOCK, FALSE);
  const DWORD wake = ReadDock(QXE_VALUE_ENABLE_WAKE_ON_CHECK, 0);
  const DWORD sleep_mode = ReadDock(QXE_VALUE_EJECT_AND_SLEEP_MODE, 1);
  // The help table is built from the enabled states as step 9 of the initialisation leaves them,
  // so the Lpt and notification controls are settled first.
  InitialiseLpt();
  ReadNotifications();
  InitialiseWakeAndSleep(warm, wake, sleep_mode);
  UpdateData(FALSE);
  // Copying vars_ whole would replace the Lpt snapshot that InitialiseLpt took on purpose, so it
  // is saved and put back. Without this a stored 1 on a machine with no port would compare as 0
  // against 0, and OK would see no change.
  const int lpt_snapshot = snapshot_.lpt;
  snapshot_ = vars_;
  snapshot_.lpt = lpt_snapshot;
  initial_mode_ = mode_;
  picture_.Attach(Item(IDC_PICTURE));
  UpdateData(FALSE);
  initialised_ = TRUE;
  return TRUE;
}

// Reads the boxes first, because the branches go by the new tick. Switching warm undock off
// disables the dependent options but keeps their ticks, so switching it on again brings back the
// earlier choice.
void CQxePropPage::OnWarmClicked() {
  UpdateData(TRUE);
  const BOOL eject_sleep_shown = ItemVisible(IDC_EJECT_SLEEP);
  if (vars_.warm) {
    EnableItem(IDC_WAKE_CHECK, TRUE);
    if (eject_sleep_shown) {
      EnableItem(IDC_EJECT_SLEEP, TRUE);
      // The list depends on two boxes: it is enabled only when warm undock and eject-and-sleep are
      // both ticked.
      EnableItem(IDC_SLEEP_MODE_LABEL, vars_.eject_sleep != 0);
      EnableItem(IDC_SLEEP_MODE, vars_.eject_sleep != 0);
    }
  } else {
    EnableItem(IDC_WAKE_CHECK, FALSE);
    if (eject_sleep_shown) {
      EnableItem(IDC_SLEEP_MODE_LABEL, FALSE);
      EnableItem(IDC_SLEEP_MODE, FALSE);
      EnableItem(IDC_EJECT_SLEEP, FALSE);
    }
  }
}

void CQxePropPage::OnEjectSleepClicked() {
  UpdateData(TRUE);
  EnableItem(IDC_SLEEP_MODE_LABEL, vars_.eject_sleep != 0);
  EnableItem(IDC_SLEEP_MODE, vars_.eject_sleep != 0);
}

BOOL CQxePropPage::OnCommand(WORD id, WORD code) {
  // Only the two boxes that others depend on need a reaction here; the rest are read when the page
  // is left or OK is carried out.
  if (code != BN_CLICKED) return FALSE;
  if (id == IDC_WARM_UNDOCK) OnWarmClicked();
  else if (id == IDC_EJECT_SLEEP) OnEjectSleepClicked();
  else return FALSE;
  return TRUE;
}

// kModeOff also stands for "no usable choice": it is returned when nothing is selected
// (CB_GETCURSEL gives -1) and when the item's data is neither of the two modes.
DWORD CQxePropPage::SelectedMode() const {
  HWND list = Item(IDC_SLEEP_MODE);
  const LRESULT index = SendMessageA(list, CB_GETCURSEL, 0, 0);
  if (index < 0) return kModeOff;
  const LRESULT mode = SendMessageA(list, CB_GETITEMDATA, static_cast<WPARAM>(index), 0);
  return mode == static_cast<LRESULT>(kModeHibernate) || mode == static_cast<LRESULT>(kModeStandby)
             ? static_cast<DWORD>(mode)
             : kModeOff;
}

// Holds the page while eject-and-sleep is ticked without a mode. A hidden box is passed over,
// since the user could not correct it.
BOOL CQxePropPage::OnKillActive() {
  UpdateData(TRUE);
  if (!ItemVisible(IDC_EJECT_SLEEP) || vars_.eject_sleep != 1) return TRUE;
  if (SelectedMode() != kModeOff) return TRUE;
  Message(IDS_SELECT_SLEEP_MODE, IDS_APPLET_NAME, MB_ICONINFORMATION);
  return FALSE;
}

// A hidden control stands for a parameter that holds kNotOffered. Writing its 0 or 1 would replace
// that marker, and the option would appear the next time the page opens.
void CQxePropPage::WriteIfShown(int id, LPCSTR name, int value) {
  if (ItemVisible(id)) WriteParameter(QXESRV_SERVICE_NAME, name, static_cast<DWORD>(value));
}

void CQxePropPage::OnOK() {
  UpdateData(TRUE);
  // Starting from the initial mode means that a path which writes no mode also counts as no change
  // of mode.
  mode_ = initial_mode_;
  if (ItemVisible(IDC_EJECT_SLEEP)) {
    if (vars_.eject_sleep == 1) {
      const DWORD selected = SelectedMode();
      if (selected != kModeOff) {
        WriteParameter(QXESRV_SERVICE_NAME, QXE_VALUE_EJECT_AND_SLEEP_MODE, selected);
        mode_ = selected;
      }
    } else {
      WriteParameter(QXESRV_SERVICE_NAME, QXE_VALUE_EJECT_AND_SLEEP_MODE, kModeOff);
      mode_ = kModeOff;
    }
  }
  WriteIfShown(IDC_WARM_UNDOCK, QXE_VALUE_ENABLE_WARM_UNDOCK, vars_.warm);
  WriteIfShown(IDC_WAKE_CHECK, QXE_VALUE_ENABLE_WAKE_ON_CHECK, vars_.wake_check);
  WriteIfShown(IDC_LPT_CHECK, QXE_VALUE_ENABLE_LPT_CONTROL, vars_.lpt);
  WriteIfShown(IDC_AC_MESSAGE, QXE_VALUE_NOTIFY_DOCK_WHEN_DC, vars_.ac_message);
  WriteIfShown(IDC_UNDOCK_MESSAGE, QXE_VALUE_NOTIFY_UNDOCK_COMPLETE, vars_.undock_message);
  // The values above are written whether or not they differ; the comparison only decides about the
  // notice to the service. The mode is compared too: going from standby (1) to hibernate (2)
  // leaves every check box as it was.
  const BOOL differs = vars_.warm != snapshot_.warm || vars_.wake_check != snapshot_.wake_check ||
                       vars_.lpt != snapshot_.lpt || vars_.undock_message != snapshot_.undock_message ||
                       vars_.eject_sleep != snapshot_.eject_sleep || vars_.ac_message != snapshot_.ac_message ||
                       mode_ != initial_mode_;
  if (!differs) return;
  changed_ = TRUE;
  // Comes after the writes, so that a service woken by the event reads the new values. If the
  // event does not exist the call just returns FALSE, and the settings stay written.
  SignalNamedEvent(QXE_CPL_SETTINGS_EVENT);
}

BOOL CQxePropPage::OnHelp(const HELPINFO* info) { return ShowControlHelp(info, help_); }

// The dock service changed a notice setting itself: show the new values, and take them as the
// page's starting point so that OK does not count them as the user's change.
BOOL CQxePropPage::OnMessage(UINT message, WPARAM, LPARAM, LRESULT* result) {
  // The test for 0 keeps an unset prop_message from matching WM_NULL, whose number is 0.
  if (message != Applet().prop_message || message == 0) return FALSE;
  ReadNotifications();
  snapshot_.ac_message = vars_.ac_message;
  snapshot_.undock_message = vars_.undock_message;
  UpdateData(FALSE);
  *result = 1;
  return TRUE;
}

}  // namespace QXE_APPLET_NAMESPACE
