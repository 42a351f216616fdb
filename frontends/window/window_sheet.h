// The sheet the window shows: the built-in one, or a file named on the command line or dropped on
// the window, read again whenever it is saved (--watch). A file that cannot be shown never
// replaces the sheet on screen; its errors are reported once, and the title says so until the
// file is good again.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "authoring/sheet_reader.h"

namespace rowscan {

// A sheet file read whole: the viewer's buffer (sheet, NUL, tail), or the errors that make it
// unusable, one "file:line:col: error: ..." line each.
struct SheetFile {
    std::vector<uint8_t> buffer;
    std::string errors;
    bool ok() const { return errors.empty(); }
};

// What the viewer takes from the sheet file at path: its buffer, or its errors told as text. (The
// reader's own sheet_reader::read_sheet_file gives the sheet's rows and each error located.)
SheetFile read_sheet_buffer(const std::string& path, sheet_reader::Encoding encoding);

// Tells when a file is saved, by its name. inotify watches the directory, so an editor that writes
// a new file and renames it over the old one looks just like one that writes in place; a second
// watch on the file itself follows a symbolic link to wherever the writing happens.
class SheetWatch {
public:
    // A file that was removed, replaced by something else, or is still being written is read
    // once it has been left alone this long, so that an editor's save has finished by then.
    static constexpr int64_t SETTLE_NS = 150'000'000;

    SheetWatch() = default;
    ~SheetWatch();
    SheetWatch(SheetWatch&& other) noexcept;
    SheetWatch& operator=(SheetWatch&& other) noexcept;
    SheetWatch(const SheetWatch&) = delete;
    SheetWatch& operator=(const SheetWatch&) = delete;

    // Watches path; on failure sets *error and returns nothing.
    static std::optional<SheetWatch> start(const std::string& path, std::string* error);

    // For poll(): readable when inotify has something.
    int fd() const { return fd_; }
    // Takes what inotify has, without waiting; true when the file is due to be read again: at
    // once after it was written and closed or renamed into place, SETTLE_NS after any other
    // change to it.
    bool due(int64_t now_ns);
    // Called after each read: the watch on the file itself moves to the file that now has the name.
    void rearm();

private:
    void take_events(int64_t now_ns);

    int fd_ = -1;
    int directory_watch_ = -1;
    int file_watch_ = -1;
    std::string path_;
    std::string name_;  // the last part of path_, as inotify names it in the directory
    bool saved_ = false;
    std::optional<int64_t> settle_deadline_ns_;
};

// The window's title for a sheet: "rowscan" for the built-in one, else naming the file, and
// saying when the file on disk has errors (the last good sheet stays on screen).
std::string window_title(const std::optional<std::string>& path, bool file_has_errors);

class SheetSource {
public:
    using Report = std::function<void(const std::string& text)>;

    // What a change asks of the window.
    struct Update {
        bool restart = false;  // a new sheet is ready: end this run and start the next
        bool title_changed = false;
        explicit operator bool() const { return restart || title_changed; }
    };

    // The built-in sheet until something else is opened; files are read in encoding, and their
    // errors go to report.
    SheetSource(sheet_reader::Encoding encoding, Report report)
        : encoding_(encoding), report_(std::move(report))
    {
    }

    // The file from the command line: false (the errors reported) if it cannot be shown, or if
    // watching it fails.
    bool open(const std::string& path, bool watch);
    // A file dropped on the window: shown from its top, and watched if the first one was. One that
    // cannot be shown leaves everything as it is.
    Update open_dropped(const std::string& path);
    // The watched file: read again when it was saved.
    Update poll(int64_t now_ns);

    // What a run shows: nullptr for the built-in sheet.
    const std::vector<uint8_t>* buffer() const { return current_ ? &*current_ : nullptr; }
    bool restart_pending() const { return next_.has_value(); }
    // Makes the new sheet current, once the run that was reading the old one has ended. Returns
    // whether the next run starts where the last one was: a save of the same file does, a newly
    // opened file starts at its top.
    bool begin_next_run();

    std::string title() const { return window_title(path_, file_has_errors_); }
    int watch_fd() const { return watch_ ? watch_->fd() : -1; }
    bool watching() const { return watch_.has_value(); }

private:
    sheet_reader::Encoding encoding_;
    Report report_;
    std::optional<std::string> path_;
    std::optional<std::vector<uint8_t>> current_;
    std::optional<std::vector<uint8_t>> next_;
    bool next_keeps_place_ = false;
    std::optional<SheetWatch> watch_;
    bool watch_requested_ = false;
    bool file_has_errors_ = false;
    std::string last_errors_;
};

}  // namespace rowscan
