// SPDX-License-Identifier: MIT
// Every request, run again and again with one host call failing each time (the first,
// the second, ... the last it makes), then with each of the module's C-heap allocations
// failing in turn. Every run must end without a crash and without leaking a block, a
// value, an image or an allocation; a request whose needed call failed must fail; what
// a failed request leaves in its output slot or record must be what that request
// promises on failure (each request's finish checks it); and a request that still
// succeeds must have done its whole job.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <kobmp/kobmp.hpp>
#include "codec/bmp_reader.h"
#include "codec/pixel_layout.h"
#include "module/module_entry.h"
#include "platform/heap.h"
#include "tests/support/bmp_builder.h"
#include "tests/support/host_fixture.h"

namespace kobmp::test {
namespace {

// Sweeps one fault at a time through load, save, handle, property and description requests to the
// module, each driven by the same three steps: prepare, send, finish. requestKinds lists the
// requests, allKinds keeps that list, and the test parameter is an index into it. sweep first runs
// a kind without a fault to learn how many host calls it makes, then repeats it with one failure
// per run and compares the live objects before and after. runOnce confines the fault to the send
// step, so that preparing and checking work normally. The host and the heap's fault setting are
// shared by all runs, so the order of these steps matters.
refhost::Host& host() { return refhost::Host::instance(); }

// One request: what it needs is made before the counted part, the request itself is
// the counted part, and afterwards it checks what it left and gives back what it made.
class Request {
public:
    // The sweep owns requests through this base class, so the destructor has to be virtual.
    virtual ~Request() = default;
    virtual void prepare() {}
    virtual std::int32_t send() = 0;
    // A description of what is wrong with what the request left, or "".
    virtual std::string finish(std::int32_t result) = 0;
};

// The recipe for one request. make builds a fresh object for each run, because a request carries
// the image, handle or buffer of the run it was prepared for. When a failing call is not in
// needed, the request may end with 0 or 1, and finish judges whether what it left fits that
// result.
struct RequestKind {
    std::string name;
    std::function<std::unique_ptr<Request>()> make;
    std::set<std::uint32_t> needed;  // calls whose failure must make the request fail
};

// A refused release leaves its object alive: the host said no to taking it back. For
// a list that is the list and the two children of the largest list the module makes.
long leftAliveByRefusal(const refhost::LoggedCall& call) {
    if (call.code == kofn::valueRelease) return 3;
    // One call code serves the host's block requests, so the decoded text has to tell a refused
    // free, which leaves a block, from a refused allocation, which leaves none.
    const bool blockFreed =
        call.code == kofn::memory && call.decoded.find("free") != std::string::npos;
    return call.code == kofn::imageRelease || blockFreed ? 1 : 0;
}

// Counts over all kinds. A kind swept to its end adds 2 + calls + allocations, so 10 calls and 4
// allocations add 16.
long runsMade = 0;

class FaultSweep : public HostTest, public ::testing::WithParamInterface<std::size_t> {
protected:
    // Bytes that a request leaves unwritten show as the poison in what it made.
    void SetUp() override {
        HostTest::SetUp();
        host().setPoison(0xCD);
    }

    // The log is the one of the send step alone, so its entry k - 1 is the call that
    // failNthCall(k) made fail.
    struct Outcome {
        std::int32_t result;
        std::string problem;
        std::vector<refhost::LoggedCall> log;
    };

    // `fault` is applied after the request is prepared and lifted before it finishes.
    // Each run starts without kept scratch memory, so that every run makes the same
    // allocations and each of them can be failed.
    Outcome runOnce(const RequestKind& kind, const std::function<void()>& fault) {
        platform::heapReleaseScratch();
        std::unique_ptr<Request> request = kind.make();
        request->prepare();
        // Calls made by prepare are dropped here, so that call 1 is the first one the request
        // itself makes.
        host().clearLog();
        fault();
        const std::int32_t result = request->send();
        // Both kinds of fault are lifted before finish, which calls the host and the module again
        // to check and release things; a fault still waiting would strike there instead.
        host().clearFaults();
        platform::heapFailAllocation(0);
        // The log is copied before finish runs, since the calls finish makes would otherwise be
        // added to the request's own.
        auto log = host().log();
        ++runsMade;
        return {result, request->finish(result), std::move(log)};
    }

    void sweep(const RequestKind& kind) {
        // The run without a fault must succeed and leave no problem, or the failures below would
        // prove nothing. Its log length is the number of host calls to fail in turn.
        const Outcome clean = runOnce(kind, [] {});
        ASSERT_EQ(clean.result, 1) << kind.name << ": " << host().currentError().narrowMessage;
        ASSERT_EQ(clean.problem, "") << kind.name;
        const auto calls = static_cast<long>(clean.log.size());
        platform::heapFailAllocation(0);
        runOnce(kind, [] {});
        const int allocations = platform::heapFailAllocation(0);

        for (long k = 1; k <= calls; ++k) {
            // The counts are taken anew for each k, because an object left alive by a refused
            // release in an earlier run is still there and must not be charged to this one.
            const refhost::LiveCounts before = host().live();
            const long heapBefore = platform::heapLiveAllocations();
            // The lambda has no access to the fixture's state and needs none: it captures k by
            // value and reaches the host through its instance.
            const Outcome run = runOnce(kind, [k] { refhost::Host::instance().failNthCall(k); });
            // Up to the failing call the run should match the one without a fault, so at least k
            // calls are logged. This has to be an assertion that stops, as the next line reads
            // entry k - 1.
            ASSERT_GE(static_cast<long>(run.log.size()), k) << kind.name << ", call " << k;
            const refhost::LoggedCall& failed = run.log[static_cast<std::size_t>(k - 1)];
            const std::string where =
                kind.name + ", failing call " + std::to_string(k) + " (" + failed.decoded + ")";
            EXPECT_EQ(run.problem, "") << where;
            // The other direction is left open: a failed call outside needed does not have to fail
            // the request, since some requests have another way to reach their result.
            if (kind.needed.count(failed.code) != 0) {
                EXPECT_EQ(run.result, 0) << where;
            }
            // The C heap gets no allowance, even where the host refused a release: the module must
            // give back its own memory whatever the host answers.
            EXPECT_EQ(platform::heapLiveAllocations(), heapBefore) << where;
            const refhost::LiveCounts after = host().live();
            // Blocks, values and images are added up, because the allowance is a single number.
            // After a refused image release, for example, grown may be 1; after a refused image
            // creation it must not be above 0.
            const long grown = (after.blocks - before.blocks) + (after.values - before.values) +
                               (after.images - before.images);
            EXPECT_LE(grown, leftAliveByRefusal(failed)) << where << ": leaked";
            // Reached only when the failed call was a release, the one case where the sweep
            // tolerates objects that stay alive.
            if (leftAliveByRefusal(failed) != 0) acceptLiveObjects();
        }
        for (int j = 1; j <= allocations; ++j) {
            const refhost::LiveCounts before = host().live();
            const long heapBefore = platform::heapLiveAllocations();
            // No host call fails in these runs, so no release is refused and the live counts must
            // match exactly. The result is not tested here, because a request may get by without
            // the allocation; finish still checks what it left for either result.
            const Outcome run = runOnce(kind, [j] { platform::heapFailAllocation(j); });
            const std::string where = kind.name + ", failing allocation " + std::to_string(j);
            EXPECT_EQ(run.problem, "") << where;
            EXPECT_EQ(platform::heapLiveAllocations(), heapBefore) << where;
            EXPECT_EQ(host().live(), before) << where << ": leaked";
        }
    }
};

// ---- Loads --------------------------------------------------------------------------

Bytes paletteFile(int depth, std::int32_t compression) {
    const int colors = depth == 1 ? 2 : 16;
    std::vector<PaletteColor> palette;
    for (int i = 0; i < colors; ++i) {
        palette.push_back({static_cast<std::uint8_t>(i * 15), static_cast<std::uint8_t>(i * 7),
                           static_cast<std::uint8_t>(255 - i), 255});
    }
    BmpBuilder builder(depth, 5, 3);
    builder.palette(palette);
    if (compression == 0) {
        // Bits are rounded up to whole bytes: 5 pixels take (5 + 7) / 8 = 1 byte at depth 1, 27 /
        // 8 = 3 at depth 4 and 47 / 8 = 5 at depth 8.
        const std::size_t rowBytes = static_cast<std::size_t>((5 * depth + 7) / 8);
        builder.rows({Bytes(rowBytes, 0x5A), Bytes(rowBytes, 0x12), Bytes(rowBytes, 0xF0)});
    } else if (compression == 1) {
        // Row one is a run of 3 and a run of 2. Row two is a literal stretch of 3 pixels, 5 6 7,
        // with a zero byte to make its length even, and ends two pixels short of the width. Row
        // three is a run of 5, followed by the end mark 0 1. Runs, literals, padding and a short
        // row are thus all decoded.
        builder.compression(1).pixelData({3, 1, 2, 4, 0, 0, 0, 3, 5, 6, 7, 0, 0, 0, 5, 9, 0, 1});
    } else {
        // A run of 5 alternates the two halves of 0x12 and gives 1 2 1 2 1. The literal stretch of
        // 3 holds 4 5 6 in two bytes, which needs no padding, and the last row stops after 4 of
        // its 5 pixels.
        builder.compression(2).pixelData({5, 0x12, 0, 0, 0, 3, 0x45, 0x60, 0, 0, 4, 0x77, 0, 1});
    }
    return builder.build();
}

// The byte values differ along a row and between rows at the same place. The largest is 2 * 40 +
// 19 * 9 = 251, in the last row at depth 32, so none wraps around.
Bytes directFile(int depth) {
    const int bytes = depth / 8;
    std::vector<Bytes> rows;
    for (int y = 0; y < 3; ++y) {
        Bytes row;
        for (int i = 0; i < 5 * bytes; ++i)
            row.push_back(static_cast<std::uint8_t>(y * 40 + i * 9));
        rows.push_back(row);
    }
    return BmpBuilder(depth, 5, 3).rows(rows).build();
}

// Loads a file into an image made beforehand. The file is held by reference, so the kind that owns
// the bytes must outlive the request. Only the picture's size is checked, and only after success;
// the image is released either way.
class Load : public Request {
public:
    Load(const Bytes& file, std::int32_t wanted) : file_(file), wanted_(wanted) {}
    void prepare() override { image_ = host().createImage(); }
    std::int32_t send() override {
        koLoadRequest request{image_, file_.data(), static_cast<std::int32_t>(file_.size()),
                              wanted_};
        return moduleEntry(koNoHandle, kofn::bmpLoad, &request);
    }
    std::string finish(std::int32_t result) override {
        // The size has to be read before the image is released on the next line.
        const bool sized = image_->width == 5 && image_->height == 3;
        host().releaseImage(image_);
        return result == 1 && !sized ? "a load that succeeded left no picture" : "";
    }

private:
    const Bytes& file_;
    std::int32_t wanted_;
    koImage* image_ = nullptr;
};

// The maker shares ownership of the bytes, which keeps them in place for the reference inside
// Load, however often the kind is copied. The host must size the image in any load, and it must
// convert when gray16 is wanted, so a failure of those calls has to fail the load.
RequestKind loadKind(const std::string& name, Bytes file, std::int32_t wanted) {
    auto shared = std::make_shared<const Bytes>(std::move(file));
    std::set<std::uint32_t> needed = {kofn::imageSize};
    if (wanted == refhost::PF_GRAY16) needed.insert(kofn::imageConvert);
    return {name, [shared, wanted] { return std::make_unique<Load>(*shared, wanted); }, needed};
}

// ---- Saves --------------------------------------------------------------------------

int hostBytesPerPixel(std::int32_t format) {
    if (format == refhost::PF_GRAY16 || format == refhost::PF_RGB565) return 2;
    return bytesPerPixel(format);
}

// A picture of `colours` colours in runs of `run` pixels, in a format of the host.
koImage* makePicture(std::int32_t format, int width, int height, int colors, int run) {
    koImage* image = host().createImage();
    host().sizeImage(image, format, width, height);
    const int bytes = hostBytesPerPixel(format);
    for (int y = 0; y < height; ++y) {
        std::uint8_t* row = imageRow(*image, y);
        for (int x = 0; x < width; ++x) {
            // Runs go on across row ends. With width 21, run 6 and 2 colours, pixel 20 ends row 0
            // and pixel 21 starts row 1; both give 3 after the division and so colour 1.
            const int color = ((y * width + x) / run) % colors;
            for (int c = 0; c < bytes; ++c) {
                // The conversion keeps the low 8 bits, so the product alone would repeat after 256
                // colours. Adding color / 7 tells them apart: colour 0 gives bytes of 0, colour
                // 256 gives bytes of 36.
                row[x * bytes + c] = static_cast<std::uint8_t>(color * (c + 1) * 37 + color / 7);
            }
        }
    }
    return image;
}

// The saved file must load back, through the module's own reader, to the picture.
std::string checkFile(koImage* source, const void* file, std::int32_t length) {
    koImage* loaded = host().createImage();
    koImage* expected = host().createImage();
    const bool gray = source->format == PF_GRAY8 || source->format == refhost::PF_GRAY16;
    const std::int32_t compareIn = gray ? PF_GRAY8 : PF_BGR24;
    std::string problem;
    if (!readBmp(static_cast<const std::uint8_t*>(file), length, loaded, compareIn) ||
        !host().convertImage(expected, source, compareIn)) {
        problem = "the saved file does not load";
    } else {
        // Only the bytes of pixels are compared, not what may follow them at the end of a row.
        const std::size_t rowBytes =
            static_cast<std::size_t>(loaded->width) * bytesPerPixel(compareIn);
        for (int y = 0; y < loaded->height && problem.empty(); ++y) {
            if (!std::equal(imageRow(*loaded, y), imageRow(*loaded, y) + rowBytes,
                            imageRow(*expected, y))) {
                problem = "the saved file holds other pixels";
            }
        }
    }
    host().releaseImage(loaded);
    host().releaseImage(expected);
    return problem;
}

// Describes the picture, the two writer options, who provides the output memory and how the
// options reach the module.
struct SaveSetup {
    std::int32_t format;
    int width;
    int colors;
    int run;
    bool enableRle;
    bool force24;
    bool callerBuffer;
    bool throughHandle;  // the handle's own settings, no option list in the request
};

// Saves a picture of 9 rows. length_ goes in as the size of the caller's buffer and comes out as
// the length of the file. Without a caller's buffer, output_ starts as null and receives a host
// block, which finish has to free.
class Save : public Request {
public:
    explicit Save(const SaveSetup& setup) : setup_(setup) {}

    void prepare() override {
        image_ = makePicture(setup_.format, setup_.width, 9, setup_.colors, setup_.run);
        if (setup_.throughHandle) {
            // The properties are set before the handle is created on the same path, so that they
            // are in place by the time the module sees the handle.
            host().setProperty(L"sweep/bmp/enablerle", setup_.enableRle ? L"1" : L"0");
            host().setProperty(L"sweep/bmp/force24bpp", setup_.force24 ? L"1" : L"0");
            koHandleCreate<wchar_t> create{nullptr, L"sweep", 0};
            moduleEntry(koNoHandle, kofn::handleCreateWide, &create);
            handle_ = create.handle;
        } else {
            // Without a handle the request carries both options in a list. Just one of options_
            // and handle_ is therefore set, and finish uses that to know what to give back.
            options_ = host().createList();
            addOption(koOptionForce24bpp, setup_.force24);
            addOption(koOptionEnableRle, setup_.enableRle);
        }
        if (setup_.callerBuffer) {
            // 65536 bytes are ample: the largest picture here, 31 by 9 with 4 bytes a pixel, has
            // 1116 bytes of pixels. The fill value lets finish see any byte that a failed save
            // wrote.
            buffer_.assign(1 << 16, 0x5C);
            output_ = buffer_.data();
            length_ = static_cast<std::int32_t>(buffer_.size());
        }
    }

    std::int32_t send() override {
        koSaveRequest request{image_, &output_, &length_, 1, options_};
        return moduleEntry(handle_, kofn::bmpSaveDefault, &request);
    }

    std::string finish(std::int32_t result) override {
        std::string problem;
        if (result == 1) {
            // The file is checked before the block that holds it is freed.
            problem = checkFile(image_, output_, length_);
            if (!setup_.callerBuffer) host().freeBlock(output_);
        } else if (setup_.callerBuffer) {
            // Pointer, length and all 65536 bytes must be as they were, so a save may not write
            // part of a file and then fail.
            const bool untouched = output_ == buffer_.data() &&
                                   length_ == static_cast<std::int32_t>(buffer_.size()) &&
                                   std::all_of(buffer_.begin(), buffer_.end(),
                                               [](std::uint8_t b) { return b == 0x5C; });
            if (!untouched) problem = "a failed save changed the caller's buffer or length";
        } else if (output_ != nullptr) {
            problem = "a failed save left a block in the output slot";
        }
        if (options_ != nullptr) host().releaseValue(options_);
        if (handle_ != koNoHandle) {
            koHandleDelete remove{handle_};
            moduleEntry(koNoHandle, kofn::handleDelete, &remove);
        }
        host().releaseImage(image_);
        return problem;
    }

private:
    // The list keeps a reference of its own; ours goes back at once.
    void addOption(std::uint32_t id, bool on) {
        koVariant* value = host().createInteger(id, on ? 1 : 0);
        host().addChild(options_, value);
        host().releaseValue(value);
    }

    SaveSetup setup_;
    koImage* image_ = nullptr;
    koVariant* options_ = nullptr;
    std::uintptr_t handle_ = koNoHandle;
    std::vector<std::uint8_t> buffer_;
    void* output_ = nullptr;
    std::int32_t length_ = 0;
};

// A format the codec does not take itself needs a converted copy, so creating that image and
// converting into it must both work. The host's memory call is needed when the module must provide
// the output and run-length coding is off; a caller's buffer makes it unnecessary.
RequestKind saveKind(const std::string& name, const SaveSetup& setup) {
    std::set<std::uint32_t> needed;
    if (!isCodecFormat(setup.format)) needed = {kofn::imageCreate, kofn::imageConvert};
    // A run-length attempt that gets no block gives way to the uncompressed writer.
    if (!setup.callerBuffer && !setup.enableRle) needed.insert(kofn::memory);
    return {name, [setup] { return std::make_unique<Save>(setup); }, needed};
}

// ---- Handles and the description ----------------------------------------------------

template <class Char>
class Create : public Request {
public:
    explicit Create(const Char* path) : path_(path) {}
    std::int32_t send() override {
        constexpr std::uint32_t code =
            sizeof(Char) == 1 ? kofn::handleCreateNarrow : kofn::handleCreateWide;
        return moduleEntry(koNoHandle, code, &record_);
    }
    std::string finish(std::int32_t result) override {
        if (result != 1) return record_.handle == 0 ? "" : "a failed creation left a handle";
        koHandleDelete remove{record_.handle};
        return moduleEntry(koNoHandle, kofn::handleDelete, &remove) == 1 ? "" : "no deletion";
    }

private:
    const Char* path_;
    // The handle starts as 0xBAD, so the 0 expected after a failure must have been written by the
    // module. path_ has to stay declared before this member, whose initial value reads it.
    koHandleCreate<Char> record_{nullptr, path_, 0xBAD};
};

// A request on a handle made beforehand.
class OnHandle : public Request {
public:
    OnHandle(std::uint32_t code, void* record) : code_(code), record_(record) {}
    void prepare() override {
        koHandleCreate<wchar_t> create{nullptr, L"sweep", 0};
        moduleEntry(koNoHandle, kofn::handleCreateWide, &create);
        handle_ = create.handle;
    }
    std::int32_t send() override { return moduleEntry(handle_, code_, record_); }
    std::string finish(std::int32_t) override {
        koHandleDelete remove{handle_};
        return moduleEntry(koNoHandle, kofn::handleDelete, &remove) == 1 ? "" : "no deletion";
    }

private:
    std::uint32_t code_;
    void* record_;
    std::uintptr_t handle_ = 0;
};

// Deleting must succeed whichever host call or allocation fails, as finish takes any result but 1
// for a problem. The handle would otherwise be stranded, since nothing deletes it a second time.
class Delete : public Request {
public:
    void prepare() override {
        koHandleCreate<char> create{nullptr, "sweep", 0};
        moduleEntry(koNoHandle, kofn::handleCreateNarrow, &create);
        record_.handle = create.handle;
    }
    std::int32_t send() override { return moduleEntry(koNoHandle, kofn::handleDelete, &record_); }
    std::string finish(std::int32_t result) override { return result == 1 ? "" : "no deletion"; }

private:
    koHandleDelete record_{0};
};

// A description that succeeds must come with three children. The list is released whenever there
// is one, whatever the result, so that the leak check sees only what the module itself kept.
class Describe : public Request {
public:
    std::int32_t send() override { return moduleEntry(koNoHandle, kofn::formatDescribe, &record_); }
    std::string finish(std::int32_t result) override {
        std::string problem;
        if (result == 1 && host().inspect(record_.list).children.size() != 3) {
            problem = "the description lacks children";
        }
        if (record_.list != nullptr) host().releaseValue(record_.list);
        return problem;
    }

private:
    koDescribeRequest record_{nullptr};
};

// These texts and records live as long as the program, because the makers below store just the
// addresses of the records.
wchar_t wideText[8];
char narrowText[100];  // long enough for a result buffer on the heap
koGetPropertyRecord<wchar_t> wideGet{L"bmp/enablerle", wideText, 8};
koGetPropertyRecord<char> narrowGet{"bmp/enablerle", narrowText, 100};
koSetPropertyRecord<char> narrowSet{"bmp/enablerle", "1"};
koSaveSettingsRecord<wchar_t> wideSave{L"swept", 0};
koSaveSettingsRecord<char> narrowSave{"swept", 0};

// Copies the arguments into the maker, so each run builds its request from the same values. String
// literals arrive as pointers, which stay valid.
template <class Kind, class... Arguments>
std::function<std::unique_ptr<Request>()> maker(Arguments... arguments) {
    return [=] { return std::make_unique<Kind>(arguments...); };
}

std::vector<RequestKind> requestKinds() {
    std::vector<RequestKind> kinds;
    // Each depth is loaded once with 0 as the wanted format and once as gray16, the case that
    // brings in the host's conversion.
    for (int depth : {1, 4, 8}) {
        const std::string name = "load " + std::to_string(depth) + "-bit";
        kinds.push_back(loadKind(name, paletteFile(depth, 0), 0));
        kinds.push_back(loadKind(name + " as gray16", paletteFile(depth, 0), refhost::PF_GRAY16));
    }
    kinds.push_back(loadKind("load RLE8", paletteFile(8, 1), 0));
    kinds.push_back(loadKind("load RLE8 as gray8", paletteFile(8, 1), PF_GRAY8));
    kinds.push_back(loadKind("load RLE4", paletteFile(4, 2), 0));
    kinds.push_back(loadKind("load RLE4 as gray16", paletteFile(4, 2), refhost::PF_GRAY16));
    for (int depth : {16, 24, 32}) {
        const std::string name = "load " + std::to_string(depth) + "-bit";
        kinds.push_back(loadKind(name, directFile(depth), 0));
        kinds.push_back(loadKind(name + " as gray16", directFile(depth), refhost::PF_GRAY16));
    }

    struct Writer {
        const char* name;
        std::int32_t format;
        int width;
        int colors;
        int run;
    };
    // The numbers steer how many colours a picture holds. 31 by 9 in runs of 1 gives 279 colours,
    // too many for a palette of 256; 23 by 9 in runs of 7 gives 30, more than 16; the 12 and the 2
    // fit 4 bits and 1 bit. The last two formats belong to the host and need converting first.
    const Writer writers[] = {
        {"24-bit", PF_RGB24, 31, 400, 1},
        {"32-bit", PF_BGRA32, 31, 400, 1},
        {"1-bit", PF_BGR24, 21, 2, 6},
        {"4-bit", PF_RGBA32, 21, 12, 9},
        {"8-bit", PF_GRAY8, 23, 100, 7},
        {"host grey", refhost::PF_GRAY16, 13, 30, 5},
        {"host colour", refhost::PF_RGB565, 13, 3, 4},
    };
    for (const Writer& w : writers) {
        // Both switches are crossed with the seven writers, which gives 7 * 2 * 2 = 28 kinds.
        for (bool enableRle : {false, true}) {
            for (bool buffer : {false, true}) {
                const std::string name = std::string("save ") + w.name + (enableRle ? " rle" : "") +
                                         (buffer ? " into a buffer" : " into a host block");
                kinds.push_back(saveKind(
                    name, {w.format, w.width, w.colors, w.run, enableRle, false, buffer, false}));
            }
        }
    }
    // Two colours would fit 1 bit a pixel; this is the one kind that turns force24 on.
    kinds.push_back(saveKind("save force24", {PF_BGR24, 9, 2, 3, false, true, false, false}));
    kinds.push_back(
        saveKind("save rle through a handle", {PF_BGR24, 40, 5, 8, true, false, false, true}));
    kinds.push_back(saveKind("save through a handle into a buffer",
                             {PF_GRAY8, 40, 3, 8, false, false, true, true}));

    kinds.push_back({"create wide", maker<Create<wchar_t>>(L"sweep"), {}});
    kinds.push_back({"create narrow", maker<Create<char>>("sweep"), {}});
    kinds.push_back({"get wide", maker<OnHandle>(kofn::getPropertyWide, &wideGet), {}});
    kinds.push_back({"get narrow into a long buffer",
                     maker<OnHandle>(kofn::getPropertyNarrow, &narrowGet),
                     {}});
    kinds.push_back({"set narrow", maker<OnHandle>(kofn::setPropertyNarrow, &narrowSet), {}});
    kinds.push_back({"save settings",
                     maker<OnHandle>(kofn::saveSettingsWide, &wideSave),
                     {kofn::propertyWrite}});
    kinds.push_back({"save settings narrow",
                     maker<OnHandle>(kofn::saveSettingsNarrow, &narrowSave),
                     {kofn::propertyWrite}});
    kinds.push_back({"delete", maker<Delete>(), {}});
    // valueRelease is needed too: a description whose release is refused must report failure,
    // although its list may have been complete.
    kinds.push_back(
        {"describe", maker<Describe>(), {kofn::valueCreate, kofn::childAdd, kofn::valueRelease}});
    return kinds;
}

// Built on first use and then kept, so that an index means the same kind in the range, in the test
// body and in the test's name.
const std::vector<RequestKind>& allKinds() {
    static const std::vector<RequestKind> kinds = requestKinds();
    return kinds;
}

TEST_P(FaultSweep, EveryFailureEndsCleanly) { sweep(allKinds()[GetParam()]); }

INSTANTIATE_TEST_SUITE_P(Requests, FaultSweep, ::testing::Range<std::size_t>(0, allKinds().size()),
                         [](const auto& testCase) {
                             std::string name = allKinds()[testCase.param].name;
                             for (char& c : name) {
                                 // GoogleTest accepts only letters, digits and underscores here,
                                 // so "load 1-bit" becomes load_1_bit. Names must still differ
                                 // after this step.
                                 if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                             }
                             return name;
                         });

// How many runs the sweep made, for its record.
class SweepCount : public ::testing::Environment {
public:
    void TearDown() override { std::printf("fault sweep: %ld runs\n", runsMade); }
};
// GoogleTest takes ownership of the environment and calls TearDown after the last test. The
// variable exists just to have the registration run before main.
[[maybe_unused]] const auto* const sweepCount = ::testing::AddGlobalTestEnvironment(new SweepCount);

}  // namespace
}  // namespace kobmp::test
