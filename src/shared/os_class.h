// The operating-system class every program checks before it does anything: 5 on Windows XP
// (NT platform, version 5.1), 0 on any other system, where the programs stay idle.
#pragma once

#include <windows.h>

#define OS_CLASS_OTHER 0
#define OS_CLASS_XP 5

// The class of this system, asked of GetVersionExA on the first call and kept for the life of the
// process.
DWORD OsClass();
