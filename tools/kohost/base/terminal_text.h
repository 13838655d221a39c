// SPDX-License-Identifier: MIT
// Text for a line meant for a terminal. A file name (or a name inside a file) may hold
// control characters: an escape sequence would set the terminal's title, move the
// cursor or print a line that kohost never wrote. They are shown escaped instead, as
// 'info --json' escapes them.
#pragma once

#include <string>

namespace kohost {

// `text` with every C0 control character, DEL and C1 control character (U+0080 to
// U+009F in UTF-8) written as \xHH or \u00HH; everything else as given.
std::string terminalText(const std::string& text);

}  // namespace kohost
