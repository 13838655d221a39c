// SPDX-License-Identifier: MIT
// What a batch shows while it runs: a bar on a terminal, plain lines otherwise.
#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <string>

namespace kohost {

class Progress {
public:
    // `quiet`: failures only, no bar and no line for a file done.
    Progress(std::size_t total, bool terminal, bool quiet = false);

    // One file finished; `line` is its report for plain output.
    void fileDone(bool ok, const std::string& line, std::uintmax_t bytesIn);
    // A failure that is no file's (a folder that could not be flushed), after finish.
    void report(const std::string& line);
    // Redraws the bar (on a terminal; at most a few times a second).
    void tick();
    // Clears the bar so that the summary starts on a clean line.
    void finish();

private:
    void draw();
    static void writeLine(std::FILE* stream, const std::string& line);

    std::mutex mutex_;
    const std::size_t total_;
    const bool terminal_;
    const bool quiet_;
    std::size_t done_ = 0;
    std::size_t failed_ = 0;
    std::uintmax_t bytesIn_ = 0;
    std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
    std::chrono::steady_clock::time_point lastDraw_{};
};

// True when standard error is a terminal.
bool errorIsTerminal();

}  // namespace kohost
