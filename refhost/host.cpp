// SPDX-License-Identifier: MIT
// The Host object: one per process, never destroyed, a thin face over the shared state
// and the services that ko_call also reaches.
#include <algorithm>
#include <cstring>

#include "refhost/buffers.h"
#include "refhost/errors.h"
#include "refhost/host_state.h"
#include "refhost/image_convert.h"
#include "refhost/images.h"
#include "refhost/memory.h"
#include "refhost/properties.h"
#include "refhost/save_output.h"
#include "refhost/values.h"

namespace refhost {

// Adds nothing to HostState. The nested name is what Host points at, while the services take the
// same object as a HostState.
struct Host::State : detail::HostState {};

namespace detail {
namespace {
HostState* sharedState = nullptr;  // set once, by the Host's construction
}  // namespace

// Calling instance() first matters when a module's ko_call is the first use of the host: it builds
// the Host, which sets sharedState, before the pointer is followed.
HostState& hostState() {
    Host::instance();
    return *sharedState;
}

// Fills new memory with the chosen byte so that reading it uninitialised shows up. Negative means
// off, which leaves 0 free as a real fill value. Null is let through, so an allocation's result
// can be passed without a test.
void poisonFresh(const HostState& state, void* memory, std::size_t bytes) {
    const int byte = state.poison.load();
    if (byte >= 0 && memory != nullptr) std::memset(memory, byte, bytes);
}

}  // namespace detail

// Publishes the state for hostState(). Nothing run from this constructor may call hostState(),
// which would enter instance() again while its static is still being initialised.
Host::Host() : state_(new State) { detail::sharedState = state_; }

Host& Host::instance() {
    // Never destroyed: a module may still call in while the process ends.
    static Host* host = new Host;
    return *host;
}

// Restores settings, log, counters, faults, properties and errors to their starting values. Live
// blocks, values and images are not touched here: they belong to whoever holds them, and live()
// goes on counting them.
void Host::reset() {
    {
        const std::lock_guard lock(state_->mutex);
        state_->callCount = 0;
        state_->logging = false;
        state_->logLimit = detail::defaultLogLimit;
        state_->log.clear();
        state_->logDropped = 0;
        state_->failAtCall = 0;
        state_->failNthRequested = 0;
        state_->failCodes.clear();
        state_->rowAlignment = detail::defaultRowAlignment;
        state_->rowExtraBytes = 0;
        state_->imageByteLimit = detail::defaultImageByteLimit;
        state_->imagePixelLimit = 0;
    }
    // Set outside the mutex, as poisonFresh also reads it without one.
    state_->poison = -1;
    state_->hugePages = true;
    detail::clearProperties(*state_);
    detail::clearEveryThreadError();
}

HostError Host::currentError() const { return detail::threadError(); }

void Host::clearError() { detail::clearThreadError(); }

// Returns a copy taken under the lock, so a test can walk through it while other threads go on
// making calls.
std::vector<LoggedCall> Host::log() const {
    const std::lock_guard lock(state_->mutex);
    return {state_->log.begin(), state_->log.end()};
}

void Host::clearLog() {
    const std::lock_guard lock(state_->mutex);
    state_->log.clear();
    state_->logDropped = 0;
}

// Shrinking takes effect at once and loses the oldest entries: a limit of 2 on a log of 5 removes
// three and adds 3 to logDropped. A limit of 0 empties the log and makes recordCall store nothing.
void Host::setLogLimit(std::size_t entries) {
    const std::lock_guard lock(state_->mutex);
    state_->logLimit = entries;
    while (state_->log.size() > entries) {
        state_->log.pop_front();
        ++state_->logDropped;
    }
}

long Host::logDropped() const {
    const std::lock_guard lock(state_->mutex);
    return state_->logDropped;
}

// Switching logging off keeps the entries already there; clearLog removes them.
void Host::setLogging(bool on) {
    const std::lock_guard lock(state_->mutex);
    state_->logging = on;
}

long Host::callCount() const {
    const std::lock_guard lock(state_->mutex);
    return state_->callCount;
}

// The request is turned into an absolute call number: with 10 calls made, n = 3 stores 13, which
// admitCall compares with its count, and keeps 3 for the message. It fires once, and a new request
// replaces a pending one. Zero or less cancels it.
void Host::failNthCall(long n) {
    const std::lock_guard lock(state_->mutex);
    state_->failAtCall = n > 0 ? state_->callCount + n : 0;
    state_->failNthRequested = n > 0 ? n : 0;
}

// Unlike failNthCall this does not wear off: calls with the code fail until clearFaults or reset.
// The handle plays no part in the match.
void Host::failCode(std::uint32_t code) {
    const std::lock_guard lock(state_->mutex);
    state_->failCodes.insert(code);
}

void Host::clearFaults() {
    const std::lock_guard lock(state_->mutex);
    state_->failAtCall = 0;
    state_->failNthRequested = 0;
    state_->failCodes.clear();
}

// One lock covers all three sizes, so they describe the same moment.
LiveCounts Host::live() const {
    const std::lock_guard lock(state_->mutex);
    return {static_cast<long>(state_->blocks.size()), static_cast<long>(state_->values.size()),
            static_cast<long>(state_->images.size())};
}

// Out-of-range values are raised to the smallest sensible ones: alignment 0 becomes 1, and extra
// bytes of -4 become 0.
void Host::setRowPadding(int alignment, int extraBytes) {
    const std::lock_guard lock(state_->mutex);
    state_->rowAlignment = std::max(alignment, 1);
    state_->rowExtraBytes = std::max(extraBytes, 0);
}

void Host::setImageByteLimit(std::int64_t bytes) {
    const std::lock_guard lock(state_->mutex);
    state_->imageByteLimit = std::max<std::int64_t>(bytes, 0);
}

void Host::setImageLimit(std::uint64_t pixels) {
    const std::lock_guard lock(state_->mutex);
    state_->imagePixelLimit = pixels;
}

std::uint64_t Host::imageLimit() const {
    const std::lock_guard lock(state_->mutex);
    return state_->imagePixelLimit;
}

// Goes straight to the detail function and not through serveCall, where calls are counted, failed
// on request and logged. A test can thus set up its own objects without disturbing the numbers it
// checks; the methods below for images, blocks and values work the same way.
koImage* Host::createImage() { return detail::createImage(*state_); }

koImage* Host::createImageWithoutPixels() { return detail::createImage(*state_, true); }

bool Host::sizeImage(koImage* image, std::int32_t format, std::int32_t width, std::int32_t height) {
    return detail::sizeImage(*state_, image, format, width, height);
}

// The size comes from the source, so the picture is converted whole. A null source is not read
// here but passed on with size 0 x 0.
bool Host::convertImage(koImage* destination, koImage* source, std::int32_t format) {
    const std::int32_t width = source != nullptr ? source->width : 0;
    const std::int32_t height = source != nullptr ? source->height : 0;
    return detail::convertImage(*state_, destination, source, format, width, height);
}

void Host::releaseImage(koImage* image) { detail::releaseImage(*state_, image); }

// No byte becomes -1, the off value of poisonFresh, while a byte of 0 still asks for filling with
// zeros.
void Host::setPoison(std::optional<std::uint8_t> byte) { state_->poison = byte ? int{*byte} : -1; }

void Host::setHugePages(bool on) { state_->hugePages = on; }

std::string Host::largeBufferPages() const { return detail::largeBufferPages(state_->hugePages); }

void* Host::allocateBlock(std::int32_t size) { return detail::allocateBlock(*state_, size); }

void Host::freeBlock(void* block) { detail::freeBlock(*state_, block); }

bool Host::takeSaveOutput(void* block, std::int32_t length, const std::string& module) {
    return detail::takeSaveOutput(*state_, block, length, module);
}

// The record points at this method's own parameter, which is gone once it returns, so createValue
// must take the number during the call and not keep the pointer.
koVariant* Host::createInteger(std::uint32_t id, std::int32_t value) {
    const koValueCreate record{nullptr, id, kotype::integer, sizeof value, 1, &value};
    return detail::createValue(*state_, record);
}

// A list starts with id 0 and no data of its own; its content comes later through addChild.
koVariant* Host::createList() {
    const koValueCreate record{nullptr, 0, kotype::list, 0, 0, nullptr};
    return detail::createValue(*state_, record);
}

bool Host::addChild(koVariant* list, koVariant* child) {
    return detail::addChild(*state_, list, child);
}

void Host::releaseValue(koVariant* value) { detail::releaseValue(*state_, value); }

ValueInfo Host::inspect(const koVariant* value) const {
    return detail::inspectValue(*state_, value);
}

void Host::setProperty(const std::wstring& name, const std::wstring& text) {
    detail::storeProperty(*state_, name, text);
}

// The text comes back as the caller's own copy, which a later setProperty does not change.
std::optional<std::wstring> Host::property(const std::wstring& name) const {
    return detail::findProperty(*state_, name);
}

bool Host::bindPropertyFile(const std::filesystem::path& file, std::string* error) {
    return detail::bindPropertyFile(*state_, file, error);
}

void Host::setPropertyLockWait(std::chrono::milliseconds wait) {
    detail::setPropertyLockWait(*state_, wait);
}

}  // namespace refhost
