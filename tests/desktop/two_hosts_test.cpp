// SPDX-License-Identifier: MIT
// Two hosts of the module in one process, each on its own instance (<kobmp/instance.h>):
// the reference host here, and a second host in a library that is loaded, used and
// unloaded again, as a plug-in of another imaging library is. Without instances of their
// own, the second host's ko_call would replace the first's in the one module, and the
// first host's next request would call into the unloaded library.
#include <filesystem>
#include <gtest/gtest.h>
#include <memory>
#include <string>

#ifdef _WIN32
#include <windows.h>
#else
#include <dlfcn.h>
#endif

#include <kobmp/instance.h>
#include <kobmp/refhost.h>
#include "tests/support/bmp_builder.h"

namespace kobmp::test {
namespace {

#ifdef _WIN32
void* openLibrary(const char* file) { return reinterpret_cast<void*>(LoadLibraryA(file)); }
void* symbol(void* library, const char* name) {
    return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(library), name));
}
void closeLibrary(void* library) { FreeLibrary(static_cast<HMODULE>(library)); }
#else
void* openLibrary(const char* file) { return dlopen(file, RTLD_NOW | RTLD_LOCAL); }
void* symbol(void* library, const char* name) { return dlsym(library, name); }
void closeLibrary(void* library) { dlclose(library); }
#endif

const Bytes picture = BmpBuilder(24, 3, 1).rows({{1, 2, 3, 4, 5, 6, 7, 8, 9}}).build();
const Bytes notABmp =
    BmpBuilder(24, 3, 1).rows({{1, 2, 3, 4, 5, 6, 7, 8, 9}}).field16(0, 0x4947).build();

std::string besideProgram(const std::filesystem::path& name) {
    const auto file = (refhost::moduleBesideExecutable().parent_path() / name).u8string();
    return {file.begin(), file.end()};
}

std::string moduleFile() { return besideProgram(refhost::moduleBesideExecutable().filename()); }

// A load through the reference host: the picture's width, or -1.
std::int32_t firstHostLoad(const refhost::LoadedModule& module, const Bytes& file) {
    refhost::Host& host = refhost::Host::instance();
    koImage* image = host.createImage();
    koLoadRequest request{image, file.data(), static_cast<std::int32_t>(file.size()), 0};
    const std::int32_t width =
        module.call(KO_NO_HANDLE, KO_FN_BMP_LOAD, &request) != 0 ? image->width : -1;
    host.releaseImage(image);
    return width;
}

TEST(TwoHostsTest, EachHostKeepsItsOwnHostFunctionAndOneOutlivesTheOther) {
    refhost::Host& host = refhost::Host::instance();
    host.reset();
    std::string error;
    auto first = refhost::LoadedModule::load(refhost::moduleBesideExecutable(), &error);
    ASSERT_TRUE(first) << error;

    void* library = openLibrary(besideProgram(KOBMP_SECOND_HOST).c_str());
    ASSERT_NE(library, nullptr) << KOBMP_SECOND_HOST;
    auto open = reinterpret_cast<int (*)(const char*)>(symbol(library, "secondHostOpen"));
    auto load = reinterpret_cast<std::int32_t (*)(const std::uint8_t*, std::int32_t)>(
        symbol(library, "secondHostLoad"));
    auto calls = reinterpret_cast<long (*)()>(symbol(library, "secondHostCalls"));
    auto lastError = reinterpret_cast<std::int32_t (*)()>(symbol(library, "secondHostError"));
    auto close = reinterpret_cast<void (*)()>(symbol(library, "secondHostClose"));
    ASSERT_TRUE(open && load && calls && lastError && close);
    ASSERT_EQ(open(moduleFile().c_str()), 1);

    // Each request reaches the host that made it, and no other.
    EXPECT_EQ(load(picture.data(), static_cast<std::int32_t>(picture.size())), 3);
    const long secondCalls = calls();
    EXPECT_GT(secondCalls, 0);
    const long firstCalls = host.callCount();
    EXPECT_EQ(firstHostLoad(*first, picture), 3);
    EXPECT_GT(host.callCount(), firstCalls);
    EXPECT_EQ(calls(), secondCalls);
    EXPECT_EQ(load(notABmp.data(), static_cast<std::int32_t>(notABmp.size())), -1);
    EXPECT_EQ(lastError(), KO_ERR_INVALID_DATA);
    host.clearError();
    EXPECT_EQ(host.currentError().code, 0);

    // The second host goes, code and all; the first goes on, with its own error reports.
    close();
    closeLibrary(library);
    EXPECT_EQ(firstHostLoad(*first, picture), 3);
    EXPECT_EQ(firstHostLoad(*first, notABmp), -1);
    EXPECT_EQ(host.currentError().code, KO_ERR_INVALID_DATA);
    EXPECT_EQ(host.currentError().narrowMessage, "[kobmp] (header.bfType != 0x4D42)");
}

TEST(TwoHostsTest, InstancesOfOneFileAreApartAndOpenAgainAfterClosing) {
    const std::string file = moduleFile();
    char error[512] = "";
    koModuleInstance* a = koModuleInstanceOpen(file.c_str(), error, sizeof error);
    koModuleInstance* b = koModuleInstanceOpen(file.c_str(), error, sizeof error);
    ASSERT_TRUE(a && b) << error;
    EXPECT_NE(koModuleInstanceInfo(a), koModuleInstanceInfo(b));
    koModuleInstanceClose(a);
    koModuleInstance* c = koModuleInstanceOpen(file.c_str(), error, sizeof error);
    ASSERT_NE(c, nullptr) << error;
    EXPECT_NE(koModuleInstanceInfo(c), koModuleInstanceInfo(b));
    EXPECT_EQ(koModuleInstanceInfo(b)->tag, KO_MODULE_TAG);
    koModuleInstanceClose(b);
    koModuleInstanceClose(c);

    EXPECT_EQ(koModuleInstanceOpen("no-such-folder/kobmp.module", error, sizeof error), nullptr);
    EXPECT_EQ(std::string(error).rfind("cannot load module 'no-such-folder/kobmp.module': ", 0), 0u)
        << error;
}

}  // namespace
}  // namespace kobmp::test
