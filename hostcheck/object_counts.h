// SPDX-License-Identifier: MIT
// The host's own counts of what it holds for modules (blocks, values, images), when the
// request hands over a function for them: the only way to see that a release released.
#pragma once

#include <optional>
#include <string>

#include <kobmp/kobmp.h>

namespace hostcheck {

struct Context;

enum class Held { blocks, values, images };

class ObjectCounts {
public:
    explicit ObjectCounts(koHostCountFunction count) : count_(count) {}
    bool available() const { return count_ != nullptr; }
    // Empty when the host gives no counts.
    std::optional<koHostObjectCounts> take() const;

private:
    koHostCountFunction count_;
};

// Taken before a sequence in the module's shape that gives back all it obtains; finish()
// then checks that the host holds as many objects of the kind as before.
class HeldCheck {
public:
    HeldCheck(Context& context, Held kind);
    // False when the count changed. `sequence` says what was made and given back.
    bool finish(const char* section, const std::string& sequence);

private:
    Context& context_;
    Held kind_;
    std::optional<koHostObjectCounts> before_;
};

}  // namespace hostcheck
