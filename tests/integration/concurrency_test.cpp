// SPDX-License-Identifier: MIT
// One loaded module, many threads at once: each saves and loads pictures of its own
// and works with handles of its own or a shared one. Nothing may be lost, mixed up or
// leaked; the thread-sanitizer build runs this too.
#include <atomic>
#include <cstring>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <kobmp/kobmp.hpp>
#include <kobmp/refhost.h>
#include "tests/support/module_fixture.h"

namespace {

// Drives one module from eight threads of forty rounds each, and counts failures instead of
// asserting inside the threads. In each round a thread makes a picture with makePicture, saves it,
// loads the file back and compares the two with samePixels. The shared handle is created before
// the threads start and deleted after they are joined. Host logging is off in between, switched
// after the base fixture's set-up and back before its tear-down.
class ConcurrencyTest : public kobmp::test::ModuleTest {
protected:
    void SetUp() override {
        ModuleTest::SetUp();
        host().setLogging(false);
    }
    void TearDown() override {
        host().setLogging(true);
        ModuleTest::TearDown();
    }
};

// A picture particular to a thread and a round: few colours in some rounds, so that
// every writer is used, many in others.
koImage* makePicture(int thread, int round) {
    const std::int32_t formats[] = {PF_BGR24, PF_RGB24, PF_BGRA32, PF_GRAY8, PF_RGBA32};
    // Thread 3 in round 4 takes entry 7 % 5 = 2, PF_BGRA32.
    const std::int32_t format = formats[(thread + round) % 5];
    // Widths run from 17 to 24 by thread and heights from 9 to 15 by round, so row lengths of many
    // remainders occur.
    const int width = 17 + thread;
    const int height = 9 + round % 7;
    // An upper bound on the colours. The largest sum below is 23 * 7 + 14 * 13 + 7 * 31 = 560, so
    // 5000 leaves it unreduced.
    const int colors = (round % 4 == 0) ? 2 : (round % 4 == 1) ? 12 : (round % 4 == 2) ? 200 : 5000;
    koImage* image = refhost::Host::instance().createImage();
    refhost::Host::instance().sizeImage(image, format, width, height);
    const int channels = format == PF_GRAY8 ? 1 : format == PF_BGR24 || format == PF_RGB24 ? 3 : 4;
    for (int y = 0; y < height; ++y) {
        // Rows are stepped by bytesPerLine, which need not equal width times channels.
        std::uint8_t* row = image->pixels + static_cast<std::ptrdiff_t>(y) * image->bytesPerLine;
        for (int x = 0; x < width; ++x) {
            const int color = (x * 7 + y * 13 + thread * 31) % colors;
            for (int c = 0; c < channels; ++c) {
                // The cast keeps the low byte: colour 100 gives 300, 400, 500 and 855, stored as
                // 44, 144, 244 and 87.
                row[x * channels + c] =
                    static_cast<std::uint8_t>(color * (c + 3) + (c == 3 ? 255 : 0));
            }
        }
    }
    return image;
}

// Size and format are compared first, so the row loop can use one set of dimensions for both
// images. Only the pixel bytes of a row count; whatever lies between rows is ignored.
bool samePixels(const koImage& a, const koImage& b) {
    if (a.width != b.width || a.height != b.height || a.format != b.format) return false;
    const int channels = a.format == PF_GRAY8                           ? 1
                         : a.format == PF_BGR24 || a.format == PF_RGB24 ? 3
                                                                        : 4;
    for (int y = 0; y < a.height; ++y) {
        if (std::memcmp(a.pixels + static_cast<std::ptrdiff_t>(y) * a.bytesPerLine,
                        b.pixels + static_cast<std::ptrdiff_t>(y) * b.bytesPerLine,
                        static_cast<std::size_t>(a.width) * channels) != 0) {
            return false;
        }
    }
    return true;
}

TEST_F(ConcurrencyTest, SavesLoadsAndHandlesOnManyThreads) {
    koHandleCreate<wchar_t> shared{nullptr, L"shared", 0};
    ASSERT_EQ(module->call(koNoHandle, kofn::handleCreateWide, &shared), 1);
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        // t is captured by value because the loop goes on changing it while the thread runs.
        threads.emplace_back([&, t] {
            for (int round = 0; round < 40; ++round) {
                koImage* picture = makePicture(t, round);
                void* file = nullptr;
                std::int32_t length = 0;
                // Odd threads save through the shared handle, with its settings.
                koSaveRequest save{picture, &file, &length, 1, nullptr};
                const std::uintptr_t through = (t % 2 == 1) ? shared.handle : koNoHandle;
                // After a failed save there is no file to load or free, only the picture to
                // release.
                if (module->call(through, kofn::bmpSaveDefault, &save) != 1) {
                    ++failures;
                } else {
                    koImage* loaded = host().createImage();
                    // Asking for the picture's own format is what lets samePixels demand equal
                    // formats.
                    koLoadRequest load{loaded, static_cast<const std::uint8_t*>(file), length,
                                       picture->format};
                    if (module->call(koNoHandle, kofn::bmpLoad, &load) != 1 ||
                        !samePixels(*picture, *loaded)) {
                        ++failures;
                    }
                    host().releaseImage(loaded);
                    host().freeBlock(file);
                }
                host().releaseImage(picture);
                // Every thread also turns the shared handle's run-length setting.
                koSetPropertyRecord<wchar_t> set{L"bmp/enablerle", round % 2 ? L"1" : L"0"};
                if (module->call(shared.handle, kofn::setPropertyWide, &set) != 1) ++failures;
                // Rounds 0, 10, 20 and 30 also take a private handle through its whole life.
                if (round % 10 == 0) {
                    koHandleCreate<char> own{nullptr, "own", 0};
                    if (module->call(koNoHandle, kofn::handleCreateNarrow, &own) != 1) {
                        ++failures;
                        // Without a handle there is nothing to store or delete, and the picture is
                        // already released.
                        continue;
                    }
                    // The prefix is the same for all threads, so their stores meet in the host's
                    // properties.
                    koSaveSettingsRecord<wchar_t> store{L"threads", 0};
                    if (module->call(own.handle, kofn::saveSettingsWide, &store) != 1) ++failures;
                    koHandleDelete remove{own.handle};
                    if (module->call(koNoHandle, kofn::handleDelete, &remove) != 1) ++failures;
                }
            }
        });
    }
    // Joining comes before the count is read and the shared handle deleted, as the threads use
    // both by reference.
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(failures.load(), 0);
    koHandleDelete remove{shared.handle};
    EXPECT_EQ(module->call(koNoHandle, kofn::handleDelete, &remove), 1);
}

}  // namespace
