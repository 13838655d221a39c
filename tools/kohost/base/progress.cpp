// SPDX-License-Identifier: MIT
#include "tools/kohost/base/progress.h"

#include <cstdio>

#include "tools/kohost/base/terminal_text.h"

#ifdef _WIN32
#include <io.h>
// Counts the files a batch finishes and shows them as a bar redrawn in place on standard error, or
// as plain lines when there is no terminal. One mutex guards the counters and the output, so that
// calls from several threads do not mix.
#define isatty _isatty
#define fileno _fileno
#else
#include <unistd.h>
#endif

namespace kohost {

bool errorIsTerminal() { return isatty(fileno(stderr)) != 0; }

// Quiet turns the bar off as well, so later checks of terminal_ need not ask about quiet.
Progress::Progress(std::size_t total, bool terminal, bool quiet)
    : total_(total), terminal_(terminal && !quiet), quiet_(quiet) {}

void Progress::fileDone(bool ok, const std::string& line, std::uintmax_t bytesIn) {
    std::lock_guard<std::mutex> lock(mutex_);
    ++done_;
    if (!ok) ++failed_;
    bytesIn_ += bytesIn;
    if (terminal_) {
        // Failures stay on screen above the bar; successes only move it.
        if (!ok) std::fprintf(stderr, "\r\033[K%s\n", terminalText(line).c_str());
        draw();
    } else if (!ok || !quiet_) {
        writeLine(ok ? stdout : stderr, line);
    }
}

void Progress::report(const std::string& line) {
    std::lock_guard<std::mutex> lock(mutex_);
    writeLine(stderr, line);
}

void Progress::writeLine(std::FILE* stream, const std::string& line) {
    // Each line leaves whole, so that with both streams into one file (> log 2>&1) no
    // line lands inside another: standard output's buffer would otherwise go out in
    // blocks that end anywhere.
    const std::string whole = terminalText(line) + "\n";
    std::fwrite(whole.data(), 1, whole.size(), stream);
    std::fflush(stream);
}

void Progress::tick() {
    // terminal_ is const, so it can be read before the lock is taken.
    if (!terminal_) return;
    std::lock_guard<std::mutex> lock(mutex_);
    draw();
}

// Callers hold mutex_, which is not recursive, so no lock is taken here.
void Progress::draw() {
    const auto now = std::chrono::steady_clock::now();
    // Once the last file is done the 100 ms limit no longer applies, so the bar ends full.
    if (done_ != total_ && now - lastDraw_ < std::chrono::milliseconds(100)) return;
    lastDraw_ = now;
    constexpr int width = 30;
    // 5 of 20 files fill 5 * 30 / 20 = 7 of the 30 cells, rounded down; a total of 0 shows a full
    // bar and avoids dividing by zero.
    const int filled = total_ == 0 ? width : static_cast<int>(done_ * width / total_);
    const double seconds = std::chrono::duration<double>(now - start_).count();
    const double megabytes = static_cast<double>(bytesIn_) / 1e6;
    std::fprintf(stderr, "\r\033[K[%.*s%*s] %zu/%zu files, %.1f MB/s%s", filled,
                 "==============================", width - filled, "", done_, total_,
                 seconds > 0 ? megabytes / seconds : 0.0,
                 failed_ != 0 ? (", " + std::to_string(failed_) + " failed").c_str() : "");
    std::fflush(stderr);
}

void Progress::finish() {
    if (!terminal_) return;
    std::lock_guard<std::mutex> lock(mutex_);
    std::fprintf(stderr, "\r\033[K");
    std::fflush(stderr);
}

}  // namespace kohost
