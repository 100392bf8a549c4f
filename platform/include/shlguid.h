// Class and interface identifiers of the shell.
#pragma once

#include "guiddef.h"

// {00021401-0000-0000-C000-000000000046}: the shell link (shortcut) class.
EXTERN_C const CLSID CLSID_ShellLink;
// {000214EE-0000-0000-C000-000000000046}
EXTERN_C const IID IID_IShellLinkA;

#define IID_IShellLink IID_IShellLinkA
