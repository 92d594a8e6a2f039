/*
 * Reads a small input file into a string after checking its type and size. On POSIX the file is
 * opened without blocking and its type and size are read from the open descriptor. It is then read
 * in 16 KiB chunks up to limit + 1 bytes, so that a file that grew is noticed. On Windows the file
 * is looked at by name and then read with fopen and fread. Every failure is a UsageError, and the
 * message for a file that is too large comes from the caller's callback.
 */
#include "input_file.h"

#include <sys/stat.h>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#if !defined(_WIN32)
#include <fcntl.h>
#include <unistd.h>
#endif

#include "failures.h"

namespace tarvex_tool {

namespace {

// The caller passes errno right after the failing call, before anything can change it.
UsageError cannotRead(const std::string& path, int error) {
    return UsageError("cannot read " + path + ": " + std::strerror(error));
}

// What the file's type says, checked before a byte is read.
void checkRegularFile(const std::string& path, bool directory, bool regular) {
    if (directory) throw UsageError(path + " is a directory, not a file");
    if (!regular)
        throw UsageError(path +
                         " is not a regular file (a device, a FIFO or a socket); save its bytes to a "
                         "file and give that");
}

#if !defined(_WIN32)

// Closes the descriptor on every way out, throws included; copying is deleted so that it is never
// closed twice.
class Descriptor {
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor() { ::close(fd_); }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

#endif

}  // namespace

std::string readInputFile(const std::string& path, uint64_t limit,
                          const std::function<std::string(uint64_t size)>& tooLarge) {
    std::string content;
    char chunk[16384];
#if !defined(_WIN32)
    // Opened without waiting, so that a FIFO with no writer does not block the
    // open; the type is then read from what was opened.
    int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) throw cannotRead(path, errno);
    Descriptor file(fd);
    struct stat info {};
    // fstat looks at the object actually opened, not at whatever the path names a moment later.
    if (::fstat(file.get(), &info) != 0) throw cannotRead(path, errno);
    checkRegularFile(path, S_ISDIR(info.st_mode), S_ISREG(info.st_mode));
    uint64_t size = static_cast<uint64_t>(info.st_size);
    if (size > limit) throw UsageError(tooLarge(size));
    while (content.size() <= limit) {
        // Asks only for what is still allowed plus one byte: with limit 100 and nothing read yet,
        // want is 101.
        size_t want = static_cast<size_t>(std::min<uint64_t>(sizeof chunk, limit + 1 - content.size()));
        ssize_t got = ::read(file.get(), chunk, want);
        // A read cut short by a signal is simply tried again.
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) throw cannotRead(path, errno);
        // Zero bytes means end of file.
        if (got == 0) break;
        content.append(chunk, static_cast<size_t>(got));
    }
#else
    struct _stat64 info {};
    if (_stat64(path.c_str(), &info) != 0) throw cannotRead(path, errno);
    checkRegularFile(path, (info.st_mode & _S_IFMT) == _S_IFDIR, (info.st_mode & _S_IFMT) == _S_IFREG);
    uint64_t size = static_cast<uint64_t>(info.st_size);
    if (size > limit) throw UsageError(tooLarge(size));
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) throw cannotRead(path, errno);
    while (content.size() <= limit) {
        size_t want = static_cast<size_t>(std::min<uint64_t>(sizeof chunk, limit + 1 - content.size()));
        size_t got = std::fread(chunk, 1, want, file);
        content.append(chunk, got);
        // A short read means end of file or an error; ferror below tells the two apart.
        if (got < want) break;
    }
    bool failed = std::ferror(file) != 0;
    std::fclose(file);
    if (failed) throw UsageError("cannot read " + path);
#endif
    // The file grew after it was looked at.
    if (content.size() > limit) throw UsageError(tooLarge(std::max<uint64_t>(size, content.size())));
    return content;
}

}  // namespace tarvex_tool
