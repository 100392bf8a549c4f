// Resource ids of the dock service program.
#pragma once

#define IDS_DRIVER_NOT_WORKING 1
#define IDS_EJECT_SHORTCUT_FILE 3
#define IDS_EJECT_SHORTCUT 4
#define IDS_EJECT_SLEEP_SHORTCUT_FILE 5
#define IDS_EJECT_SLEEP_SHORTCUT 6
#define IDS_PCI_LOCATION 7
#define IDS_DOCKING_NOW 8
#define IDS_UNDOCKING_NOW 9
#define IDS_DOCK_FAILED 10
#define IDS_UNDOCK_FAILED 11
#define IDS_BATTERY_LOW 13
#define IDS_UNDOCK_COMPLETE 14
#define IDS_DOCKED_ON_BATTERY 15
#define IDS_GROUP_PARALLEL 16
#define IDS_GROUP_PORTS 17
#define IDS_GROUP_DOCK_PCI 18
#define IDS_EJECT_DENIED_BY 19
#define IDS_NOT_DETECTED 20
#define IDS_CANNOT_STOP 21
#define IDS_CAPTION 22
#define IDS_WAKE_DEVICE_ON_DOCK 23
#define IDS_1394_DRIVER_NOT_RUNNING 24

// Dialogs of the session processes and their controls.
#define IDD_PROCESSING 100
#define IDD_NOTICE 101
#define IDC_PROCESSING_TEXT 1001
#define IDC_PROCESSING_ICON 1002
#define IDC_NOTICE_DONT_SHOW 1004
#define IDC_NOTICE_TEXT 1005
#define IDC_NOTICE_ICON 1006

// Icons: the program's, the two Start-menu shortcuts', and the eight frames of the processing
// animation (IDI_PROCESSING_FIRST + 0 .. 7).
#define IDI_PROGRAM 200
#define IDI_EJECT_SHORTCUT 201
#define IDI_EJECT_SLEEP_SHORTCUT 202
#define IDI_PROCESSING_FIRST 203
#define IDI_PROCESSING_FRAMES 8
