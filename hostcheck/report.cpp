// SPDX-License-Identifier: MIT
#include "hostcheck/report.h"

#include <algorithm>

#include "fileutil/format_text.h"

namespace hostcheck {

// Collects findings as lines of text, counts them and renders the final report. check() counts
// every call and passes failures to deviation(); all lines go through add(), which drops a
// repeated one, so the number of deviations is that of distinct lines. Each thread can fill a
// Report of its own, since merge() later folds one into another.
bool Report::check(bool holds, const char* section, const std::string& words) {
    ++checks_;
    if (!holds) deviation(section, words);
    return holds;
}

void Report::deviation(const char* section, const std::string& words) {
    const std::size_t before = lines_.size();
    add("deviation: " + std::string(section) + ": " + words);
    // Counted only when add() kept the line: the same deviation found in 40 rounds counts once.
    if (lines_.size() != before) ++deviations_;
}

void Report::unserved(const Service& service, const std::string& answer) {
    if (isUnserved(service)) return;
    // Kept by address, and isUnserved() compares addresses, so callers must pass the objects of
    // hostcheck::service and not copies.
    unserved_.push_back(&service);
    if (service.withoutIt == nullptr) {
        deviation(service.section,
                  fileutil::formatText("not served (0x%08X %s), but every load and save needs it",
                                       service.code, answer.c_str()));
        return;
    }
    add(fileutil::formatText("not served: %s (0x%08X): %s; without it, %s", service.name,
                             service.code, answer.c_str(), service.withoutIt));
}

void Report::notChecked(const std::string& words) { add("not checked: " + words); }

void Report::merge(const Report& other) {
    checks_ += other.checks_;
    for (const std::string& line : other.lines_) {
        const std::size_t before = lines_.size();
        add(line);
        // Deviations are recognised by the prefix that deviation() writes; the two strings must
        // change together.
        if (lines_.size() != before && line.rfind("deviation: ", 0) == 0) ++deviations_;
    }
}

bool Report::isUnserved(const Service& service) const {
    return std::find(unserved_.begin(), unserved_.end(), &service) != unserved_.end();
}

std::string Report::text(const std::string& heading) const {
    std::string text = heading + "\n";
    for (const std::string& line : lines_) text += line + "\n";
    text += fileutil::formatText(
        "%d deviation%s, %d service%s not served, %d checks made: the "
        "host %s\n",
        deviations_, deviations_ == 1 ? "" : "s", unservedCount(), unservedCount() == 1 ? "" : "s",
        checks_, deviations_ == 0 ? "passes" : "does not pass");
    return text;
}

// A finding repeated (on every thread, in every round) is told once.
void Report::add(std::string line) {
    if (std::find(lines_.begin(), lines_.end(), line) == lines_.end()) {
        lines_.push_back(std::move(line));
    }
}

}  // namespace hostcheck
