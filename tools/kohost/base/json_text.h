// SPDX-License-Identifier: MIT
// A JSON object written field by field, for output that programs read ('info --json').
#pragma once

#include <cstdint>
#include <string>

namespace kohost {

class JsonObject {
public:
    JsonObject& text(const char* name, const std::string& value);
    JsonObject& number(const char* name, std::int64_t value);
    JsonObject& boolean(const char* name, bool value);
    JsonObject& object(const char* name, const JsonObject& value);
    // The object on one line, "{...}".
    std::string str() const { return "{" + fields_ + "}"; }

private:
    JsonObject& field(const char* name, const std::string& json);
    std::string fields_;
};

// `value` as a JSON string, quotes included; control characters escaped, and each byte
// that is not part of valid UTF-8 written as \udcXX (XX its value), as Python's
// "surrogateescape" reads such names back.
std::string jsonString(const std::string& value);

}  // namespace kohost
