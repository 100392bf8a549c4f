// The power policy library: what the machine's power management allows. Programs usually bind it
// at run time (LoadLibraryA("powrprof.dll")), since a machine may not have it.
#pragma once

#include "windef.h"

#ifdef __cplusplus
extern "C" {
#endif

// TRUE when the machine can go to standby.
BOOLEAN WINAPI IsPwrSuspendAllowed(void);
// TRUE when the machine can hibernate and hibernation is switched on.
BOOLEAN WINAPI IsPwrHibernateAllowed(void);

#ifdef __cplusplus
}
#endif
