// SPDX-License-Identifier: MIT
#include "module/format_description.h"

#include <gtest/gtest.h>
#include <vector>

#include <kobmp/kobmp.hpp>
#include "tests/support/host_fixture.h"

namespace kobmp {
namespace {

// Each test arms a host failure if it needs one, calls describe() once and then inspects the list
// left in the shared request. The tests refer to host calls by number, so a change in the order of
// the module's calls has to be carried over to them.
class FormatDescriptionTest : public test::HostTest {
protected:
    // Describes the format and returns the module entry's result.
    std::int32_t describe() { return entry(koNoHandle, kofn::formatDescribe, &request); }
    // A failed description can still leave a list behind, so the release depends on the pointer
    // and not on the result.
    void TearDown() override {
        if (request.list != nullptr) host().releaseValue(request.list);
        HostTest::TearDown();
    }
    // Gives the children in list order. It looks at them through the host and takes no references,
    // so the counts checked by the tests stay true.
    std::vector<refhost::ValueInfo> children() {
        std::vector<refhost::ValueInfo> infos;
        for (koVariant* child : host().inspect(request.list).children) {
            infos.push_back(host().inspect(child));
        }
        return infos;
    }
    koDescribeRequest request{nullptr};
};

TEST_F(FormatDescriptionTest, ListsTwoNamesAndTheSignature) {
    ASSERT_EQ(describe(), 1);
    ASSERT_NE(request.list, nullptr);
    const refhost::ValueInfo list = host().inspect(request.list);
    EXPECT_EQ(list.type, kotype::list);
    EXPECT_EQ(list.id, 0u);
    const auto items = children();
    ASSERT_EQ(items.size(), 3u);
    const std::vector<std::uint8_t> name = {'b', 'm', 'p', 0};
    for (std::uint32_t i = 0; i < 2; ++i) {
        EXPECT_EQ(items[i].id, i);
        EXPECT_EQ(items[i].type, kotype::text);
        // The text is one element of 4 bytes, its terminator included, and not four elements of
        // one byte.
        EXPECT_EQ(items[i].elementSize, 4u);
        EXPECT_EQ(items[i].count, 1u);
        EXPECT_EQ(items[i].data, name);
    }
    EXPECT_EQ(items[2].id, 2u);
    EXPECT_EQ(items[2].type, kotype::bytes);
    EXPECT_EQ(items[2].elementSize, 2u);
    EXPECT_EQ(items[2].data, (std::vector<std::uint8_t>{0x42, 0x4D}));
    // A count of 1 shows that the module gave back its own reference after adding each child.
    for (const auto& item : items) EXPECT_EQ(item.references, 1) << "the list alone holds it";
}

// Calls of a description: create list, then per child create, add, release.
constexpr long createSecondChild = 5;
// Call 1 creates the list, 2 to 4 handle the first child and 5 to 7 the second.
constexpr long addSecondChild = 6;
constexpr long releaseSecondChild = 7;

TEST_F(FormatDescriptionTest, RefusedSecondChildLeavesTheListWithTheFirst) {
    host().failNthCall(createSecondChild);
    EXPECT_EQ(describe(), 0);
    // The caller receives the partial list despite the result 0, and has to release it.
    ASSERT_NE(request.list, nullptr);
    const auto items = children();
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].id, 0u);
}

TEST_F(FormatDescriptionTest, RefusedAddReleasesTheChildInsideTheBracket) {
    host().failNthCall(addSecondChild);
    EXPECT_EQ(describe(), 0);
    EXPECT_EQ(children().size(), 1u);
    const auto log = host().log();
    // Six calls up to and including the refused add, then three of cleanup: opening the bracket,
    // the release and closing it. The refused add itself is log[5].
    ASSERT_EQ(log.size(), 9u);
    EXPECT_EQ(log[6].code, kofn::errorBracketOpen);
    EXPECT_EQ(log[7].code, kofn::valueRelease);
    EXPECT_EQ(log[8].code, kofn::errorBracketClose);
}

TEST_F(FormatDescriptionTest, RefusedReleaseLeavesTheChildInTheList) {
    host().failNthCall(releaseSecondChild);
    EXPECT_EQ(describe(), 0);
    // The add had already succeeded, so the refused release changes the result but not the
    // contents of the list.
    EXPECT_EQ(children().size(), 2u);
    // The refused release left the module's own reference standing.
    host().releaseValue(host().inspect(request.list).children[1]);
}

TEST_F(FormatDescriptionTest, RefusedListLeavesTheRecordUntouched) {
    // Creating the list is the first call, so nothing exists yet that would have to be released.
    host().failNthCall(1);
    EXPECT_EQ(describe(), 0);
    EXPECT_EQ(request.list, nullptr);
}

}  // namespace
}  // namespace kobmp
