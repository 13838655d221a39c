// SPDX-License-Identifier: MIT
#include "refhost/errors.h"

#include <algorithm>
#include <atomic>
#include <new>
#include <pthread.h>

#include <kobmp/kobmp.hpp>
#include "fileutil/format_text.h"
#include "fileutil/text_convert.h"
#include "refhost/report_format.h"

namespace refhost::detail {
namespace {

// A reset bumps the generation; each thread drops its error when it next looks.
std::atomic<std::uint64_t> errorGeneration{1};

// The generation starts at 0 while errorGeneration starts at 1, so a new record counts as out of
// date and is brought up to date on first use.
struct ThreadErrors {
    std::uint64_t generation = 0;
    HostError error;
    int bracketDepth = 0;
};

// Each thread's record sits behind a pthread key rather than in a thread_local object:
// mingw-w64 frees a thread's thread_local storage before it runs their destructors, so
// a thread_local record's strings were freed from freed memory when a thread ended. The
// key's destructor is given the record itself. The main thread's record is never
// destroyed, so a late call (a module's detach notice at exit) still finds it.
pthread_key_t errorsKey;

// Runs as a thread ends, for a thread whose key holds a record. It has C linkage because
// pthread_key_create takes a C function.
extern "C" void destroyThreadErrors(void* record) { delete static_cast<ThreadErrors*>(record); }

// Gives the calling thread's record, made on first use, or null when the key or the record cannot
// be had. Callers must handle null; they then carry on without a stored error instead of failing.
ThreadErrors* threadErrors() {
    // The static makes the key once, even if several threads arrive together. A failure is
    // remembered as well and not tried again.
    static const bool keyMade = pthread_key_create(&errorsKey, destroyThreadErrors) == 0;
    if (!keyMade) return nullptr;
    auto* errors = static_cast<ThreadErrors*>(pthread_getspecific(errorsKey));
    if (errors == nullptr) {
        errors = new (std::nothrow) ThreadErrors;
        // If the key does not take the record, no destructor would ever free it, so it is deleted
        // here. Deleting null is harmless when the allocation was what failed.
        if (errors == nullptr || pthread_setspecific(errorsKey, errors) != 0) {
            delete errors;
            return nullptr;
        }
    }
    const std::uint64_t generation = errorGeneration.load();
    // The bracket depth goes with the error. A thread that had a bracket open during a reset
    // therefore finds its later close refused as a close without open.
    if (errors->generation != generation) {
        errors->generation = generation;
        errors->error = HostError{};
        errors->bracketDepth = 0;
    }
    return errors;
}

bool bracketIsOpen() {
    const ThreadErrors* errors = threadErrors();
    return errors != nullptr && errors->bracketDepth > 0;
}

// Every change of the error's content by a report, a failure or a clear passes through here, so an
// open bracket blocks them all, clearThreadError included.
void setError(HostError error) {
    ThreadErrors* errors = threadErrors();
    if (errors != nullptr && errors->bracketDepth == 0) errors->error = std::move(error);
}

// Marks a report that setError is about to drop, so the log still shows it and why it did not
// become the current error.
void noteBracket(std::string& logText) {
    if (bracketIsOpen()) logText += " in bracket";
}

template <class Char>
void copyTruncated(const std::basic_string<Char>& text, Char* buffer, std::int32_t capacity) {
    // The capacity counts the terminating zero. It must be at least 1, which serveErrorText
    // checks: 0 would wrap round to a huge size and the copy would overrun the buffer.
    std::size_t length = std::min(text.size(), static_cast<std::size_t>(capacity) - 1);
    // For example, "a" followed by the bytes C3 A9 with capacity 3 starts at length 2. The byte at
    // 2 is a continuation, so the length drops to 1 and only "a" is copied. Text that fits whole
    // is left alone.
    if constexpr (sizeof(Char) == 1) {
        // Never cut a UTF-8 sequence in half.
        while (length > 0 && length < text.size() &&
               (static_cast<unsigned char>(text[length]) & 0xC0) == 0x80) {
            --length;
        }
    }
    std::copy_n(text.data(), length, buffer);
    buffer[length] = Char{0};
}

template <class Char>
std::int32_t serveErrorText(void* parameter, const char* name) {
    auto* query = static_cast<koErrorText*>(parameter);
    if (query == nullptr) {
        return failWith(koerr::invalidArgument,
                        fileutil::formatText("refhost: %s: null record", name));
    }
    const HostError error = threadError();
    // The code is written even without a usable buffer, so a module can ask for the code alone.
    // Asking does not clear the error.
    query->code = error.code;
    if (query->buffer != nullptr && query->capacity >= 1) {
        if constexpr (sizeof(Char) == 1) {
            copyTruncated(error.narrowMessage, static_cast<char*>(query->buffer), query->capacity);
        } else {
            copyTruncated(error.message, static_cast<wchar_t*>(query->buffer), query->capacity);
        }
    }
    return 1;
}

}  // namespace

HostError threadError() {
    const ThreadErrors* errors = threadErrors();
    return errors != nullptr ? errors->error : HostError{};
}

void clearThreadError() { setError(HostError{}); }

// Touches no other thread's record, which would need a lock. It only makes them out of date, and
// threadErrors resets each one when its own thread next looks.
void clearEveryThreadError() { errorGeneration.fetch_add(1); }

// Both forms are stored at once, so that either text query can copy its answer without converting.
void raiseError(std::int32_t code, const std::string& message) {
    setError(HostError{code, fileutil::fromUtf8(message), message});
}

std::int32_t failWith(std::int32_t code, const std::string& message) {
    raiseError(code, message);
    return 0;
}

std::int32_t serveReportWide(HostState&, void* parameter, std::string& logText) {
    auto* report = static_cast<koErrorReport*>(parameter);
    if (report == nullptr) {
        return failWith(koerr::invalidArgument, "refhost: error report: null record");
    }
    HostError error;
    error.code = report->code;
    error.message =
        formatWideReport(static_cast<const wchar_t*>(report->format), report->arguments);
    error.narrowMessage = fileutil::toUtf8(error.message);
    // The text is logged before the error is moved away, and whether or not a bracket keeps it
    // from being stored.
    logText += " '" + error.narrowMessage + "'";
    noteBracket(logText);
    setError(std::move(error));
    return 1;
}

// The mirror of serveReportWide: here the narrow text is formatted first and the wide one
// converted from it.
std::int32_t serveReportNarrow(HostState&, void* parameter, std::string& logText) {
    auto* report = static_cast<koErrorReport*>(parameter);
    if (report == nullptr) {
        return failWith(koerr::invalidArgument, "refhost: error report: null record");
    }
    HostError error;
    error.code = report->code;
    error.narrowMessage =
        formatNarrowReport(static_cast<const char*>(report->format), report->arguments);
    error.message = fileutil::fromUtf8(error.narrowMessage);
    logText += " '" + error.narrowMessage + "'";
    noteBracket(logText);
    setError(std::move(error));
    return 1;
}

std::int32_t serveErrorTextWide(HostState&, void* parameter, std::string&) {
    return serveErrorText<wchar_t>(parameter, "error text wide");
}

std::int32_t serveErrorTextNarrow(HostState&, void* parameter, std::string&) {
    return serveErrorText<char>(parameter, "error text narrow");
}

// Brackets nest by counting. After two opens the error stays frozen until the second close.
std::int32_t serveBracketOpen(HostState&, void*, std::string&) {
    ThreadErrors* errors = threadErrors();
    if (errors != nullptr) ++errors->bracketDepth;
    return 1;
}

std::int32_t serveBracketClose(HostState&, void*, std::string&) {
    ThreadErrors* errors = threadErrors();
    // Without a record the open was not counted either, yet it returned 1, so the close succeeds
    // to match.
    if (errors == nullptr) return 1;
    // Stops the depth from going negative. No bracket is open at this point, so the failure does
    // become the thread's error.
    if (errors->bracketDepth == 0) {
        return failWith(koerr::invalidArgument, "refhost: error bracket: close without open");
    }
    --errors->bracketDepth;
    return 1;
}

}  // namespace refhost::detail
