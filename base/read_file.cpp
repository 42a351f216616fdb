// SPDX-License-Identifier: MIT
#include "base/read_file.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

#include "base/printable_name.h"

namespace rowscan::files {
namespace {

using Fault = ReadError::Fault;

const char* kind_of(mode_t mode)
{
    if (S_ISDIR(mode)) return "a directory";
    if (S_ISFIFO(mode)) return "a FIFO";
    if (S_ISSOCK(mode)) return "a socket";
    if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
    return "not a regular file";
}

class Failure {
public:
    Failure(const std::filesystem::path& path, std::uintmax_t max_bytes)
    {
        error_.path = path;
        error_.max_bytes = max_bytes;
    }
    FileContents operator()(Fault fault, int error_number = 0)
    {
        error_.fault = fault;
        error_.error_number = error_number;
        return {std::string(), error_};
    }
    FileContents not_regular(mode_t mode)
    {
        error_.kind = kind_of(mode);
        return (*this)(Fault::not_regular);
    }
    FileContents too_large(std::uintmax_t size)
    {
        error_.size = size;
        return (*this)(Fault::too_large);
    }
    std::uintmax_t max_bytes() const { return error_.max_bytes; }

private:
    ReadError error_;
};

class Descriptor {
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor()
    {
        if (fd_ >= 0) ::close(fd_);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

// Reads fd to its end, `expected` bytes first (what fstat said), refusing past the bound; with
// `head`, keeping the bytes up to it instead.
FileContents read_to_end(int fd, std::uintmax_t expected, Failure& fail, bool head = false)
{
    const std::uintmax_t max_bytes = fail.max_bytes();
    // One byte past the bound tells a file that grew past it since the look.
    const std::uintmax_t limit = max_bytes + 1;
    std::string bytes;
    bytes.resize(static_cast<std::size_t>(std::min<std::uintmax_t>(expected + 1, limit)));
    std::size_t got = 0;
    for (;;) {
        if (got == bytes.size()) {
            if (got >= limit) break;
            bytes.resize(static_cast<std::size_t>(
                std::min<std::uintmax_t>(std::max<std::uintmax_t>(2 * got, 1 << 16), limit)));
        }
        const ssize_t n = ::read(fd, bytes.data() + got, bytes.size() - got);
        if (n < 0) {
            if (errno == EINTR) continue;
            // A descriptor left without blocking (standard input may be) waits all the same.
            if (errno == EAGAIN) {
                pollfd readable{fd, POLLIN, 0};
                if (::poll(&readable, 1, -1) >= 0 || errno == EINTR) continue;
            }
            return fail(Fault::cannot_read, errno);
        }
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
    }
    if (got > max_bytes) {
        struct stat now {};
        const std::uintmax_t size =
            ::fstat(fd, &now) == 0 ? static_cast<std::uintmax_t>(now.st_size) : 0;
        if (!head) return fail.too_large(std::max<std::uintmax_t>(size, got));
        bytes.resize(static_cast<std::size_t>(max_bytes));
        FileContents contents{std::move(bytes), std::nullopt};
        contents.cut_from = std::max<std::uintmax_t>(size, got);
        return contents;
    }
    bytes.resize(got);
    return {std::move(bytes), std::nullopt};
}

}  // namespace

std::string ReadError::reason(std::string_view wanted) const
{
    switch (fault) {
    case Fault::cannot_open:
    case Fault::cannot_read: return std::strerror(error_number);
    case Fault::not_regular:
        // "not a regular file" is the kind of what fits none of the named ones.
        if (std::strcmp(kind, "not a regular file") == 0) return kind;
        return std::string(kind) + ", not " + std::string(wanted);
    case Fault::too_large:
        return "too large (" + std::to_string(size) + " bytes; at most " +
               std::to_string(max_bytes) + ")";
    case Fault::replaced: return "it was replaced while it was opened";
    }
    return "?";
}

std::string ReadError::message() const
{
    return "cannot read " + printable_name(path.native()) + ": " + reason();
}

namespace {

FileContents read_named(const std::filesystem::path& path, std::uintmax_t max_bytes, bool head)
{
    Failure fail(path, max_bytes);
    // Look first: opening a FIFO, even without blocking, lets a writer waiting in its open go on
    // (to be killed by SIGPIPE when we close), and opening a device can do anything at all.
    struct stat named {};
    if (::stat(path.c_str(), &named) != 0) return fail(Fault::cannot_open, errno);
    if (!S_ISREG(named.st_mode)) return fail.not_regular(named.st_mode);
    if (!head && static_cast<std::uintmax_t>(named.st_size) > max_bytes)
        return fail.too_large(static_cast<std::uintmax_t>(named.st_size));

    // Without blocking all the same, should a FIFO take the name's place after the look.
    const Descriptor fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (fd.get() < 0) return fail(Fault::cannot_open, errno);
    struct stat opened {};
    if (::fstat(fd.get(), &opened) != 0) return fail(Fault::cannot_read, errno);
    if (!S_ISREG(opened.st_mode) || opened.st_dev != named.st_dev ||
        opened.st_ino != named.st_ino) {
        return fail(Fault::replaced);
    }

    return read_to_end(fd.get(), static_cast<std::uintmax_t>(opened.st_size), fail, head);
}

}  // namespace

FileContents read_file(const std::filesystem::path& path, std::uintmax_t max_bytes)
{
    return read_named(path, max_bytes, false);
}

FileContents read_file_head(const std::filesystem::path& path, std::uintmax_t max_bytes)
{
    return read_named(path, max_bytes, true);
}

FileContents read_standard_input(std::uintmax_t max_bytes)
{
    Failure fail("standard input", max_bytes);
    return read_to_end(STDIN_FILENO, 0, fail);
}

FileContents read_standard_input_head(std::uintmax_t max_bytes)
{
    Failure fail("standard input", max_bytes);
    return read_to_end(STDIN_FILENO, 0, fail, true);
}

}  // namespace rowscan::files
