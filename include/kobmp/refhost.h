// SPDX-License-Identifier: MIT
// The reference host: our own implementation of ko_call and the services a module may
// ask of its host, plus what tests need to watch and disturb it (a call log, fault
// injection, live-object counts). One host per process, as with a real imaging core.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <kobmp/kobmp.hpp>

struct koVariant;
struct koModuleInstance;

namespace refhost {

// Host formats beyond the codec's own five.
inline constexpr std::int32_t PF_GRAY16 = 11;  // 16-bit grey, little-endian
inline constexpr std::int32_t PF_RGB565 = 12;  // 16-bit colour, little-endian 5-6-5

// The host function handed to modules.
extern "C" std::int32_t ko_call(std::uintptr_t handle, std::uint32_t code, void* parameter);

// The current error of the calling thread.
struct HostError {
    std::int32_t code = 0;
    std::wstring message;       // formatted from the report
    std::string narrowMessage;  // the same text in narrow characters
};

// One call that reached ko_call, with its record decoded.
struct LoggedCall {
    std::uintptr_t handle = 0;
    std::uint32_t code = 0;
    std::string decoded;  // e.g. "memory alloc size=62"
    std::int32_t result = 0;
};

struct LiveCounts {
    long blocks = 0;
    long values = 0;
    long images = 0;
    bool operator==(const LiveCounts&) const = default;
};

// What a value holds, for tests that inspect lists a module built.
struct ValueInfo {
    std::uint32_t id = 0;
    std::uint32_t type = 0;
    std::uint32_t elementSize = 0;
    std::uint32_t count = 0;
    std::vector<std::uint8_t> data;
    std::vector<koVariant*> children;  // lists only, in order of addition
    long references = 0;
};

class Host {
public:
    static Host& instance();  // never destroyed, so late module calls stay safe

    // Back to a fresh host: no log and logging off, no faults, no poison, default padding
    // and limits, empty property store (unbound from any file), current errors cleared.
    // Live objects are not freed; tests compare live() before and after.
    void reset();

    // Errors of the calling thread.
    HostError currentError() const;
    void clearError();

    // Call log: off until setLogging(true), so that a long-running host does not grow
    // it; while on it keeps the newest setLogLimit() calls (10,000 unless set) and
    // counts the older ones it dropped.
    std::vector<LoggedCall> log() const;
    void clearLog();  // also zeroes logDropped()
    void setLogging(bool on);
    void setLogLimit(std::size_t entries);
    long logDropped() const;
    long callCount() const;  // calls since the last reset

    // Fault injection: the nth call from now (1-based) fails; every call of a code fails.
    // A failed call returns 0 and makes its failure the current error.
    void failNthCall(long n);
    void failCode(std::uint32_t code);
    void clearFaults();

    LiveCounts live() const;

    // Poisoning, for tests: with a byte set, every pixel buffer that sizing or conversion
    // gives an image (a kept one too) and every new memory block is filled with it, so
    // that bytes a module never writes stand out. Off unless set (and after reset()): new
    // memory is then as the system gives it, which costs nothing.
    void setPoison(std::optional<std::uint8_t> byte);

    // Memory: pixel buffers and blocks of 4 MB and more are mappings of their own, on
    // 2 MB pages where the system grants them (Linux: madvise(MADV_HUGEPAGE); Windows:
    // large pages where the process holds the privilege to lock memory), else on
    // ordinary pages; smaller ones come from the C heap. setHugePages(false) puts new
    // large ones on ordinary pages, as a host without huge pages has them, for
    // comparisons; reset() turns huge pages on again. What large ones get, in words:
    void setHugePages(bool on);
    std::string largeBufferPages() const;

    // Images: rows are aligned to `alignment` bytes, then `extraBytes` are added.
    void setRowPadding(int alignment, int extraBytes);
    // Largest pixel buffer the image service will size; larger requests fail.
    void setImageByteLimit(std::int64_t bytes);
    // Most pixels (width x height) an image may have; 0, the default, sets no limit.
    // The image service refuses a larger size or conversion before it allocates
    // anything, with error 12 and a message naming the size and the limit, so that a
    // small file claiming a huge picture costs nothing. A module passes that report on.
    void setImageLimit(std::uint64_t pixels);
    std::uint64_t imageLimit() const;
    koImage* createImage();
    // An image that sizing gives the format, width, height and row length asked for
    // (within the limits above) but no pixels, as a host may: a module's load into it
    // checks the file and reports the picture it holds without decoding it.
    koImage* createImageWithoutPixels();
    // Sizing gives an image a new pixel buffer, except that sizing it to the format,
    // width and height it has, with rows of the length it has, keeps its buffer (and
    // what the buffer holds, unless poisoning is on).
    bool sizeImage(koImage* image, std::int32_t format, std::int32_t width, std::int32_t height);
    bool convertImage(koImage* destination, koImage* source, std::int32_t format);
    void releaseImage(koImage* image);

    // Memory blocks, as the memory service gives them out.
    void* allocateBlock(std::int32_t size);
    void freeBlock(void* block);
    // A save's output as the module hands it over in a memory block (koSaveRequest with
    // a null *output): true when it is one of the host's blocks, its length fits in it
    // and its bytes are a BMP file of that length ("BM", then that size). Else false,
    // the block (when it is the host's) given back, and the current error 4096 (invalid data)
    // saying that `module`, which the message names, answered the save wrongly and how.
    bool takeSaveOutput(void* block, std::int32_t length, const std::string& module);

    // Values and lists, as the value services make them.
    koVariant* createInteger(std::uint32_t id, std::int32_t value);
    koVariant* createList();
    bool addChild(koVariant* list, koVariant* child);  // the list takes its own reference
    void releaseValue(koVariant* value);
    ValueInfo inspect(const koVariant* value) const;

    // Property store; optionally backed by a file that is read now and changed after
    // every write under a lock file beside it ("FILE.lock"): the file as it is then is
    // read again, changed and rewritten atomically (a new file renamed over the old), so
    // that processes sharing the file lose none of each other's writes. Its folder is
    // created (owner only) on the first write; a file that is not a regular file, or is
    // larger than 1 MiB, is refused.
    void setProperty(const std::wstring& name, const std::wstring& text);
    std::optional<std::wstring> property(const std::wstring& name) const;
    bool bindPropertyFile(const std::filesystem::path& file, std::string* error);
    // How long a write waits for another process's lock before it fails (default 5 s).
    void setPropertyLockWait(std::chrono::milliseconds wait);

private:
    Host();
    struct State;
    State* state_;
};

// A module loaded the way a real host loads it: a private instance of its file
// (<kobmp/instance.h>), the exported record komoduleinfo, then 0x1003FFFF with ko_call.
class LoadedModule {
public:
    // Null on failure, with the reason in `error`.
    static std::unique_ptr<LoadedModule> load(const std::filesystem::path& file,
                                              std::string* error);
    ~LoadedModule();  // unloads the library
    LoadedModule(const LoadedModule&) = delete;
    LoadedModule& operator=(const LoadedModule&) = delete;

    const koModuleInfo& info() const;
    std::int32_t call(std::uintptr_t handle, std::uint32_t code, void* record) const;

private:
    LoadedModule() = default;
    koModuleInstance* library_ = nullptr;
    const koModuleInfo* info_ = nullptr;
};

// The module built beside the running program: kobmp.dll or kobmp.so.
std::filesystem::path moduleBesideExecutable();

// BMP requests as a host sends them to a module entry (LoadedModule::call's or a
// module's own), for the tests and tools on this host. Each returns the entry's result;
// on 0 the host's current error says why.
enum class BmpLoad : std::uint32_t {
    classic = KO_FN_BMP_LOAD,       // the request the module had from the start
    everyKind = KO_FN_BMP_LOAD_ANY  // every kind inspect describes
};
using ModuleEntry = koCallFunction;
std::int32_t loadBmp(ModuleEntry entry, BmpLoad load, const std::vector<std::uint8_t>& file,
                     koImage* image, std::int32_t wantedFormat = 0);
// Inspect on the whole file, or on its first `prefix` bytes (a file of unknown length).
std::int32_t inspectBmp(ModuleEntry entry, const std::vector<std::uint8_t>& file, koBmpInfo* info);
std::int32_t inspectBmpPrefix(ModuleEntry entry, const std::vector<std::uint8_t>& file,
                              std::size_t prefix, koBmpInfo* info);

}  // namespace refhost
