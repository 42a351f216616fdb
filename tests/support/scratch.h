// SPDX-License-Identifier: MIT
// What the tests that run programs and handle files share: a scratch folder of its own per test
// (so that tests run in parallel), files read and written whole, and a shell command line run
// with its output captured.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

namespace rowscan::test_support {

// The whole file, byte for byte ("" when there is none).
std::string slurp(const std::filesystem::path& path);
void spit(const std::filesystem::path& path, const std::string& content);

// A word for the shell: in single quotes (the paths the tests make hold none).
std::string quoted(const std::string& text);

struct Outcome {
    int exit_code;  // -1: it did not exit normally (a signal, a CPU limit, a sanitizer abort)
    std::string out;
    std::string err;
};

// Runs a shell command line with stdout sent to the file `out` (unless `out` is empty: the
// command redirects it itself) and stderr to `err`; returns both and removes the files.
Outcome run_shell(const std::string& command, const std::filesystem::path& out,
                  const std::filesystem::path& err);

// The exit code of a shell command line (-1 when it did not exit normally).
int exit_code(const std::string& command);

// A FIFO's writer, blocked in its open until a reader comes, as `echo x > fifo` is: a child
// process, killed when this goes.
class BlockedWriter {
public:
    explicit BlockedWriter(const std::filesystem::path& fifo);
    ~BlockedWriter();
    BlockedWriter(const BlockedWriter&) = delete;
    BlockedWriter& operator=(const BlockedWriter&) = delete;

    // Whether it still waits: nothing has opened the FIFO to read it.
    bool still_blocked() const;

private:
    int pid_ = -1;
};

// A fresh folder under the system's temporary one for each test, removed with all in it.
class ScratchDir : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // The path of `name` in the folder.
    std::string in_dir(const std::string& name) const { return (dir / name).string(); }
    // The names of what stands in the folder itself.
    std::set<std::string> listing() const;

    std::filesystem::path dir;
};

}  // namespace rowscan::test_support
