#include "dock_service/message_events.h"

BOOL BeginMessageEventThreads() { return FALSE; }
void EndMessageEventThreads() {}
ServiceStatusRecord* StatusRecord() { return NULL; }
BOOL IsMenuStatusSet() { return FALSE; }
