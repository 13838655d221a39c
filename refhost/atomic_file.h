// Writing a file so that readers see the old file or the new one, never a part: the
// new contents go to a temporary file beside it, are flushed, and are renamed into
// place. Used for the property store and by kohost for every picture it writes.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace refhost {

enum class ExistingFile { replace, keep };

// With ExistingFile::keep an existing file is left alone and the write fails.
bool writeFileAtomically(const std::filesystem::path& file, std::string_view contents,
                         ExistingFile existing, std::string* error);

// True for the names writeFileAtomically gives its temporary files.
bool isTemporaryName(const std::filesystem::path& file);

// Removes the temporary files that writers killed before they could clean up left in
// `folder`; those of processes still running are kept.
void removeStaleTemporaries(const std::filesystem::path& folder);

namespace detail {

// The whole file; false with the reason, and `missing` set when it does not exist.
bool readWholeFile(const std::filesystem::path& file, std::string& contents, bool& missing,
                   std::string* error);

}  // namespace detail
}  // namespace refhost
