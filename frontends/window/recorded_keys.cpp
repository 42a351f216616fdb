// SPDX-License-Identifier: MIT
#include "frontends/window/recorded_keys.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "authoring/staged_output.h"
#include "base/paths.h"
#include "base/printable_name.h"
#include "emu/vga.h"

namespace rowscan {

namespace {

using files::printable_name;

// A file name as a shell word for the replay line: quoted unless it is plain.
std::string shell_word(const std::string& name)
{
    std::string shown = printable_name(name);
    // An empty name is not plain, so it comes out as '' and still holds its place as a word in the
    // command.
    bool plain = !shown.empty();
    for (const char c : shown) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                        (c >= '0' && c <= '9') || std::strchr("._/-+,:@%=", c) != nullptr;
        if (!ok) plain = false;
    }
    if (plain) return shown;
    std::string quoted = "'";
    // Nothing is special to the shell inside single quotes except the closing quote, so each quote
    // in the name closes the string, adds an escaped quote and opens it again: it's becomes
    // 'it'\''s'.
    for (const char c : shown) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

}  // namespace

RecordedKeys::RecordedKeys(std::string path, std::optional<std::string> sheet_path,
                           sheet_reader::ReadOptions read)
    : path_(std::move(path)), sheet_path_(std::move(sheet_path)), read_(std::move(read))
{
}

// Returns the first problem found, worded for the command line, or nullopt when recording can go
// ahead. It creates nothing.
cli::Problem RecordedKeys::check() const
{
    const std::string name = "--record-keys " + printable_name(path_) + ": ";
    if (path_.empty()) return name + "no file name";
    if (sheet_path_ && authoring::same_file(path_, *sheet_path_))
        return name + "it is the sheet file";
    struct stat status {};
    // A stat that fails is no problem here: the file need not exist yet, and the folder check
    // below still runs.
    if (::stat(path_.c_str(), &status) == 0 && !S_ISREG(status.st_mode)) {
        return name + (S_ISDIR(status.st_mode) ? "it is a folder" : "it is not a regular file");
    }
    // The file is written beside itself and renamed into place, so it is its folder that must
    // take files.
    const std::string folder = files::folder_of(path_);
    // Making or renaming an entry in a folder takes both write and search permission on it.
    if (::access(folder.c_str(), W_OK | X_OK) != 0) {
        return name + "cannot write in " + printable_name(folder) + ": " + std::strerror(errno);
    }
    return std::nullopt;
}

void RecordedKeys::start(emu::Pc& pc)
{
    // Stays set after stop(), so that write() still saves a recording that has ended.
    started_ = true;
    recorder_.emplace(pc);
}

// Only the first call after a start() counts: later ones find no recorder and leave the keys and
// restarted_ as they were.
void RecordedKeys::stop(bool restarted)
{
    if (!recorder_) return;
    // The keys must be taken out before reset() destroys the recorder that holds them.
    recorded_ = recorder_->recorded();
    recorder_.reset();
    restarted_ = restarted;
    if (restarted) {
        std::fprintf(stderr,
                     "rowscan: the viewer started again on a new sheet: %s holds the keys up to "
                     "here, and no more\n",
                     printable_name(path_).c_str());
    }
}

std::string RecordedKeys::text() const
{
    // Works in mid-recording as well as after stop(), which moves the keys to recorded_.
    const KeyRecording& keys = recorder_ ? recorder_->recorded() : recorded_;
    // One cycle counts as one frame, so at 70 frames a second 1050 cycles would show as 15.0 s.
    // The cast keeps the rate's fraction, which an integer division could drop.
    const double frames_per_second =
        static_cast<double>(emu::vga_timing::DOT_CLOCK_HZ) / emu::vga_timing::DOTS_PER_FRAME;
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, "%.1f",
                  static_cast<double>(keys.cycles()) / frames_per_second);
    std::string sheet = "the built-in sheet";
    std::string replay_options;
    if (sheet_path_) {
        sheet = "the sheet file " + printable_name(*sheet_path_);
        replay_options = " --sheet " + shell_word(*sheet_path_);
        // Automatic is left out of the replay line; only another choice needs an option.
        if (read_.encoding != sheet_reader::Encoding::automatic)
            replay_options +=
                std::string(" --encoding ") + sheet_reader::encoding_name(read_.encoding);
        if (read_.ice) replay_options += " --ice";
    }
    std::string text =
        "# rowscan --record-keys: the byte the viewer's key read found in each of its " +
        std::to_string(keys.cycles()) + " cycles (" + seconds + " s), on " + sheet +
        ".\n# Replay: rowscan-trace" + replay_options + " < " + shell_word(path_) + "\n";
    text += keys.script_text();
    if (restarted_) {
        text +=
            "# The viewer started again here on a new sheet (a file dropped on the window, or a "
            "save\n# of the watched one); what followed is not recorded.\n";
    }
    return text;
}

std::optional<std::string> RecordedKeys::write() const
{
    // Without a start() there is nothing to save, and a file already at the path stays untouched.
    if (!started_) return std::nullopt;
    authoring::StagedOutputs outputs;
    std::optional<authoring::OutputError> failed = outputs.stage(path_, text());
    // Commits only what was staged without error; the reason returned is that of the first step to
    // fail.
    if (!failed) failed = outputs.commit();
    if (!failed) return std::nullopt;
    return failed->reason;
}

}  // namespace rowscan
