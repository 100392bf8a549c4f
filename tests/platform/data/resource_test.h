// Ids of resource_test.rc, shared by the script and the tests that load it.
#pragma once
// The SDK's windows.h leaves IDC_STATIC to the resource editors' headers.
#ifndef IDC_STATIC
#define IDC_STATIC (-1)
#endif


#define IDS_HELLO 100
#define IDS_LONG 101
#define IDS_ESCAPES 102
#define IDS_ENGLISH_IN_BLOCK 103
#define IDS_JOINED 104
#define IDS_EMPTY 105
#define IDS_ENGLISH_BLOCK 200

#define IDI_APP 10
#define IDI_BIG 11
#define IDB_PICTURE 20

#define IDD_NOTICE 101
#define IDD_PROCESSING 100

#define IDC_TEXT 1005
#define IDC_CHECK 1004
#define IDC_NOTICE_ICON 1006
#define IDC_EDIT 1007
#define IDC_COMBO 1008
#define IDC_GROUP 1009
#define IDC_CENTRE 1010
#define IDC_RIGHT 1011
#define IDC_PLAIN 1012
#define IDC_LIST 1013
#define IDC_FRAME 1014
#define IDC_CUSTOM 1015
#define IDC_RADIO 1016
#define IDC_PROGRESS_TEXT 1001
#define IDC_PROGRESS_ICON 1002
