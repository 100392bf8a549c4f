// The dock service program's entry point. For now the program only proves that it is built for both
// targets and placed on the machine; it does nothing and ends with 0.
#include <windows.h>

int WINAPI WinMain(HINSTANCE instance, HINSTANCE previous, LPSTR command_line, int show) { return 0; }
