// SPDX-License-Identifier: MIT
#include <chrono>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include <kobmp/kobmp.hpp>
#include "tests/support/host_fixture.h"

namespace kobmp {
namespace {

using refhost::ko_call;
namespace fs = std::filesystem;

// Gives each test a folder of its own and a path in it. The store starts unbound: a test that
// wants the file behind it calls bindPropertyFile or rebind itself.
class HostPropertiesTest : public test::HostTest {
protected:
    void SetUp() override {
        HostTest::SetUp();
        const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
        folder = fs::temp_directory_path() / ("refhost-properties-" + std::to_string(stamp));
        fs::create_directories(folder);
        file = folder / "settings.txt";
    }
    void TearDown() override {
        host().reset();  // unbinds the file
        // With an error code the removal does not throw, so a file that cannot be deleted does not
        // fail a test that passed.
        std::error_code ignored;
        fs::remove_all(folder, ignored);
        HostTest::TearDown();
    }

    std::int32_t write(const wchar_t* name, const wchar_t* text) {
        koPropertyWrite record{name, text};
        return ko_call(koPropertyStore, kofn::propertyWrite, &record);
    }
    // The text read through the property store, or "<failed>".
    std::wstring read(const wchar_t* name, std::int32_t capacity = 64) {
        // The buffer has at least one character even for a capacity of 0, and the '~' filling
        // shows up in the result if the host does not write a terminator.
        std::wstring buffer(static_cast<std::size_t>(capacity > 0 ? capacity : 1), L'~');
        koPropertyRead record{name, buffer.data(), capacity};
        if (ko_call(koPropertyStore, kofn::propertyRead, &record) == 0) return L"<failed>";
        return buffer.c_str();
    }
    // Binary mode keeps line ends as they are on disk, so a search for "=1\n" means the same on
    // each platform.
    std::string fileText() {
        std::ifstream stream(file, std::ios::binary);
        return {std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>()};
    }
    void writeFile(const std::string& text) { std::ofstream(file, std::ios::binary) << text; }
    // A second host reading the same file, as the next process would.
    void rebind() {
        // The reset empties the store in memory, so what a test reads afterwards can come from the
        // file alone. A failed assertion here leaves this helper but not the test that called it.
        host().reset();
        std::string error;
        ASSERT_TRUE(host().bindPropertyFile(file, &error)) << error;
    }

    fs::path folder;
    fs::path file;
};

// The second write replaces the first text under the same name, and the host's own view must agree
// with what the entry returns.
TEST_F(HostPropertiesTest, WriteStoresAndReadGivesItBack) {
    EXPECT_EQ(write(L"default/bmp/enablerle", L"1"), 1);
    EXPECT_EQ(read(L"default/bmp/enablerle"), L"1");
    EXPECT_EQ(write(L"default/bmp/enablerle", L"0"), 1);
    EXPECT_EQ(read(L"default/bmp/enablerle"), L"0");
    EXPECT_EQ(host().property(L"default/bmp/enablerle"), L"0");
}

// The capacity counts characters with the terminator included, and expected is what the reader
// sees of "123".
struct TruncationCase {
    std::int32_t capacity;
    const wchar_t* expected;
};

void PrintTo(const TruncationCase& c, std::ostream* out) { *out << "capacity " << c.capacity; }

class PropertyTruncationTest : public HostPropertiesTest,
                               public ::testing::WithParamInterface<TruncationCase> {};

// A short buffer is no failure: the text is cut and the call still succeeds, since read would
// otherwise return "<failed>". Capacity 3 gives "12" and a terminator, and capacity 1 leaves room
// for the terminator alone.
TEST_P(PropertyTruncationTest, KeepsCapacityLessOneCharactersAndATerminator) {
    host().setProperty(L"p", L"123");
    EXPECT_EQ(read(L"p", GetParam().capacity), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Capacities, PropertyTruncationTest,
                         ::testing::Values(TruncationCase{1, L""}, TruncationCase{2, L"1"},
                                           TruncationCase{3, L"12"}, TruncationCase{4, L"123"},
                                           TruncationCase{31, L"123"}));

// A failed read must not touch the caller's buffer, not even to put an empty string there, so a
// default stored in it beforehand survives.
TEST_F(HostPropertiesTest, MissingPropertyFailsWithNotFound) {
    wchar_t buffer[8] = L"~~~~~~~";
    koPropertyRead record{L"viewer/bmp/force24bpp", buffer, 8};
    EXPECT_EQ(ko_call(koPropertyStore, kofn::propertyRead, &record), 0);
    EXPECT_EQ(errorCode(), koerr::noHost);
    EXPECT_EQ(errorMessage(), L"refhost: property 'viewer/bmp/force24bpp' not found");
    EXPECT_EQ(std::wstring(buffer), L"~~~~~~~");
}

TEST_F(HostPropertiesTest, ReadAndWriteRefuseIncompleteRecords) {
    host().setProperty(L"p", L"1");
    wchar_t buffer[4];
    // Each record lacks one thing: the name, the buffer, or room in it. The property exists, so
    // the failure cannot come from a missing name.
    koPropertyRead reads[] = {{nullptr, buffer, 4}, {L"p", nullptr, 4}, {L"p", buffer, 0}};
    for (koPropertyRead& record : reads) {
        EXPECT_EQ(ko_call(koPropertyStore, kofn::propertyRead, &record), 0);
        EXPECT_EQ(errorCode(), koerr::invalidArgument);
    }
    EXPECT_EQ(write(nullptr, L"1"), 0);
    EXPECT_EQ(write(L"p", nullptr), 0);
    EXPECT_EQ(ko_call(koPropertyStore, kofn::propertyRead, nullptr), 0);
    EXPECT_EQ(ko_call(koPropertyStore, kofn::propertyWrite, nullptr), 0);
    // None of the refused writes may have changed the stored text.
    EXPECT_EQ(host().property(L"p"), L"1");
}

TEST_F(HostPropertiesTest, BoundFileIsWrittenAndReadByTheNextHost) {
    std::string error;
    ASSERT_TRUE(host().bindPropertyFile(file, &error)) << error;
    EXPECT_FALSE(fs::exists(file)) << "binding alone writes nothing";
    EXPECT_EQ(write(L"default/bmp/enablerle", L"1"), 1);
    // Setting a property directly on the host saves to the bound file as well, just as the write
    // entry does; the read after rebinding depends on it.
    host().setProperty(L"default/bmp/force24bpp", L"0");
    EXPECT_NE(fileText().find("default/bmp/enablerle=1\n"), std::string::npos) << fileText();

    rebind();
    EXPECT_EQ(read(L"default/bmp/enablerle"), L"1");
    EXPECT_EQ(read(L"default/bmp/force24bpp"), L"0");

    // The other host saves in its turn; this one sees it when it starts again.
    host().setProperty(L"default/bmp/enablerle", L"0");
    rebind();
    EXPECT_EQ(read(L"default/bmp/enablerle"), L"0");
}

// Each save replaces the file as a whole. Anything left beside it, such as a temporary or a lock,
// would raise the count or fail the name check.
TEST_F(HostPropertiesTest, RewritesLeaveOnlyTheFileBehind) {
    ASSERT_TRUE(host().bindPropertyFile(file, nullptr));
    for (int i = 0; i < 5; ++i) EXPECT_EQ(write(L"n", std::to_wstring(i).c_str()), 1);
    int entries = 0;
    for (const auto& entry : fs::directory_iterator(folder)) {
        ++entries;
        EXPECT_EQ(entry.path().filename(), file.filename());
    }
    EXPECT_EQ(entries, 1);
}

TEST_F(HostPropertiesTest, AnyNameAndTextSurviveTheFile) {
    // The names hold what has a meaning in the file: the separator, the escape sign, the comment
    // sign and line breaks. The empty name is legal too. U+1F600 takes two units where wchar_t has
    // 16 bits, so surrogate pairs have to be joined on writing and split again on reading.
    const std::wstring names[] = {L"we=ird\\name#1", L"#starts", L"line\nbreak\r\ttab", L"",
                                  L"gr\u00FCn \u20AC \U0001F600"};
    const std::wstring texts[] = {L"a=b", L"\\", L"", L"x\ny", L"\u00FC\U0001F600"};
    ASSERT_TRUE(host().bindPropertyFile(file, nullptr));
    for (int i = 0; i < 5; ++i) host().setProperty(names[i], texts[i]);
    rebind();
    for (int i = 0; i < 5; ++i) EXPECT_EQ(host().property(names[i]), texts[i]) << i;
}

TEST_F(HostPropertiesTest, HandWrittenFileIsRead) {
    writeFile("# settings\r\nviewer/bmp/enablerle=1\r\n\nkey=a\\=b \\u{FC}\n=empty name\n");
    rebind();
    EXPECT_EQ(host().property(L"viewer/bmp/enablerle"), L"1");
    EXPECT_EQ(host().property(L"key"), L"a=b \u00FC");
    EXPECT_EQ(host().property(L""), L"empty name");
}

TEST_F(HostPropertiesTest, MalformedFileIsRefusedAndTheStoreKept) {
    host().setProperty(L"kept", L"1");
    const struct {
        const char* text;
        const char* reason;
    } cases[] = {
        {"a=1\nno separator\n", "line 2: no '=' between name and text"},
        {"a=\\q\n", "line 1: bad escape"},
        {"a=\\u{110000\n", "line 1: bad escape"},
        {"a=\xFF\n", "line 1: not UTF-8"},
    };
    for (const auto& c : cases) {
        writeFile(c.text);
        std::string error;
        EXPECT_FALSE(host().bindPropertyFile(file, &error));
        EXPECT_NE(error.find(c.reason), std::string::npos) << error;
        EXPECT_EQ(host().property(L"kept"), L"1");
        EXPECT_FALSE(host().property(L"a"));
    }
}

TEST_F(HostPropertiesTest, FailedFileWriteFailsTheWriteAndKeepsTheFormerText) {
    ASSERT_TRUE(host().bindPropertyFile(file, nullptr));
    ASSERT_EQ(write(L"k", L"1"), 1);
    // Nothing can be renamed over a folder.
    fs::remove(file);
    fs::create_directory(file);
    // The save fails, so the change must not stay in memory either: a store that said "2" here
    // would disagree with what the next process reads.
    EXPECT_EQ(write(L"k", L"2"), 0);
    EXPECT_EQ(errorCode(), 5);
    EXPECT_EQ(host().currentError().narrowMessage.rfind("refhost: property file '", 0), 0u)
        << host().currentError().narrowMessage;
    EXPECT_EQ(read(L"k"), L"1");
    // The same holds for a name that did not exist before: it must be gone again, not left with an
    // empty text.
    EXPECT_EQ(write(L"new", L"1"), 0);
    EXPECT_FALSE(host().property(L"new"));
}

// The file holds "1" from the bound store. The "2" is set after the reset and lives in memory
// alone, and rebind drops it and reads the "1" again.
TEST_F(HostPropertiesTest, ResetEmptiesAndUnbindsTheStore) {
    ASSERT_TRUE(host().bindPropertyFile(file, nullptr));
    host().setProperty(L"k", L"1");
    host().reset();
    EXPECT_FALSE(host().property(L"k"));
    host().setProperty(L"k", L"2");
    rebind();
    EXPECT_EQ(host().property(L"k"), L"1") << "an unbound store leaves the file alone";
}

// A save has to start from what the file holds now, not from what this host read when it was
// bound. This host has never seen theirs/1 when it writes mine/2; writing out just its own memory
// would lose that entry.
TEST_F(HostPropertiesTest, WritesKeepWhatAnotherProcessWroteMeanwhile) {
    ASSERT_TRUE(host().bindPropertyFile(file, nullptr));
    ASSERT_EQ(write(L"mine/1", L"1"), 1);
    // Another process rewrites the file after this one read it.
    writeFile(fileText() + "theirs/1=1\n");
    ASSERT_EQ(write(L"mine/2", L"1"), 1);
    rebind();
    for (const wchar_t* name : {L"mine/1", L"theirs/1", L"mine/2"}) {
        // The length stands in for the wide name, which a narrow stream does not print as text: 8
        // means theirs/1, 6 one of this host's own.
        EXPECT_EQ(host().property(name), L"1") << std::wstring(name).size();
    }
    EXPECT_FALSE(fs::exists(folder / "settings.txt.lock")) << "the lock goes with the write";
}

TEST_F(HostPropertiesTest, HeldLockFailsTheWriteWithItsNameAndKeepsTheStore) {
    ASSERT_TRUE(host().bindPropertyFile(file, nullptr));
    ASSERT_EQ(write(L"k", L"1"), 1);
    // A lock is simply a file beside the store with ".lock" added to its name. Making it by hand
    // plays a second process that is in the middle of a write.
    std::ofstream(folder / "settings.txt.lock") << "1\n";
    // Bounds how long the write tries for the lock, so the test fails the write after about 20 ms.
    host().setPropertyLockWait(std::chrono::milliseconds(20));
    EXPECT_EQ(write(L"k", L"2"), 0);
    EXPECT_EQ(errorCode(), 5);
    const std::string message = host().currentError().narrowMessage;
    EXPECT_NE(message.find("it is locked: "), std::string::npos) << message;
    EXPECT_NE(message.find("settings.txt.lock"), std::string::npos) << message;
    EXPECT_EQ(read(L"k"), L"1");
    EXPECT_NE(fileText().find("k=1\n"), std::string::npos);
    EXPECT_TRUE(fs::exists(folder / "settings.txt.lock")) << "another's lock is not removed";
}

TEST_F(HostPropertiesTest, FirstWriteCreatesTheMissingFolders) {
    // Changes the fixture's own path, so rebind below opens the same nested file. Neither of the
    // two folders above it exists yet.
    file = folder / "config" / "kohost" / "settings.txt";
    std::string error;
    ASSERT_TRUE(host().bindPropertyFile(file, &error)) << error;
    EXPECT_FALSE(fs::exists(file.parent_path())) << "binding alone makes nothing";
    ASSERT_EQ(write(L"k", L"1"), 1) << host().currentError().narrowMessage;
    rebind();
    EXPECT_EQ(host().property(L"k"), L"1");
#ifndef _WIN32
    // The folder made on the way is open to its owner alone, whatever the umask would have
    // allowed.
    EXPECT_EQ(fs::status(file.parent_path()).permissions(), fs::perms(0700));
#endif
}

TEST_F(HostPropertiesTest, StoreThatIsNoSmallFileIsRefused) {
    fs::create_directories(folder / "a-folder");
    // One byte over the limit of 1048576. A line of '#' is a valid comment, so the size is the one
    // thing wrong with this file.
    writeFile(std::string((1 << 20) + 1, '#'));
    std::vector<std::pair<fs::path, std::string>> cases = {
        {folder / "a-folder", "is a folder, not a file"},
        {file, "is larger than 1048576 bytes"},
    };
#ifndef _WIN32
    // A device reports no useful size and this one never ends, so a size check alone would not
    // stop the reading. The kind of file has to be checked.
    cases.push_back({"/dev/zero", "is not a regular file"});
#endif
    for (const auto& [store, reason] : cases) {
        std::string error;
        EXPECT_FALSE(host().bindPropertyFile(store, &error)) << store;
        EXPECT_NE(error.find(reason), std::string::npos) << error;
    }
}

#ifndef _WIN32
// Replacing a file by renaming a new one over it brings the new file's mode along. The mode set
// between the two writes must therefore be carried over, or a store its owner had closed to others
// would open again on the next save.
TEST_F(HostPropertiesTest, RewriteKeepsTheStoresMode) {
    ASSERT_TRUE(host().bindPropertyFile(file, nullptr));
    ASSERT_EQ(write(L"k", L"1"), 1);
    fs::permissions(file, fs::perms(0600));
    ASSERT_EQ(write(L"k", L"2"), 1);
    EXPECT_EQ(fs::status(file).permissions(), fs::perms(0600));
}
#endif

}  // namespace
}  // namespace kobmp
