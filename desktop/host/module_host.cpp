// SPDX-License-Identifier: MIT
#include "desktop/host/module_host.h"

#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <dlfcn.h>
#include <filesystem>

#include <kobmp/instance.h>

namespace kodesktop {
namespace {

// The error of the calling thread's last failed request, and the memory of the load it
// is running: requests from several threads at once each keep their own.
struct ThreadState {
    // Outlives the request: errorOf and lastErrorCode read it after the module has returned. 0
    // means nothing has failed since the request began.
    std::int32_t code = 0;
    std::string message;
    PixelTarget* target = nullptr;  // null while inspecting: sizing then gives no pixels
    // Filled by the target's provide when it returns false; sizeImage then passes it to fail as
    // the request's message.
    std::string targetError;
};
thread_local ThreadState current;

// The save's option list and its settings: the host's own values, alive for the one call.
// The module sees them as koVariant, a type it never looks into.
struct OptionValue {
    std::uint32_t id = 0;
    std::int32_t integer = 0;
    // One slot for each option that save can pass, at most three; a further option needs a larger
    // array.
    const OptionValue* children[3] = {};
    int count = 0;
};

// The const is cast away only to fit the module's type. The pointers lead to locals of save, so
// they hold only until its request returns.
koVariant* asVariant(const OptionValue* value) {
    return reinterpret_cast<koVariant*>(const_cast<OptionValue*>(value));
}

const OptionValue* asOption(const koVariant* value) {
    return reinterpret_cast<const OptionValue*>(value);
}

// Returns 0, the failure result of every service here, so a service can end with "return
// fail(...)". A later failure in the same request replaces the code and text of an earlier one.
std::int32_t fail(std::int32_t code, std::string message) {
    current.code = code;
    current.message = std::move(message);
    return 0;
}

// Keeps ASCII and turns every other wide character into one '?'. The test for more than 0 matters
// where wchar_t is signed: a negative value would otherwise pass the test for less than 0x80.
std::string narrowText(const wchar_t* text) {
    std::string narrow;
    for (; *text != L'\0'; ++text) {
        narrow += *text > 0 && *text < 0x80 ? static_cast<char>(*text) : '?';
    }
    return narrow;
}

// The arguments of a report: the address of a va_list, which is copied before use.
std::int32_t report(const koErrorReport* record, bool wide) {
    current.code = record->code;
    // Cleared before the format is looked at, so a report without text leaves only its code and
    // not the words of an earlier failure.
    current.message.clear();
    if (record->format == nullptr) return 1;
    va_list arguments;
    // Formatting uses up a va_list, so the copy is what gets read and the caller's own list stays
    // as it was.
    va_copy(arguments, *static_cast<va_list*>(record->arguments));
    if (wide) {
        wchar_t text[512];
        // Unlike vsnprintf, vswprintf returns a negative number when the text does not fit; the
        // terminator set then keeps narrowText inside the array.
        if (vswprintf(text, 512, static_cast<const wchar_t*>(record->format), arguments) < 0) {
            text[511] = L'\0';
        }
        current.message = narrowText(text);
    } else {
        char text[512];
        std::vsnprintf(text, sizeof text, static_cast<const char*>(record->format), arguments);
        current.message = text;
    }
    va_end(arguments);
    return 1;
}

// One service both allocates and frees: a null block asks for memory, any other block is released
// and set to null. It uses malloc and free, which is why save can release the module's output with
// std::free. A size of 0 or less counts as a failed allocation.
std::int32_t memory(koMemoryRequest* record) {
    if (record->block == nullptr) {
        record->block =
            record->size > 0 ? std::malloc(static_cast<std::size_t>(record->size)) : nullptr;
        return record->block != nullptr ? 1 : fail(KO_ERR_NO_MEMORY, "no memory");
    }
    std::free(record->block);
    record->block = nullptr;
    return 1;
}

// Gives 0 for a format the host cannot size, which sizeImage turns into an invalid argument error.
int bytesPerPixel(std::int32_t format) {
    switch (format) {
        case KO_PF_GRAY8: return 1;
        case KO_PF_RGB24:
        case KO_PF_BGR24: return 3;
        case KO_PF_RGBA32:
        case KO_PF_BGRA32: return 4;
        default: return 0;
    }
}

// Describes the image first, then asks the current target for its memory. With no target, or no
// pixels, it succeeds with a null pixel pointer and a buffer size of 0.
std::int32_t sizeImage(const koImageSize* record) {
    koImage* image = record->image;
    const int bytes = bytesPerPixel(record->format);
    if (bytes == 0 || record->width < 0 || record->height < 0) {
        return fail(KO_ERR_INVALID_ARGUMENT, "cannot size an image of that format or size");
    }
    // Multiplied in 64 bits: two 32-bit sides can overflow a 32-bit product and slip under the
    // limit.
    const std::int64_t pixels = std::int64_t{record->width} * record->height;
    if (pixels > maxPixels) {
        return fail(KO_ERR_NO_MEMORY, "a picture of " + std::to_string(record->width) + " x " +
                                          std::to_string(record->height) +
                                          " pixels is over the limit of " +
                                          std::to_string(maxPixels) + " pixels");
    }
    const std::int64_t line = std::int64_t{record->width} * bytes;
    image->format = record->format;
    image->width = record->width;
    image->height = record->height;
    image->pixels = nullptr;
    image->bufferSize = 0;
    // An empty row still gets a line length of 1, so bytesPerLine is never 0 here.
    image->bytesPerLine = static_cast<std::int32_t>(line > 0 ? line : 1);
    if (current.target == nullptr || pixels == 0) return 1;
    std::uint8_t* memory = nullptr;
    std::int32_t bytesPerLine = 0;
    if (!current.target->provide(record->format, record->width, record->height, &memory,
                                 &bytesPerLine, current.targetError)) {
        return fail(KO_ERR_NO_MEMORY, current.targetError);
    }
    const std::int64_t size = std::int64_t{bytesPerLine} * record->height;
    // The target may pad its rows but not shorten them. A 3 x 2 RGB24 picture needs 9 bytes a row;
    // a target with rows of 12 is accepted and gives a buffer size of 24. The total must also fit
    // the image's 32-bit size field.
    if (memory == nullptr || bytesPerLine < line || size > INT32_MAX) {
        return fail(KO_ERR_NO_MEMORY, "the picture's memory does not fit the module's image");
    }
    image->pixels = memory;
    image->bytesPerLine = bytesPerLine;
    image->bufferSize = static_cast<std::int32_t>(size);
    return 1;
}

// Searches only the direct children and returns the first with the id. The child still belongs to
// save, so the module has nothing to free.
std::int32_t findChild(koChildFind* record) {
    const OptionValue* list = asOption(record->list);
    for (int i = 0; list != nullptr && i < list->count; ++i) {
        if (list->children[i]->id == record->id) {
            record->child = asVariant(list->children[i]);
            return 1;
        }
    }
    return fail(KO_ERR_INVALID_ARGUMENT, "no such option");
}

std::int32_t readValue(const koValueRead* record) {
    if (record->type != KO_TYPE_INTEGER || record->destinationSize < 4) {
        return fail(KO_ERR_INVALID_ARGUMENT, "an option is an integer");
    }
    // Exactly 4 bytes are written, so a larger destination keeps its remaining bytes. memcpy asks
    // no alignment of the destination.
    std::memcpy(record->destination, &asOption(record->value)->integer, 4);
    return 1;
}

// Sorts the module's calls by handle, then by code. The bracket, detach and release notices need
// no work and just report success. Any other pair, including an unknown code on the image service,
// ends in the "no service" failure.
std::int32_t hostCall(std::uintptr_t handle, std::uint32_t code, void* parameter) {
    if (handle == KO_NO_HANDLE) {
        switch (code) {
            case KO_FN_ERROR_REPORT_WIDE:
                return report(static_cast<const koErrorReport*>(parameter), true);
            case KO_FN_ERROR_REPORT_NARROW:
                return report(static_cast<const koErrorReport*>(parameter), false);
            case KO_FN_ERROR_BRACKET_OPEN:
            case KO_FN_ERROR_BRACKET_CLOSE:
            case KO_FN_DETACH_NOTICE:
            case KO_FN_VALUE_RELEASE: return 1;
            case KO_FN_MEMORY: return memory(static_cast<koMemoryRequest*>(parameter));
            case KO_FN_CHILD_FIND: return findChild(static_cast<koChildFind*>(parameter));
            case KO_FN_VALUE_READ: return readValue(static_cast<const koValueRead*>(parameter));
            default: break;
        }
    } else if (handle == KO_IMAGE_SERVICE && code == KO_FN_IMAGE_SIZE) {
        return sizeImage(static_cast<const koImageSize*>(parameter));
    }
    char text[64];
    std::snprintf(text, sizeof text, "no service 0x%08X", static_cast<unsigned>(code));
    return fail(KO_ERR_UNSUPPORTED_FUNCTION, text);
}

// The plug-in's own host function: one in each plug-in that links this host.
std::int32_t ko_call(std::uintptr_t handle, std::uint32_t code, void* parameter) {
    try {
        return hostCall(handle, code, parameter);
    } catch (...) {  // no exception crosses back into the module
        // Only the code is set, because building a message could allocate and throw again.
        current.code = KO_ERR_NO_MEMORY;
        return 0;
    }
}

// Adds the module's or host's text when there is one: "cannot load the BMP file" and "no memory"
// give "cannot load the BMP file: no memory".
std::string errorOf(const char* what) {
    std::string text = what;
    if (!current.message.empty()) text += ": " + current.message;
    return text;
}

// A load request carries its length in 32 bits: 2147483647 bytes pass, one more is refused before
// the cast could change the number.
bool fitsRequest(std::size_t length, std::string& error) {
    if (length <= INT32_MAX) return true;
    error = "the file is larger than 2 GiB";
    return false;
}

// Whether every palette entry the load uses has 255 in its fourth byte: alpha that says
// nothing (the module's own saves of opaque pictures write such palettes).
bool paletteAllOpaque(const std::uint8_t* data, std::size_t length, const koBmpInfo& headers) {
    const std::int64_t end =
        headers.paletteOffset + std::int64_t{headers.paletteLength} * headers.paletteEntrySize;
    // Entries shorter than 4 bytes have no fourth byte to test, and a palette that runs past the
    // data cannot be judged, so both answer false. With offset 54 and 256 entries of 4 bytes, the
    // data must hold at least 1078 bytes.
    if (headers.paletteEntrySize < 4 || headers.paletteOffset < 0 ||
        end > static_cast<std::int64_t>(length)) {
        return false;
    }
    const std::uint8_t* entry = data + headers.paletteOffset;
    for (std::int32_t i = 0; i < headers.paletteLength; ++i, entry += headers.paletteEntrySize) {
        if (entry[3] != 255) return false;
    }
    return true;
}

// The calling thread's target for the length of one request.
class TargetScope {
public:
    explicit TargetScope(PixelTarget* target) {
        current.target = target;
        current.code = 0;
        current.message.clear();
    }
    // Clears only the target, so no later call can write through a dead pointer. Code and message
    // stay for the caller to read. The earlier target is not restored, so scopes must not be
    // nested on one thread.
    ~TargetScope() { current.target = nullptr; }
};

}  // namespace

// Picks the module in order: a non-empty KOBMP_MODULE, then kobmp.so in the folder of the binary
// that holds besideAddress, then installedFile taken relative to that folder. For a binary in
// /usr/lib/a, "../b/kobmp.so" becomes /usr/lib/b/kobmp.so. The last choice is not tested for
// existence; open reports it if it cannot be loaded.
std::string ModuleHost::moduleFile(const void* besideAddress, const char* installedFile) {
    if (const char* chosen = std::getenv("KOBMP_MODULE"); chosen != nullptr && *chosen != '\0') {
        return chosen;
    }
    Dl_info where{};
    if (dladdr(besideAddress, &where) == 0 || where.dli_fname == nullptr) return installedFile;
    const auto folder = std::filesystem::path(where.dli_fname).parent_path();
    std::error_code failure;
    const auto beside = folder / "kobmp.so";
    // The overload with an error code does not throw; a folder that cannot be examined counts as
    // having no module.
    if (std::filesystem::exists(beside, failure)) return beside.string();
    return (folder / installedFile).lexically_normal().string();
}

const ModuleHost* ModuleHost::shared(const void* besideAddress, const char* installedFile,
                                     std::string& error) {
    static ModuleHost host;
    static std::string failure;
    // Runs once, even when threads arrive together, so the first caller's address and file decide
    // for all later ones. A failed open is not tried again; each later call gets the same text.
    // failure must be declared above, since this initializer writes to it.
    static const bool opened = host.open(moduleFile(besideAddress, installedFile), failure);
    if (!opened) error = failure;
    return opened ? &host : nullptr;
}

// Meaningful only after a failure on the same thread: a missed option lookup, for example, sets
// the code even if the module carries on and the request succeeds.
std::int32_t ModuleHost::lastErrorCode() { return current.code; }

ModuleHost::~ModuleHost() {
    // The module must drop its pointer to ko_call while it is still loaded, so the null host is
    // installed before the instance is closed. entry_ is null when open never succeeded, and there
    // is nothing to undo.
    if (entry_ != nullptr) {
        koInstallHost none{nullptr};
        entry_(KO_NO_HANDLE, KO_FN_INSTALL_HOST, &none);
    }
    koModuleInstanceClose(instance_);
}

bool ModuleHost::open(const std::string& file, std::string& error) {
    char reason[1024];
    instance_ = koModuleInstanceOpen(file.c_str(), reason, sizeof reason);
    if (instance_ == nullptr) {
        error = reason;
        return false;
    }
    const koModuleInfo* info = koModuleInstanceInfo(instance_);
    koInstallHost install{ko_call};
    // The tests run left to right: the tag and the entry pointer are checked before the entry is
    // called for the first time.
    if (info == nullptr || info->tag != KO_MODULE_TAG || info->entry == nullptr ||
        info->entry(KO_NO_HANDLE, KO_FN_INSTALL_HOST, &install) == 0) {
        error = "cannot use module '" + file + "': not a kobmp module";
        koModuleInstanceClose(instance_);
        // Reset so that the destructor does not close the same instance a second time.
        instance_ = nullptr;
        return false;
    }
    // Set only after the host is installed; the destructor takes a non-null entry_ to mean that.
    entry_ = info->entry;
    return true;
}

Inspection ModuleHost::inspect(const std::uint8_t* data, std::size_t length, bool whole,
                               PictureInfo& info, std::string& error) const {
    // With no target, a sizing call from the module during inspection gets no pixel memory.
    TargetScope scope(nullptr);
    koBmpInfo headers{};
    koBmpInspectRequest request{data, static_cast<std::int64_t>(length), whole ? 0 : -1, &headers};
    if (entry_(KO_NO_HANDLE, KO_FN_BMP_INSPECT, &request) == 0) {
        // More data is asked for only when the stated need exceeds what is there, say 54 bytes
        // with 30 at hand. A caller that waits for bytesNeeded therefore always waits for new
        // bytes; any other failure is final.
        if (current.code == KO_ERR_NEED_MORE_DATA && !whole &&
            headers.headerBytes > static_cast<std::int64_t>(length)) {
            info.bytesNeeded = headers.headerBytes;
            return Inspection::needMore;
        }
        error = errorOf("cannot load the BMP file");
        return Inspection::refused;
    }
    if (std::int64_t{headers.width} * headers.height > maxPixels) {
        error = "cannot load the BMP file: a picture of " + std::to_string(headers.width) + " x " +
                std::to_string(headers.height) + " pixels is over the limit of " +
                std::to_string(maxPixels) + " pixels";
        // The module itself succeeded here, so the code is set by hand to let lastErrorCode tell a
        // picture over the limit from a corrupt file.
        current.code = KO_ERR_NO_MEMORY;
        return Inspection::refused;
    }
    info.width = headers.width;
    info.height = headers.height;
    info.format = headers.naturalFormat;
    info.alphaSource = headers.alpha;
    info.depth = headers.depth;
    info.pixelDataOffset = headers.pixelDataOffset;
    // Such a palette is reported as a plain BGR24 picture without alpha. If the bytes so far do
    // not hold the whole palette, the module's own answer stands.
    if (headers.alpha == KO_BMP_ALPHA_PALETTE && paletteAllOpaque(data, length, headers)) {
        info.format = KO_PF_BGR24;
        info.alphaSource = KO_BMP_ALPHA_NONE;
    }
    info.bytesNeeded = 0;
    return Inspection::known;
}

bool ModuleHost::load(const std::uint8_t* data, std::size_t length, std::int32_t format,
                      PixelTarget& target, std::string& error) const {
    if (!fitsRequest(length, error)) return false;
    // Must be in place before the module is called: sizeImage finds the target through it, and the
    // module decodes into the memory that target provides. The local image only describes that
    // memory.
    TargetScope scope(&target);
    koImage image{};
    koLoadRequest request{&image, data, static_cast<std::int32_t>(length), format};
    if (entry_(KO_NO_HANDLE, KO_FN_BMP_LOAD_ANY, &request) == 0) {
        error = errorOf("cannot load the BMP file");
        return false;
    }
    return true;
}

bool ModuleHost::save(const koImage& picture, bool rle, bool keepAlpha,
                      std::vector<std::uint8_t>& file, std::string& error) const {
    TargetScope scope(nullptr);
    const OptionValue enableRle{KO_OPTION_ENABLE_RLE, rle ? 1 : 0};
    const OptionValue force24bpp{KO_OPTION_FORCE24BPP, keepAlpha ? 1 : 0};
    OptionValue options;
    // The list holds pointers, not copies, so the option values must be locals that live until the
    // module returns.
    options.children[options.count++] = &enableRle;
    options.children[options.count++] = &force24bpp;
#ifdef KO_OPTION_ALPHA_V5  // a 32-bit file with an alpha mask, whose alpha other readers see
    const OptionValue alphaV5{KO_OPTION_ALPHA_V5, keepAlpha ? 1 : 0};
    options.children[options.count++] = &alphaV5;
#endif
    // The request takes a writable image, so it gets a copy of the description; the pixels
    // themselves are not copied.
    koImage image = picture;
    void* output = nullptr;
    std::int32_t length = 0;
    koSaveRequest request{&image, &output, &length, 1, asVariant(&options)};
    if (entry_(KO_NO_HANDLE, KO_FN_BMP_SAVE, &request) == 0) {
        error = errorOf("cannot save the BMP file");
        return false;
    }
    const auto* bytes = static_cast<const std::uint8_t*>(output);
    // Copied into the caller's vector first, because the module's buffer is released on the next
    // line.
    file.assign(bytes, bytes + length);
    std::free(output);
    return true;
}

// Tells whether a 32-bit picture that claims alpha in its pixels has 0 in every alpha byte. It
// answers false when the rows are not fully within the file, and true for a picture of no pixels.
bool alphaBytesAllZero(const std::uint8_t* file, std::size_t length, const PictureInfo& info) {
    if (info.alphaSource != KO_BMP_ALPHA_PIXELS || info.depth != 32) return false;
    const std::int64_t pixels = std::int64_t{info.width} * info.height;  // rows of 4-byte pixels
    if (info.pixelDataOffset < 0 ||
        info.pixelDataOffset + pixels * 4 > static_cast<std::int64_t>(length)) {
        return false;
    }
    // Rows of 4-byte pixels need no padding, so one step of 4 crosses the whole picture. For 2 x 2
    // pixels at offset 54, the bytes read are 57, 61, 65 and 69, the last inside the 70 bytes
    // required above.
    const std::uint8_t* alpha = file + info.pixelDataOffset + 3;
    for (std::int64_t i = 0; i < pixels; ++i) {
        if (alpha[i * 4] != 0) return false;
    }
    return true;
}

}  // namespace kodesktop
