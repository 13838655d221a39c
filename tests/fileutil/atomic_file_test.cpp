// SPDX-License-Identifier: MIT
#include "fileutil/atomic_file.h"

#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <string>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "tests/support/scratch_folder.h"

namespace fileutil {
namespace {

namespace fs = std::filesystem;

// Tests writing files so that they appear whole or not at all, along with the helpers around that:
// temporary names and their tag, removal of stale temporaries, private folders and bounded
// reading. Each test works in a scratch folder of its own and judges by what is on disk: the
// contents under the final name, and the number of entries, which shows up a temporary left
// behind. Writing goes either through writeFileAtomically in one call or through
// startFileAtomically and a PendingFile, whose finish puts the file in place. The temporary tag is
// shared by the process, so the test that changes it sets it back.
class AtomicFileTest : public ::testing::Test {
protected:
    test::ScratchFolder scratch{"kobmp-atomic"};
    // Refers into scratch, so it has to stay declared after it.
    const fs::path& folder = scratch.path();

    // Reads in binary, so that line ends are compared as written. A file that cannot be opened
    // reads as an empty text.
    static std::string contentsOf(const fs::path& file) {
        std::ifstream in(file, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    // Counts hidden entries too, which matters because the temporaries' names begin with a dot.
    std::size_t filesInFolder() const {
        return static_cast<std::size_t>(
            std::distance(fs::directory_iterator(folder), fs::directory_iterator()));
    }
};

TEST_F(AtomicFileTest, KeepLeavesAnExistingFileAlone) {
    const fs::path file = folder / "picture.bmp";
    ASSERT_TRUE(writeFileAtomically(file, "first", ExistingFile::keep, nullptr));
    // A refusal must say why: the kind tells a name already taken from other failures.
    WriteFailure failure;
    EXPECT_FALSE(writeFileAtomically(file, "second", ExistingFile::keep, &failure));
    EXPECT_EQ(failure.kind, WriteFailure::Kind::exists);
    EXPECT_EQ(contentsOf(file), "first");
    ASSERT_TRUE(writeFileAtomically(file, "third", ExistingFile::replace, nullptr));
    EXPECT_EQ(contentsOf(file), "third");
    EXPECT_EQ(filesInFolder(), 1u) << "no temporary file stays behind";
}

struct NameCase {
    const char* name;
    bool temporary;
};

TEST_F(AtomicFileTest, OnlyTheProgramsOwnTemporaryNamesAreTemporaries) {
    // The accepted shape is a dot, a name, then the tag, two numbers joined by hyphens and the
    // ending .part. Each refused name breaks one part of it, such as a missing first number
    // (tmp--0), a missing second (tmp-12-) or a letter in place of digits (tmp-x-0).
    const NameCase cases[] = {
        {".picture.bmp.tmp-1234-0.part", true},
        {".a~0123456789abcdef.tmp-7-12.part", true},
        {".notes.2024-01.part", false},  // a user's file of the old shape
        {".picture.bmp.1234-0.part", false},
        {".hidden.part", false},
        {"picture.bmp.tmp-1234-0.part", false},  // not hidden
        {".tmp-1234-0.part", false},             // no name before the tag
        {".picture.bmp.tmp--0.part", false},
        {".picture.bmp.tmp-12-.part", false},
        {".picture.bmp.tmp-x-0.part", false},
        {".picture.bmp.tmp-1234-0.partial", false},
    };
    for (const NameCase& c : cases)
        EXPECT_EQ(isTemporaryName(folder / c.name), c.temporary) << c.name;
    // Ties the two functions together: whatever name is made for a temporary must also be
    // recognised as one, or a sweep would never find it.
    EXPECT_TRUE(isTemporaryName(temporaryNameFor(folder / "picture.bmp")));
}

// A program names its temporaries with its own tag, and its sweeps then leave those of
// other programs (and of the default tag) alone.
TEST_F(AtomicFileTest, TheTagIsTheProgramsToGive) {
    // Dots and hyphens separate the parts of a temporary's name, so a tag may not contain them.
    // The last one is refused for its length of 17, as its letters and underscore are otherwise
    // allowed.
    for (const char* refused : {"", "with space", "dot.ted", "a-b", "seventeen_letters"})
        EXPECT_FALSE(setTemporaryTag(refused)) << refused;
    ASSERT_TRUE(setTemporaryTag("viewer_2"));
    const fs::path ours = temporaryNameFor(folder / "picture.bmp");
    EXPECT_NE(ours.filename().string().find(".viewer_2-"), std::string::npos) << ours;
    EXPECT_TRUE(isTemporaryName(ours));
    EXPECT_FALSE(isTemporaryName(folder / ".picture.bmp.tmp-1234-0.part"));
    // Puts the default back for the tests that follow, and shows at once that the former tag's
    // names are no longer taken for temporaries.
    ASSERT_TRUE(setTemporaryTag("tmp"));
    EXPECT_FALSE(isTemporaryName(ours));
}

TEST_F(AtomicFileTest, StaleTemporariesOfEndedWritersAreRemovedAndNothingElse) {
    // A process number far beyond any that runs here, and this process's own.
    const fs::path stale = folder / ".picture.bmp.tmp-999999999-0.part";
    const fs::path live =
        folder / (".picture.bmp.tmp-" + std::to_string(test::ownProcess()) + "-0.part");
    const fs::path notes = folder / ".notes.2024-01.part";
    // Carries the same ended process number as the stale file but no tag, so the number alone must
    // not get a file removed.
    const fs::path oldShape = folder / ".picture.bmp.999999999-0.part";
    // Each stream is a temporary object that closes its file at the end of the statement, before
    // the sweep looks at the folder.
    for (const fs::path& file : {stale, live, notes, oldShape}) std::ofstream(file) << "x";
    removeStaleTemporaries(folder);
    EXPECT_FALSE(fs::exists(stale));
    EXPECT_TRUE(fs::exists(live));
    EXPECT_TRUE(fs::exists(notes));
    EXPECT_TRUE(fs::exists(oldShape));
}

TEST_F(AtomicFileTest, NamesUpToTheLongestFitWithAShortenedTemporaryName) {
    // The lengths lie around the point where a name has to be cut. A leading dot and the shortest
    // ending, .tmp-1-0.part, add 14 characters, so 241 comes to exactly 255 and a longer name
    // cannot fit whole.
    for (const std::size_t length : {200u, 230u, 241u, 250u, 255u}) {
        const std::string name = std::string(length - 4, 'n') + ".bmp";
        const fs::path file = folder / name;
        const fs::path temporary = temporaryNameFor(file);
        EXPECT_LE(temporary.filename().native().size(), 255u) << length;
        EXPECT_TRUE(isTemporaryName(temporary)) << length;
        WriteFailure failure;
        ASSERT_TRUE(writeFileAtomically(file, "picture", ExistingFile::keep, &failure))
            << length << ": " << failure.why;
        EXPECT_EQ(contentsOf(file), "picture");
        fs::remove(file);
    }
    // Each file was removed after its check, so anything still here would be a temporary.
    EXPECT_EQ(filesInFolder(), 0u);
    // Two long names that differ only at their ends get different temporary names.
    const std::string start(250, 'n');
    // Both names are 255 long and share their first 250 characters, so cutting alone would make
    // them equal. Comparing just the part before the tag keeps the numbers behind it from hiding
    // that.
    const std::string first = temporaryNameFor(folder / (start + "1.bmp")).filename().string();
    const std::string second = temporaryNameFor(folder / (start + "2.bmp")).filename().string();
    EXPECT_NE(first.substr(0, first.find(".tmp-")), second.substr(0, second.find(".tmp-")));
}

#ifndef _WIN32
TEST_F(AtomicFileTest, ShortenedNamesDoNotCutACharacter) {
    std::string name;
    while (name.size() < 250) name += "\xC3\xA9";  // e with an acute accent, two bytes
    const std::string temporary = temporaryNameFor(folder / name).filename().string();
    // Takes what lies between the leading dot and the ~ that ends a cut name. All characters are
    // two bytes long, so an odd size would mean that one was split; the next check makes sure the
    // text is still the beginning of the name.
    const std::string start = temporary.substr(1, temporary.find('~') - 1);
    EXPECT_EQ(start.size() % 2, 0u);
    EXPECT_EQ(name.compare(0, start.size(), start), 0);
}

TEST_F(AtomicFileTest, ReplacedFileKeepsItsModeAndNewFilesFollowTheUmask) {
    const fs::path file = folder / "private.bmp";
    // With this mask a new file gets 0666 less 027, which is 0640. The mask belongs to the whole
    // process and is put back at the end.
    const mode_t former = umask(027);
    ASSERT_TRUE(writeFileAtomically(file, "one", ExistingFile::keep, nullptr));
    EXPECT_EQ(fs::status(file).permissions(), fs::perms(0640));
    // The mode is narrowed to one the mask would not produce, so that 0600 after the replacement
    // must come from the old file and not from 0640 for a new one.
    fs::permissions(file, fs::perms(0600));
    ASSERT_TRUE(writeFileAtomically(file, "two", ExistingFile::replace, nullptr));
    EXPECT_EQ(fs::status(file).permissions(), fs::perms(0600));
    EXPECT_EQ(contentsOf(file), "two");
    umask(former);
}

// Both levels are missing at first, and the one made on the way must be as private as the last.
TEST_F(AtomicFileTest, PrivateFoldersAreTheOwnersOnly) {
    const fs::path inner = folder / "config" / "kohost";
    std::string error;
    ASSERT_TRUE(createPrivateFolders(inner, &error)) << error;
    EXPECT_EQ(fs::status(inner).permissions(), fs::perms(0700));
    EXPECT_EQ(fs::status(folder / "config").permissions(), fs::perms(0700));
    EXPECT_TRUE(createPrivateFolders(inner, &error)) << "an existing folder is fine";
}
#endif

TEST_F(AtomicFileTest, FolderSyncLaterStillWritesTheFileWhole) {
    const fs::path file = folder / "later.bmp";
    ASSERT_TRUE(
        writeFileAtomically(file, "contents", ExistingFile::keep, nullptr, FolderSync::later));
    // With FolderSync::later the caller makes this call itself, and can do so once after several
    // files.
    EXPECT_TRUE(syncFolder(folder));
    EXPECT_EQ(contentsOf(file), "contents");
    EXPECT_EQ(filesInFolder(), 1u);
}

TEST_F(AtomicFileTest, UnsyncedFilesAreWrittenWholeTheSameWay) {
    // Nothing is flushed; the file still appears only when complete, new or replacing.
    const fs::path file = folder / "preview.bmp";
    // The order counts: the first pass creates the file that the second one replaces.
    for (const ExistingFile existing : {ExistingFile::keep, ExistingFile::replace}) {
        PendingFile pending;
        const std::string contents = existing == ExistingFile::keep ? "first" : "second";
        ASSERT_TRUE(startFileAtomically(file, contents, existing, &pending, nullptr,
                                        FolderSync::now, Durability::unsynced));
        if (existing == ExistingFile::keep) {
            EXPECT_FALSE(fs::exists(file));
        } else {
            EXPECT_EQ(contentsOf(file), "first") << "the old file stays until the new one is whole";
        }
        WriteFailure failure;
        ASSERT_TRUE(pending.finish(&failure)) << failure.why;
        EXPECT_EQ(contentsOf(file), contents);
        EXPECT_EQ(filesInFolder(), 1u) << "no temporary file stays behind";
    }
    WriteFailure failure;
    // Leaving out the flush must not weaken the refusal to overwrite a kept file.
    EXPECT_FALSE(writeFileAtomically(file, "third", ExistingFile::keep, &failure, FolderSync::now,
                                     Durability::unsynced));
    EXPECT_EQ(failure.kind, WriteFailure::Kind::exists);
    EXPECT_EQ(contentsOf(file), "second");
}

// Follows one pending file through its states: active and unseen under its final name after the
// start, inactive and in place after finish.
TEST_F(AtomicFileTest, PendingFileAppearsOnlyWhenFinished) {
    const fs::path file = folder / "picture.bmp";
    PendingFile pending;
    ASSERT_TRUE(startFileAtomically(file, "contents", ExistingFile::keep, &pending, nullptr,
                                    FolderSync::later));
    EXPECT_TRUE(pending.active());
    EXPECT_FALSE(fs::exists(file));
    EXPECT_LE(filesInFolder(), 1u);  // its temporary, where it has a name
    WriteFailure failure;
    ASSERT_TRUE(pending.finish(&failure)) << failure.why;
    EXPECT_FALSE(pending.active());
    EXPECT_EQ(contentsOf(file), "contents");
    EXPECT_EQ(filesInFolder(), 1u);
}

TEST_F(AtomicFileTest, PendingFileDroppedUnfinishedLeavesNothing) {
    {
        PendingFile pending;
        ASSERT_TRUE(startFileAtomically(folder / "picture.bmp", "contents", ExistingFile::replace,
                                        &pending, nullptr));
    }
    // Counted after the inner block, where the destructor of the unfinished PendingFile has run
    // and must have removed its temporary.
    EXPECT_EQ(filesInFolder(), 0u);
}

TEST_F(AtomicFileTest, PendingKeptFileRefusedWhenTheNameAppearsMeanwhile) {
    const fs::path file = folder / "picture.bmp";
    PendingFile pending;
    ASSERT_TRUE(startFileAtomically(file, "late", ExistingFile::keep, &pending, nullptr));
    // The name was free at the start and is taken before the finish, so a check made only at the
    // start would overwrite "early". Finish has to refuse by itself.
    ASSERT_TRUE(writeFileAtomically(file, "early", ExistingFile::keep, nullptr));
    WriteFailure failure;
    EXPECT_FALSE(pending.finish(&failure));
    EXPECT_EQ(failure.kind, WriteFailure::Kind::exists);
    EXPECT_EQ(contentsOf(file), "early");
    EXPECT_EQ(filesInFolder(), 1u);  // the temporary is gone
}

// One read that must be refused, with the size limit in bytes and the exact text of the error.
struct ReadRefusal {
    const char* what;
    fs::path file;
    std::uintmax_t limit;
    const char* reason;
};

TEST_F(AtomicFileTest, ReadWholeFileRefusesWhatIsNoSmallRegularFile) {
    std::ofstream(folder / "big") << std::string(2000, 'x');
    fs::create_directories(folder / "sub");
    std::vector<ReadRefusal> cases = {
        {"a folder", folder / "sub", 1u << 20, "is a folder, not a file"},
        {"too large", folder / "big", 1000, "is larger than 1000 bytes, more than it may be"},
    };
#ifndef _WIN32
    // The device never comes to an end, so it must be refused for what it is and not for its size.
    cases.push_back({"a device", "/dev/zero", 1u << 20, "is not a regular file"});
#endif
    for (const ReadRefusal& c : cases) {
        std::string contents, error;
        // Starts as true, so the refusal itself has to clear it: these files exist, and a caller
        // must be able to tell that from an absent one.
        bool missing = true;
        EXPECT_FALSE(readWholeFile(c.file, contents, missing, &error, c.limit)) << c.what;
        EXPECT_FALSE(missing) << c.what;
        EXPECT_EQ(error, c.reason) << c.what;
    }
    std::string contents, error;
    bool missing = false;
    // The limit is inclusive: 2000 bytes pass a limit of 2000, while the same file was refused
    // above at 1000.
    EXPECT_TRUE(readWholeFile(folder / "big", contents, missing, &error, 2000)) << error;
    EXPECT_EQ(contents.size(), 2000u);
    EXPECT_FALSE(readWholeFile(folder / "none", contents, missing, &error));
    EXPECT_TRUE(missing);
}

}  // namespace
}  // namespace fileutil
