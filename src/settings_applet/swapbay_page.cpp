// The Swapbay page: the main switch and, while it is on, hot and warm swap. OK writes the switches
// and, when anything changed, tells the Swapbay client of this session, which passes the change on
// to the service.
#include <initializer_list>

#include "settings_applet/applet.h"
#include "shared/names.h"

namespace QXE_APPLET_NAMESPACE {

namespace {

const DWORD kNoTopic = 0xFFFFFFFF;
const DWORD kHelp[] = {IDC_SWAPBAY_HOT,   0x806C03EE, IDC_SWAPBAY_ENABLE, 0x806C03ED, IDC_SWAPBAY_WARM, 0x806C03EF,
                       IDC_SWAPBAY_GROUP, kNoTopic,   IDC_PICTURE,        kNoTopic,   0,                0};

DWORD ReadSwapbay(LPCSTR name) { return ReadParameter(QXESWB_SERVICE_NAME, name, 1); }

// 0 and kNotOffered clear a switch (kNotOffered also disables its box).
void ClearWhenOff(DWORD value, int* variable) {
  if (value == 0 || value == kNotOffered) *variable = 0;
}

}  // namespace

CSwbSrvPage::CSwbSrvPage(HINSTANCE module) : AppletPage(module, IDD_SWAPBAY_PAGE), picture_(module, IDB_PICTURE) {}

void CSwbSrvPage::DoDataExchange(BOOL save) {
  ExchangeCheck(save, IDC_SWAPBAY_ENABLE, &enable_);
  ExchangeCheck(save, IDC_SWAPBAY_HOT, &hot_);
  ExchangeCheck(save, IDC_SWAPBAY_WARM, &warm_);
}

// By the style bit, as the sub-options are shown and hidden before the page is on screen.
void CSwbSrvPage::ShowSubOptions() {
  for (int id : {IDC_SWAPBAY_HOT, IDC_SWAPBAY_WARM}) {
    HWND item = Item(id);
    const LONG style = GetWindowLongA(item, GWL_STYLE);
    SetWindowLongA(item, GWL_STYLE, enable_ ? (style | WS_VISIBLE) : (style & ~WS_VISIBLE));
  }
}

BOOL CSwbSrvPage::OnInitDialog() {
  const DWORD enable = ReadSwapbay(QXESWB_VALUE_ENABLE);
  ClearWhenOff(enable, &enable_);
  if (enable == kNotOffered) EnableItem(IDC_SWAPBAY_ENABLE, FALSE);
  read_warm_ = ReadSwapbay(QXESWB_VALUE_WARM_ENABLE);
  ClearWhenOff(read_warm_, &warm_);
  if (read_warm_ == kNotOffered) EnableItem(IDC_SWAPBAY_WARM, FALSE);
  read_hot_ = ReadSwapbay(QXESWB_VALUE_HOT_ENABLE);
  ClearWhenOff(read_hot_, &hot_);
  if (read_hot_ == kNotOffered) EnableItem(IDC_SWAPBAY_HOT, FALSE);
  ShowSubOptions();
  snapshot_enable_ = enable_;
  snapshot_warm_ = warm_;
  snapshot_hot_ = hot_;
  picture_.Attach(Item(IDC_PICTURE));
  UpdateData(FALSE);
  return TRUE;
}

BOOL CSwbSrvPage::OnCommand(WORD id, WORD code) {
  if (id != IDC_SWAPBAY_ENABLE || code != BN_CLICKED) return FALSE;
  UpdateData(TRUE);
  ShowSubOptions();
  RedrawWindow(Handle(), NULL, NULL, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW | RDW_ALLCHILDREN);
  return TRUE;
}

void CSwbSrvPage::OnOK() {
  UpdateData(TRUE);
  if (ItemEnabled(IDC_SWAPBAY_ENABLE)) {
    WriteParameter(QXESWB_SERVICE_NAME, QXESWB_VALUE_ENABLE, static_cast<DWORD>(enable_));
    if (read_warm_ != kNotOffered)
      WriteParameter(QXESWB_SERVICE_NAME, QXESWB_VALUE_WARM_ENABLE, static_cast<DWORD>(warm_));
    if (read_hot_ != kNotOffered)
      WriteParameter(QXESWB_SERVICE_NAME, QXESWB_VALUE_HOT_ENABLE, static_cast<DWORD>(hot_));
  }
  if (enable_ == snapshot_enable_ && warm_ == snapshot_warm_ && hot_ == snapshot_hot_) return;
  changed_ = TRUE;
  HWND client = FindWindowA(QXESWB_CLIENT_CLASS, QXESWB_CLIENT_TITLE);
  if (client) SendNotifyMessageA(client, WM_SWB_SETTINGS, 0, 0);
}

BOOL CSwbSrvPage::OnHelp(const HELPINFO* info) { return ShowControlHelp(info, kHelp); }

}  // namespace QXE_APPLET_NAMESPACE
