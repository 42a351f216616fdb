// SPDX-License-Identifier: MIT
#include "authoring/staged_output.h"
#include "base/paths.h"

#include <sys/stat.h>
#include <unistd.h>
#include <filesystem>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>

namespace authoring {
namespace {

// The temporaries live where a signal handler can reach them: a fixed table, no allocation.
struct Pending {
    char temporary_path[PATH_MAX];
    char path[PATH_MAX];
};
// Shared by the whole process, not held per object: the destructor of any StagedOutputs clears it,
// so two alive at once would remove each other's files. Slots 0 to pending_count - 1 are in use.
Pending pending[StagedOutputs::MAX_OUTPUTS];
volatile std::sig_atomic_t pending_count = 0;

std::atomic<void (*)(int)> signal_note{nullptr};
static_assert(std::atomic<void (*)(int)>::is_always_lock_free, "read in a signal handler");

extern "C" void on_fatal_signal(int signal_number)
{
    if (void (*note)(int) = signal_note.load()) note(signal_number);
    for (int i = 0; i < pending_count; ++i) ::unlink(pending[i].temporary_path);
    std::signal(signal_number, SIG_DFL);
    std::raise(signal_number);
}

// Holds the fatal signals off while a temporary is made and recorded, so none is made unseen.
class SignalsHeld {
public:
    SignalsHeld()
    {
        sigset_t set;
        sigemptyset(&set);
        for (int signal_number : TERMINATING_SIGNALS) sigaddset(&set, signal_number);
        sigprocmask(SIG_BLOCK, &set, &previous_);
    }
    ~SignalsHeld() { sigprocmask(SIG_SETMASK, &previous_, nullptr); }

private:
    // Restoring the earlier mask instead of unblocking lets holds nest: stage() calls failure()
    // inside its own hold, and the signals stay blocked until the outer one ends.
    sigset_t previous_;
};

void remove_pending()
{
    SignalsHeld held;
    for (int i = 0; i < pending_count; ++i) ::unlink(pending[i].temporary_path);
    pending_count = 0;
}

// One failed output gives up the whole set: every temporary staged so far is removed. The error
// number arrives by value, so the unlinks here cannot change it.
OutputError failure(const std::string& path, int error_number)
{
    remove_pending();
    return {path, std::string("cannot write: ") + std::strerror(error_number)};
}

struct Identity {
    dev_t device = 0;
    ino_t inode = 0;
    std::string name;  // empty when the file exists
};

std::optional<Identity> identify(const std::string& path)
{
    struct stat status;
    if (::stat(path.c_str(), &status) == 0) return Identity{status.st_dev, status.st_ino, {}};
    const std::string directory = rowscan::files::folder_of(path);
    const std::string name = std::filesystem::path(path).filename().string();
    if (::stat(directory.c_str(), &status) != 0) return std::nullopt;
    return Identity{status.st_dev, status.st_ino, name};
}

// PATH.tmp-XXXXXX for mkstemp, its name cut short where the suffix would take it past NAME_MAX:
// an output may have a name of any length the file system takes.
std::string temporary_template(const std::string& path)
{
    constexpr char SUFFIX[] = ".tmp-XXXXXX";
    constexpr std::size_t SUFFIX_LENGTH = sizeof SUFFIX - 1;
    const std::size_t name_length = std::filesystem::path(path).filename().string().size();
    const std::size_t name_at = path.size() - name_length;
    const std::size_t kept = std::min(name_length, std::size_t{NAME_MAX} - SUFFIX_LENGTH);
    return path.substr(0, name_at + kept) + SUFFIX;
}

}  // namespace

StagedOutputs::StagedOutputs()
{
    for (int signal_number : TERMINATING_SIGNALS) {
        struct sigaction old {};
        if (sigaction(signal_number, nullptr, &old) != 0 || old.sa_handler != SIG_DFL) continue;
        std::signal(signal_number, on_fatal_signal);
    }
}

void StagedOutputs::set_signal_note(void (*note)(int signal_number)) { signal_note = note; }

StagedOutputs::~StagedOutputs() { remove_pending(); }

std::optional<OutputError> StagedOutputs::stage(const std::string& path, std::string_view bytes)
{
    struct stat existing;
    if (::stat(path.c_str(), &existing) == 0 && !S_ISREG(existing.st_mode)) {
        if (S_ISDIR(existing.st_mode)) return failure(path, EISDIR);
        remove_pending();
        return OutputError{path, "cannot write: not a regular file"};
    }
    const std::string temporary = temporary_template(path);
    if (temporary.size() >= PATH_MAX) return failure(path, ENAMETOOLONG);
    if (pending_count >= MAX_OUTPUTS) return failure(path, EMFILE);
    int fd;
    {
        SignalsHeld held;
        Pending& slot = pending[pending_count];
        std::memcpy(slot.temporary_path, temporary.c_str(), temporary.size() + 1);
        std::memcpy(slot.path, path.c_str(), path.size() + 1);
        fd = ::mkstemp(slot.temporary_path);
        if (fd < 0) return failure(path, errno);
        pending_count = pending_count + 1;
    }

    // mkstemp makes the file 0600; give it the mode a plain create would have.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    if (::fchmod(fd, 0666 & ~mask) != 0) {
        const int error_number = errno;
        ::close(fd);
        return failure(path, error_number);
    }
    const char* data = bytes.data();
    std::size_t left = bytes.size();
    while (left > 0) {
        const ssize_t written = ::write(fd, data, left);
        if (written < 0) {
            if (errno == EINTR) continue;
            const int error_number = errno;
            ::close(fd);
            return failure(path, error_number);
        }
        data += written;
        left -= static_cast<std::size_t>(written);
    }
    if (::close(fd) != 0) return failure(path, errno);
    return std::nullopt;
}

// The name comes from the last slot, the one stage() has just filled. Whoever writes to the file
// by that name must finish before commit() renames it.
std::optional<OutputError> StagedOutputs::stage_empty(const std::string& path,
                                                      std::string* temporary)
{
    if (auto error = stage(path, {})) return error;
    *temporary = pending[pending_count - 1].temporary_path;
    return std::nullopt;
}

// Signals wait until every rename is done. Each rename replaces its target in one step, but the
// set does not: if the second of three fails, the first new file stays and the other two
// temporaries are removed.
std::optional<OutputError> StagedOutputs::commit()
{
    SignalsHeld held;
    for (int i = 0; i < pending_count; ++i) {
        if (::rename(pending[i].temporary_path, pending[i].path) != 0) {
            const int error_number = errno;
            const std::string path = pending[i].path;
            // What was renamed already is in place; only the rest are temporaries still.
            for (int j = i; j < pending_count; ++j) ::unlink(pending[j].temporary_path);
            pending_count = 0;
            return OutputError{path, std::string("cannot write: ") + std::strerror(error_number)};
        }
    }
    // Leaves the destructor and the signal handler nothing to unlink.
    pending_count = 0;
    return std::nullopt;
}

// Two names for one existing file, such as hard or symbolic links, count as the same. If either
// path cannot be identified the answer is false.
bool same_file(const std::string& a, const std::string& b)
{
    const auto first = identify(a);
    const auto second = identify(b);
    return first && second && first->device == second->device && first->inode == second->inode &&
           first->name == second->name;
}

}  // namespace authoring
