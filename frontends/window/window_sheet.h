// SPDX-License-Identifier: MIT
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

#include "authoring/sheet_look.h"
#include "authoring/sheet_reader.h"
#include "emu/native/native_viewer.h"
#include "emu/native/viewer_place.h"
#include "host/packs/sheet_pack.h"
#include "host/run/viewer_sheet.h"

namespace rowscan {

// A sheet's planes as a run takes them (host/run/viewer_sheet.h): the viewer's buffer (sheet,
// NUL, tail) and, for ANSI art and any sheet with a look of its own, the attribute of each of its
// bytes, whether bit 7 is a bright background (iCE), and the look the colour program loads.
struct SheetPlanes {
    std::vector<uint8_t> buffer;
    std::vector<uint8_t> attributes;  // empty: a plain sheet
    bool ice = false;
    sheet_reader::SheetLook look;
    bool colour() const { return !attributes.empty(); }
    bool operator==(const SheetPlanes& other) const
    {
        return buffer == other.buffer && attributes == other.attributes && ice == other.ice &&
               look == other.look;
    }
    bool operator!=(const SheetPlanes& other) const { return !(*this == other); }
};

// A sheet file read whole: its planes (ANSI art, by its content, a colour sheet; any other file a
// plain one) and the warnings of what it shows otherwise than written, or the errors that make
// it unusable; one "file:line:col: warning: ..." or "file: error: ..." line each.
struct SheetFile {
    SheetPlanes planes;
    std::string errors;
    std::string warnings;
    size_t warning_count = 0;
    std::string sauce_title;  // "TITLE by AUTHOR / GROUP" from its SAUCE record, if it has one
    // The encoding auto chose where it is neither UTF-8 nor CP437 ("Windows-1252"), for the title.
    std::string guessed_encoding;
    bool ok() const { return errors.empty(); }
};

// What the viewer takes from the sheet file at path (sheet_reader::STANDARD_INPUT for standard
// input), read once by the one reading: its planes and warnings, or its errors, told as text.
SheetFile read_sheet_buffer(const std::string& path, const sheet_reader::ReadOptions& read);
// The same for member i of a pack: a folder's member is read as the file it is, a zip's from its
// bytes by the same reading, its messages naming it "PACK.zip(NAME)".
SheetFile read_pack_member(const packs::SheetPack& pack, size_t i,
                           const sheet_reader::ReadOptions& read);

// One inotify instance with at most one watch in it. inotify gives two watches on the same inode
// (a name that is a symbolic link to its own folder, say) one descriptor, so that adding one
// replaces the other's events and removing one ends both; a watch alone in its instance shares
// with nothing.
class InotifyWatch {
public:
    struct Event {
        uint32_t mask;
        std::string name;  // for an event on a folder's entry
    };

    InotifyWatch() = default;
    ~InotifyWatch();
    InotifyWatch(InotifyWatch&& other) noexcept;
    InotifyWatch& operator=(InotifyWatch&& other) noexcept;
    InotifyWatch(const InotifyWatch&) = delete;
    InotifyWatch& operator=(const InotifyWatch&) = delete;

    // false, with errno set, if there is no instance to be had.
    bool open();
    int fd() const { return fd_; }
    // Watches path for mask instead of what was watched before; false (nothing watched) if path
    // cannot be watched.
    bool watch(const std::string& path, uint32_t mask);
    void stop();
    bool watching() const { return wd_ >= 0; }
    // The events waiting for the watch, without waiting. An overflowed queue comes as one
    // IN_Q_OVERFLOW; an IN_IGNORED (the watched inode is gone) ends the watch.
    std::vector<Event> take();

private:
    int fd_ = -1;
    int wd_ = -1;
};

// Tells when a file is saved, by its name. inotify watches the folder, so an editor that writes a
// new file and renames it over the old one looks just like one that writes in place; a second
// watch on the file itself follows a symbolic link to wherever the writing happens. A folder that
// is removed or moved away (a checkout, a build folder made again) is waited for by a watch on the
// nearest folder above it that is still there, and watched again once it is back.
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

    // For poll(): readable when inotify has something for any of the watches.
    int fd() const { return epoll_fd_; }
    // Takes what inotify has, without waiting; true when the file is due to be read again: at
    // once after it was written and closed or renamed into place, SETTLE_NS after any other
    // change to it or after its folder came back. Never while the folder is gone.
    bool due(int64_t now_ns);
    // Called after each read: the watch on the file itself moves to the file that now has the name.
    void rearm();
    bool waiting_for_folder() const { return !folder_.watching(); }

private:
    void take_events(int64_t now_ns);
    void note_change(uint32_t mask, int64_t now_ns);
    // Watches the folder again, or while it is not there the nearest folder above it.
    void find_folder(int64_t now_ns);

    int epoll_fd_ = -1;
    InotifyWatch folder_;    // the folder holding the name: saves of every kind
    InotifyWatch file_;      // what the name leads to, through any symbolic link
    InotifyWatch ancestor_;  // while the folder is gone: the nearest folder above it
    std::string path_;
    std::string folder_path_;
    std::string name_;  // the last part of path_, as inotify names it in the folder
    bool saved_ = false;
    std::optional<int64_t> settle_deadline_ns_;
};

// What the title says of the file besides its name.
enum class FileState {
    good,
    has_errors,          // the last good sheet stays on screen
    waiting_for_folder,  // the folder is gone; so is the file, and the last sheet stays
};

// The window's title for a sheet: "rowscan" for the built-in one, else naming the file (or the
// title its SAUCE record gives, as "TITLE by AUTHOR / GROUP — rowscan"), and saying when the
// file on disk cannot be shown, or how many warnings the one shown has and the encoding auto
// chose for it where that is another than UTF-8 or CP437, with the key that tells them (F1).
std::string window_title(const std::optional<std::string>& path, FileState state,
                         const std::string& sauce_title = {}, size_t warnings = 0,
                         const std::string& guessed_encoding = {});
// Where the sheet shown is one of a folder's or a pack's: "3 of 41 — PACK.zip — TITLE by
// AUTHOR", the member's name standing for a title it lacks.
struct PackPlace {
    size_t number;  // from 1
    size_t count;
    std::string pack_path;
    std::string member_name;
};
std::string pack_title(const PackPlace& place, FileState state, const std::string& sauce_title,
                       size_t warnings);

// Whether the errors of a file that cannot be shown go to a message box as well: when nobody
// reads standard error on a terminal (a launch from the desktop entry).
bool errors_want_a_box(bool stderr_is_a_terminal);

class SheetSource {
public:
    // What a report tells: warnings about a sheet that is shown, why a file opened or dropped
    // cannot be, or why a save of the watched one cannot (the last good sheet stays, and the
    // title says so).
    enum class Told { warnings, errors, save_errors };
    using Report = std::function<void(const std::string& text, Told told)>;

    // What a change asks of the window.
    struct Update {
        bool restart = false;  // a new sheet is ready: end this run and start the next
        bool title_changed = false;
        explicit operator bool() const { return restart || title_changed; }
        // Another sheet to start on, under another title.
        static Update new_sheet() { return {true, true}; }
    };

    // The built-in sheet until something else is opened; files are read as read says (encoding,
    // iCE), and their warnings and errors go to report.
    SheetSource(sheet_reader::ReadOptions read, Report report)
        : read_(std::move(read)), report_(std::move(report))
    {
    }

    // The file from the command line: false (the errors reported) if it cannot be shown, or if
    // watching it fails.
    bool open(const std::string& path, bool watch);
    // A file dropped on the window: shown from its top, and watched if the first one was. One that
    // cannot be shown leaves everything as it is. A folder or a zip pack, opened or dropped,
    // shows its first sheet file that can be shown; one that cannot is skipped with a note.
    Update open_dropped(const std::string& path);
    // The next (1) or previous (-1) sheet of the folder or pack, from its top, round from the
    // last to the first; nothing without a pack.
    Update step(int direction);
    bool stepping() const { return pack_.has_value(); }
    // The file on disk the sheet shown was read from: nothing for a zip's member.
    std::optional<std::string> file_path() const;
    // The watched file: read again when it was saved.
    Update poll(int64_t now_ns);

    // What a run shows: nullptr for the built-in sheet.
    const std::vector<uint8_t>* buffer() const { return current_ ? &current_->buffer : nullptr; }
    // The attribute plane a run shows the buffer with: nothing for a plain sheet. It points into
    // the current sheet, which stays until begin_next_run.
    std::optional<emu::ColourPlane> colour() const
    {
        if (!current_ || !current_->colour()) return std::nullopt;
        return colour_plane(current_->attributes, current_->ice, current_->look);
    }
    bool restart_pending() const { return next_.has_value(); }

    // Where a run began, once placed, and where it left the view.
    struct RunPlaces {
        emu::ViewerPlace began_at;
        emu::ViewerPlace left_at;
    };
    // Makes the new sheet current, once the run that was reading the old one has ended. Returns
    // where the next run starts: nothing (the top) for a newly opened file; for a save of the same
    // file, where the last run left the view, unless that run was asked to begin at a place and
    // never moved from where it was put: then that place again. A sheet saved in two steps
    // (emptied, written a moment later) is shown short in between, which puts the view at its
    // stop; the full sheet takes up the place asked for before.
    std::optional<emu::ViewerPlace> begin_next_run(const RunPlaces& ended);

    std::string title() const;
    // The file shown (or opened last), nothing for the built-in sheet.
    const std::optional<std::string>& path() const { return path_; }
    // How its sheets are read.
    const sheet_reader::ReadOptions& read_options() const { return read_; }
    int watch_fd() const { return watch_ ? watch_->fd() : -1; }
    bool watching() const { return watch_.has_value(); }

private:
    // Shows the first member from `from` on, in `direction`, that can be shown, dropping each
    // that cannot with a note; false, the errors reported, when none can.
    bool show_member(size_t from, int direction, bool watch);
    bool take_file(SheetFile file, const std::string& path, bool watch);

    sheet_reader::ReadOptions read_;
    Report report_;
    std::optional<packs::SheetPack> pack_;
    size_t member_ = 0;
    std::optional<std::string> path_;
    std::optional<SheetPlanes> current_;
    std::optional<SheetPlanes> next_;
    std::string sauce_title_;
    bool next_keeps_place_ = false;
    std::optional<emu::ViewerPlace> asked_place_;  // where the current run was asked to begin
    std::optional<SheetWatch> watch_;
    bool watch_requested_ = false;
    bool file_has_errors_ = false;
    bool waiting_for_folder_ = false;
    std::string last_errors_;
    std::string last_warnings_;
    size_t warnings_ = 0;  // of the sheet read last that could be shown
    std::string guessed_encoding_;
};

}  // namespace rowscan
