/*
 * Answers who this process is, whether another process still runs and what the host is called, by
 * one set of system calls on Windows and another on POSIX systems. Nothing is kept between calls,
 * and a process that exists but may not be examined counts as running.
 */
#include "fileutil/process.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <cerrno>
#include <signal.h>
#include <unistd.h>
#endif

#include "fileutil/text_convert.h"

namespace fileutil {

#ifdef _WIN32
unsigned long currentProcessId() { return GetCurrentProcessId(); }

bool processRuns(unsigned long process) {
    HANDLE handle = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, process);
    // Access denied shows that the process exists; any other failure to open it counts as gone.
    if (handle == nullptr) return GetLastError() == ERROR_ACCESS_DENIED;
    DWORD code = 0;
    const bool running = GetExitCodeProcess(handle, &code) && code == STILL_ACTIVE;
    CloseHandle(handle);
    return running;
}

std::string hostName() {
    wchar_t name[MAX_COMPUTERNAME_LENGTH + 1];
    DWORD size = MAX_COMPUTERNAME_LENGTH + 1;
    return GetComputerNameW(name, &size) ? toUtf8(std::wstring_view(name, size)) : std::string();
}
#else
unsigned long currentProcessId() { return static_cast<unsigned long>(getpid()); }

bool processRuns(unsigned long process) {
    // Ids that name no single process are taken as running, so that nothing is removed.
    if (process == 0 || process > 0x7FFFFFFF) return true;
    // Signal 0 delivers nothing and only tests that the process exists; EPERM means that it does,
    // but may not be signalled by us.
    return kill(static_cast<pid_t>(process), 0) == 0 || errno == EPERM;
}

std::string hostName() {
    char name[256] = {};
    // The last byte is never handed over and stays zero, so the name is terminated even at 255
    // bytes.
    if (gethostname(name, sizeof name - 1) != 0) return {};
    return name;
}
#endif

}  // namespace fileutil
