// SPDX-License-Identifier: MIT
#include "hostcheck/object_counts.h"

#include "fileutil/format_text.h"
#include "hostcheck/check_context.h"

namespace hostcheck {
namespace {

// Compares the host's object counts from before and after a sequence of calls. A HeldCheck takes
// one snapshot in its constructor and another in finish(), both through ObjectCounts::take(), and
// countOf() picks the number of its kind from each. finish() returns true without making a check
// when a snapshot is missing, a count is negative or a miscount of that kind was already told.
std::int64_t countOf(const koHostObjectCounts& counts, Held kind) {
    switch (kind) {
        case Held::blocks: return counts.blocks;
        case Held::values: return counts.values;
        case Held::images: return counts.images;
    }
    return -1;
}

const char* nameOf(Held kind) {
    switch (kind) {
        case Held::blocks: return "memory blocks";
        case Held::values: return "values";
        case Held::images: return "images";
    }
    return "";
}

}  // namespace

std::optional<koHostObjectCounts> ObjectCounts::take() const {
    // A count that the function leaves unwritten stays -1, which finish() treats as not counted.
    koHostObjectCounts counts{-1, -1, -1};
    if (count_ == nullptr || count_(&counts) == 0) return std::nullopt;
    return counts;
}

HeldCheck::HeldCheck(Context& context, Held kind)
    : context_(context), kind_(kind), before_(context.counts.take()) {}

bool HeldCheck::finish(const char* section, const std::string& sequence) {
    const std::optional<koHostObjectCounts> after = context_.counts.take();
    if (!before_ || !after) return true;
    const std::int64_t before = countOf(*before_, kind_);
    const std::int64_t now = countOf(*after, kind_);
    bool& told = context_.miscounted[static_cast<int>(kind_)];
    if (before < 0 || now < 0 || told) return true;
    // Set before the report, so that a later HeldCheck of the same kind stays silent.
    told = now != before;
    // A count that goes from 5 to 6 means something stayed held; from 5 to 4, something was freed
    // too early.
    const char* rule = now > before ? "the last reference given back must free the object"
                                    : "an object must live while anyone holds a reference to it";
    return context_.report.check(
        now == before, section,
        fileutil::formatText("after %s, the host's count of %s went from %lld to %lld: %s",
                             sequence.c_str(), nameOf(kind_), static_cast<long long>(before),
                             static_cast<long long>(now), rule));
}

}  // namespace hostcheck
