// SPDX-License-Identifier: MIT
// Loads a module as a real host does: a private instance of the library (so that no
// other host in the process shares its host function), its exported record
// komoduleinfo, then the host function handed over with 0x1003FFFF.
#include <system_error>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#endif

#include <kobmp/instance.h>
#include <kobmp/refhost.h>
#include "fileutil/format_text.h"
#include "fileutil/text_convert.h"

namespace refhost {
namespace {

#ifdef _WIN32
constexpr wchar_t moduleFileName[] = L"kobmp.dll";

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
    char reason[1024];
    koModuleInstance* library = koModuleInstanceOpen(name.c_str(), reason, sizeof reason);
    if (library == nullptr) {
        if (error != nullptr) *error = reason;
        return nullptr;
    }
    const koModuleInfo* info = koModuleInstanceInfo(library);
    const char* refusal = recordRefusal(info);
    koInstallHost install{ko_call};
    if (refusal == nullptr && info->entry(koNoHandle, kofn::installHost, &install) == 0) {
        refusal = "its entry refused the host function (0x1003FFFF)";
    }
    if (refusal != nullptr) {
        koModuleInstanceClose(library);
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

LoadedModule::~LoadedModule() { koModuleInstanceClose(library_); }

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
