#include "dock_service/shortcuts.h"

void UpdateShortcuts(DWORD) {}
