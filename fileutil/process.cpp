// SPDX-License-Identifier: MIT
#include "fileutil/process.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <cerrno>
#include <fstream>
#include <iterator>
#include <signal.h>
#include <string>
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

namespace {

// A process that has ended but whose parent has not yet reaped it (state Z in
// /proc/PID/stat, after the command's closing parenthesis) still has its id, yet runs no
// more and holds nothing. Where /proc cannot tell, the process is taken as running.
bool isZombie(unsigned long process) {
    std::ifstream stat("/proc/" + std::to_string(process) + "/stat");
    const std::string text((std::istreambuf_iterator<char>(stat)),
                           std::istreambuf_iterator<char>());
    const std::size_t close = text.rfind(')');
    return close != std::string::npos && close + 2 < text.size() && text[close + 2] == 'Z';
}

}  // namespace

bool processRuns(unsigned long process) {
    // Ids that name no single process are taken as running, so that nothing is removed.
    if (process == 0 || process > 0x7FFFFFFF) return true;
    if (kill(static_cast<pid_t>(process), 0) != 0) return errno == EPERM;
    return !isZombie(process);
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
