// SPDX-License-Identifier: MIT
// The calling thread's current error, read back through the error text queries
// (0x10010000, 0x10010001) that a host offers its own callers. The module never sends
// them, so a host may lack them; the checker then cannot see what a report or a failure
// leaves behind.
#pragma once

#include <cstdint>
#include <string>

namespace hostcheck {

class Report;

struct CurrentError {
    std::int32_t code = 0;
    std::wstring text;
};

class ErrorReader {
public:
    // Asks each query once and tells the report which ones the host does not answer.
    void probe(Report& report);
    bool available() const { return wide_ || narrow_; }
    bool wideServed() const { return wide_; }
    bool narrowServed() const { return narrow_; }
    // The wide query's answer, or the narrow one's widened when only that is served.
    CurrentError read() const;
    // The narrow query's answer as the host gives it.
    bool readNarrow(std::int32_t& code, std::string& text) const;

private:
    bool wide_ = false;
    bool narrow_ = false;
};

// A report of the checker's own, with a code and a text that no host makes up, so that a
// later look tells whether anything replaced it.
void plantError(int mark);
std::int32_t plantedCode(int mark);
bool isPlanted(const CurrentError& error, int mark);

// An error code for the report: the C library's (2, 12, 22) in decimal, the others in
// hexadecimal.
std::string codeText(std::int32_t code);
// "code 0x1011 'text'".
std::string describeError(const CurrentError& error);

}  // namespace hostcheck
