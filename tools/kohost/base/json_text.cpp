// SPDX-License-Identifier: MIT
#include "tools/kohost/base/json_text.h"

#include <cstdio>

#include "fileutil/text_convert.h"

namespace kohost {

std::string jsonString(const std::string& value) {
    std::string out = "\"";
    const auto escaped = [&out](unsigned unit) {
        char text[8];
        std::snprintf(text, sizeof text, "\\u%04x", unit);
        out += text;
    };
    for (std::size_t i = 0; i < value.size();) {
        const auto byte = static_cast<unsigned char>(value[i]);
        const std::size_t start = i;
        char32_t codePoint = 0;
        if (!fileutil::nextUtf8CodePoint(value, i, codePoint)) {
            // A byte of text that is not UTF-8 (a file name in another encoding): as the
            // lone surrogate U+DC80 to U+DCFF, which no UTF-8 text holds, so that the
            // line stays JSON and the byte can be told apart and recovered.
            escaped(0xDC00 + byte);
            i = start + 1;
        } else if (byte == '"' || byte == '\\') {
            out += '\\';
            out += static_cast<char>(byte);
        } else if (byte < 0x20) {
            escaped(byte);
        } else {
            out.append(value, start, i - start);
        }
    }
    return out + "\"";
}

JsonObject& JsonObject::field(const char* name, const std::string& json) {
    if (!fields_.empty()) fields_ += ", ";
    fields_ += jsonString(name) + ": " + json;
    return *this;
}

JsonObject& JsonObject::text(const char* name, const std::string& value) {
    return field(name, jsonString(value));
}

JsonObject& JsonObject::number(const char* name, std::int64_t value) {
    return field(name, std::to_string(value));
}

JsonObject& JsonObject::boolean(const char* name, bool value) {
    return field(name, value ? "true" : "false");
}

JsonObject& JsonObject::object(const char* name, const JsonObject& value) {
    return field(name, value.str());
}

}  // namespace kohost
