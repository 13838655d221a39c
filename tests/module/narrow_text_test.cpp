// SPDX-License-Identifier: MIT
// Narrow text of every narrow request (a handle's path, a setting's name, its text, a
// prefix) is converted whole by the current locale or refused with 22: never cut, since
// a cut name is another name.
#include "module/narrow_text.h"

#include <clocale>
#include <gtest/gtest.h>
#include <string>

#include <kobmp/kobmp.hpp>
#include "tests/support/handle_fixture.h"

namespace kobmp {
namespace {

// One byte string under one locale, with its outcome. Each case runs through the path, the name,
// the text and the prefix, so a single row fixes the rule for all four. refusedAt counts bytes
// from 0 and is read only when converted is null.
struct NarrowTextCase {
    const char* name;
    const char* locale;
    const char* text;
    const wchar_t* converted;  // null: refused
    int refusedAt;             // the byte the refusal names
};

// Named in test listings by its name rather than its bytes.
void PrintTo(const NarrowTextCase& c, std::ostream* out) { *out << c.name; }

class NarrowTextTest : public test::HandleTest,
                       public ::testing::WithParamInterface<NarrowTextCase> {
protected:
    // The locale is set per case, after the handle fixture is ready. setlocale returns null and
    // changes nothing if the system lacks the locale; the skip then keeps the test body from
    // running, while TearDown still does.
    void SetUp() override {
        HandleTest::SetUp();
        if (std::setlocale(LC_ALL, GetParam().locale) == nullptr) {
            GTEST_SKIP() << "no locale " << GetParam().locale;
        }
    }
    // The locale belongs to the whole process, so it goes back to "C", the one every program
    // starts with. Otherwise later tests would convert text by the rules of the last case.
    void TearDown() override {
        std::setlocale(LC_ALL, "C");
        HandleTest::TearDown();
    }

    // Builds the full refusal text. With the tag [kobmp], the field name and refusedAt 1 it gives
    // "[kobmp] (name: byte 1 is not a character of the current locale)".
    static std::wstring refusal(const wchar_t* tag, const wchar_t* field) {
        return std::wstring(tag) + L" (" + field + L": byte " +
               std::to_wstring(GetParam().refusedAt) +
               L" is not a character of the current locale)";
    }
    // The call itself is passed as the result argument, or made just before, so the error
    // inspected here is the one that call left. Another call in between could replace it.
    void expectRefused(std::int32_t result, const wchar_t* tag, const wchar_t* field) {
        EXPECT_EQ(result, 0) << field;
        EXPECT_EQ(errorCode(), koerr::invalidArgument) << field;
        EXPECT_EQ(errorMessage(), refusal(tag, field));
    }
};

TEST_P(NarrowTextTest, PathIsConvertedWholeOrRefused) {
    const NarrowTextCase& c = GetParam();
    if (c.converted != nullptr) {
        // The setting is stored under the converted path before the handle is created, so creation
        // can find the 1 only if it looks under the entire path. For "abc" the key is
        // abc/bmp/enablerle; a shortened path would miss it.
        host().setProperty(std::wstring(c.converted) + L"/bmp/enablerle", L"1");
    }
    // The handle field starts as 0xDEAD so that the 0 expected after a refusal must have been
    // written by the call and not merely left there.
    koHandleCreate<char> create{nullptr, c.text, 0xDEAD};
    const std::int32_t result = entry(koNoHandle, kofn::handleCreateNarrow, &create);
    if (c.converted == nullptr) {
        expectRefused(result, L"[komodule]", L"path");
        EXPECT_EQ(create.handle, 0u);
        return;
    }
    ASSERT_EQ(result, 1);
    EXPECT_EQ(getSetting(create.handle, L"bmp/enablerle"), L"1") << "read under the whole path";
    EXPECT_EQ(deleteHandle(create.handle), 1);
}

TEST_P(NarrowTextTest, NamesAndTextsAreConvertedWholeOrRefused) {
    const NarrowTextCase& c = GetParam();
    const std::uintptr_t handle = createHandle(nullptr);
    ASSERT_NE(handle, 0u);
    char buffer[8];
    koGetPropertyRecord<char> get{c.text, buffer, sizeof buffer};
    koSetPropertyRecord<char> setName{c.text, "1"};
    // The name is a valid one here, so only the text can be the cause of a refusal, and the
    // message must say "text" instead of "name".
    koSetPropertyRecord<char> setText{"bmp/enablerle", c.text};
    if (c.converted == nullptr) {
        expectRefused(entry(handle, kofn::getPropertyNarrow, &get), L"[kobmp]", L"name");
        expectRefused(entry(handle, kofn::setPropertyNarrow, &setName), L"[kobmp]", L"name");
        expectRefused(entry(handle, kofn::setPropertyNarrow, &setText), L"[kobmp]", L"text");
        return;
    }
    // No setting has such a name: the refusal shows the name, whole.
    const std::wstring unknown = L"[kobmp] (name='" + std::wstring(c.converted) + L"'?)";
    EXPECT_EQ(entry(handle, kofn::getPropertyNarrow, &get), 0);
    EXPECT_EQ(errorMessage(), unknown);
    EXPECT_EQ(entry(handle, kofn::setPropertyNarrow, &setName), 0);
    EXPECT_EQ(errorMessage(), unknown);
    EXPECT_EQ(entry(handle, kofn::setPropertyNarrow, &setText), 1) << "a text without digits is 0";
}

TEST_P(NarrowTextTest, PrefixIsConvertedWholeOrRefused) {
    const NarrowTextCase& c = GetParam();
    const std::uintptr_t handle = createHandle(nullptr);
    ASSERT_NE(handle, 0u);
    // Creating the handle makes host calls of its own. They are dropped so that the search below
    // sees only what the save did.
    host().clearLog();
    koSaveSettingsRecord<char> save{c.text, 0};
    const std::int32_t result = entry(handle, kofn::saveSettingsNarrow, &save);
    if (c.converted == nullptr) {
        expectRefused(result, L"[kobmp]", L"prefix");
        // A prefix that cannot be converted has to be refused before the first write; otherwise
        // some settings would already be stored under a wrong key.
        for (const auto& call : host().log()) EXPECT_NE(call.code, kofn::propertyWrite);
        return;
    }
    ASSERT_EQ(result, 1);
    // Both settings of a handle whose values were never changed are saved as "0", each under the
    // converted prefix, as in abc/bmp/force24bpp.
    EXPECT_EQ(host().property(std::wstring(c.converted) + L"/bmp/force24bpp"), L"0");
    EXPECT_EQ(host().property(std::wstring(c.converted) + L"/bmp/enablerle"), L"0");
}

#ifdef _WIN32
// The ANSI code page of the C locale converts every byte to a character.
INSTANTIATE_TEST_SUITE_P(Locales, NarrowTextTest,
                         ::testing::Values(NarrowTextCase{"Ascii", "C", "abc", L"abc", 0},
                                           NarrowTextCase{"EveryByteInC", "C", "a\xc3\xa9z\xff",
                                                          L"a\u00c3\u00a9z\u00ff", 0}),
                         [](const auto& testCase) { return std::string(testCase.param.name); });
#else
// The bytes c3 a9 are one character in UTF-8, so four bytes become three wide characters there,
// while the C locale refuses them at byte 1, right after the a. A lone c3 at the end lacks its
// second byte, and the refusal names the c3 itself, byte 2. In the long text 40 digits come first,
// so the refusal names byte 40. The z can follow \xa9 directly because it is no hex digit and ends
// the escape.
INSTANTIATE_TEST_SUITE_P(
    Locales, NarrowTextTest,
    ::testing::Values(NarrowTextCase{"Ascii", "C", "abc", L"abc", 0},
                      NarrowTextCase{"Utf8InC", "C", "a\xc3\xa9z", nullptr, 1},
                      NarrowTextCase{"Utf8InUtf8", "C.UTF-8", "a\xc3\xa9z", L"a\u00e9z", 0},
                      NarrowTextCase{"BadByteInUtf8", "C.UTF-8", "ab\xff", nullptr, 2},
                      NarrowTextCase{"CutCharacterInUtf8", "C.UTF-8", "ab\xc3", nullptr, 2},
                      // Long texts are converted on the heap, by the same rule.
                      NarrowTextCase{"LongUtf8InC", "C",
                                     "0123456789012345678901234567890123456789\xc3\xa9", nullptr,
                                     40}),
    [](const auto& testCase) { return std::string(testCase.param.name); });
#endif

}  // namespace
}  // namespace kobmp
