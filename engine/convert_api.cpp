// SPDX-License-Identifier: MIT
// The engine's C interface (<kobmp/convert.h>) over kohost's conversion: the session
// kohost opens on the module, and convertFile, the code of 'kohost convert'. Nothing
// thrown inside gets past these functions.
#include <memory>
#include <mutex>
#include <new>
#include <string>

#include <kobmp/convert.h>
#include "engine/convert_options.h"
#include "engine/message_text.h"
#include "engine/pixel_limit.h"
#include "fileutil/atomic_file.h"
#include "tools/kohost/base/command_line.h"
#include "tools/kohost/conversion/converter.h"
#include "tools/kohost/formats/libraries/tiff_warnings.h"
#include "tools/kohost/session/session.h"

struct koConvertEngine {
    std::unique_ptr<kohost::Session> session;
};

namespace {

using koconvert::copyMessage;

// What a failure that escaped the conversion's own catching says.
std::int32_t unexpected(const char* what, char* message, std::size_t capacity) {
    copyMessage(what, message, capacity);
    return KOCONVERT_FAILED;
}

}  // namespace

extern "C" KOCONVERT_API std::int32_t koConvertOpen(const char* module_path,
                                                    koConvertEngine** engine, char* message,
                                                    std::size_t capacity) {
    if (engine != nullptr) *engine = nullptr;
    if (module_path == nullptr || engine == nullptr) {
        copyMessage("koConvertOpen needs a module path and a place for the engine", message,
                    capacity);
        return KOCONVERT_INVALID_ARGUMENT;
    }
    try {
        // The temporaries of a host of the engine are named after the package, so that
        // its sweeps of stale ones (a killed worker's) find them.
        static std::once_flag tagged;
        std::call_once(tagged, [] { fileutil::setTemporaryTag("kobmp"); });
        std::string error;
        auto session =
            kohost::Session::open(kohost::pathFromText(module_path), std::nullopt, &error);
        if (!session) return unexpected(error.c_str(), message, capacity);
        *engine = new koConvertEngine{std::move(session)};
        copyMessage("", message, capacity);
        return KOCONVERT_OK;
    } catch (const std::bad_alloc&) {
        return unexpected("out of memory", message, capacity);
    } catch (...) {
        return unexpected("the engine failed to open with an unexpected error", message, capacity);
    }
}

extern "C" KOCONVERT_API std::int32_t koConvertFile(koConvertEngine* engine, const char* source,
                                                    const char* destination,
                                                    const koConvertOptions* options, char* message,
                                                    std::size_t capacity) {
    if (engine == nullptr || source == nullptr || destination == nullptr) {
        copyMessage("koConvertFile needs an engine, a source and a destination", message, capacity);
        return KOCONVERT_INVALID_ARGUMENT;
    }
    try {
        kohost::ConvertOptions convert;
        std::uint64_t maxPixels = 0;
        std::string error;
        if (!koconvert::optionsFromRecord(options, &convert, &maxPixels, &error)) {
            copyMessage(error, message, capacity);
            return KOCONVERT_INVALID_ARGUMENT;
        }
        kohost::clearTiffWarnings();
        kohost::ConvertResult result = koconvert::withPixelLimit(maxPixels, [&] {
            return kohost::convertFile(*engine->session, kohost::pathFromText(source),
                                       kohost::pathFromText(destination), convert);
        });
        // kohost drops libtiff's warnings; here they belong to the file, not to stderr.
        const std::string warned = kohost::tiffWarnings();
        if (!warned.empty()) result.message += "; warning: " + warned;
        copyMessage(result.message, message, capacity);
        return result.skipped ? KOCONVERT_SKIPPED : result.ok ? KOCONVERT_OK : KOCONVERT_FAILED;
    } catch (const std::bad_alloc&) {
        return unexpected("out of memory", message, capacity);
    } catch (...) {
        return unexpected("the conversion failed with an unexpected error", message, capacity);
    }
}

extern "C" KOCONVERT_API void koConvertClose(koConvertEngine* engine) { delete engine; }
