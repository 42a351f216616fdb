// SPDX-License-Identifier: MIT
// Output files that appear whole or not at all. Each is written under a temporary name beside its
// destination (so the rename stays on one file system), and all are renamed into place only when
// every one is written. A fatal signal on the way (SIGTERM from make, Ctrl-C, a file size limit's
// SIGXFSZ) takes the temporaries with it.
#pragma once

#include <csignal>
#include <optional>
#include <string>
#include <string_view>

namespace authoring {

// The signals whose default ends the process and that a handler can catch: each takes the
// temporaries with it while its action is that default. One the program handles itself, or that
// whoever started it ignores (nohup's SIGHUP), is left as it is.
constexpr int TERMINATING_SIGNALS[] = {
    SIGTERM,   SIGINT,  SIGHUP,  SIGQUIT,   SIGPIPE, SIGXFSZ, SIGXCPU,
    SIGALRM,   SIGUSR1, SIGUSR2, SIGVTALRM, SIGPROF, SIGIO,
#ifdef SIGPWR
    SIGPWR,
#endif
#ifdef SIGSTKFLT
    SIGSTKFLT,
#endif
};

struct OutputError {
    std::string path;
    std::string reason;  // "cannot write: ..."
};

// One set of outputs at a time per process: the signal handler reaches its temporaries.
class StagedOutputs {
public:
    StagedOutputs();
    ~StagedOutputs();  // removes whatever was staged and not committed
    StagedOutputs(const StagedOutputs&) = delete;
    StagedOutputs& operator=(const StagedOutputs&) = delete;

    // Writes `bytes` to a temporary for `path`, with the mode a plain create gives. Refuses a
    // path that names anything but a regular file, since the rename would replace it. On an
    // error every temporary is gone.
    std::optional<OutputError> stage(const std::string& path, std::string_view bytes);
    // The same for a writer that streams the file itself: stages it empty and gives the
    // temporary's path, to be written by name before commit().
    std::optional<OutputError> stage_empty(const std::string& path, std::string* temporary);
    // Renames every staged file into place.
    std::optional<OutputError> commit();

    // What a terminating signal says before the temporaries go and it ends the program (one
    // line, with what a signal handler may call: write(2)); nullptr says nothing.
    static void set_signal_note(void (*note)(int signal_number));

    static constexpr int MAX_OUTPUTS = 4;
};

// Whether two paths name one file: the same device and inode when it exists, otherwise the same
// directory and name (./o.cpp and o.cpp are one file, whether it exists yet or not).
bool same_file(const std::string& a, const std::string& b);

}  // namespace authoring
