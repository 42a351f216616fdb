// SPDX-License-Identifier: MIT
// Outputs written whole or not at all, under a temporary name beside each: every name the file
// system takes can be written, however little room it leaves for the temporary's suffix; a
// terminating signal takes the temporaries with it, unless the program handles it or it is ignored.
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <climits>
#include <csignal>
#include <set>
#include <string>

#include "authoring/staged_output.h"
#include "tests/support/scratch.h"

namespace {

using StagedOutput = rowscan::test_support::ScratchDir;

// The temporary adds 11 bytes (.tmp-XXXXXX): names of 245 to 255 bytes used to fail.
TEST_F(StagedOutput, ANameOfAnyLengthTheFileSystemTakesIsWritten)
{
    for (const std::size_t length : {1, 100, 244, 245, 246, 250, 254, NAME_MAX}) {
        SCOPED_TRACE(length);
        const std::string name(length, 'n');
        {
            authoring::StagedOutputs outputs;
            ASSERT_EQ(outputs.stage(in_dir(name), "bytes"), std::nullopt);
            EXPECT_EQ(outputs.commit(), std::nullopt);
        }
        EXPECT_EQ(listing(), (std::set<std::string>{name}));
        EXPECT_EQ(rowscan::test_support::slurp(dir / name), "bytes");
        std::filesystem::remove(dir / name);
    }
}

// Two long names alike in their first 244 bytes get temporaries of their own; a name the file
// system refuses fails, with nothing left behind.
TEST_F(StagedOutput, LongNamesKeepTheirTemporariesApart)
{
    const std::string first = std::string(250, 'a') + "1", second = std::string(250, 'a') + "2";
    {
        authoring::StagedOutputs outputs;
        ASSERT_EQ(outputs.stage(in_dir(first), "first"), std::nullopt);
        ASSERT_EQ(outputs.stage(in_dir(second), "second"), std::nullopt);
        EXPECT_EQ(outputs.commit(), std::nullopt);
    }
    EXPECT_EQ(listing(), (std::set<std::string>{first, second}));
    EXPECT_EQ(rowscan::test_support::slurp(dir / first), "first");
    EXPECT_EQ(rowscan::test_support::slurp(dir / second), "second");

    const std::string too_long(NAME_MAX + 1, 'z');
    {
        authoring::StagedOutputs outputs;
        std::optional<authoring::OutputError> failed = outputs.stage(in_dir(too_long), "x");
        if (!failed) failed = outputs.commit();
        ASSERT_NE(failed, std::nullopt);
        EXPECT_EQ(failed->reason, "cannot write: File name too long");
    }
    EXPECT_EQ(listing(), (std::set<std::string>{first, second}));
}

// In a child: stages an output, gives it the signal, and exits 0 if the program goes on.
// Returns the child's wait status and whether the temporary was left.
struct Signalled {
    int status;
    bool temporary_left;
};

Signalled signal_while_staged(const std::filesystem::path& dir, int signal_number,
                              void (*before)(int))
{
    const pid_t child = fork();
    if (child == 0) {
        if (before) std::signal(signal_number, before);
        authoring::StagedOutputs outputs;
        if (outputs.stage((dir / "out").string(), "bytes")) _exit(125);
        std::raise(signal_number);
        _exit(0);  // the staged output's destructor does not run: the temporary stays
    }
    int status = 0;
    waitpid(child, &status, 0);
    bool left = false;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        left |= entry.path().filename().string().rfind("out.tmp-", 0) == 0;
        std::filesystem::remove(entry.path());
    }
    return {status, left};
}

extern "C" void handled_here(int) {}

TEST_F(StagedOutput, ASignalTakesTheTemporaryOnlyWhereItsDefaultWouldEndTheProgram)
{
    const struct {
        const char* what;
        int signal_number;
        void (*before)(int);  // the program's own action for it, or nullptr: the default
        bool ends;
    } cases[] = {
        {"SIGTERM", SIGTERM, nullptr, true},
        {"SIGUSR1", SIGUSR1, nullptr, true},
        {"SIGALRM", SIGALRM, nullptr, true},
        {"SIGPROF", SIGPROF, nullptr, true},
        {"SIGHUP ignored, as under nohup", SIGHUP, SIG_IGN, false},
        {"SIGPROF handled by the program, as a profiler does", SIGPROF, handled_here, false},
        {"SIGUSR1 handled by the program", SIGUSR1, handled_here, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Signalled s = signal_while_staged(dir, c.signal_number, c.before);
        if (c.ends) {
            EXPECT_TRUE(WIFSIGNALED(s.status) && WTERMSIG(s.status) == c.signal_number) << s.status;
            EXPECT_FALSE(s.temporary_left);
        } else {
            EXPECT_TRUE(WIFEXITED(s.status) && WEXITSTATUS(s.status) == 0) << s.status;
            EXPECT_TRUE(s.temporary_left) << "the program went on with its output staged";
        }
    }
}

}  // namespace
