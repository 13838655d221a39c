// SPDX-License-Identifier: MIT
#include <cstdint>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include <kobmp/kobmp.hpp>
#include "tests/support/host_fixture.h"

namespace kobmp {
namespace {

using refhost::ko_call;

// Thin wrappers that fill one record each and go through ko_call as a module does, so the tests
// cover the entry points and not just the host's own methods.
class HostValuesTest : public test::HostTest {
protected:
    // Returns the new value with one reference, which the caller has to release, or null when the
    // host refuses the record.
    koVariant* create(std::uint32_t id, std::uint32_t type, std::uint32_t size, std::uint32_t count,
                      const void* data) {
        koValueCreate record{nullptr, id, type, size, count, data};
        return ko_call(koNoHandle, kofn::valueCreate, &record) != 0 ? record.value : nullptr;
    }
    // The caller keeps its own reference: the list takes another one for itself.
    std::int32_t add(koVariant* list, koVariant* child) {
        koChildAdd record{list, koChildAddMode, 0, 0, 0, child};
        return ko_call(koNoHandle, kofn::childAdd, &record);
    }
    // The out field starts with a stale pointer, so a host that fails without clearing it is
    // caught. A value that is found comes with a new reference, which the caller must release.
    koVariant* find(koVariant* list, std::uint32_t id) {
        koChildFind record{list, koChildFindMode, id, 0, 0, stale()};
        const std::int32_t result = ko_call(koNoHandle, kofn::childFind, &record);
        EXPECT_EQ(result != 0, record.child != nullptr) << "the out field follows the result";
        return record.child;
    }
    std::int32_t release(koVariant* value) {
        return ko_call(koNoHandle, kofn::valueRelease, value);
    }
    long references(koVariant* value) { return host().inspect(value).references; }

    // Stands for whatever an out field held before the call.
    koVariant* stale() { return reinterpret_cast<koVariant*>(&placeholder); }
    // Only its address is used; it is no value of the host's.
    int placeholder = 0;
};

TEST_F(HostValuesTest, CreateCopiesTheDataOfEachType) {
    const long before = host().live().values;
    std::int32_t integer = -7;
    char text[] = "bmp";
    const std::uint8_t bytes[] = {0x42, 0x4D};
    // Size and count describe the data. A text's size includes its terminator, so "bmp" takes 4,
    // and a list has neither size, count nor data.
    koVariant* made[] = {
        create(0x11050000, kotype::integer, 4, 1, &integer),
        create(0, kotype::list, 0, 0, nullptr),
        create(2, kotype::bytes, 2, 1, bytes),
        create(1, kotype::text, 4, 1, text),
    };
    // Changing the sources after the call proves the host made copies: a kept pointer would now
    // show 0 and "xmp".
    integer = 0;
    text[0] = 'x';
    // -7 is FFFFFFF9 in hex, stored with its low byte first.
    const std::vector<std::vector<std::uint8_t>> expected = {
        {0xF9, 0xFF, 0xFF, 0xFF}, {}, {0x42, 0x4D}, {'b', 'm', 'p', 0}};
    for (int i = 0; i < 4; ++i) {
        ASSERT_NE(made[i], nullptr) << i;
        const refhost::ValueInfo info = host().inspect(made[i]);
        EXPECT_EQ(info.data, expected[i]) << i;
        EXPECT_EQ(info.references, 1);
    }
    EXPECT_EQ(host().inspect(made[0]).id, 0x11050000u);
    EXPECT_EQ(host().live().values, before + 4);
    for (koVariant* value : made) EXPECT_EQ(release(value), 1);
    EXPECT_EQ(host().live().values, before);
}

// Each row is a create record with something wrong in its type, size, count or data.
struct BadCreateCase {
    const char* name;
    std::uint32_t type;
    std::uint32_t size;
    std::uint32_t count;
    bool withData;
};

void PrintTo(const BadCreateCase& c, std::ostream* out) { *out << c.name; }

class BadCreateTest : public HostValuesTest, public ::testing::WithParamInterface<BadCreateCase> {};

// A refusal must leave nothing behind: the stale out field becomes null and the number of live
// values stays the same.
TEST_P(BadCreateTest, IsRefused) {
    const long before = host().live().values;
    const BadCreateCase& c = GetParam();
    // Eight letters fill the array, so a text of size 8 has no zero in it. A host that searched on
    // for one would run past the end.
    const char data[8] = {'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h'};  // no terminator
    koValueCreate record{stale(), 5, c.type, c.size, c.count, c.withData ? data : nullptr};
    EXPECT_EQ(ko_call(koNoHandle, kofn::valueCreate, &record), 0);
    EXPECT_EQ(record.value, nullptr);
    EXPECT_EQ(errorCode(), koerr::invalidArgument);
    EXPECT_EQ(errorMessage().rfind(L"refhost: value create: ", 0), 0u)
        << std::string(host().currentError().narrowMessage);
    EXPECT_EQ(host().live().values, before);
}

// In HugeBytes, 0x10000 times 0x10000 is 2^32, which wraps to 0 in 32 bits. The product has to be
// checked in a wider type, or the record would pass as an empty one. The names have no spaces
// because they become part of the test names, where gtest allows no such characters.
INSTANTIATE_TEST_SUITE_P(
    Records, BadCreateTest,
    ::testing::Values(BadCreateCase{"UnknownType", 7, 4, 1, true},
                      BadCreateCase{"IntegerOfTwoBytes", kotype::integer, 2, 1, true},
                      BadCreateCase{"IntegerOfTwoElements", kotype::integer, 4, 2, true},
                      BadCreateCase{"IntegerWithoutData", kotype::integer, 4, 1, false},
                      BadCreateCase{"ListWithData", kotype::list, 0, 0, true},
                      BadCreateCase{"ListWithSize", kotype::list, 4, 1, false},
                      BadCreateCase{"BytesWithoutData", kotype::bytes, 2, 1, false},
                      BadCreateCase{"TextWithoutTerminator", kotype::text, 8, 1, true},
                      BadCreateCase{"EmptyText", kotype::text, 0, 1, false},
                      BadCreateCase{"HugeBytes", kotype::bytes, 0x10000, 0x10000, true}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

// Follows the child's count: 1 when created, 2 once the list holds it, 1 after the module lets go.
// Releasing the list drops the last one, and the child goes with it.
TEST_F(HostValuesTest, ListHoldsItsOwnReferenceAndGivesItUpWhenItGoes) {
    const long before = host().live().values;
    koVariant* list = host().createList();
    koVariant* child = host().createInteger(0x11050001, 1);
    ASSERT_EQ(add(list, child), 1);
    EXPECT_EQ(references(child), 2);
    EXPECT_EQ(host().inspect(list).children, std::vector<koVariant*>{child});
    EXPECT_EQ(release(child), 1) << "the module's own reference";
    EXPECT_EQ(references(child), 1);
    EXPECT_EQ(host().live().values, before + 2);
    EXPECT_EQ(release(list), 1);
    EXPECT_EQ(host().live().values, before) << "the child went with the list";
}

// Once the test gives up leaf and inner, each is held by its parent alone. All three must still be
// live then, and releasing outer has to work its way down through both levels.
TEST_F(HostValuesTest, NestedListsGoTogether) {
    const long before = host().live().values;
    koVariant* outer = host().createList();
    koVariant* inner = host().createList();
    koVariant* leaf = host().createInteger(1, 1);
    ASSERT_TRUE(host().addChild(inner, leaf));
    ASSERT_TRUE(host().addChild(outer, inner));
    host().releaseValue(leaf);
    host().releaseValue(inner);
    EXPECT_EQ(host().live().values, before + 3);
    host().releaseValue(outer);
    EXPECT_EQ(host().live().values, before);
}

// A list that held itself, directly or through a child, would keep its own count above zero and
// never go. Because inner is already in list, adding list to inner closes such a ring and is
// refused just like adding list to itself.
TEST_F(HostValuesTest, AddRefusesWhatCannotBeJoined) {
    koVariant* list = host().createList();
    koVariant* inner = host().createList();
    koVariant* integer = host().createInteger(1, 1);
    ASSERT_TRUE(host().addChild(list, inner));
    // Its address serves as a value the host never made, once as the list and once as the child.
    int notAValue = 0;
    const struct {
        koVariant* list;
        koVariant* child;
        const wchar_t* message;
    } cases[] = {
        {integer, list, L"refhost: child add: the value to add to is not a list"},
        {list, reinterpret_cast<koVariant*>(&notAValue), L"refhost: child add: unknown value"},
        {reinterpret_cast<koVariant*>(&notAValue), integer, L"refhost: child add: unknown list"},
        {list, list, L"refhost: child add: the list would hold itself"},
        {inner, list, L"refhost: child add: the list would hold itself"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(add(c.list, c.child), 0);
        EXPECT_EQ(errorCode(), koerr::invalidArgument);
        EXPECT_EQ(errorMessage(), c.message);
    }
    // Both values are good here, so the mode is what gets the record refused. The single child
    // counted afterwards is inner, added at the start: none of the failed adds left anything
    // behind.
    koChildAdd badMode{list, 0x100, 0, 0, 0, integer};
    EXPECT_EQ(ko_call(koNoHandle, kofn::childAdd, &badMode), 0);
    EXPECT_EQ(host().inspect(list).children.size(), 1u);
    host().releaseValue(inner);
    host().releaseValue(integer);
    host().releaseValue(list);
}

// Both children have the same id, and the one added first must win.
TEST_F(HostValuesTest, FindGivesTheFirstChildWithTheIdAsANewReference) {
    koVariant* list = host().createList();
    koVariant* first = host().createInteger(0x11050001, 1);
    koVariant* second = host().createInteger(0x11050001, 2);
    ASSERT_TRUE(host().addChild(list, first));
    ASSERT_TRUE(host().addChild(list, second));
    // From here the list alone holds the children, one reference each, so the counts below show
    // exactly what a find adds.
    host().releaseValue(first);
    host().releaseValue(second);

    koVariant* found = find(list, 0x11050001);
    EXPECT_EQ(found, first);
    EXPECT_EQ(references(first), 2);
    EXPECT_EQ(release(found), 1);
    EXPECT_EQ(references(first), 1);

    // A missing id and a value that is no list both give null, but with different messages, so a
    // module can tell an absent option from a wrong call.
    EXPECT_EQ(find(list, 0x11050000), nullptr);
    EXPECT_EQ(errorCode(), koerr::noHost);
    EXPECT_EQ(errorMessage(), L"refhost: child find: no child with id 0x11050000");

    EXPECT_EQ(find(first, 1), nullptr);
    EXPECT_EQ(errorMessage(), L"refhost: child find: the value to search is not a list");
    host().releaseValue(list);
}

TEST_F(HostValuesTest, ReadGivesAnIntegerValue) {
    koVariant* value = host().createInteger(0x11050000, -123456);
    std::int32_t read = 0;
    // Besides the wanted type, size and count, the record states how many bytes the destination
    // has.
    koValueRead record{value, 0, kotype::integer, 4, 1, &read, 4};
    EXPECT_EQ(ko_call(koNoHandle, kofn::valueRead, &record), 1);
    EXPECT_EQ(read, -123456);
    host().releaseValue(value);
}

struct BadReadCase {
    const char* name;
    bool textValue;
    std::uint32_t type;
    std::uint32_t size;
    std::uint32_t count;
    std::int32_t destinationSize;
};

void PrintTo(const BadReadCase& c, std::ostream* out) { *out << c.name; }

class BadReadTest : public HostValuesTest, public ::testing::WithParamInterface<BadReadCase> {};

// The 77 has to survive, which shows that the host checks the whole record before it writes
// anything.
TEST_P(BadReadTest, FailsAndLeavesTheDestination) {
    const BadReadCase& c = GetParam();
    // The text "1" is two bytes long with its terminator.
    koVariant* value =
        c.textValue ? create(1, kotype::text, 2, 1, "1") : host().createInteger(1, 1);
    std::int32_t read = 77;
    koValueRead record{value, 0, c.type, c.size, c.count, &read, c.destinationSize};
    EXPECT_EQ(ko_call(koNoHandle, kofn::valueRead, &record), 0);
    EXPECT_EQ(read, 77);
    EXPECT_EQ(errorCode(), koerr::invalidArgument);
    host().releaseValue(value);
}

// The first row asks properly for an integer but the value is a text; the others ask an integer
// value for something it cannot give. SmallDestination claims 3 bytes although the variable has 4:
// the stated size counts, and a part of the integer is never written.
INSTANTIATE_TEST_SUITE_P(
    Records, BadReadTest,
    ::testing::Values(BadReadCase{"TextValue", true, kotype::integer, 4, 1, 4},
                      BadReadCase{"WantedText", false, kotype::text, 4, 1, 4},
                      BadReadCase{"WantedTwoBytes", false, kotype::integer, 2, 1, 4},
                      BadReadCase{"WantedTwo", false, kotype::integer, 4, 2, 4},
                      BadReadCase{"SmallDestination", false, kotype::integer, 4, 1, 3}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

// The host has to recognise a value by its address before it touches it. The second release passes
// a pointer whose value is already gone, and reading a count through it would be use after free.
// Null is refused in the same way, not accepted as a release of nothing.
TEST_F(HostValuesTest, ReleasingAnUnknownValueFailsCleanly) {
    int notAValue = 0;
    EXPECT_EQ(release(reinterpret_cast<koVariant*>(&notAValue)), 0);
    EXPECT_EQ(errorCode(), koerr::invalidArgument);
    EXPECT_EQ(errorMessage(), L"refhost: value release: unknown value");
    koVariant* value = host().createInteger(1, 1);
    EXPECT_EQ(release(value), 1);
    EXPECT_EQ(release(value), 0) << "released twice";
    EXPECT_EQ(release(nullptr), 0);
}

}  // namespace
}  // namespace kobmp
