// SPDX-License-Identifier: MIT
// The text of a property file: UTF-8, one "name=text" a line, with a backslash escaping
// the separators, '#' and control characters, so that any name and text survive.
#pragma once

#include <map>
#include <string>
#include <string_view>

namespace refhost::detail {

using PropertyMap = std::map<std::wstring, std::wstring>;

std::string encodeProperties(const PropertyMap& properties);
// False with the line and the reason when the text is not a property file.
bool decodeProperties(std::string_view text, PropertyMap& properties, std::string* error);

}  // namespace refhost::detail
