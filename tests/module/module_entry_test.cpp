// SPDX-License-Identifier: MIT
#include "module/module_entry.h"

#include <cstring>
#include <gtest/gtest.h>

#include <kobmp/kobmp.hpp>
#include "module/module_handle.h"
#include "module/module_info.h"
#include "tests/support/host_fixture.h"

namespace kobmp {
namespace {

using ModuleEntryTest = test::HostTest;

// The record is checked twice: as raw bytes where the values are fixed, and through its members
// where they are addresses that change from run to run. The first 8 and last 8 of the 40 bytes are
// compared raw, and the member checks cover the rest.
TEST_F(ModuleEntryTest, FetchHandsOutTheFortyByteRecord) {
    koFetchModuleInfo fetch{nullptr};
    ASSERT_EQ(entry(koNoHandle, kofn::fetchModuleInfo, &fetch), 1);
    ASSERT_EQ(fetch.info, &komoduleinfo);

    unsigned char bytes[40];
    std::memcpy(bytes, fetch.info, sizeof bytes);
    // The bytes are listed as they lie in memory, so this comparison pins the order of the leading
    // fields and the little-endian layout as well as the values. Reordering the fields breaks it
    // even if each value stays the same.
    const unsigned char tagAndVersion[8] = {0x00, 0x00, 0x6F, 0x6B, 9, 1, 3, 7};
    EXPECT_EQ(std::memcmp(bytes, tagAndVersion, 8), 0);
    const unsigned char hostWordAndZero[8] = {0x00, 0x00, 0xC0, 0xFF, 0, 0, 0, 0};
    EXPECT_EQ(std::memcmp(bytes + 32, hostWordAndZero, 8), 0);
    EXPECT_STREQ(fetch.info->description, "RO ZUR Orazivi");
    EXPECT_STREQ(fetch.info->wideDescription, L"RO ZUR Orazivi");
    EXPECT_EQ(fetch.info->entry, &moduleEntry);
    // Handing out the record needs no host call, so the log must still be empty.
    EXPECT_EQ(host().log().size(), 0u);
}

// These two codes answer a null record with 0 alone, unlike the image and handle functions tested
// further down, which also set error 22. The empty log shows that no report reached the host.
TEST_F(ModuleEntryTest, NullRecordsOfInstallAndFetchFailWithoutReport) {
    EXPECT_EQ(entry(koNoHandle, kofn::installHost, nullptr), 0);
    EXPECT_EQ(entry(koNoHandle, kofn::fetchModuleInfo, nullptr), 0);
    EXPECT_EQ(host().log().size(), 0u);
}

// One call to the entry and the complete error text it must leave. The text repeats the code in
// hex, so a new case needs both written to match.
struct UnknownCodeCase {
    const char* name;
    std::uintptr_t handle;
    std::uint32_t code;
    const wchar_t* message;
};

// Named in test listings by its name rather than its bytes.
void PrintTo(const UnknownCodeCase& c, std::ostream* out) { *out << c.name; }

class UnknownCodeTest : public test::HostTest,
                        public ::testing::WithParamInterface<UnknownCodeCase> {};

// Handles below 0x10000 and the host's service handles carry no handle, so even a
// handle operation's code goes to the module-level functions, which do not know it.
TEST_P(UnknownCodeTest, IsReportedWithTheCodeInEightHexDigits) {
    const UnknownCodeCase& c = GetParam();
    // Any non-null record will do: it keeps a null record from being the reason for the failure,
    // so that only the code can be.
    int record = 0;
    EXPECT_EQ(entry(c.handle, c.code, &record), 0);
    EXPECT_EQ(errorCode(), koerr::unsupportedFunction);
    EXPECT_EQ(errorMessage(), c.message);
}

// 0x42 must come out as 00000042, which proves the zero padding. The two middle cases use genuine
// handle operations on values that are no handles.
INSTANTIATE_TEST_SUITE_P(
    Handles, UnknownCodeTest,
    ::testing::Values(
        UnknownCodeCase{"NoHandle", 0, 0x12345678, L"[kobmp] (function=12345678?)"},
        UnknownCodeCase{"SmallHandle", 1, kofn::getPropertyWide, L"[kobmp] (function=10030008?)"},
        UnknownCodeCase{"ImageService", koImageService, kofn::reservedOperation1,
                        L"[kobmp] (function=10030010?)"},
        UnknownCodeCase{"PropertyStore", koPropertyStore, 0x42, L"[kobmp] (function=00000042?)"}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

TEST_F(ModuleEntryTest, ImageFunctionsRefuseANullRecord) {
    for (std::uint32_t code :
         {kofn::bmpLoad, kofn::bmpSave, kofn::bmpSaveDefault, kofn::formatDescribe}) {
        // Each round expects the same error, so without clearing, a function that returned 0
        // without reporting would pass on the error left by the round before.
        host().clearError();
        EXPECT_EQ(entry(koNoHandle, code, nullptr), 0) << std::hex << code;
        EXPECT_EQ(errorCode(), koerr::invalidArgument);
        EXPECT_EQ(errorMessage(), L"[kobmp]");
    }
}

// The codes that create and delete handles report under the tag [komodule], while the image
// functions report the same error under [kobmp].
TEST_F(ModuleEntryTest, CreateAndDeleteRefuseANullRecord) {
    for (std::uint32_t code :
         {kofn::handleCreateWide, kofn::handleCreateNarrow, kofn::handleDelete}) {
        host().clearError();
        EXPECT_EQ(entry(koNoHandle, code, nullptr), 0);
        EXPECT_EQ(errorCode(), koerr::invalidArgument);
        EXPECT_EQ(errorMessage(), L"[komodule]");
    }
}

// 0 and 0x1234 lie below the handle range and koImageService is a service handle. They have to be
// refused by value, since none of them is an address whose magic word could be read.
TEST_F(ModuleEntryTest, DeleteRefusesWhatIsNotAHandle) {
    for (std::uintptr_t notHandle : {std::uintptr_t{0}, koImageService, std::uintptr_t{0x1234}}) {
        host().clearError();
        koHandleDelete request{notHandle};
        EXPECT_EQ(entry(koNoHandle, kofn::handleDelete, &request), 0);
        EXPECT_EQ(errorCode(), koerr::invalidArgument);
        EXPECT_EQ(errorMessage(), L"[komodule]");
    }
    // An object without the magic word is not a handle either.
    alignas(koModuleHandle) unsigned char notAHandle[sizeof(koModuleHandle)] = {};
    // The buffer has the size and alignment of a real handle, so looking for the magic word stays
    // inside valid memory and the refusal comes from the word itself.
    koHandleDelete request{reinterpret_cast<std::uintptr_t>(notAHandle)};
    EXPECT_EQ(entry(koNoHandle, kofn::handleDelete, &request), 0);
    EXPECT_EQ(errorMessage(), L"[komodule]");
}

}  // namespace
}  // namespace kobmp
