#include "dock_service/eject_sleep.h"

LRESULT EjectAndSleep() { return 0; }
BOOL Standby(BOOL) { return FALSE; }
BOOL Hibernate(BOOL) { return FALSE; }
BOOL CanHibernate() { return FALSE; }
BOOLEAN PwrSuspendAllowed() { return FALSE; }
BOOLEAN PwrHibernateAllowed() { return FALSE; }
