// SPDX-License-Identifier: MIT
// The built library, loaded the way a host loads it: the exported record, the host
// function handed over, requests through the record's entry, the unload notice.
#include <cstring>
#include <gtest/gtest.h>
#include <memory>
#include <string>

#include <kobmp/kobmp.hpp>
#include <kobmp/refhost.h>
#include "tests/support/module_fixture.h"

namespace {

using LoadedModuleTest = kobmp::test::ModuleTest;

TEST_F(LoadedModuleTest, ExportedRecordDescribesTheModule) {
    const koModuleInfo& info = module->info();
    // Written as literals, so that a changed constant in the header shows up here.
    EXPECT_EQ(info.tag, 0x6B6F0000u);
    EXPECT_EQ(info.version, 0x07030109u);
    EXPECT_STREQ(info.description, "RO ZUR Orazivi");
    EXPECT_STREQ(info.wideDescription, L"RO ZUR Orazivi");
    EXPECT_EQ(info.hostWord, 0xFFC00000u);
    EXPECT_EQ(info.zero, 0u);
    koFetchModuleInfo fetch{nullptr};
    ASSERT_EQ(call(koNoHandle, kofn::fetchModuleInfo, &fetch), 1);
    // The request must return the exported record itself, hence the comparison of addresses.
    EXPECT_EQ(fetch.info, &info);
    EXPECT_EQ(fetch.info->entry, info.entry);
}

TEST_F(LoadedModuleTest, DescribesTheFormat) {
    koDescribeRequest request{nullptr};
    ASSERT_EQ(call(koNoHandle, kofn::formatDescribe, &request), 1);
    const refhost::ValueInfo list = host().inspect(request.list);
    ASSERT_EQ(list.children.size(), 3u);
    EXPECT_EQ(host().inspect(list.children[2]).data, (std::vector<std::uint8_t>{'B', 'M'}));
    host().releaseValue(request.list);
}

TEST_F(LoadedModuleTest, UnknownCodesReachTheHostAsErrors) {
    // Handle 1 was not created here, and an int is no property record, so the call has to fail
    // before it reads the record as one.
    int record = 0;
    EXPECT_EQ(call(1, kofn::getPropertyWide, &record), 0);
    EXPECT_EQ(host().currentError().code, 0x1011);
    EXPECT_EQ(host().currentError().message, L"[kobmp] (function=10030008?)");
}

TEST_F(LoadedModuleTest, HandlesLiveFromCreateToDelete) {
    // The handle's name goes before the key: "viewer" and "bmp/enablerle" meet in this host
    // property, which has to be set before the handle reads it.
    host().setProperty(L"viewer/bmp/enablerle", L"1");
    koHandleCreate<char> create{nullptr, "viewer", 0};
    ASSERT_EQ(call(koNoHandle, kofn::handleCreateNarrow, &create), 1);
    wchar_t text[8];
    // The 8 counts wide characters, not bytes.
    koGetPropertyRecord<wchar_t> get{L"bmp/enablerle", text, 8};
    ASSERT_EQ(call(create.handle, kofn::getPropertyWide, &get), 1);
    EXPECT_STREQ(text, L"1");
    koHandleDelete remove{create.handle};
    EXPECT_EQ(call(koNoHandle, kofn::handleDelete, &remove), 1);
}

// The short save codes as a host written from <kobmp/kobmp.h> alone sends them: the
// record's address, its one field the prefix's address.
TEST_F(LoadedModuleTest, ShortSaveCodesTakeTheirOneFieldRecord) {
    koHandleCreateWide create = {NULL, L"viewer", 0};
    ASSERT_EQ(call(KO_NO_HANDLE, KO_FN_HANDLE_CREATE_WIDE, &create), 1);
    // Set on the handle only; the two saves below carry it to the host, each under its own prefix.
    koSetPropertyRecordWide set = {L"bmp/enablerle", L"1"};
    ASSERT_EQ(call(create.handle, KO_FN_SET_PROPERTY_WIDE, &set), 1);
    koSaveSettingsShortRecordWide wide = {L"wide"};
    EXPECT_EQ(call(create.handle, KO_FN_SAVE_SETTINGS_WIDE_SHORT, &wide), 1);
    koSaveSettingsShortRecordNarrow narrow = {"narrow"};
    EXPECT_EQ(call(create.handle, KO_FN_SAVE_SETTINGS_NARROW_SHORT, &narrow), 1);
    koHandleDelete remove = {create.handle};
    EXPECT_EQ(call(KO_NO_HANDLE, KO_FN_HANDLE_DELETE, &remove), 1);
    EXPECT_EQ(host().property(L"wide/bmp/enablerle"), L"1");
    EXPECT_EQ(host().property(L"narrow/bmp/enablerle"), L"1");
    // The test did not set this one, so a save also writes settings that still have their initial
    // value.
    EXPECT_EQ(host().property(L"narrow/bmp/force24bpp"), L"0");
}

TEST_F(LoadedModuleTest, UnloadSendsTheDetachNotice) {
    // Emptied first, so that the last entry looked at below can only come from the unload.
    host().clearLog();
    // Dropping the module unloads it; the log belongs to the host and can still be read.
    module.reset();
    const auto log = host().log();
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.back().code, kofn::detachNotice);
    EXPECT_EQ(log.back().handle, koNoHandle);
}

// A plain TEST, as no module needs to be loaded: a failed load gives an empty result and fills in
// the error text.
TEST(ModuleLoaderTest, MissingFileIsAClearError) {
    std::string error;
    auto module = refhost::LoadedModule::load("no-such-module.so", &error);
    EXPECT_FALSE(module);
    EXPECT_FALSE(error.empty());
}

}  // namespace
