// Loads a module as a real host does: the library, its exported record komoduleinfo,
// then the host function handed over with 0x1003FFFF.
#include <system_error>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#else
#include <dlfcn.h>
#endif

#include <kobmp/refhost.h>
#include "fileutil/format_text.h"
#include "fileutil/text_convert.h"

namespace refhost {
namespace {

constexpr char moduleRecordName[] = "komoduleinfo";

#ifdef _WIN32
constexpr wchar_t moduleFileName[] = L"kobmp.dll";

// If the system has no text for the code, length is 0 and text stays null. LocalFree accepts null,
// and the result still carries the number, as in " (Windows error 126)".
std::string systemErrorText(DWORD code) {
    wchar_t* text = nullptr;
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::wstring message = length > 0 ? std::wstring(text, length) : std::wstring();
    LocalFree(text);
    // System messages usually end in a line break. It is trimmed so that the number can follow on
    // the same line: "Not found.\r\n" becomes "Not found.".
    while (!message.empty() &&
           (message.back() == L'\n' || message.back() == L'\r' || message.back() == L' ')) {
        message.pop_back();
    }
    return fileutil::formatText("%s (Windows error %lu)", fileutil::toUtf8(message).c_str(), code);
}

void* openLibrary(const std::filesystem::path& file, std::string& reason) {
    HMODULE library = LoadLibraryW(file.c_str());
    // Read straight after the failed load, because a later Windows call may overwrite the thread's
    // last error.
    if (library == nullptr) reason = systemErrorText(GetLastError());
    return reinterpret_cast<void*>(library);
}

const void* findSymbol(void* library, const char* name) {
    return reinterpret_cast<const void*>(GetProcAddress(static_cast<HMODULE>(library), name));
}

void closeLibrary(void* library) { FreeLibrary(static_cast<HMODULE>(library)); }

std::filesystem::path runningProgram() {
    std::vector<wchar_t> buffer(MAX_PATH);
    for (;;) {
        const DWORD length =
            GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (length == 0) return {};
        // A length equal to the buffer size means the path was cut off. With 260 slots a length of
        // 259 fits and is taken, while 260 leads to another try with 520.
        if (length < buffer.size()) {
            return std::filesystem::path(std::wstring(buffer.data(), length));
        }
        buffer.resize(buffer.size() * 2);
    }
}
#else
constexpr char moduleFileName[] = "kobmp.so";

void* openLibrary(const std::filesystem::path& file, std::string& reason) {
    // RTLD_NOW resolves the module's symbols here, so an unresolved one fails the load with a
    // reason instead of surfacing at a later call. RTLD_LOCAL keeps its symbols out of reach of
    // libraries loaded afterwards.
    void* library = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
        const char* text = dlerror();
        reason = text != nullptr ? text : "dlopen failed";
    }
    return library;
}

const void* findSymbol(void* library, const char* name) { return dlsym(library, name); }

void closeLibrary(void* library) { dlclose(library); }

std::filesystem::path runningProgram() {
    std::error_code failure;
    // With an error_code argument, a link that cannot be read gives an empty path instead of an
    // exception.
    return std::filesystem::read_symlink("/proc/self/exe", failure);
}
#endif

// Why the exported record is not one a host can use; null when it is.
const char* recordRefusal(const koModuleInfo* info) {
    if (info == nullptr) return "it exports no komoduleinfo";
    // The tag is compared before the entry is looked at, so a record of some other layout is
    // turned down by its first word.
    if (info->tag != koModuleTag) {
        return "its komoduleinfo does not begin with the tag word 0x6B6F0000";
    }
    if (info->entry == nullptr) return "its komoduleinfo has no module entry";
    return nullptr;
}

}  // namespace

std::unique_ptr<LoadedModule> LoadedModule::load(const std::filesystem::path& file,
                                                 std::string* error) {
    const std::string name = fileutil::pathToUtf8(file);
    std::string reason;
    void* library = openLibrary(file, reason);
    if (library == nullptr) {
        if (error != nullptr) {
            *error =
                fileutil::formatText("cannot load module '%s': %s", name.c_str(), reason.c_str());
        }
        return nullptr;
    }
    const auto* info = static_cast<const koModuleInfo*>(findSymbol(library, moduleRecordName));
    const char* refusal = recordRefusal(info);
    koInstallHost install{ko_call};
    // The entry is called only when recordRefusal found nothing, so its pointer is known not to be
    // null. A return of 0 counts as a refusal and ends the load.
    if (refusal == nullptr && info->entry(koNoHandle, kofn::installHost, &install) == 0) {
        refusal = "its entry refused the host function (0x1003FFFF)";
    }
    if (refusal != nullptr) {
        // The refusal texts are literals of this program, not of the module, so the message can
        // still be built after the library is unloaded.
        closeLibrary(library);
        if (error != nullptr) {
            *error = fileutil::formatText("cannot use module '%s': %s", name.c_str(), refusal);
        }
        return nullptr;
    }
    std::unique_ptr<LoadedModule> module(new LoadedModule);
    module->library_ = library;
    module->info_ = info;
    return module;
}

// The record and its entry lie inside the library. A reference from info() must therefore not be
// used, nor call() be running, once this object is destroyed.
LoadedModule::~LoadedModule() {
    if (library_ != nullptr) closeLibrary(library_);
}

const koModuleInfo& LoadedModule::info() const { return *info_; }

std::int32_t LoadedModule::call(std::uintptr_t handle, std::uint32_t code, void* record) const {
    return info_->entry(handle, code, record);
}

std::filesystem::path moduleBesideExecutable() {
    // If the program's path is unknown, the parent path is empty and the result is the bare file
    // name.
    return runningProgram().parent_path() / moduleFileName;
}

}  // namespace refhost
