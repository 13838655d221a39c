// koModuleInstanceOpen and its system side: a fresh copy of the module's file for each
// host, so that no two hosts share the module's one host function.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include <kobmp/instance.h>

#ifdef _WIN32
#include <windows.h>
#else
#include <dlfcn.h>
#include <fcntl.h>
#include <link.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

struct koModuleInstance {
    void* library = nullptr;
#ifdef _WIN32
    std::wstring privateFile;  // removed when the instance is closed
#else
    int copy = -1;  // the memory file, open while the instance lives
    std::string copyPath;
#endif
};

namespace {

constexpr char recordName[] = "komoduleinfo";

void setError(char* error, std::size_t capacity, const char* path, const std::string& reason) {
    if (error == nullptr || capacity == 0) return;
    std::snprintf(error, capacity, "cannot load module '%s': %s", path, reason.c_str());
}

#ifdef _WIN32
std::wstring wideText(const char* text) {
    const int length = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text, -1, nullptr, 0);
    if (length <= 0) return {};
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text, -1, wide.data(), length);
    wide.resize(static_cast<std::size_t>(length) - 1);
    return wide;
}

std::string systemErrorText(DWORD code) {
    char* text = nullptr;
    const DWORD length = FormatMessageA(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, code, 0, reinterpret_cast<char*>(&text), 0, nullptr);
    std::string message = length > 0 ? std::string(text, length) : std::string();
    LocalFree(text);
    while (!message.empty() &&
           (message.back() == '\n' || message.back() == '\r' || message.back() == ' ')) {
        message.pop_back();
    }
    return message + " (Windows error " + std::to_string(code) + ")";
}

// A name of its own in the temporary folder: the loader keeps one instance per file.
bool openPrivateCopy(koModuleInstance& instance, const char* path, std::string& reason) {
    std::wstring source = wideText(path);
    if (source.empty()) {
        reason = "the path is not UTF-8";
        return false;
    }
    if (source.find_first_of(L"\\/") == std::wstring::npos) {
        // A name alone: the file the system's search for libraries finds.
        wchar_t found[MAX_PATH + 1];
        const DWORD length =
            SearchPathW(nullptr, source.c_str(), nullptr, MAX_PATH + 1, found, nullptr);
        if (length == 0 || length > MAX_PATH) {
            reason = systemErrorText(GetLastError());
            return false;
        }
        source = found;
    }
    wchar_t folder[MAX_PATH + 1];
    wchar_t file[MAX_PATH + 1];
    if (GetTempPathW(MAX_PATH + 1, folder) == 0 || GetTempFileNameW(folder, L"kob", 0, file) == 0) {
        reason = systemErrorText(GetLastError());
        return false;
    }
    instance.privateFile = file;
    if (!CopyFileW(source.c_str(), file, FALSE)) {
        reason = systemErrorText(GetLastError());
        DeleteFileW(file);
        return false;
    }
    HMODULE library = LoadLibraryW(file);
    if (library == nullptr) {
        reason = systemErrorText(GetLastError());
        DeleteFileW(file);
        return false;
    }
    instance.library = library;
    return true;
}

const void* findRecord(void* library) {
    return reinterpret_cast<const void*>(GetProcAddress(static_cast<HMODULE>(library), recordName));
}

void closePrivateCopy(koModuleInstance& instance) {
    FreeLibrary(static_cast<HMODULE>(instance.library));
    DeleteFileW(instance.privateFile.c_str());
}
#else
bool copyInto(int from, int to, std::string& reason) {
    char buffer[1 << 16];
    for (;;) {
        const ssize_t got = read(from, buffer, sizeof buffer);
        if (got == 0) return true;
        if (got < 0) {
            reason = std::strerror(errno);
            return false;
        }
        for (ssize_t written = 0; written < got;) {
            const ssize_t put =
                write(to, buffer + written, static_cast<std::size_t>(got - written));
            if (put < 0) {
                reason = std::strerror(errno);
                return false;
            }
            written += put;
        }
    }
}

// An anonymous memory file is a new file to the dynamic loader, which keeps one instance
// per file. The loader also knows a library by the name it was opened with, so the
// descriptor, whose number is in the name, stays open while the instance lives: no
// other instance can then have that name.
// A name alone: the file the dynamic loader's search finds, as dlopen would take it.
std::string searchedFile(const char* name, std::string& reason) {
    void* library = dlopen(name, RTLD_LAZY | RTLD_LOCAL);
    link_map* map = nullptr;
    if (library == nullptr || dlinfo(library, RTLD_DI_LINKMAP, &map) != 0) {
        const char* text = dlerror();
        reason = text != nullptr ? text : "dlopen failed";
        if (library != nullptr) dlclose(library);
        return {};
    }
    std::string file = map->l_name;
    dlclose(library);
    return file;
}

bool openPrivateCopy(koModuleInstance& instance, const char* path, std::string& reason) {
    std::string found;
    if (std::strchr(path, '/') == nullptr) {
        found = searchedFile(path, reason);
        if (found.empty()) return false;
        path = found.c_str();
    }
    const int source = open(path, O_RDONLY | O_CLOEXEC);
    if (source < 0) {
        reason = std::strerror(errno);
        return false;
    }
    const int copy = memfd_create("kobmp-instance", MFD_CLOEXEC);
    bool copied = copy >= 0 && copyInto(source, copy, reason);
    if (copy < 0) reason = std::strerror(errno);
    close(source);
    if (copied) {
        instance.copyPath = "/proc/self/fd/" + std::to_string(copy);
        instance.library = dlopen(instance.copyPath.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (instance.library == nullptr) {
            const char* text = dlerror();
            reason = text != nullptr ? text : "dlopen failed";
            copied = false;
        }
    }
    if (copied) {
        instance.copy = copy;
    } else if (copy >= 0) {
        close(copy);
    }
    return copied;
}

const void* findRecord(void* library) { return dlsym(library, recordName); }

// A library that stays loaded after dlclose keeps its name: the descriptor then stays
// open too, so that no later instance is handed the old one under that name.
void closePrivateCopy(koModuleInstance& instance) {
    dlclose(instance.library);
    void* stayed = dlopen(instance.copyPath.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (stayed != nullptr) {
        dlclose(stayed);
        return;
    }
    close(instance.copy);
}
#endif

}  // namespace

extern "C" koModuleInstance* koModuleInstanceOpen(const char* path, char* error,
                                                  std::size_t capacity) {
    if (path == nullptr) {
        setError(error, capacity, "", "no path");
        return nullptr;
    }
    auto* instance = new (std::nothrow) koModuleInstance;
    std::string reason = "no memory";
    if (instance == nullptr || !openPrivateCopy(*instance, path, reason)) {
        delete instance;
        setError(error, capacity, path, reason);
        return nullptr;
    }
    return instance;
}

extern "C" const koModuleInfo* koModuleInstanceInfo(const koModuleInstance* instance) {
    return static_cast<const koModuleInfo*>(findRecord(instance->library));
}

extern "C" void koModuleInstanceClose(koModuleInstance* instance) {
    if (instance == nullptr) return;
    closePrivateCopy(*instance);
    delete instance;
}
