// Resource ids of the eject helper.
#pragma once

#define IDI_EJECT 107
#define IDI_EJECT_SLEEP 132
#define IDD_UNDOCK 130
#define IDC_EJECT 1000
#define IDC_EJECT_SLEEP 1001
