// "Eject PC and Sleep": undock, then standby or hibernate as EjectAndSleepMode says.
#pragma once

#include <windows.h>

// The CMD_EJECT_SLEEP request; 0 when the mode is 0 or the PC is not docked.
LRESULT EjectAndSleep();

// Hand a standby or hibernate request to the system; 1 when it was handed over.
BOOL Standby(BOOL force);
BOOL Hibernate(BOOL force);
BOOL CanHibernate();

// IsPwrSuspendAllowed and IsPwrHibernateAllowed of "PowrProf.dll", loaded for each call; 0 when
// the library or the function is missing.
BOOLEAN PwrSuspendAllowed();
BOOLEAN PwrHibernateAllowed();
