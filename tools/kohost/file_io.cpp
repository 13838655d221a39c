/*
 * Reads whole files into memory, and writes a file so that its final name gets only complete
 * contents. A write goes through three steps in order: a temporary name is made in the target's
 * directory, the bytes are written and flushed under it, and the result is moved to the final
 * name. When the write or the move fails, the temporary file is removed and the error string says
 * why. The only shared state is an atomic counter that keeps the temporary names of threads apart.
 */
#include "tools/kohost/file_io.h"

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <system_error>

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

namespace kohost {

bool readFile(const std::filesystem::path& file, std::vector<std::uint8_t>* bytes,
              std::string* error) {
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        *error = "cannot open " + file.string();
        return false;
    }
    in.seekg(0, std::ios::end);
    const std::streamoff size = in.tellg();
    // Checked before the resize below, so a huge or unknown size never becomes an allocation.
    if (size < 0 || size > INT32_MAX) {
        *error = file.string() + " is larger than 2 GiB, the most a BMP file can be";
        return false;
    }
    in.seekg(0);
    // An empty file passes as zero bytes. When the read fails, the vector has already been resized
    // and its old contents are lost.
    bytes->resize(static_cast<std::size_t>(size));
    if (!in.read(reinterpret_cast<char*>(bytes->data()), size)) {
        *error = "cannot read " + file.string();
        return false;
    }
    return true;
}

namespace {

// The process id separates running programs and the counter separates calls: "a.bmp" in process
// 412 gives ".a.bmp.412-0.part", then "-1". Staying in the same directory keeps the final rename
// or link within one file system.
std::filesystem::path temporaryBeside(const std::filesystem::path& file) {
    static std::atomic<unsigned> serial{0};
#ifdef _WIN32
    const unsigned long process = GetCurrentProcessId();
#else
    const unsigned long process = static_cast<unsigned long>(getpid());
#endif
    // A leading dot and a trailing ".part" keep it apart from finished pictures.
    return file.parent_path() / ("." + file.filename().string() + "." + std::to_string(process) +
                                 "-" + std::to_string(serial++) + ".part");
}

bool writeAndFlush(const std::filesystem::path& file, const std::vector<std::uint8_t>& bytes) {
#ifdef _WIN32
    // CREATE_NEW, like O_EXCL below, fails when the name is taken instead of overwriting that
    // file.
    HANDLE out = CreateFileW(file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
    if (out == INVALID_HANDLE_VALUE) return false;
    DWORD written = 0;
    const bool ok = WriteFile(out, bytes.data(), static_cast<DWORD>(bytes.size()), &written,
                              nullptr) &&
                    written == bytes.size() && FlushFileBuffers(out);
    CloseHandle(out);
    return ok;
#else
    const int out = open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (out < 0) return false;
    std::size_t done = 0;
    // write may accept only part of the bytes, so the loop goes on from where it stopped; an error
    // leaves done short, which makes ok false.
    while (done < bytes.size()) {
        const ssize_t n = write(out, bytes.data() + done, bytes.size() - done);
        if (n <= 0) break;
        done += static_cast<std::size_t>(n);
    }
    const bool ok = done == bytes.size() && fsync(out) == 0;
    // close comes first in the condition so that the descriptor is released even when ok is false.
    return close(out) == 0 && ok;
#endif
}

bool moveIntoPlace(const std::filesystem::path& from, const std::filesystem::path& to, bool replace) {
#ifdef _WIN32
    return MoveFileExW(from.c_str(), to.c_str(), replace ? MOVEFILE_REPLACE_EXISTING : 0) != 0;
#else
    if (replace) return rename(from.c_str(), to.c_str()) == 0;
    // A hard link fails when the target exists, so an existing picture is never replaced.
    if (link(from.c_str(), to.c_str()) != 0) return false;
    // Both names refer to the same file by now, so this drops only the temporary one.
    unlink(from.c_str());
    return true;
#endif
}

}  // namespace

bool writeFileAtomically(const std::filesystem::path& file, const std::vector<std::uint8_t>& bytes,
                         bool replace, std::string* error) {
    std::error_code ignored;
    // This check only spares a useless write. A file that appears after it is still caught by
    // moveIntoPlace, which refuses an existing target when replace is false.
    if (!replace && std::filesystem::exists(file, ignored)) {
        *error = file.string() + " exists; give --force to replace it";
        return false;
    }
    const std::filesystem::path temporary = temporaryBeside(file);
    if (!writeAndFlush(temporary, bytes)) {
        std::filesystem::remove(temporary, ignored);
        *error = "cannot write " + temporary.string();
        return false;
    }
    if (!moveIntoPlace(temporary, file, replace)) {
        std::filesystem::remove(temporary, ignored);
        *error = std::filesystem::exists(file, ignored)
                     ? file.string() + " exists; give --force to replace it"
                     : "cannot move the new file to " + file.string();
        return false;
    }
    return true;
}

}  // namespace kohost
