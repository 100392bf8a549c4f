// kernel32 and the security half of advapi32: processes, threads, synchronisation, files,
// mappings, modules, strings and versions, as far as the suite calls them.
#pragma once

#include "windef.h"
#include "winerror.h"
#include "winnt.h"

#ifdef __cplusplus
extern "C" {
#endif

// A timeout argument that shares its bits with WAIT_FAILED, which is a result; the two are never
// compared with each other.
#define INFINITE 0xFFFFFFFF
// WaitForMultipleObjects returns this plus the index of the object that ended the wait, so a
// result of 2 means lpHandles[2] when bWaitAll is FALSE.
#define WAIT_OBJECT_0 ((DWORD)STATUS_WAIT_0)
// The wait did obtain the mutex, but its former owner ended without releasing it. The caller now
// owns it and must release it, and should check the data it guards, which may be half updated.
#define WAIT_ABANDONED ((DWORD)STATUS_ABANDONED_WAIT_0)
#define WAIT_ABANDONED_0 ((DWORD)STATUS_ABANDONED_WAIT_0)
#define WAIT_TIMEOUT 258L
#define WAIT_FAILED ((DWORD)0xFFFFFFFF)
#define WAIT_IO_COMPLETION 0x000000C0L
// The cast through LONG_PTR widens -1 to the size of a pointer before it becomes a handle.
// CreateFile and FindFirstFile report failure with this value, while CreateEvent, CreateMutex,
// CreateFileMapping and OpenProcess return null, so the test must suit the call.
#define INVALID_HANDLE_VALUE ((HANDLE)(LONG_PTR)-1)
#define INVALID_FILE_ATTRIBUTES ((DWORD)-1)
// Can also be the true low half of a large file's size. When GetFileSize is given a high part,
// only GetLastError tells the two apart.
#define INVALID_FILE_SIZE ((DWORD)0xFFFFFFFF)
// Ambiguous in the same way for positions beyond 4 GB: call SetLastError(0) before SetFilePointer
// and look at GetLastError afterwards.
#define INVALID_SET_FILE_POINTER ((DWORD)-1)

// Set nLength to the size of the struct. A null lpSecurityDescriptor gives the object the default
// security of the caller's token, which differs from a descriptor with a null DACL, where everyone
// gets full access.
typedef struct _SECURITY_ATTRIBUTES {
  DWORD nLength;
  LPVOID lpSecurityDescriptor;
  BOOL bInheritHandle;
} SECURITY_ATTRIBUTES, *PSECURITY_ATTRIBUTES, *LPSECURITY_ATTRIBUTES;

// The system writes into this record while a request is pending, so it must stay in place,
// unshared with other requests, until the operation completes. A local variable must not go out of
// scope before then.
typedef struct _OVERLAPPED {
  ULONG_PTR Internal;
  ULONG_PTR InternalHigh;
  // The low half of the file position: 5 GB, 0x140000000, is stored as Offset 0x40000000 and
  // OffsetHigh 1.
  DWORD Offset;
  DWORD OffsetHigh;
  HANDLE hEvent;
} OVERLAPPED, *LPOVERLAPPED;

// Errors and handles
DWORD WINAPI GetLastError(void);
void WINAPI SetLastError(DWORD dwErrCode);
// For kernel objects only. Search handles go to FindClose, event-log handles to
// DeregisterEventSource, registered waits to UnregisterWait or UnregisterWaitEx, and modules to
// FreeLibrary.
BOOL WINAPI CloseHandle(HANDLE hObject);
// The source handle is closed even if the duplication fails, so it must not be used or closed
// again afterwards.
#define DUPLICATE_CLOSE_SOURCE 0x00000001
#define DUPLICATE_SAME_ACCESS 0x00000002
BOOL WINAPI DuplicateHandle(HANDLE hSourceProcessHandle, HANDLE hSourceHandle, HANDLE hTargetProcessHandle,
                            LPHANDLE lpTargetHandle, DWORD dwDesiredAccess, BOOL bInheritHandle, DWORD dwOptions);

// Processes
#define CREATE_SUSPENDED 0x00000004
#define DETACHED_PROCESS 0x00000008
#define CREATE_NEW_CONSOLE 0x00000010
#define NORMAL_PRIORITY_CLASS 0x00000020
#define CREATE_NEW_PROCESS_GROUP 0x00000200
// Needed when lpEnvironment points to wide characters; without it the block is read as ANSI text,
// even by CreateProcess's wide relatives.
#define CREATE_UNICODE_ENVIRONMENT 0x00000400
#define CREATE_NO_WINDOW 0x08000000
// The STARTF flags state which members of the startup record count: wShowWindow is ignored unless
// this bit is in dwFlags.
#define STARTF_USESHOWWINDOW 0x00000001
// Makes the three standard handles count. They must be inheritable and bInheritHandles must be
// TRUE, or the child cannot use them.
#define STARTF_USESTDHANDLES 0x00000100

// Zero the whole record and set cb to its size before use, since leftover values in dwFlags or the
// pointers would be taken as requests.
typedef struct _STARTUPINFOA {
  DWORD cb;
  LPSTR lpReserved;
  LPSTR lpDesktop;
  LPSTR lpTitle;
  DWORD dwX;
  DWORD dwY;
  DWORD dwXSize;
  DWORD dwYSize;
  DWORD dwXCountChars;
  DWORD dwYCountChars;
  DWORD dwFillAttribute;
  DWORD dwFlags;
  WORD wShowWindow;
  WORD cbReserved2;
  LPBYTE lpReserved2;
  HANDLE hStdInput;
  HANDLE hStdOutput;
  HANDLE hStdError;
} STARTUPINFOA, *LPSTARTUPINFOA;
typedef STARTUPINFOA STARTUPINFO;

// On success the caller owns both handles and must close both, even if it needs neither. Closing
// them does not end the process. The process ID may be reused once the process has ended and its
// handles are closed.
typedef struct _PROCESS_INFORMATION {
  HANDLE hProcess;
  HANDLE hThread;
  DWORD dwProcessId;
  DWORD dwThreadId;
} PROCESS_INFORMATION, *PPROCESS_INFORMATION, *LPPROCESS_INFORMATION;

// With a null lpApplicationName the program is taken from the start of lpCommandLine, so a path
// with spaces needs quotes there. The command line is a non-const pointer: pass a writable buffer,
// not a literal.
BOOL WINAPI CreateProcessA(LPCSTR lpApplicationName, LPSTR lpCommandLine, LPSECURITY_ATTRIBUTES lpProcessAttributes,
                           LPSECURITY_ATTRIBUTES lpThreadAttributes, BOOL bInheritHandles, DWORD dwCreationFlags,
                           LPVOID lpEnvironment, LPCSTR lpCurrentDirectory, LPSTARTUPINFOA lpStartupInfo,
                           LPPROCESS_INFORMATION lpProcessInformation);
#define CreateProcess CreateProcessA
void WINAPI ExitProcess(UINT uExitCode);
// Only starts the termination; wait on the process handle to know that it has finished. The DLLs
// in the process get no detach call.
BOOL WINAPI TerminateProcess(HANDLE hProcess, UINT uExitCode);
// Stores 259 (STILL_ACTIVE) while the process runs. A process may also exit with 259, so a wait
// with timeout 0 is the surer test of whether it is alive.
BOOL WINAPI GetExitCodeProcess(HANDLE hProcess, LPDWORD lpExitCode);
// Returns a pseudo handle that needs no closing and means whichever process uses it.
// DuplicateHandle turns it into a real one to give to another process.
HANDLE WINAPI GetCurrentProcess(void);
DWORD WINAPI GetCurrentProcessId(void);
HANDLE WINAPI OpenProcess(DWORD dwDesiredAccess, BOOL bInheritHandle, DWORD dwProcessId);
BOOL WINAPI ProcessIdToSessionId(DWORD dwProcessId, DWORD* pSessionId);
DWORD WINAPI GetProcessId(HANDLE Process);
LPSTR WINAPI GetCommandLineA(void);
#define GetCommandLine GetCommandLineA
void WINAPI GetStartupInfoA(LPSTARTUPINFOA lpStartupInfo);

// Threads
typedef DWORD(WINAPI* PTHREAD_START_ROUTINE)(LPVOID lpThreadParameter);
typedef PTHREAD_START_ROUTINE LPTHREAD_START_ROUTINE;
#define THREAD_PRIORITY_LOWEST (-2)
#define THREAD_PRIORITY_BELOW_NORMAL (-1)
#define THREAD_PRIORITY_NORMAL 0
#define THREAD_PRIORITY_HIGHEST 2
#define THREAD_PRIORITY_ABOVE_NORMAL 1
#define THREAD_PRIORITY_TIME_CRITICAL 15
#define THREAD_PRIORITY_IDLE (-15)
// The largest int, far outside the priority range of -15 to 15, so GetThreadPriority can report
// failure without clashing with a real priority.
#define THREAD_PRIORITY_ERROR_RETURN (0x7fffffff)

// lpParameter is handed over as a bare pointer, so what it points to must live until the new
// thread has finished with it. The returned handle must be closed; that does not stop the thread.
HANDLE WINAPI CreateThread(LPSECURITY_ATTRIBUTES lpThreadAttributes, SIZE_T dwStackSize,
                           LPTHREAD_START_ROUTINE lpStartAddress, LPVOID lpParameter, DWORD dwCreationFlags,
                           LPDWORD lpThreadId);
void WINAPI ExitThread(DWORD dwExitCode);
// Stops the thread at an arbitrary point without cleanup: locks it holds in the process, such as
// the heap's, can stay locked for good.
BOOL WINAPI TerminateThread(HANDLE hThread, DWORD dwExitCode);
BOOL WINAPI GetExitCodeThread(HANDLE hThread, LPDWORD lpExitCode);
HANDLE WINAPI GetCurrentThread(void);
DWORD WINAPI GetCurrentThreadId(void);
BOOL WINAPI SetThreadPriority(HANDLE hThread, int nPriority);
int WINAPI GetThreadPriority(HANDLE hThread);
// Returns the previous suspend count, or (DWORD)-1 on failure. A thread made with CREATE_SUSPENDED
// has count 1, so one call returns 1 and lets it run.
DWORD WINAPI ResumeThread(HANDLE hThread);
DWORD WINAPI SuspendThread(HANDLE hThread);

// TimerOrWaitFired is TRUE when the timeout elapsed and FALSE when the object was signalled.
typedef void(CALLBACK* WAITORTIMERCALLBACK)(PVOID lpParameter, BOOLEAN TimerOrWaitFired);
#define WT_EXECUTEDEFAULT 0x00000000
#define WT_EXECUTEINIOTHREAD 0x00000001
#define WT_EXECUTEINWAITTHREAD 0x00000004
// Without this flag the wait is rearmed after each callback, so an object that stays signalled,
// such as a manual-reset event or an ended process, triggers callback after callback. Even a
// one-shot wait must still be unregistered.
#define WT_EXECUTEONLYONCE 0x00000008
#define WT_EXECUTELONGFUNCTION 0x00000010
BOOL WINAPI RegisterWaitForSingleObject(PHANDLE phNewWaitObject, HANDLE hObject, WAITORTIMERCALLBACK Callback,
                                        PVOID Context, ULONG dwMilliseconds, ULONG dwFlags);
// With INVALID_HANDLE_VALUE as CompletionEvent the call blocks until running callbacks have
// returned, after which their context can be freed. Doing that from inside the callback itself
// would deadlock.
BOOL WINAPI UnregisterWaitEx(HANDLE WaitHandle, HANDLE CompletionEvent);
// Does not wait for a running callback; it then fails with ERROR_IO_PENDING, and the callback's
// context must not be freed yet.
BOOL WINAPI UnregisterWait(HANDLE WaitHandle);

// Synchronisation
HANDLE WINAPI CreateEventA(LPSECURITY_ATTRIBUTES lpEventAttributes, BOOL bManualReset, BOOL bInitialState,
                           LPCSTR lpName);
HANDLE WINAPI OpenEventA(DWORD dwDesiredAccess, BOOL bInheritHandle, LPCSTR lpName);
BOOL WINAPI SetEvent(HANDLE hEvent);
BOOL WINAPI ResetEvent(HANDLE hEvent);
// Releases only threads that are waiting at that instant and leaves the event reset, so a thread
// that arrives a moment later misses it.
BOOL WINAPI PulseEvent(HANDLE hEvent);
// If the name exists, the call still succeeds and GetLastError gives ERROR_ALREADY_EXISTS; this is
// the usual test for a second instance. bInitialOwner is then ignored, so the caller does not own
// the mutex.
HANDLE WINAPI CreateMutexA(LPSECURITY_ATTRIBUTES lpMutexAttributes, BOOL bInitialOwner, LPCSTR lpName);
HANDLE WINAPI OpenMutexA(DWORD dwDesiredAccess, BOOL bInheritHandle, LPCSTR lpName);
// Must be called by the owning thread, once for each successful wait.
BOOL WINAPI ReleaseMutex(HANDLE hMutex);
DWORD WINAPI WaitForSingleObject(HANDLE hHandle, DWORD dwMilliseconds);
// Takes at most 64 handles. If several are signalled and bWaitAll is FALSE, the lowest index is
// reported, so earlier handles have priority.
DWORD WINAPI WaitForMultipleObjects(DWORD nCount, const HANDLE* lpHandles, BOOL bWaitAll, DWORD dwMilliseconds);
void WINAPI Sleep(DWORD dwMilliseconds);
// Wraps to 0 after about 49.7 days. Unsigned subtraction survives that: 0x10 - 0xFFFFFFF0 = 0x20,
// or 32 ms, whereas comparing two tick values directly does not.
DWORD WINAPI GetTickCount(void);
#define CreateEvent CreateEventA
#define OpenEvent OpenEventA
#define CreateMutex CreateMutexA
#define OpenMutex OpenMutexA

// File mappings
#define FILE_MAP_COPY SECTION_QUERY
#define FILE_MAP_WRITE SECTION_MAP_WRITE
#define FILE_MAP_READ SECTION_MAP_READ
#define FILE_MAP_ALL_ACCESS SECTION_ALL_ACCESS
// With INVALID_HANDLE_VALUE as hFile the memory is backed by the paging file and a size must be
// given. If the name exists, the existing mapping is opened with its own size and GetLastError
// gives ERROR_ALREADY_EXISTS.
HANDLE WINAPI CreateFileMappingA(HANDLE hFile, LPSECURITY_ATTRIBUTES lpFileMappingAttributes, DWORD flProtect,
                                 DWORD dwMaximumSizeHigh, DWORD dwMaximumSizeLow, LPCSTR lpName);
HANDLE WINAPI OpenFileMappingA(DWORD dwDesiredAccess, BOOL bInheritHandle, LPCSTR lpName);
// The offset must be a multiple of the allocation granularity, normally 64 KB. A length of 0 maps
// to the end of the mapping. A view keeps the mapping alive after its handle is closed, until
// UnmapViewOfFile.
LPVOID WINAPI MapViewOfFile(HANDLE hFileMappingObject, DWORD dwDesiredAccess, DWORD dwFileOffsetHigh,
                            DWORD dwFileOffsetLow, SIZE_T dwNumberOfBytesToMap);
BOOL WINAPI UnmapViewOfFile(LPCVOID lpBaseAddress);
#define CreateFileMapping CreateFileMappingA
#define OpenFileMapping OpenFileMappingA

// Modules
HMODULE WINAPI LoadLibraryA(LPCSTR lpLibFileName);
// Lowers the module's reference count and unloads it at zero; addresses from GetProcAddress are
// invalid from then on.
BOOL WINAPI FreeLibrary(HMODULE hLibModule);
// The result must be cast to the function's exact type, calling convention included, and is null
// if the export is missing.
FARPROC WINAPI GetProcAddress(HMODULE hModule, LPCSTR lpProcName);
// Takes no reference, so the result must not go to FreeLibrary. A null name gives the module of
// the executable.
HMODULE WINAPI GetModuleHandleA(LPCSTR lpModuleName);
DWORD WINAPI GetModuleFileNameA(HMODULE hModule, LPSTR lpFilename, DWORD nSize);
BOOL WINAPI DisableThreadLibraryCalls(HMODULE hLibModule);
#define LoadLibrary LoadLibraryA
#define GetModuleHandle GetModuleHandleA
#define GetModuleFileName GetModuleFileNameA

// Memory
#define GMEM_FIXED 0x0000
// Yields a handle and not an address: GlobalLock gives the pointer, and GlobalUnlock must balance
// it.
#define GMEM_MOVEABLE 0x0002
#define GMEM_ZEROINIT 0x0040
#define GPTR (GMEM_FIXED | GMEM_ZEROINIT)
#define LMEM_FIXED 0x0000
#define LMEM_ZEROINIT 0x0040
#define LPTR (LMEM_FIXED | LMEM_ZEROINIT)
HLOCAL WINAPI LocalAlloc(UINT uFlags, SIZE_T uBytes);
// Returns null on success and the handle itself on failure, the reverse of the allocation calls.
HLOCAL WINAPI LocalFree(HLOCAL hMem);
HGLOBAL WINAPI GlobalAlloc(UINT uFlags, SIZE_T dwBytes);
HGLOBAL WINAPI GlobalFree(HGLOBAL hMem);
LPVOID WINAPI GlobalLock(HGLOBAL hMem);
BOOL WINAPI GlobalUnlock(HGLOBAL hMem);
#define HEAP_ZERO_MEMORY 0x00000008
HANDLE WINAPI GetProcessHeap(void);
LPVOID WINAPI HeapAlloc(HANDLE hHeap, DWORD dwFlags, SIZE_T dwBytes);
BOOL WINAPI HeapFree(HANDLE hHeap, DWORD dwFlags, LPVOID lpMem);
// A plain memset, which the compiler may drop when the buffer is not read again. Use
// SecureZeroMemory below for secrets.
#define ZeroMemory(d, n) memset((d), 0, (n))
#define CopyMemory(d, s, n) memcpy((d), (s), (n))
// The length comes before the value here, the opposite of memset's order.
#define FillMemory(d, n, v) memset((d), (v), (n))
// A fill that the compiler may not leave out, for buffers that held a secret.
static inline PVOID SecureZeroMemory(PVOID destination, SIZE_T length) {
  // Stores through a volatile pointer count as observable behaviour, so the loop stays even if the
  // buffer is never read again. A length of 0 writes nothing.
  volatile char* p = (volatile char*)destination;
  while (length--) *p++ = 0;
  // Returns the original argument, because p has moved past the end of the buffer.
  return destination;
}

// Interlocked operations.
static inline LONG InterlockedExchange(LONG volatile* target, LONG value) {
  // Stores the new value and returns the old one in a single step. With a flag at 0, of several
  // threads that exchange in 1 only one gets 0 back, which makes it a run-once guard.
  return __atomic_exchange_n(target, value, __ATOMIC_SEQ_CST);
}
// Swapping in null lets exactly one thread take over a shared pointer and free it.
static inline PVOID InterlockedExchangePointer(PVOID volatile* target, PVOID value) {
  return __atomic_exchange_n(target, value, __ATOMIC_SEQ_CST);
}

// Strings
int WINAPI lstrlenA(LPCSTR lpString);
// iMaxLength counts the terminating NUL: copying "hello" with 4 stores "hel" and a NUL.
LPSTR WINAPI lstrcpynA(LPSTR lpString1, LPCSTR lpString2, int iMaxLength);
LPSTR WINAPI lstrcpyA(LPSTR lpString1, LPCSTR lpString2);
LPSTR WINAPI lstrcatA(LPSTR lpString1, LPCSTR lpString2);
// Compares by the rules of the user's locale, not by byte value, so its order can differ from
// strcmp's.
int WINAPI lstrcmpA(LPCSTR lpString1, LPCSTR lpString2);
int WINAPI lstrcmpiA(LPCSTR lpString1, LPCSTR lpString2);
BOOL WINAPI IsBadStringPtrA(LPCSTR lpsz, UINT_PTR ucchMax);
#define lstrlen lstrlenA
#define lstrcpyn lstrcpynA
#define lstrcpy lstrcpyA
#define lstrcat lstrcatA
#define lstrcmp lstrcmpA
#define lstrcmpi lstrcmpiA
#define IsBadStringPtr IsBadStringPtrA

// Files
#define GENERIC_READ_WRITE (GENERIC_READ | GENERIC_WRITE)
#define CREATE_NEW 1
#define CREATE_ALWAYS 2
#define OPEN_EXISTING 3
#define OPEN_ALWAYS 4
// Fails if the file does not exist, and needs GENERIC_WRITE access.
#define TRUNCATE_EXISTING 5
#define FILE_FLAG_OVERLAPPED 0x40000000
// File offsets and lengths must then be multiples of the sector size, and buffers suitably
// aligned.
#define FILE_FLAG_NO_BUFFERING 0x20000000
#define FILE_BEGIN 0
#define FILE_CURRENT 1
#define FILE_END 2

typedef struct _WIN32_FIND_DATAA {
  DWORD dwFileAttributes;
  FILETIME ftCreationTime;
  FILETIME ftLastAccessTime;
  FILETIME ftLastWriteTime;
  // The size is nFileSizeHigh * 2^32 + nFileSizeLow; the low half alone is wrong from 4 GB up.
  DWORD nFileSizeHigh;
  DWORD nFileSizeLow;
  DWORD dwReserved0;
  DWORD dwReserved1;
  CHAR cFileName[MAX_PATH];
  CHAR cAlternateFileName[14];
} WIN32_FIND_DATAA, *PWIN32_FIND_DATAA, *LPWIN32_FIND_DATAA;
typedef WIN32_FIND_DATAA WIN32_FIND_DATA;

HANDLE WINAPI CreateFileA(LPCSTR lpFileName, DWORD dwDesiredAccess, DWORD dwShareMode,
                          LPSECURITY_ATTRIBUTES lpSecurityAttributes, DWORD dwCreationDisposition,
                          DWORD dwFlagsAndAttributes, HANDLE hTemplateFile);
// On a synchronous file handle, TRUE with 0 bytes read means end of file. For an overlapped
// request, FALSE with ERROR_IO_PENDING means it is under way, not failed.
BOOL WINAPI ReadFile(HANDLE hFile, LPVOID lpBuffer, DWORD nNumberOfBytesToRead, LPDWORD lpNumberOfBytesRead,
                     LPOVERLAPPED lpOverlapped);
BOOL WINAPI WriteFile(HANDLE hFile, LPCVOID lpBuffer, DWORD nNumberOfBytesToWrite, LPDWORD lpNumberOfBytesWritten,
                      LPOVERLAPPED lpOverlapped);
DWORD WINAPI SetFilePointer(HANDLE hFile, LONG lDistanceToMove, PLONG lpDistanceToMoveHigh, DWORD dwMoveMethod);
DWORD WINAPI GetFileSize(HANDLE hFile, LPDWORD lpFileSizeHigh);
BOOL WINAPI DeleteFileA(LPCSTR lpFileName);
BOOL WINAPI CopyFileA(LPCSTR lpExistingFileName, LPCSTR lpNewFileName, BOOL bFailIfExists);
// Already delivers the first match, so process the record before calling FindNextFile. A search
// for * in a subdirectory also yields "." and "..", which a recursive walk must skip.
HANDLE WINAPI FindFirstFileA(LPCSTR lpFileName, LPWIN32_FIND_DATAA lpFindFileData);
BOOL WINAPI FindNextFileA(HANDLE hFindFile, LPWIN32_FIND_DATAA lpFindFileData);
BOOL WINAPI FindClose(HANDLE hFindFile);
BOOL WINAPI CreateDirectoryA(LPCSTR lpPathName, LPSECURITY_ATTRIBUTES lpSecurityAttributes);
BOOL WINAPI RemoveDirectoryA(LPCSTR lpPathName);
DWORD WINAPI GetFileAttributesA(LPCSTR lpFileName);
// A bare file name is looked up in the Windows directory, not the current one, so pass a full path
// for a file elsewhere.
DWORD WINAPI GetPrivateProfileStringA(LPCSTR lpAppName, LPCSTR lpKeyName, LPCSTR lpDefault,
                                      LPSTR lpReturnedString, DWORD nSize, LPCSTR lpFileName);
UINT WINAPI GetPrivateProfileIntA(LPCSTR lpAppName, LPCSTR lpKeyName, INT nDefault, LPCSTR lpFileName);
// Returns the length without the NUL on success, but the needed size including it when the buffer
// is too small; a result of uSize or more means nothing usable was stored.
DWORD WINAPI GetSystemDirectoryA(LPSTR lpBuffer, UINT uSize);
DWORD WINAPI GetWindowsDirectoryA(LPSTR lpBuffer, UINT uSize);
#define CreateFile CreateFileA
#define DeleteFile DeleteFileA
#define CopyFile CopyFileA
#define FindFirstFile FindFirstFileA
#define FindNextFile FindNextFileA
#define CreateDirectory CreateDirectoryA
#define RemoveDirectory RemoveDirectoryA
#define GetFileAttributes GetFileAttributesA
#define GetPrivateProfileString GetPrivateProfileStringA
#define GetPrivateProfileInt GetPrivateProfileIntA
#define GetSystemDirectory GetSystemDirectoryA
#define GetWindowsDirectory GetWindowsDirectoryA

// Version
BOOL WINAPI GetVersionExA(LPOSVERSIONINFOA lpVersionInformation);
DWORD WINAPI GetVersion(void);
#define GetVersionEx GetVersionExA

// Security (advapi32)
BOOL WINAPI AllocateAndInitializeSid(PSID_IDENTIFIER_AUTHORITY pIdentifierAuthority, BYTE nSubAuthorityCount,
                                     DWORD nSubAuthority0, DWORD nSubAuthority1, DWORD nSubAuthority2,
                                     DWORD nSubAuthority3, DWORD nSubAuthority4, DWORD nSubAuthority5,
                                     DWORD nSubAuthority6, DWORD nSubAuthority7, PSID* pSid);
// The counterpart of AllocateAndInitializeSid; such a SID must not go to LocalFree.
PVOID WINAPI FreeSid(PSID pSid);
DWORD WINAPI GetLengthSid(PSID pSid);
BOOL WINAPI EqualSid(PSID pSid1, PSID pSid2);
BOOL WINAPI IsValidSid(PSID pSid);
// The buffer must hold the header and every entry. One allow entry for a 12-byte SID needs 8 + (12
// - 4) + 12 = 28 bytes, the 4 being the SID's first DWORD already counted in the entry.
BOOL WINAPI InitializeAcl(PACL pAcl, DWORD nAclLength, DWORD dwAclRevision);
BOOL WINAPI AddAccessAllowedAce(PACL pAcl, DWORD dwAceRevision, DWORD AccessMask, PSID pSid);
BOOL WINAPI AddAccessAllowedAceEx(PACL pAcl, DWORD dwAceRevision, DWORD AceFlags, DWORD AccessMask, PSID pSid);
// Entries are appended and are checked in order, so deny entries must be added before the allow
// entries they should override.
BOOL WINAPI AddAccessDeniedAce(PACL pAcl, DWORD dwAceRevision, DWORD AccessMask, PSID pSid);
BOOL WINAPI InitializeSecurityDescriptor(PSECURITY_DESCRIPTOR pSecurityDescriptor, DWORD dwRevision);
// Stores the pointer and does not copy the list, so the ACL must outlive the descriptor. TRUE with
// a null pDacl grants everyone full access.
BOOL WINAPI SetSecurityDescriptorDacl(PSECURITY_DESCRIPTOR pSecurityDescriptor, BOOL bDaclPresent, PACL pDacl,
                                      BOOL bDaclDefaulted);
BOOL WINAPI IsValidSecurityDescriptor(PSECURITY_DESCRIPTOR pSecurityDescriptor);

BOOL WINAPI OpenProcessToken(HANDLE ProcessHandle, DWORD DesiredAccess, PHANDLE TokenHandle);
BOOL WINAPI LookupPrivilegeValueA(LPCSTR lpSystemName, LPCSTR lpName, PLUID lpLuid);
// Returns TRUE even when the token lacks a requested privilege; GetLastError then gives
// ERROR_NOT_ALL_ASSIGNED, so check it after success too. It can enable only privileges the token
// already holds.
BOOL WINAPI AdjustTokenPrivileges(HANDLE TokenHandle, BOOL DisableAllPrivileges, PTOKEN_PRIVILEGES NewState,
                                  DWORD BufferLength, PTOKEN_PRIVILEGES PreviousState, PDWORD ReturnLength);
BOOL WINAPI GetUserNameA(LPSTR lpBuffer, LPDWORD pcbBuffer);
#define LookupPrivilegeValue LookupPrivilegeValueA
#define GetUserName GetUserNameA

#ifdef __cplusplus
}
#endif

// ---- power ------------------------------------------------------------------------------------
#ifdef __cplusplus
extern "C" {
#endif

typedef struct _SYSTEM_POWER_STATUS {
  BYTE ACLineStatus;
  BYTE BatteryFlag;
  // 0 to 100, or 255 when unknown, so test for 255 before showing or comparing it.
  BYTE BatteryLifePercent;
  BYTE Reserved1;
  // Seconds, or BATTERY_LIFE_UNKNOWN, as is usual on mains power.
  DWORD BatteryLifeTime;
  DWORD BatteryFullLifeTime;
} SYSTEM_POWER_STATUS, *LPSYSTEM_POWER_STATUS;

#define AC_LINE_OFFLINE 0x00
#define AC_LINE_ONLINE 0x01
#define AC_LINE_BACKUP_POWER 0x02
#define AC_LINE_UNKNOWN 0xFF
#define BATTERY_FLAG_HIGH 0x01
#define BATTERY_FLAG_LOW 0x02
#define BATTERY_FLAG_CRITICAL 0x04
#define BATTERY_FLAG_CHARGING 0x08
#define BATTERY_FLAG_NO_BATTERY 0x80
// Has every bit set, so it also matches each flag above in an & test; compare for it first.
#define BATTERY_FLAG_UNKNOWN 0xFF
#define BATTERY_PERCENTAGE_UNKNOWN 0xFF
#define BATTERY_LIFE_UNKNOWN 0xFFFFFFFF

BOOL WINAPI GetSystemPowerStatus(LPSYSTEM_POWER_STATUS lpSystemPowerStatus);
// TRUE suspends and FALSE hibernates. The caller's token needs the shutdown privilege enabled,
// which is a job for AdjustTokenPrivileges.
BOOL WINAPI SetSystemPowerState(BOOL fSuspend, BOOL fForce);
// Returns the previous state, or 0 on failure. Without ES_CONTINUOUS it only resets the idle
// timers once; with it the request lasts until the thread changes it or ends.
EXECUTION_STATE WINAPI SetThreadExecutionState(EXECUTION_STATE esFlags);
BOOL WINAPI IsSystemResumeAutomatic(void);

#ifdef __cplusplus
}
#endif
// ---- end of power -----------------------------------------------------------------------------
// services and event log
#ifdef __cplusplus
extern "C" {
#endif
HANDLE WINAPI RegisterEventSourceA(LPCSTR lpUNCServerName, LPCSTR lpSourceName);
BOOL WINAPI DeregisterEventSource(HANDLE hEventLog);
// lpStrings must hold wNumStrings pointers, which fill the placeholders of the message that
// dwEventID selects from the source's message file.
BOOL WINAPI ReportEventA(HANDLE hEventLog, WORD wType, WORD wCategory, DWORD dwEventID, PSID lpUserSid,
                         WORD wNumStrings, DWORD dwDataSize, LPCSTR* lpStrings, LPVOID lpRawData);
#define RegisterEventSource RegisterEventSourceA
#define ReportEvent ReportEventA
// ---- sessions: starting a process as another user ------------------------------------------------
#define LOGON_WITH_PROFILE 0x00000001
// The new process runs locally as the caller and uses the given account only on the network, so a
// wrong password shows up only at the first remote access.
#define LOGON_NETCREDENTIALS_ONLY 0x00000002

typedef struct _STARTUPINFOW {
  DWORD cb;
  LPWSTR lpReserved;
  LPWSTR lpDesktop;
  LPWSTR lpTitle;
  DWORD dwX;
  DWORD dwY;
  DWORD dwXSize;
  DWORD dwYSize;
  DWORD dwXCountChars;
  DWORD dwYCountChars;
  DWORD dwFillAttribute;
  DWORD dwFlags;
  WORD wShowWindow;
  WORD cbReserved2;
  LPBYTE lpReserved2;
  HANDLE hStdInput;
  HANDLE hStdOutput;
  HANDLE hStdError;
} STARTUPINFOW, *LPSTARTUPINFOW;

// Needs a primary token; an impersonation token must first be duplicated into one.
BOOL WINAPI CreateProcessAsUserA(HANDLE hToken, LPCSTR lpApplicationName, LPSTR lpCommandLine,
                                 LPSECURITY_ATTRIBUTES lpProcessAttributes, LPSECURITY_ATTRIBUTES lpThreadAttributes,
                                 BOOL bInheritHandles, DWORD dwCreationFlags, LPVOID lpEnvironment,
                                 LPCSTR lpCurrentDirectory, LPSTARTUPINFOA lpStartupInfo,
                                 LPPROCESS_INFORMATION lpProcessInformation);
// Exists only with wide strings, hence the wide startup record above. It has no parameter for
// handle inheritance, and lpCommandLine must be a writable buffer.
BOOL WINAPI CreateProcessWithLogonW(LPCWSTR lpUsername, LPCWSTR lpDomain, LPCWSTR lpPassword, DWORD dwLogonFlags,
                                    LPCWSTR lpApplicationName, LPWSTR lpCommandLine, DWORD dwCreationFlags,
                                    LPVOID lpEnvironment, LPCWSTR lpCurrentDirectory, LPSTARTUPINFOW lpStartupInfo,
                                    LPPROCESS_INFORMATION lpProcessInformation);
#define CreateProcessAsUser CreateProcessAsUserA
// ---- end of sessions
#ifdef __cplusplus
}
#endif

// ---- device I/O
#ifdef __cplusplus
extern "C" {
#endif
#ifndef ERROR_OPERATION_ABORTED
// Final status of a request that was cancelled or whose issuing thread ended. The guard avoids a
// second definition if winerror.h already supplies it.
#define ERROR_OPERATION_ABORTED 995L
#endif
// lpBytesReturned may be null only when lpOverlapped is given. For a handle opened with
// FILE_FLAG_OVERLAPPED, lpOverlapped is required.
BOOL WINAPI DeviceIoControl(HANDLE hDevice, DWORD dwIoControlCode, LPVOID lpInBuffer, DWORD nInBufferSize,
                            LPVOID lpOutBuffer, DWORD nOutBufferSize, LPDWORD lpBytesReturned,
                            LPOVERLAPPED lpOverlapped);
// With bWait FALSE, an unfinished request gives FALSE and ERROR_IO_INCOMPLETE. With TRUE it blocks
// on hEvent, or on the file handle if there is none, which is unreliable with several requests
// pending.
BOOL WINAPI GetOverlappedResult(HANDLE hFile, LPOVERLAPPED lpOverlapped, LPDWORD lpNumberOfBytesTransferred,
                                BOOL bWait);
#ifdef __cplusplus
}
#endif
// ---- end of device I/O
