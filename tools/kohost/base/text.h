// SPDX-License-Identifier: MIT
// kohost speaks to the module in wide text and to people in UTF-8: names and paths typed
// on the command line (UTF-8 on Windows too, since kohost.exe reads its wide command
// line) become wide text whole, so that a settings store names the same path on both.
#pragma once

#include <string>

#include "fileutil/text_convert.h"

namespace kohost {

inline std::wstring widen(const std::string& text) { return fileutil::fromUtf8(text); }

inline std::string narrow(const std::wstring& text) { return fileutil::toUtf8(text); }

}  // namespace kohost
