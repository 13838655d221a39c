// SPDX-License-Identifier: MIT
#include "refhost/buffers.h"

#include <cstdint>
#include <cstdlib>

#ifdef _WIN32
#include <windows.h>
#else
#include <fstream>
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace refhost::detail {
namespace {

std::size_t roundUp(std::size_t value, std::size_t unit) {
    return (value + unit - 1) / unit * unit;
}

#ifdef _WIN32
// Large pages need the privilege to lock memory, held by the process's token and
// enabled in it. Most processes do not hold it, none under wine; they get ordinary pages.
bool enableLockMemoryPrivilege() {
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, &token)) {
        return false;
    }
    TOKEN_PRIVILEGES privileges{};
    privileges.PrivilegeCount = 1;
    privileges.Privileges[0].Attributes = SE_PRIVILEGE_ENABLED;
    // Success with ERROR_NOT_ALL_ASSIGNED means the token does not hold the privilege.
    const bool enabled =
        LookupPrivilegeValueW(nullptr, L"SeLockMemoryPrivilege", &privileges.Privileges[0].Luid) &&
        AdjustTokenPrivileges(token, FALSE, &privileges, 0, nullptr, nullptr) &&
        GetLastError() == ERROR_SUCCESS;
    CloseHandle(token);
    return enabled;
}

// The size of a large page, or 0 when the process cannot have them.
std::size_t largePageBytes() {
    static const std::size_t bytes =
        GetLargePageMinimum() > 0 && enableLockMemoryPrivilege() ? GetLargePageMinimum() : 0;
    return bytes;
}

void* mapLarge(std::size_t bytes, bool hugePages) {
    if (const std::size_t page = hugePages ? largePageBytes() : 0; page != 0) {
        void* buffer = VirtualAlloc(nullptr, roundUp(bytes, page),
                                    MEM_RESERVE | MEM_COMMIT | MEM_LARGE_PAGES, PAGE_READWRITE);
        if (buffer != nullptr) return buffer;
    }
    return VirtualAlloc(nullptr, bytes, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
}

void unmapLarge(void* buffer, std::size_t) { VirtualFree(buffer, 0, MEM_RELEASE); }
#else
constexpr std::size_t hugePageBytes = std::size_t{2} << 20;

std::size_t pageBytes() {
    static const auto bytes = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    return bytes;
}

// The kernel puts huge pages only on 2 MB boundaries: the mapping is made a huge page
// longer and cut to an aligned start. The tail past the last whole huge page stays on
// ordinary pages, so that a buffer takes no more memory than its own pages.
void* mapLarge(std::size_t bytes, bool hugePages) {
    const std::size_t length = roundUp(bytes, pageBytes());
    const std::size_t mappedLength = length + hugePageBytes;
    void* mapped =
        mmap(nullptr, mappedLength, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED) return nullptr;
    auto* first = static_cast<std::uint8_t*>(mapped);
    const std::uintptr_t aligned = roundUp(reinterpret_cast<std::uintptr_t>(first), hugePageBytes);
    auto* start = reinterpret_cast<std::uint8_t*>(aligned);
    if (start != first) munmap(first, static_cast<std::size_t>(start - first));
    std::uint8_t* end = first + mappedLength;
    if (end != start + length)
        munmap(start + length, static_cast<std::size_t>(end - start - length));
    // A kernel without transparent huge pages refuses: the buffer keeps ordinary pages.
    madvise(start, length, hugePages ? MADV_HUGEPAGE : MADV_NOHUGEPAGE);
    return start;
}

void unmapLarge(void* buffer, std::size_t bytes) { munmap(buffer, roundUp(bytes, pageBytes())); }
#endif

}  // namespace

void* allocateBuffer(std::size_t bytes, bool hugePages) {
    if (bytes >= largeBufferBytes) return mapLarge(bytes, hugePages);
    return std::malloc(bytes == 0 ? 1 : bytes);
}

void freeBuffer(void* buffer, std::size_t bytes) {
    if (buffer == nullptr) return;
    if (bytes >= largeBufferBytes) {
        unmapLarge(buffer, bytes);
    } else {
        std::free(buffer);
    }
}

std::string largeBufferPages(bool hugePages) {
    if (!hugePages) return "buffers of 4 MB and more on ordinary pages, as asked";
#ifdef _WIN32
    return largePageBytes() != 0
               ? "buffers of 4 MB and more on large pages"
               : "buffers of 4 MB and more on ordinary pages (no privilege to lock memory)";
#else
    std::string setting;
    std::getline(std::ifstream("/sys/kernel/mm/transparent_hugepage/enabled"), setting);
    return "buffers of 4 MB and more on 2 MB pages where the kernel grants them (transparent "
           "huge pages: " +
           (setting.empty() ? std::string("not offered") : setting) + ")";
#endif
}

}  // namespace refhost::detail
