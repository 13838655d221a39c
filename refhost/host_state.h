// SPDX-License-Identifier: MIT
// The state that the reference host shares between threads. One mutex guards it; it is
// never held while a report is formatted or the host calls out. The property store has
// a mutex of its own, held across a change and the rewrite of its file, so that the
// file always ends with the latest store.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include <kobmp/refhost.h>

namespace refhost::detail {

inline constexpr int defaultRowAlignment = 4;
inline constexpr std::size_t defaultLogLimit = 10000;
inline constexpr std::int64_t defaultImageByteLimit = std::int64_t{1} << 30;
inline constexpr std::chrono::milliseconds defaultPropertyLockWait{5000};

struct HostState {
    mutable std::mutex mutex;

    // Calls, their log and the faults to inject.
    long callCount = 0;
    bool logging = false;
    std::size_t logLimit = defaultLogLimit;
    std::deque<LoggedCall> log;  // the newest logLimit calls
    long logDropped = 0;         // older calls dropped for the limit
    long failAtCall = 0;         // number of the call to fail, 0 for none
    long failNthRequested = 0;   // the n that failNthCall was given
    std::set<std::uint32_t> failCodes;

    // Memory blocks and their sizes.
    std::unordered_map<void*, std::int32_t> blocks;

    // The byte that every pixel buffer sized and every block given out is filled with,
    // or -1 for none. Read without the mutex, so that no fill holds it.
    std::atomic<int> poison{-1};
    // Large buffers on huge pages where the system grants them, or on ordinary pages.
    std::atomic<bool> hugePages{true};

    // Values and lists.
    std::unordered_set<const koVariant*> values;

    // Images and how they are sized.
    std::unordered_set<const koImage*> images;
    int rowAlignment = defaultRowAlignment;
    int rowExtraBytes = 0;
    std::int64_t imageByteLimit = defaultImageByteLimit;
    std::uint64_t imagePixelLimit = 0;  // width x height; 0 for none

    // The property store, optionally backed by a file.
    std::mutex propertyMutex;
    std::map<std::wstring, std::wstring> properties;
    std::optional<std::filesystem::path> propertyFile;
    std::chrono::milliseconds propertyLockWait = defaultPropertyLockWait;
};

// The one host's state; creates the host on first use.
HostState& hostState();

// Fills `bytes` bytes at `memory` with the poison byte, if one is set.
void poisonFresh(const HostState& state, void* memory, std::size_t bytes);

// A service of ko_call: reads its parameter, returns the call's result, and may add to
// the call's decoded text in the log.
using ServiceHandler = std::int32_t (*)(HostState& state, void* parameter, std::string& logText);

}  // namespace refhost::detail
