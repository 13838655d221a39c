/*
 * Builds JSON text by appending. The typed members of JsonObject turn their value into JSON and
 * hand it to field, which adds the separator and the escaped name to fields_ and returns the
 * object, so calls chain in output order.
 */
#include "tools/kohost/program/json_text.h"

#include <cstdio>

namespace kohost {

std::string jsonString(const std::string& value) {
    std::string out = "\"";
    for (const char c : value) {
        // Where char is signed, UTF-8 bytes would be negative and pass the control test below; as
        // unsigned they are copied unchanged.
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (byte < 0x20) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", byte);
            out += escaped;
        } else {
            out += c;
        }
    }
    return out + "\"";
}

// `json` goes in as it stands, so it must already be valid JSON.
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
