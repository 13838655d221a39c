#include "tools/kohost/conversion/file_io.h"

#include <cstdint>
#include <fstream>
#include <string_view>

#include "fileutil/atomic_file.h"
#include "tools/kohost/program/command_line.h"

namespace kohost {

bool readFile(const std::filesystem::path& file, std::vector<std::uint8_t>* bytes,
              std::string* error) {
    std::error_code ignored;
    if (std::filesystem::is_directory(file, ignored)) {
        *error =
            pathText(file) +
            " is a folder, not a picture file ('kohost batch' converts the pictures in a folder)";
        return false;
    }
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        *error = "cannot open " + pathText(file);
        return false;
    }
    in.seekg(0, std::ios::end);
    const std::streamoff size = in.tellg();
    if (size < 0) {
        *error = "cannot read " + pathText(file) + ": its size is unknown";
        return false;
    }
    if (size > INT32_MAX) {
        *error = pathText(file) + " is larger than 2 GiB, the most a BMP file can be";
        return false;
    }
    in.seekg(0);
    bytes->resize(static_cast<std::size_t>(size));
    if (!in.read(reinterpret_cast<char*>(bytes->data()), size)) {
        *error = "cannot read " + pathText(file);
        return false;
    }
    return true;
}

bool writeFile(const std::filesystem::path& file, const std::vector<std::uint8_t>& bytes,
               bool replace, std::string* error, fileutil::FolderSync folderSync,
               fileutil::Durability durability) {
    return writeFile(file,
                     std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()),
                     replace, error, folderSync, durability);
}

namespace {

std::string writeFailure(const std::filesystem::path& file, const std::string& why) {
    return why == "it exists" ? pathText(file) + " exists; give --force to replace it"
                              : "cannot write " + pathText(file) + ": " + why;
}

}  // namespace

bool startFile(const std::filesystem::path& file, std::string_view contents, bool replace,
               fileutil::PendingFile* pending, std::string* error, fileutil::FolderSync folderSync,
               fileutil::Durability durability) {
    std::error_code ignored;
    if (std::filesystem::is_directory(file, ignored)) {
        // Neither --force nor a rename would help: a file cannot replace a folder.
        *error = pathText(file) + " is a folder; name the output file";
        return false;
    }
    std::string why;
    if (fileutil::startFileAtomically(
            file, contents,
            replace ? fileutil::ExistingFile::replace : fileutil::ExistingFile::keep, pending, &why,
            folderSync, durability)) {
        return true;
    }
    *error = writeFailure(file, why);
    return false;
}

bool finishFile(const std::filesystem::path& file, fileutil::PendingFile& pending,
                std::string* error) {
    std::string why;
    if (pending.finish(&why)) return true;
    *error = writeFailure(file, why);
    return false;
}

bool writeFile(const std::filesystem::path& file, std::string_view contents, bool replace,
               std::string* error, fileutil::FolderSync folderSync,
               fileutil::Durability durability) {
    fileutil::PendingFile pending;
    return startFile(file, contents, replace, &pending, error, folderSync, durability) &&
           finishFile(file, pending, error);
}

}  // namespace kohost
