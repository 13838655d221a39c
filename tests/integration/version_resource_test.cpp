// SPDX-License-Identifier: MIT
// The DLL's version resource, read the way Windows' file properties read it.
#ifdef _WIN32
#include <windows.h>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include <kobmp/refhost.h>

namespace {

// Loads the version block of the module file beside the test program into a buffer, then queries
// the fixed numbers and two strings from it. The pointers that the queries return lead into that
// buffer, so it must outlive them and nothing is freed separately.
TEST(VersionResourceTest, CarriesTheModuleVersionAndDescription) {
    const std::wstring file = refhost::moduleBesideExecutable().wstring();
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeW(file.c_str(), &ignored);
    ASSERT_GT(size, 0u);
    std::vector<unsigned char> info(size);
    ASSERT_TRUE(GetFileVersionInfoW(file.c_str(), 0, size, info.data()));

    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    ASSERT_TRUE(VerQueryValueW(info.data(), L"\\", reinterpret_cast<void**>(&fixed), &length));
    // MAKELONG takes the low word first: (3, 7) is 7.3 and (9, 1) is 1.9, together version
    // 7.3.1.9.
    EXPECT_EQ(fixed->dwFileVersionMS, MAKELONG(3, 7));
    EXPECT_EQ(fixed->dwFileVersionLS, MAKELONG(9, 1));
    EXPECT_EQ(fixed->dwProductVersionMS, MAKELONG(3, 7));

    wchar_t* text = nullptr;
    ASSERT_TRUE(VerQueryValueW(info.data(), L"\\StringFileInfo\\040904B0\\FileDescription",
                               reinterpret_cast<void**>(&text), &length));
    EXPECT_STREQ(text, L"RO ZUR Orazivi");
    ASSERT_TRUE(VerQueryValueW(info.data(), L"\\StringFileInfo\\040904B0\\ProductVersion",
                               reinterpret_cast<void**>(&text), &length));
    EXPECT_STREQ(text, L"7.3");
}

}  // namespace
#endif
