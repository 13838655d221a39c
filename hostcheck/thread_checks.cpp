// SPDX-License-Identifier: MIT
// The services from several threads at once, as hosts that load and save in parallel
// call them: each thread's current error its own, and memory, images, values and the
// store that keep each thread's objects apart.
#include <cwchar>
#include <exception>
#include <string>
#include <thread>

#include <kobmp/kobmp.hpp>
#include "fileutil/format_text.h"
#include "host/error_report.h"
#include "host/host_call.h"
#include "host/host_services.h"
#include "hostcheck/check_context.h"
#include "hostcheck/check_groups.h"
#include "hostcheck/guide_sections.h"
#include "hostcheck/image_geometry.h"
#include "platform/sync.h"

namespace hostcheck {
namespace {

// Runs the host's services on two threads at once and checks that neither disturbs the other.
// checkThreads() first tests the current error with two threads in strict turns, then
// checkServicesTogether() pairs the calling thread with one worker after another through
// runPair(). Each side of a pair runs the same rounds but writes to its own Report, merged after
// the join, so the reports need no lock. Object counts taken around all the pairs show whether
// anything stayed held.
constexpr int threadCount = 4;
constexpr int rounds = 40;
// checkErrorsPerThread() uses this plus 1 and 2, errorRound() this plus 0x10 and the thread's
// number (0x7F10 to 0x7F14), so their codes never meet.
constexpr std::int32_t firstThreadCode = 0x7F00;
constexpr wchar_t threadFormat[] = L"[kobmp-hostcheck] thread %i round %i";

std::wstring threadText(int thread, int round) {
    wchar_t text[64];
    // swprintf takes the size in characters, not bytes. The longest text made here, for a thread
    // of one digit and a round of two, has 35 characters and fits.
    std::swprintf(text, sizeof text / sizeof *text, threadFormat, thread, round);
    return text;
}

// Two threads in turn: the second starts after the first reported, and reports before
// the first looks again.
void checkErrorsPerThread(Context& context) {
    platform::Event firstReported(false);
    platform::Event secondReported(false);
    CurrentError secondAtStart;
    bool secondRead = false;
    // Started before anything is reported: if the thread cannot start, the constructor throws, and
    // checkThreads() notes it with nothing left waiting.
    std::thread second([&] {
        firstReported.wait();
        // An exception leaving a thread's function would end the process. Caught here, it leaves
        // secondRead false, and the thread still goes on to set the event that the first one waits
        // for.
        try {
            secondAtStart = context.errors.read();
            secondRead = true;
        } catch (...) {}
        kobmp::reportError(firstThreadCode + 2, threadFormat, 2, 0);
        secondReported.set();
    });
    kobmp::reportError(firstThreadCode + 1, threadFormat, 1, 0);
    firstReported.set();
    secondReported.wait();
    // After the join, the variables the second thread wrote can be read without a lock.
    second.join();
    // Looked at after the second thread's report, which must not have reached this one.
    const CurrentError firstAfter = context.errors.read();
    // Passes when the second thread could not read its error, as there is then nothing to judge.
    context.report.check(!secondRead || secondAtStart.code != firstThreadCode + 1,
                         section::perThread,
                         "a thread that had reported nothing found another thread's report (" +
                             describeError(secondAtStart) +
                             ") as its current error: keep the current error per "
                             "thread (thread-local storage), never one for the process");
    context.report.check(
        firstAfter.code == firstThreadCode + 1 && firstAfter.text == threadText(1, 0),
        section::perThread,
        "another thread's report replaced this thread's current error (it is now " +
            describeError(firstAfter) +
            "): keep the current error per thread (thread-local "
            "storage), never one for the process");
}

// What one round works with. The context is shared by both threads, while the report and the image
// belong to the thread that runs the round.
struct Round {
    Context& context;
    Report& report;
    int thread;
    int round;
    koImage* image;
};

void errorRound(const Round& r) {
    // A code for each thread, such as 0x7F13 for thread 3, so that another thread's report cannot
    // pass for this one's.
    const std::int32_t code = firstThreadCode + 0x10 + r.thread;
    kobmp::reportError(code, threadFormat, r.thread, r.round);
    const CurrentError error = r.context.errors.read();
    r.report.check(error.code == code && error.text == threadText(r.thread, r.round),
                   section::perThread,
                   "while other threads reported too, a thread's own report did not stay its "
                   "current error: keep the current error per thread");
}

void memoryRound(const Round& r) {
    const std::int32_t size = 256 + r.thread;
    auto* block = static_cast<std::uint8_t*>(kobmp::host::allocateBlock(size));
    if (!r.report.check(block != nullptr, section::threads,
                        "an allocation failed while other threads allocated too")) {
        return;
    }
    // Every thread writes a different byte at the same place: thread 2 writes 2, 3, 4 and so on,
    // wrapping to 0 at index 254. Two threads given the same block would overwrite each other
    // visibly.
    for (std::int32_t i = 0; i < size; ++i) block[i] = static_cast<std::uint8_t>(r.thread + i);
    bool kept = true;
    for (std::int32_t i = 0; i < size; ++i)
        kept = kept && block[i] == static_cast<std::uint8_t>(r.thread + i);
    r.report.check(kept, section::threads,
                   "a block changed while other threads used memory: every thread needs blocks "
                   "of its own");
    kobmp::freeHostBlock(block);
}

void imageRound(const Round& r) {
    // The width changes from round to round, so the same image is sized anew: thread 2 goes
    // through 10, 11 and 12.
    const std::int32_t width = 8 + r.thread + r.round % 3;
    if (!r.report.check(kobmp::host::sizeImage(r.image, PF_BGR24, width, 3), section::threads,
                        "sizing an image failed while other threads sized theirs")) {
        return;
    }
    const std::string fault = geometryFault(*r.image, PF_BGR24, width, 3);
    // The pixels are touched only once the geometry is as asked, because filling relies on it.
    if (!r.report.check(fault.empty(), section::threads,
                        "an image sized while other threads sized theirs: " + fault)) {
        return;
    }
    const auto seed = static_cast<std::uint8_t>(0x40 + r.thread);
    r.report.check(fillsWhole(*r.image, seed), section::threads,
                   "an image's pixels changed while other threads wrote theirs");
}

void valueRound(const Round& r) {
    koVariant* list = nullptr;
    koVariant* value = nullptr;
    koVariant* found = nullptr;
    // Unique to thread and round while there are fewer than 1000 rounds: thread 3 in round 7
    // stores 3007. The -1 below is a value that no round stores.
    const std::int32_t integer = r.thread * 1000 + r.round;
    std::int32_t read = -1;
    // The chain stops at the first failure, and the pointers that are still null afterwards tell
    // what need not be released.
    const bool built =
        kobmp::host::createList(&list) &&
        kobmp::host::createValue(&value, koOptionForce24bpp, kotype::integer, 4, 1, &integer) &&
        kobmp::host::addChild(list, value);
    // Released before the search, so findChild() succeeds only if the list keeps the value by a
    // reference of its own.
    if (value != nullptr) kobmp::host::releaseValue(value);
    const bool readBack = built && kobmp::host::findChild(list, koOptionForce24bpp, &found) &&
                          kobmp::host::readInteger(found, &read);
    // What findChild() gives is released as a reference in its own right. All releases happen
    // whether or not the steps worked, or the counts at the end would be off.
    if (found != nullptr) kobmp::host::releaseValue(found);
    if (list != nullptr) kobmp::host::releaseValue(list);
    r.report.check(readBack && read == integer, section::threads,
                   "an option list built, read and released while other threads did the same "
                   "did not give back its own value");
}

void propertyRound(const Round& r) {
    const std::wstring name = L"kobmp-hostcheck/thread/" + std::to_wstring(r.thread);
    const std::wstring text = std::to_wstring(r.round);
    // One character more than the host is told of, and zeroed, so the comparison finds an end even
    // if the 31 are filled without a terminator.
    wchar_t buffer[32] = {};
    const bool stored = kobmp::host::writeProperty(name.c_str(), text.c_str()) &&
                        kobmp::host::readProperty(name.c_str(), buffer, 31);
    r.report.check(stored && text == buffer, section::threads,
                   "a property stored and read back while other threads used the store did not "
                   "read back as stored");
}

// Runs the parts whose services are known to be served, so that a missing one is not told again as
// a threading fault.
void runRound(Context& context, Report& report, int thread, int round, koImage* image) {
    const Round r{context, report, thread, round, image};
    if (context.errorsVisible()) errorRound(r);
    if (context.serves(service::memory)) memoryRound(r);
    if (image != nullptr) imageRound(r);
    if (context.serves(service::createValue) && context.serves(service::addChild) &&
        context.serves(service::findChild) && context.serves(service::readValue)) {
        valueRound(r);
    }
    if (context.serves(service::writeProperty) && context.serves(service::readProperty)) {
        propertyRound(r);
    }
}

// The rounds of one thread, on an image of its own, from the moment `start` opens.
void runRounds(Context& context, Report& report, int thread, platform::Event& start) {
    koImage* image = nullptr;
    if (context.serves(service::imageCreate) && context.imagesSound) {
        kobmp::host::createImage(&image);
    }
    // The image is made before the wait, so the rounds themselves begin together with the calling
    // thread's.
    start.wait();
    for (int round = 0; round < rounds; ++round) runRound(context, report, thread, round, image);
    if (image != nullptr) kobmp::host::releaseImage(image);
}

// One thread of the checker's and the calling thread, the host's own, at once. Only one
// such thread at a time: a host's run time may keep per-thread storage for threads it did
// not start, and mingw-w64's, whose thread_local destructors such threads run as they
// end, leaves its host hanging at exit when several of them ran at once (seen under
// wine, whatever started the threads). False when the thread could not start.
bool runPair(Context& context, int thread, koImage* image) {
    // One report for each side. They and the event are locals that the worker uses by reference,
    // so the function must not return before the join.
    Report own;
    Report other;
    platform::Event start(false);
    std::thread worker;
    try {
        worker = std::thread([&context, &other, &start, thread] {
            try {
                runRounds(context, other, thread, start);
            } catch (...) {
                other.notChecked("threads: a thread of the checker ran out of memory");
            }
        });
    } catch (const std::exception&) {
        return false;
    }
    // Only a lack of memory ends the calling thread's rounds early; the worker is
    // joined first all the same.
    std::exception_ptr failure;
    start.set();
    try {
        // The calling thread is number 0; workers are numbered from 1, which keeps their codes,
        // values and property names apart.
        for (int round = 0; round < rounds; ++round) runRound(context, own, 0, round, image);
    } catch (...) {
        failure = std::current_exception();
    }
    // Must come before the rethrow: destroying a std::thread that was not joined ends the process.
    worker.join();
    if (failure) std::rethrow_exception(failure);
    context.report.merge(own);
    context.report.merge(other);
    return true;
}

void checkServicesTogether(Context& context) {
    // The counts are taken before the shared image is created and compared after it is released,
    // so the image itself does not count as a leak.
    HeldCheck blocks(context, Held::blocks);
    HeldCheck values(context, Held::values);
    HeldCheck images(context, Held::images);
    koImage* image = nullptr;
    if (context.serves(service::imageCreate) && context.imagesSound) {
        kobmp::host::createImage(&image);
    }
    bool started = true;
    // The calling thread takes part in every pair, so with 4 workers it runs 160 rounds, on one
    // image throughout, and each worker runs 40 on its own.
    for (int thread = 1; thread <= threadCount && started; ++thread) {
        started = runPair(context, thread, image);
    }
    if (image != nullptr) kobmp::host::releaseImage(image);
    // Without all the pairs the object counts are not compared either, as the sequence they would
    // describe did not take place.
    if (!started) {
        context.report.notChecked("threads: the checker could not start its threads");
        return;
    }
    const std::string sequence = fileutil::formatText(
        "%d threads of the checker's, one at a time at once with the calling thread, ran %d "
        "rounds each of reports, blocks, images, option lists and properties",
        threadCount, rounds);
    blocks.finish(section::threads, sequence);
    values.finish(section::threads, sequence);
    images.finish(section::threads, sequence);
}

}  // namespace

void checkThreads(Context& context) {
    if ((context.request.flags & koHostCheckOneThread) != 0) {
        context.report.notChecked(
            "threads: the request says that the host calls from one thread alone "
            "(KO_HOST_CHECK_ONE_THREAD), so it must not send loads, saves or descriptions from "
            "several threads at once");
        return;
    }
    if (context.errorsVisible()) {
        // A failure to start this thread is noted and does not stop the checks of the other
        // services.
        try {
            checkErrorsPerThread(context);
        } catch (const std::exception&) {
            context.report.notChecked(
                "the current error per thread: the checker could not "
                "start a thread");
        }
    }
    checkServicesTogether(context);
}

}  // namespace hostcheck
