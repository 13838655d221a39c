// SPDX-License-Identifier: MIT
// The checker's findings: how many checks were made, each deviation from the guide with
// the section whose rule it breaks, the services the host does not serve and what the
// module then cannot do, the checks that could not be made; and the report's text.
#pragma once

#include <string>
#include <vector>

#include "hostcheck/services.h"

namespace hostcheck {

class Report {
public:
    // One check; when it does not hold, a deviation from `section`, told in `words`.
    bool check(bool holds, const char* section, const std::string& words);
    void deviation(const char* section, const std::string& words);
    // A service that answered a good request as a code the host does not serve. For a
    // service that every load and save needs, that is a deviation.
    void unserved(const Service& service, const std::string& answer);
    void notChecked(const std::string& words);
    // The findings of a report kept on another thread.
    void merge(const Report& other);

    int deviations() const { return deviations_; }
    int unservedCount() const { return static_cast<int>(unserved_.size()); }
    bool isUnserved(const Service& service) const;
    std::string text(const std::string& heading) const;

private:
    void add(std::string line);

    std::vector<std::string> lines_;  // in the order found, each once
    std::vector<const Service*> unserved_;
    int checks_ = 0;
    int deviations_ = 0;
};

}  // namespace hostcheck
