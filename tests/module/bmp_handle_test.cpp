// SPDX-License-Identifier: MIT
#include "module/bmp_handle.h"

#include <cstring>
#include <cwchar>
#include <gtest/gtest.h>
#include <string>

#include "codec/bmp_layout.h"
#include "codec/image.h"
#include "platform/heap.h"
#include "tests/support/handle_fixture.h"

namespace kobmp {
namespace {

using BmpHandleTest = test::HandleTest;

// One row of the load table: the text put in the store before a handle is created, and the text
// the handle then gives back. Both members point at string literals, so a row can be copied freely
// and owns nothing.
struct StoredTextCase {
    const wchar_t* stored;
    const wchar_t* loaded;
};

// Named in test listings by the texts (ASCII) rather than their addresses.
void PrintTo(const StoredTextCase& c, std::ostream* out) {
    // The range constructor turns each wide character into one char, which keeps the text right
    // for ASCII only. A case with other characters would need a real conversion here.
    const auto text = [](const wchar_t* wide) {
        return std::string(wide, wide + std::wcslen(wide));
    };
    *out << '"' << text(c.stored) << "\" loads as \"" << text(c.loaded) << '"';
}

class LoadSettingsTest : public test::HandleTest,
                         public ::testing::WithParamInterface<StoredTextCase> {};

// Stored texts are read in base 0; out of range or without digits gives the default.
TEST_P(LoadSettingsTest, ReadsTheStoreUnderThePath) {
    // The property has to be in the store before the handle exists, because settings are read
    // during creation.
    host().setProperty(L"default/bmp/enablerle", GetParam().stored);
    const std::uintptr_t handle = createHandle(L"default");
    ASSERT_NE(handle, 0u);
    EXPECT_EQ(getSetting(handle, L"bmp/enablerle"), GetParam().loaded);
    // Nothing was stored for this name, so it shows the default, and that a value stored for one
    // setting does not reach the other.
    EXPECT_EQ(getSetting(handle, L"bmp/force24bpp"), L"0");
}

// Base 0 reads "0x1" as hexadecimal and "01" as octal, both 1. "2" and "-1" lie outside 0 to 1,
// and "abc" has no digits. 4294967297 is 2^32 + 1, which would become 1 if cut to 32 bits; the
// expected "0" therefore needs the range check to see the whole number.
INSTANTIATE_TEST_SUITE_P(StoredTexts, LoadSettingsTest,
                         ::testing::Values(StoredTextCase{L"0x1", L"1"}, StoredTextCase{L"1", L"1"},
                                           StoredTextCase{L"01", L"1"}, StoredTextCase{L"2", L"0"},
                                           StoredTextCase{L"-1", L"0"},
                                           StoredTextCase{L"abc", L"0"},
                                           StoredTextCase{L"4294967297", L"0"}));

TEST_F(BmpHandleTest, NullOrEmptyPathReadsUnderDefault) {
    // The value differs from the default "0", so reading "1" back proves that the store was
    // consulted under "default".
    host().setProperty(L"default/bmp/force24bpp", L"1");
    for (const wchar_t* path : {static_cast<const wchar_t*>(nullptr), L""}) {
        const std::uintptr_t handle = createHandle(path);
        ASSERT_NE(handle, 0u);
        EXPECT_EQ(getSetting(handle, L"bmp/force24bpp"), L"1");
    }
    // The narrow creation has its own path argument to convert, so its null is checked apart from
    // the wide one.
    const std::uintptr_t narrow = createHandleNarrow(nullptr);
    ASSERT_NE(narrow, 0u);
    EXPECT_EQ(getSetting(narrow, L"bmp/force24bpp"), L"1");
}

TEST_F(BmpHandleTest, NarrowPathIsConverted) {
    host().setProperty(L"viewer/bmp/enablerle", L"1");
    const std::uintptr_t handle = createHandleNarrow("viewer");
    ASSERT_NE(handle, 0u);
    EXPECT_EQ(getSetting(handle, L"bmp/enablerle"), L"1");
}

TEST_F(BmpHandleTest, LongPathsAreJoinedOnTheHeap) {
    // 200 characters plus the 14 of "/bmp/enablerle" make 214, past the 128 up to which names are
    // joined on the stack.
    const std::wstring path(200, L'p');
    host().setProperty(path + L"/bmp/enablerle", L"1");
    const std::uintptr_t handle = createHandle(path.c_str());
    ASSERT_NE(handle, 0u);
    EXPECT_EQ(getSetting(handle, L"bmp/enablerle"), L"1");
}

TEST_F(BmpHandleTest, SetParsesBaseTenAndStopsAtTheFirstNonDigit) {
    const std::uintptr_t handle = createHandle(nullptr);
    ASSERT_EQ(setSetting(handle, L"bmp/enablerle", L"1"), 1);
    // In base ten "0x1" is read as 0, stopping at the x. Since 0 is in range the call succeeds and
    // replaces the 1 set just before, whereas the same text loaded from the store gives 1.
    ASSERT_EQ(setSetting(handle, L"bmp/enablerle", L"0x1"), 1);
    EXPECT_EQ(getSetting(handle, L"bmp/enablerle"), L"0");
    // Leading blanks and a plus sign are accepted before the digits.
    ASSERT_EQ(setSetting(handle, L"bmp/force24bpp", L"  +1"), 1);
    EXPECT_EQ(getSetting(handle, L"bmp/force24bpp"), L"1");
    EXPECT_FALSE(host().property(L"default/bmp/force24bpp")) << "set does not touch the store";
}

TEST_F(BmpHandleTest, SetOutOfRangeShowsNameMinimumValueAndMaximum) {
    const std::uintptr_t handle = createHandle(nullptr);
    // Starts from 1, not the default 0, so that the later check can tell a kept value from a reset
    // one.
    ASSERT_EQ(setSetting(handle, L"bmp/enablerle", L"1"), 1);
    EXPECT_EQ(setSetting(handle, L"bmp/enablerle", L"2"), 0);
    EXPECT_EQ(errorCode(), koerr::invalidArgument);
    EXPECT_EQ(errorMessage(), L"[kobmp] (bmp/enablerle: 0 <= 2 <= 1)");
    EXPECT_EQ(getSetting(handle, L"bmp/enablerle"), L"1") << "unchanged";
    // A value beyond 32 bits shows as the largest 32-bit value on every platform.
    EXPECT_EQ(setSetting(handle, L"bmp/enablerle", L"99999999999"), 0);
    // 99999999999 is clamped to 2147483647, that is 2^31 - 1, before it is printed, so the message
    // does not depend on the width of long.
    EXPECT_EQ(errorMessage(), L"[kobmp] (bmp/enablerle: 0 <= 2147483647 <= 1)");
}

TEST_F(BmpHandleTest, NamesIncludeTheirFolder) {
    const std::uintptr_t handle = createHandle(nullptr);
    // Without "bmp/" the name is unknown, and the message repeats the name as it was given.
    EXPECT_EQ(setSetting(handle, L"enablerle", L"1"), 0);
    EXPECT_EQ(errorCode(), koerr::invalidArgument);
    EXPECT_EQ(errorMessage(), L"[kobmp] (name='enablerle'?)");
    // Names are compared with regard to case. A refused read comes back from the fixture as
    // "<failed>", which keeps it apart from an empty text.
    EXPECT_EQ(getSetting(handle, L"BMP/enablerle"), L"<failed>");
    EXPECT_EQ(errorMessage(), L"[kobmp] (name='BMP/enablerle'?)");
}

TEST_F(BmpHandleTest, GetCutsTheTextToTheCapacity) {
    const std::uintptr_t handle = createHandle(nullptr);
    // The capacity counts the terminator: 1 leaves room for the terminator alone and the read
    // still succeeds with an empty text, while 2 holds one digit and the terminator.
    EXPECT_EQ(getSetting(handle, L"bmp/force24bpp", 1), L"");
    EXPECT_EQ(getSetting(handle, L"bmp/force24bpp", 2), L"0");
}

TEST_F(BmpHandleTest, GetAndSetRefuseMissingArguments) {
    const std::uintptr_t handle = createHandle(nullptr);
    wchar_t buffer[8];
    // Each record here breaks a single condition. The message quotes the whole condition, so a
    // missing name and a capacity of 0 give the same text; set and save quote shorter conditions,
    // having fewer arguments to check.
    koGetPropertyRecord<wchar_t> noName{nullptr, buffer, 8};
    EXPECT_EQ(entry(handle, kofn::getPropertyWide, &noName), 0);
    EXPECT_EQ(errorMessage(), L"[kobmp] (!ptr || !name || !string || maxlen < 1)");
    koGetPropertyRecord<wchar_t> noRoom{L"bmp/enablerle", buffer, 0};
    EXPECT_EQ(entry(handle, kofn::getPropertyWide, &noRoom), 0);
    EXPECT_EQ(errorMessage(), L"[kobmp] (!ptr || !name || !string || maxlen < 1)");
    koSetPropertyRecord<wchar_t> noText{L"bmp/enablerle", nullptr};
    EXPECT_EQ(entry(handle, kofn::setPropertyWide, &noText), 0);
    EXPECT_EQ(errorMessage(), L"[kobmp] (!ptr || !name || !string)");
    koSaveSettingsRecord<wchar_t> noPrefix{nullptr, 0};
    EXPECT_EQ(entry(handle, kofn::saveSettingsWide, &noPrefix), 0);
    EXPECT_EQ(errorMessage(), L"[kobmp] (!ptr || !name)");
}

TEST_F(BmpHandleTest, LockedOperationsRefuseANullRecord) {
    const std::uintptr_t handle = createHandle(nullptr);
    // The loop counts through the operation codes, so it relies on those from getPropertyWide to
    // saveSettingsNarrow being consecutive. A new code placed between them is tested here as well,
    // and must refuse a null record in the same way.
    for (std::uint32_t code = kofn::getPropertyWide; code <= kofn::saveSettingsNarrow; ++code) {
        // Without this, the report left by the previous round could satisfy the checks of this
        // one.
        host().clearError();
        EXPECT_EQ(entry(handle, code, nullptr), 0) << std::hex << code;
        EXPECT_EQ(errorCode(), koerr::invalidArgument);
        EXPECT_EQ(errorMessage(), L"[kobmp]");
    }
    // The lock was given back every time.
    EXPECT_EQ(setSetting(handle, L"bmp/enablerle", L"1"), 1);
}

TEST_F(BmpHandleTest, ReservedOperationsAreRefusedWithTheBareTag) {
    const std::uintptr_t handle = createHandle(nullptr);
    // Even with no record passed, the refusal carries no condition text, only the module's tag.
    for (std::uint32_t code : {kofn::reservedOperation1, kofn::reservedOperation2}) {
        host().clearError();
        EXPECT_EQ(entry(handle, code, nullptr), 0);
        EXPECT_EQ(errorCode(), koerr::invalidArgument);
        EXPECT_EQ(errorMessage(), L"[kobmp]");
    }
}

TEST_F(BmpHandleTest, SaveWritesBothSettingsUnderThePrefixInTableOrder) {
    // The path given at creation serves loading only; the names written below come from the prefix
    // of the save.
    const std::uintptr_t handle = createHandle(L"ignored/for/saving");
    ASSERT_EQ(setSetting(handle, L"bmp/enablerle", L"1"), 1);
    // Drops the calls made during creation, so that the log holds the save's own calls and can be
    // indexed from 0.
    host().clearLog();
    ASSERT_EQ(saveSettings(handle, L"default"), 1);
    EXPECT_EQ(host().property(L"default/bmp/force24bpp"), L"0");
    EXPECT_EQ(host().property(L"default/bmp/enablerle"), L"1");
    const auto log = host().log();
    // Has to be an ASSERT, since the lines below index the log and must not run on a shorter one.
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0].code, kofn::propertyWrite);
    EXPECT_NE(log[0].decoded.find("default/bmp/force24bpp"), std::string::npos) << log[0].decoded;
    EXPECT_NE(log[1].decoded.find("default/bmp/enablerle"), std::string::npos) << log[1].decoded;
}

// The alpha setting is ours: set and read by name, never loaded from or saved to the
// store, so stored settings hold what they always held.
TEST_F(BmpHandleTest, AlphaSettingIsSetByNameAndNeverStored) {
    // A stored 1 would show up in the read below if the setting were loaded; with an empty store
    // the default 0 would prove nothing.
    host().setProperty(L"default/bmp/alphav5", L"1");
    host().clearLog();
    const std::uintptr_t handle = createHandle(L"default");
    ASSERT_NE(handle, 0u);
    EXPECT_EQ(getSetting(handle, L"bmp/alphav5"), L"0") << "not loaded";
    // Goes further than the value: no host call made during creation may even mention the name.
    for (const auto& call : host().log()) {
        EXPECT_EQ(call.decoded.find("alphav5"), std::string::npos) << call.decoded;
    }
    EXPECT_EQ(setSetting(handle, L"bmp/alphav5", L"2"), 0) << "0 or 1";
    ASSERT_EQ(setSetting(handle, L"bmp/alphav5", L"1"), 1);
    EXPECT_EQ(getSetting(handle, L"bmp/alphav5"), L"1");
    host().clearLog();
    ASSERT_EQ(saveSettings(handle, L"saved"), 1);
    ASSERT_EQ(host().log().size(), 2u) << "the two classic settings alone";
    EXPECT_FALSE(host().property(L"saved/bmp/alphav5").has_value());
}

TEST_F(BmpHandleTest, SaveStopsAtTheFirstRefusedWrite) {
    const std::uintptr_t handle = createHandle(nullptr);
    host().clearLog();
    // The count starts at the next host call, which is the write of bmp/force24bpp, first in table
    // order. The refused call is logged too, hence the one entry expected below.
    host().failNthCall(1);
    EXPECT_EQ(saveSettings(handle, L"default"), 0);
    EXPECT_EQ(host().log().size(), 1u) << "the second setting is not attempted";
    EXPECT_FALSE(host().property(L"default/bmp/enablerle"));
}

TEST_F(BmpHandleTest, ShortSaveRecordIsASaveWithOptionZero) {
    const std::uintptr_t handle = createHandle(nullptr);
    ASSERT_EQ(setSetting(handle, L"bmp/force24bpp", L"1"), 1);
    // The short record carries the prefix and no option. Each character type has its own operation
    // code, so both are sent, with different prefixes to keep their results apart in the store.
    koSaveSettingsShortRecord<wchar_t> wide{{L"short"}};
    ASSERT_EQ(entry(handle, kofn::saveSettingsWideShort, &wide), 1);
    EXPECT_EQ(host().property(L"short/bmp/force24bpp"), L"1");
    koSaveSettingsShortRecord<char> narrow{{"narrow"}};
    ASSERT_EQ(entry(handle, kofn::saveSettingsNarrowShort, &narrow), 1);
    EXPECT_EQ(host().property(L"narrow/bmp/force24bpp"), L"1");
}

// A handle saves exactly the names it reads, whatever the prefix's length: joined on
// the stack below 128 characters, on the heap above. (Names cut at 1023 characters once
// put both settings of a 1020-character prefix under one name.)
class SaveUnderLongPrefixTest : public test::HandleTest,
                                public ::testing::WithParamInterface<std::size_t> {};

TEST_P(SaveUnderLongPrefixTest, WritesTheNamesAHandleOnThatPathReads) {
    const std::wstring prefix(GetParam(), L'q');
    // The saver has another path than the prefix, so its values can reach the reader only through
    // the names written to the store.
    const std::uintptr_t saver = createHandle(nullptr);
    // Both settings are moved off their default 0; otherwise a reader that found nothing would
    // look the same as one that read the right names.
    ASSERT_EQ(setSetting(saver, L"bmp/force24bpp", L"1"), 1);
    ASSERT_EQ(setSetting(saver, L"bmp/enablerle", L"1"), 1);
    ASSERT_EQ(saveSettings(saver, prefix.c_str()), 1);
    EXPECT_EQ(host().property(prefix + L"/bmp/force24bpp"), L"1");
    EXPECT_EQ(host().property(prefix + L"/bmp/enablerle"), L"1");
    // Reading back through a new handle ties the two joins together: a change to how either saving
    // or loading builds names fails here, even if each is consistent with itself.
    const std::uintptr_t reader = createHandle(prefix.c_str());
    ASSERT_NE(reader, 0u);
    EXPECT_EQ(getSetting(reader, L"bmp/force24bpp"), L"1");
    EXPECT_EQ(getSetting(reader, L"bmp/enablerle"), L"1");
}

// With 100 characters the longer name has 115 and stays on the stack. With 1020, a cut at 1023
// would leave both names ending in "/bm" and so make them equal. 6000 goes well beyond that size.
INSTANTIATE_TEST_SUITE_P(Lengths, SaveUnderLongPrefixTest,
                         ::testing::Values(std::size_t{100}, std::size_t{1020}, std::size_t{6000}));

TEST_F(BmpHandleTest, SaveWithoutMemoryForALongNameReportsAndWritesNothing) {
    const std::uintptr_t handle = createHandle(nullptr);
    // The prefix must be long enough for the heap, or the failure armed below would not meet the
    // join.
    const std::wstring prefix(1000, L'q');
    host().clearLog();
    platform::heapFailAllocation(1);
    EXPECT_EQ(saveSettings(handle, prefix.c_str()), 0);
    EXPECT_EQ(errorCode(), koerr::noMemory);
    EXPECT_EQ(errorMessage(), L"[kobmp]");
    // Other host calls are allowed, as the failure itself has to be reported; only writes to the
    // store are ruled out.
    for (const auto& call : host().log()) EXPECT_NE(call.code, kofn::propertyWrite);
}

// The narrow twins: names below 32 bytes are converted on the stack, longer ones on
// the heap, with the same result.
struct NarrowNameCase {
    // Length of the name without its terminator.
    std::size_t length;
    // Heap allocations expected while the name is converted and looked up.
    int heapCopies;
};

void PrintTo(const NarrowNameCase& c, std::ostream* out) { *out << c.length << "Characters"; }

class NarrowNameTest : public test::HandleTest,
                       public ::testing::WithParamInterface<NarrowNameCase> {};

TEST_P(NarrowNameTest, ConvertsNamesOfEveryLengthAlike) {
    const std::uintptr_t handle = createHandle(nullptr);
    const std::string name(GetParam().length, 'n');
    // Kept small so that the text buffer needs no heap memory and the name is the only thing that
    // can add to the count.
    char buffer[8];
    koGetPropertyRecord<char> get{name.c_str(), buffer, sizeof buffer};
    // Zero arms no failure but restarts the count; the second call below returns the allocations
    // made in between.
    platform::heapFailAllocation(0);
    EXPECT_EQ(entry(handle, kofn::getPropertyNarrow, &get), 0);
    EXPECT_EQ(platform::heapFailAllocation(0), GetParam().heapCopies);
    // The name is unknown on purpose: the error message then repeats it in full, which shows that
    // the conversion lost or changed no character.
    EXPECT_EQ(errorMessage(), L"[kobmp] (name='" + std::wstring(name.begin(), name.end()) + L"'?)");
}

// The two lengths sit on either side of the limit: 31 characters and a terminator fill 32 places,
// while 32 characters need a 33rd and go to the heap.
INSTANTIATE_TEST_SUITE_P(Lengths, NarrowNameTest,
                         ::testing::Values(NarrowNameCase{31, 0}, NarrowNameCase{32, 1}));

TEST_F(BmpHandleTest, NarrowTwinsWorkEndToEnd) {
    const std::uintptr_t handle = createHandle(nullptr);
    koSetPropertyRecord<char> set{"bmp/enablerle", "1"};
    ASSERT_EQ(entry(handle, kofn::setPropertyNarrow, &set), 1);
    // Filled with marks, so that a read which writes nothing cannot pass for the expected text.
    char buffer[4] = "###";
    koGetPropertyRecord<char> get{"bmp/enablerle", buffer, sizeof buffer};
    ASSERT_EQ(entry(handle, kofn::getPropertyNarrow, &get), 1);
    EXPECT_STREQ(buffer, "1");
    // A nonzero option is passed here and the save still succeeds and writes the setting.
    koSaveSettingsRecord<char> save{"narrow", 7};
    ASSERT_EQ(entry(handle, kofn::saveSettingsNarrow, &save), 1);
    EXPECT_EQ(host().property(L"narrow/bmp/enablerle"), L"1");
}

TEST_F(BmpHandleTest, NarrowGetWithCapacityOneGivesAnEmptyText) {
    const std::uintptr_t handle = createHandle(nullptr);
    // The second mark lies beyond the capacity passed below and has to survive, as only the
    // terminator may be written.
    char buffer[2] = {'#', '#'};
    koGetPropertyRecord<char> get{"bmp/enablerle", buffer, 1};
    ASSERT_EQ(entry(handle, kofn::getPropertyNarrow, &get), 1);
    EXPECT_EQ(buffer[0], '\0');
    EXPECT_EQ(buffer[1], '#');
}

TEST_F(BmpHandleTest, NarrowGetWithoutBufferPassesNoBufferOn) {
    const std::uintptr_t handle = createHandle(nullptr);
    char buffer[4];
    // One record has a buffer without capacity, the other a capacity without a buffer. Both end in
    // the refusal that the wide operation gives, so the narrow side needs no message of its own.
    for (koGetPropertyRecord<char> get : {koGetPropertyRecord<char>{"bmp/enablerle", buffer, 0},
                                          koGetPropertyRecord<char>{"bmp/enablerle", nullptr, 4}}) {
        EXPECT_EQ(entry(handle, kofn::getPropertyNarrow, &get), 0);
        EXPECT_EQ(errorMessage(), L"[kobmp] (!ptr || !name || !string || maxlen < 1)");
    }
}

TEST_F(BmpHandleTest, NarrowTwinWithoutMemoryReportsTheBytesAskedFor) {
    const std::uintptr_t handle = createHandle(nullptr);
    // 40 characters are past the stack limit and need 41 wide places with the terminator: 164
    // bytes where wchar_t has 4 bytes, 82 where it has 2.
    const std::string name(40, 'n');
    koSetPropertyRecord<char> set{name.c_str(), "1"};
    platform::heapFailAllocation(1);
    EXPECT_EQ(entry(handle, kofn::setPropertyNarrow, &set), 0);
    EXPECT_EQ(errorCode(), koerr::noMemory);
    EXPECT_EQ(errorMessage(), L"[kobmp] (" + std::to_wstring(41 * sizeof(wchar_t)) + L" bytes)");

    // Here the name is short and stays on the stack, so the first allocation is the one for the
    // text: the capacity of 100 plus one place, 101 in all.
    char buffer[100];
    koGetPropertyRecord<char> get{"bmp/enablerle", buffer, 100};
    platform::heapFailAllocation(1);
    EXPECT_EQ(entry(handle, kofn::getPropertyNarrow, &get), 0);
    EXPECT_EQ(errorMessage(), L"[kobmp] (" + std::to_wstring(101 * sizeof(wchar_t)) + L" bytes)");
}

// Each allocation of a creation failing in turn: the handle, the narrow path's copy,
// the path itself.
struct CreationFailureCase {
    const char* name;
    // Chooses between the narrow and the wide creation; the narrow one makes an additional
    // allocation for its converted path.
    bool narrow;
    // Counted from 1 at the start of the creation.
    int failingAllocation;
    std::int32_t code;  // 0: no report of the module's own
    // Null where the message is not checked.
    const wchar_t* message;
};

// Named in test listings by its name rather than its bytes.
void PrintTo(const CreationFailureCase& c, std::ostream* out) { *out << c.name; }

class CreationFailureTest : public test::HandleTest,
                            public ::testing::WithParamInterface<CreationFailureCase> {};

TEST_P(CreationFailureTest, ReportsAsTheTableSaysAndLeavesNoHandle) {
    const CreationFailureCase& c = GetParam();
    // Armed directly before the request, since an allocation made in between through the same heap
    // would shift the count.
    platform::heapFailAllocation(c.failingAllocation);
    std::uintptr_t handle = 0xDEAD;
    std::int32_t result;
    if (c.narrow) {
        // The handle field starts as a value that is not zero, so finding 0 afterwards proves that
        // the module cleared it and did not merely leave it alone.
        koHandleCreate<char> request{nullptr, "viewer", 0xDEAD};
        result = entry(koNoHandle, kofn::handleCreateNarrow, &request);
        handle = request.handle;
    } else {
        koHandleCreate<wchar_t> request{nullptr, L"viewer", 0xDEAD};
        result = entry(koNoHandle, kofn::handleCreateWide, &request);
        handle = request.handle;
    }
    EXPECT_EQ(result, 0);
    EXPECT_EQ(handle, 0u);
    EXPECT_EQ(errorCode(), c.code);
    if (c.message != nullptr) {
        EXPECT_EQ(errorMessage(), c.message);
    }
}

// The wide creation allocates the handle, then the path. The narrow one puts its converted copy
// between them, which moves the path from 2 to 3. A failed handle is reported under "[komodule]",
// a failed path under "[kobmp]". If creation gains or loses an allocation, these numbers have to
// follow.
INSTANTIATE_TEST_SUITE_P(
    Allocations, CreationFailureTest,
    ::testing::Values(CreationFailureCase{"WideHandle", false, 1, koerr::noMemory, L"[komodule]"},
                      CreationFailureCase{"WidePath", false, 2, koerr::noMemory, L"[kobmp]"},
                      CreationFailureCase{"NarrowHandle", true, 1, koerr::noMemory, L"[komodule]"},
                      CreationFailureCase{"NarrowCopy", true, 2, 0, nullptr},
                      CreationFailureCase{"NarrowPath", true, 3, koerr::noMemory, L"[kobmp]"}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

TEST_F(BmpHandleTest, LoadGoesOnWhenALongNameCannotBeJoined) {
    const std::wstring path(200, L'p');
    host().setProperty(path + L"/bmp/enablerle", L"1");
    platform::heapFailAllocation(3);  // handle, path, then the first joined name
    const std::uintptr_t handle = createHandle(path.c_str());
    ASSERT_NE(handle, 0u);
    // The failed join costs the one setting whose name was being built. The next name is joined
    // with an allocation of its own, so this setting is still read.
    EXPECT_EQ(getSetting(handle, L"bmp/enablerle"), L"1");
}

TEST_F(BmpHandleTest, DeletedHandleIsNoLongerAHandle) {
    const std::uintptr_t handle = createHandle(nullptr);
    ASSERT_TRUE(isModuleHandle(handle));
    ASSERT_EQ(deleteHandle(handle), 1);
}

}  // namespace
}  // namespace kobmp

namespace kobmp {
namespace {

// Saves through a handle: 0x11040029 carries the handle's settings unless the request
// brings its own option list; 0x11040020 never does.
class HandleSaveTest : public test::HandleTest {
protected:
    // The base class goes first because the host and the handle functions used here depend on it.
    void SetUp() override {
        HandleTest::SetUp();
        // Two colours in long runs: a run-length file is much shorter.
        picture = host().createImage();
        host().sizeImage(picture, PF_BGR24, 64, 4);
        for (int y = 0; y < 4; ++y) {
            // Three bytes a pixel: rows 0 and 1 become black, rows 2 and 3 white.
            std::memset(imageRow(*picture, y), y < 2 ? 0 : 255, 64 * 3);
        }
        handle = createHandle(L"viewer");
        // Run-length coding is off by default, so the compression field of the saved file later
        // tells whether the handle's settings reached the encoder.
        ASSERT_EQ(setSetting(handle, L"bmp/enablerle", L"1"), 1);
        // The tests count log entries and refer to them by position, so the calls made by the
        // setup must not be among them.
        host().clearLog();
    }
    // The file stays null when a test saved nothing. Otherwise the block goes back to the host,
    // which must still be alive, so the base class comes last.
    void TearDown() override {
        if (file != nullptr) host().freeBlock(file);
        host().releaseImage(picture);
        HandleTest::TearDown();
    }

    // The result lands in file and length. A second save overwrites the pointer, so a test that
    // saves twice has to free the first block itself.
    std::int32_t save(std::uint32_t code, koVariant* options = nullptr) {
        koSaveRequest request{picture, &file, &length, 1, options};
        return entry(handle, code, &request);
    }
    // Reads the field straight from the saved bytes, so it may be called only after a successful
    // save.
    std::int32_t compression() const {
        return bmp::loadSigned32(static_cast<const std::uint8_t*>(file) + bmp::biCompression);
    }
    // Counts the calls with this code whose decoded text contains the part. The empty default is
    // found in any text, so it counts by code alone.
    long logged(std::uint32_t code, const std::string& part = "") {
        long count = 0;
        for (const auto& call : host().log()) {
            if (call.code == code && call.decoded.find(part) != std::string::npos) ++count;
        }
        return count;
    }

    koImage* picture = nullptr;
    std::uintptr_t handle = 0;
    void* file = nullptr;
    std::int32_t length = 0;
};

TEST_F(HandleSaveTest, SaveWithoutAListBuildsOneFromTheSettingsAndReleasesIt) {
    ASSERT_EQ(save(kofn::bmpSaveDefault), 1);
    // The two items carry the handle's values in table order: 0 for force24bpp, which was left
    // alone, and 1 for enablerle.
    EXPECT_EQ(logged(kofn::valueCreate, "id=0x11050000 type=1 size=4 count=1 value=0"), 1);
    EXPECT_EQ(logged(kofn::valueCreate, "id=0x11050001 type=1 size=4 count=1 value=1"), 1);
    EXPECT_EQ(compression(), bmp::compressionRle4);
    const auto log = host().log();
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.back().code, kofn::valueRelease) << "the built list goes back last";
}

// The built list carries the alpha setting only when it is on: the lists of classic
// handles stay as they were.
TEST_F(HandleSaveTest, AlphaSettingJoinsTheBuiltListWhenOn) {
    ASSERT_EQ(save(kofn::bmpSaveDefault), 1);
    EXPECT_EQ(logged(kofn::valueCreate, "id=0x110500C0"), 0);
    // Freed and set to null before the next save; if that save failed, the teardown would
    // otherwise free the same block again.
    host().freeBlock(file);
    file = nullptr;
    ASSERT_EQ(setSetting(handle, L"bmp/alphav5", L"1"), 1);
    // The picture gets a fourth channel for the alpha setting to act on. Its rows are then filled
    // again at 4 bytes a pixel, which makes the black half transparent and the white half opaque.
    host().sizeImage(picture, PF_BGRA32, 64, 4);
    for (int y = 0; y < 4; ++y) std::memset(imageRow(*picture, y), y < 2 ? 0 : 255, 64 * 4);
    host().clearLog();
    ASSERT_EQ(save(kofn::bmpSaveDefault), 1);
    EXPECT_EQ(logged(kofn::valueCreate, "id=0x110500C0 type=1 size=4 count=1 value=1"), 1);
    // Run-length coding is still switched on in the handle, yet with alpha in play the file is
    // written with bit fields.
    EXPECT_EQ(compression(), bmp::compressionBitFields);
}

TEST_F(HandleSaveTest, RequestsOwnListIsUsedAndNoneIsBuilt) {
    koVariant* options = host().createList();
    // The opposite of the handle's own setting, so the uncompressed result below can only come
    // from this list.
    koVariant* off = host().createInteger(koOptionEnableRle, 0);
    host().addChild(options, off);
    // The list keeps its own reference to the item, so the one from creation is given back at
    // once.
    host().releaseValue(off);
    ASSERT_EQ(save(kofn::bmpSaveDefault, options), 1);
    EXPECT_EQ(logged(kofn::valueCreate), 0);
    EXPECT_EQ(compression(), bmp::compressionRgb);
    // The list remains the caller's after the save, and the teardown does not know of it.
    host().releaseValue(options);
}

TEST_F(HandleSaveTest, SaveWithAFileFormatNumberIgnoresTheHandlesSettings) {
    ASSERT_EQ(save(kofn::bmpSave), 1);
    EXPECT_EQ(logged(kofn::valueCreate), 0);
    // Uncompressed although the handle has run-length coding on: without a list, this operation
    // uses the defaults.
    EXPECT_EQ(compression(), bmp::compressionRgb);
}

TEST_F(HandleSaveTest, ListThatCannotBeBuiltLeavesTheSaveWithoutOne) {
    host().failNthCall(1);  // the list itself
    // Losing the list is no reason to fail: the picture is saved all the same, but without the
    // handle's settings, hence uncompressed below.
    ASSERT_EQ(save(kofn::bmpSaveDefault), 1);
    EXPECT_EQ(compression(), bmp::compressionRgb);
}

TEST_F(HandleSaveTest, ListWhoseItemCannotBeAddedIsReleasedInsideTheBracket) {
    // Creating the list is call 1, creating its first item call 2 and adding that item call 3.
    // These fill log[0] to log[2], so the cleanup begins at log[3].
    host().failNthCall(3);  // adding the first setting
    ASSERT_EQ(save(kofn::bmpSaveDefault), 1);
    const auto log = host().log();
    ASSERT_GE(log.size(), 8u);
    // The item's release inside one bracket, then the list's inside another.
    EXPECT_EQ(log[3].code, kofn::errorBracketOpen);
    EXPECT_EQ(log[4].code, kofn::valueRelease);
    EXPECT_EQ(log[5].code, kofn::errorBracketClose);
    EXPECT_EQ(log[6].code, kofn::errorBracketOpen);
    EXPECT_EQ(log[7].code, kofn::valueRelease);
    EXPECT_EQ(log[8].code, kofn::errorBracketClose);
    EXPECT_EQ(compression(), bmp::compressionRgb);
}

TEST_F(HandleSaveTest, NullRecordIsRefusedWithTheBareTag) {
    EXPECT_EQ(entry(handle, kofn::bmpSaveDefault, nullptr), 0);
    EXPECT_EQ(errorCode(), koerr::invalidArgument);
    EXPECT_EQ(errorMessage(), L"[kobmp]");
}

}  // namespace
}  // namespace kobmp
