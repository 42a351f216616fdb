// SPDX-License-Identifier: MIT
// rowscan --record-keys FILE: the byte each cycle's key read found, written as a key script when
// the window ends, so that rowscan-trace, rowscan-shot, rowscan-record and a page made with
// rowscan-pack --play replay the session cycle for cycle.
//
// The recording covers the window's first run of the viewer. A dropped file or a save of the
// watched one starts the viewer again on another sheet, often at a place in it, which no key
// script can replay from the start; the recording ends there, and says so in a comment.
#pragma once

#include <optional>
#include <string>

#include "authoring/sheet_reader.h"
#include "emu/pc.h"
#include "host/cli/command_line.h"
#include "host/harness/key_recording.h"

namespace rowscan {

class RecordedKeys {
public:
    // sheet_path: the sheet file the first run shows (nothing: the built-in sheet), for the
    // replay line of the header.
    RecordedKeys(std::string path, std::optional<std::string> sheet_path,
                 sheet_reader::ReadOptions read);

    // Whether FILE can be written at the end, told before any window opens: its folder takes
    // files, and it is neither a folder nor the sheet file.
    cli::Problem check() const;

    // The first run begins on pc.
    void start(emu::Pc& pc);
    // The first run has ended: recording stops. restarted: the viewer goes on with a new sheet.
    void stop(bool restarted);

    // Writes the recording whole, or not at all; the reason if it could not.
    std::optional<std::string> write() const;

    // What write() puts in the file.
    std::string text() const;

private:
    std::string path_;
    std::optional<std::string> sheet_path_;
    sheet_reader::ReadOptions read_;
    std::optional<KeyReadRecorder> recorder_;
    KeyRecording recorded_;
    bool started_ = false;
    bool restarted_ = false;
};

}  // namespace rowscan
