// SPDX-License-Identifier: MIT
#include <chrono>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <string>

#include <kobmp/refhost.h>

namespace {

namespace fs = std::filesystem;

// Searching backwards from position 0 can match at the very start alone, so a result of 0 means
// the message begins with that text. The file name is looked for separately, wherever it stands in
// the path.
TEST(HostModuleLoaderTest, MissingFileIsAClearError) {
    const fs::path missing = fs::temp_directory_path() / "refhost-no-such-module.bin";
    std::string error;
    EXPECT_EQ(refhost::LoadedModule::load(missing, &error), nullptr);
    EXPECT_EQ(error.rfind("cannot load module '", 0), 0u) << error;
    EXPECT_NE(error.find("refhost-no-such-module.bin"), std::string::npos) << error;
}

TEST(HostModuleLoaderTest, AFileThatIsNoLibraryIsAClearError) {
    // The clock value keeps runs that share the temporary folder from using the same name.
    const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
    const fs::path file =
        fs::temp_directory_path() / ("refhost-not-a-module-" + std::to_string(stamp) + ".bin");
    // The unnamed stream closes at the end of the statement, so the bytes are on disk before the
    // load.
    std::ofstream(file, std::ios::binary) << "BM not a library";
    std::string error;
    EXPECT_EQ(refhost::LoadedModule::load(file, &error), nullptr);
    EXPECT_EQ(error.rfind("cannot load module '", 0), 0u) << error;
    fs::remove(file);
}

// Uses a system library that does load, so the refusal comes from the missing export and not from
// the loading itself.
TEST(HostModuleLoaderTest, ALibraryWithoutTheModuleRecordIsRefused) {
#ifdef _WIN32
    const fs::path system = "kernel32.dll";
#else
    const fs::path system = "libm.so.6";
#endif
    std::string error;
    EXPECT_EQ(refhost::LoadedModule::load(system, &error), nullptr);
    EXPECT_NE(error.find("it exports no komoduleinfo"), std::string::npos) << error;
}

// The module itself need not exist: the path's name, form and folder are checked, and nothing is
// loaded.
TEST(HostModuleLoaderTest, TheModuleIsLookedForBesideTheProgram) {
    const fs::path module = refhost::moduleBesideExecutable();
#ifdef _WIN32
    EXPECT_EQ(module.filename(), "kobmp.dll");
#else
    EXPECT_EQ(module.filename(), "kobmp.so");
#endif
    EXPECT_TRUE(module.is_absolute()) << module;
    EXPECT_TRUE(fs::is_directory(module.parent_path())) << module;
}

}  // namespace
