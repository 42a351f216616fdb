// SPDX-License-Identifier: MIT
#include "tests/support/scratch.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>

namespace rowscan::test_support {

namespace fs = std::filesystem;

std::string slurp(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void spit(const fs::path& path, const std::string& content)
{
    // The temporary stream closes at the end of the statement, so the bytes are written out before
    // a child process is started on the file.
    std::ofstream(path, std::ios::binary) << content;
}

BlockedWriter::BlockedWriter(const fs::path& fifo)
{
    // The child makes one open and leaves by _exit, which skips the exit handlers and the buffered
    // output it copied from the test process.
    pid_ = ::fork();
    if (pid_ == 0) {
        const int fd = ::open(fifo.c_str(), O_WRONLY);
        ::_exit(fd >= 0 ? 0 : 1);
    }
    ::usleep(50'000);  // time to reach its open
}

BlockedWriter::~BlockedWriter()
{
    // After a failed fork pid_ is -1, and kill with -1 goes to all processes the caller may
    // signal, not to one child.
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
}

bool BlockedWriter::still_blocked() const
{
    // With WNOHANG, 0 means the child still runs; its pid means its open returned and it exited.
    return pid_ > 0 && ::waitpid(pid_, nullptr, WNOHANG) == 0;
}

std::string quoted(const std::string& text) { return "'" + text + "'"; }

int exit_code(const std::string& command)
{
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

Outcome run_shell(const std::string& command, const fs::path& out, const fs::path& err)
{
    const std::string redirections =
        (out.empty() ? "" : " >" + quoted(out.string())) + " 2>" + quoted(err.string());
    // Braced initialisers run left to right, so the command has ended before its two files are
    // read.
    Outcome outcome{exit_code(command + redirections), out.empty() ? "" : slurp(out), slurp(err)};
    if (!out.empty()) fs::remove(out);
    fs::remove(err);
    return outcome;
}

void ScratchDir::SetUp()
{
    std::string pattern = (fs::temp_directory_path() / "rowscan_test.XXXXXX").string();
    // mkdtemp writes the real name over the X's in pattern, which is why pattern can become dir
    // afterwards.
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr) << std::strerror(errno);
    dir = pattern;
}

void ScratchDir::TearDown() { fs::remove_all(dir); }

std::set<std::string> ScratchDir::listing() const
{
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir))
        names.insert(entry.path().filename().string());
    return names;
}

}  // namespace rowscan::test_support
