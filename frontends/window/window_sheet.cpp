// SPDX-License-Identifier: MIT
#include "frontends/window/window_sheet.h"

#include <sys/epoll.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "authoring/encodings.h"
#include "authoring/sauce.h"
#include "authoring/sheet_reader.h"
#include "base/paths.h"
#include "base/printable_name.h"
#include "base/read_file.h"

namespace rowscan {

namespace {

bool exists(const std::string& path)
{
    struct stat status {};
    return ::lstat(path.c_str(), &status) == 0;
}

// A file name is bytes; a title is UTF-8. Bytes that do not form UTF-8 show as U+FFFD.
std::string as_utf8(const std::string& bytes)
{
    std::string out;
    for (size_t i = 0; i < bytes.size();) {
        const size_t length = sheet_reader::decode_utf8(bytes, i).length;
        if (length == 0) {
            out += "\xEF\xBF\xBD";
            ++i;
        } else {
            out.append(bytes, i, length);
            i += length;
        }
    }
    return out;
}

constexpr uint32_t FOLDER_EVENTS = IN_CLOSE_WRITE | IN_MOVED_TO | IN_CREATE | IN_DELETE |
                                   IN_MOVED_FROM | IN_ATTRIB | IN_MODIFY | IN_DELETE_SELF |
                                   IN_MOVE_SELF | IN_ONLYDIR;
// The folder itself gone from its name: removed (IN_IGNORED follows, or comes alone when the
// file system goes) or moved away.
constexpr uint32_t FOLDER_GONE_EVENTS = IN_DELETE_SELF | IN_MOVE_SELF | IN_IGNORED;
// Above a folder that is gone: something made or moved in may be on the way to it, and the
// folder watched may go too.
constexpr uint32_t ANCESTOR_EVENTS =
    IN_CREATE | IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;
// A folder made again, its parents with it, may have come a step ahead of each look for it.
constexpr int MAX_FOLDER_LOOKS = 16;
constexpr uint32_t FILE_EVENTS =
    IN_CLOSE_WRITE | IN_MODIFY | IN_ATTRIB | IN_DELETE_SELF | IN_MOVE_SELF;
// A finished save: written and closed, or a whole new file renamed onto the name.
constexpr uint32_t SAVED_EVENTS = IN_CLOSE_WRITE | IN_MOVED_TO;

}  // namespace

namespace {

SheetFile sheet_file(const sheet_reader::Sheet& sheet, const std::string& path)
{
    SheetFile file;
    if (!sheet.ok()) {
        file.errors = sheet_reader::format_messages(path, sheet);
        return file;
    }
    const ViewerSheet shown(sheet);
    file.planes = {shown.buffer(), shown.attributes(), sheet.ice, shown.look()};
    file.warnings = sheet_reader::format_messages(path, sheet);
    file.warning_count = sheet.warning_count();
    if (!sheet.notes.empty() && sheet.encoding != sheet_reader::Encoding::utf8 &&
        sheet.encoding != sheet_reader::Encoding::cp437)
        file.guessed_encoding = sheet_reader::encoding_info(sheet.encoding).title;
    if (sheet.sauce.record) file.sauce_title = sauce::title_line(*sheet.sauce.record);
    return file;
}

}  // namespace

SheetFile read_sheet_buffer(const std::string& path, const sheet_reader::ReadOptions& options)
{
    return sheet_file(sheet_reader::read_sheet_file(path, options), path);
}

SheetFile read_pack_member(const packs::SheetPack& pack, size_t i,
                           const sheet_reader::ReadOptions& options)
{
    if (const std::optional<std::string> path = pack.file_path(i))
        return read_sheet_buffer(*path, options);
    const std::string label = pack.label(i);
    const packs::MemberContents member = pack.read(i, sheet_reader::MAX_FILE_BYTES);
    if (!member.ok()) {
        sheet_reader::Sheet unreadable;
        unreadable.errors.push_back(
            {0, 0,
             member.too_large ? "larger than " + std::to_string(sheet_reader::MAX_FILE_BYTES) +
                                    " bytes, far more than any sheet the viewer can hold"
                              : "cannot read: " + *member.error});
        return sheet_file(unreadable, label);
    }
    // By its name in the pack, as a file's by its path: BIN and ADF have no mark of their own.
    return sheet_file(sheet_reader::read_sheet(member.bytes, options, pack.name(i)), label);
}

InotifyWatch::~InotifyWatch()
{
    if (fd_ >= 0) ::close(fd_);
}

InotifyWatch::InotifyWatch(InotifyWatch&& other) noexcept { *this = std::move(other); }

InotifyWatch& InotifyWatch::operator=(InotifyWatch&& other) noexcept
{
    if (this != &other) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = std::exchange(other.fd_, -1);
        wd_ = std::exchange(other.wd_, -1);
    }
    return *this;
}

bool InotifyWatch::open()
{
    fd_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    return fd_ >= 0;
}

bool InotifyWatch::watch(const std::string& path, uint32_t mask)
{
    const int wd = ::inotify_add_watch(fd_, path.c_str(), mask);
    // The same inode as before gives the same descriptor back.
    if (wd_ >= 0 && wd != wd_) ::inotify_rm_watch(fd_, wd_);
    wd_ = wd;
    return wd_ >= 0;
}

void InotifyWatch::stop()
{
    if (wd_ >= 0) ::inotify_rm_watch(fd_, wd_);
    wd_ = -1;
}

std::vector<InotifyWatch::Event> InotifyWatch::take()
{
    std::vector<Event> taken;
    alignas(inotify_event) char events[4096];
    for (;;) {
        const ssize_t got = ::read(fd_, events, sizeof events);
        if (got <= 0) {
            if (got < 0 && errno == EINTR) continue;
            return taken;  // EAGAIN: nothing more
        }
        for (ssize_t offset = 0; offset < got;) {
            const auto* event = reinterpret_cast<const inotify_event*>(events + offset);
            offset += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            if (event->mask & IN_Q_OVERFLOW) {
                taken.push_back({IN_Q_OVERFLOW, {}});
                continue;
            }
            // What is left of a watch replaced or stopped since.
            if (wd_ < 0 || event->wd != wd_) continue;
            if (event->mask & IN_IGNORED) wd_ = -1;
            taken.push_back({event->mask, event->len > 0 ? std::string(event->name) : ""});
        }
    }
}

SheetWatch::~SheetWatch()
{
    if (epoll_fd_ >= 0) ::close(epoll_fd_);
}

SheetWatch::SheetWatch(SheetWatch&& other) noexcept { *this = std::move(other); }

SheetWatch& SheetWatch::operator=(SheetWatch&& other) noexcept
{
    if (this != &other) {
        if (epoll_fd_ >= 0) ::close(epoll_fd_);
        epoll_fd_ = std::exchange(other.epoll_fd_, -1);
        folder_ = std::move(other.folder_);
        file_ = std::move(other.file_);
        ancestor_ = std::move(other.ancestor_);
        path_ = std::move(other.path_);
        folder_path_ = std::move(other.folder_path_);
        name_ = std::move(other.name_);
        saved_ = other.saved_;
        settle_deadline_ns_ = other.settle_deadline_ns_;
    }
    return *this;
}

std::optional<SheetWatch> SheetWatch::start(const std::string& path, std::string* error)
{
    SheetWatch watch;
    watch.epoll_fd_ = ::epoll_create1(EPOLL_CLOEXEC);
    bool opened = watch.epoll_fd_ >= 0;
    for (InotifyWatch* one : {&watch.folder_, &watch.file_, &watch.ancestor_}) {
        epoll_event readable{};
        readable.events = EPOLLIN;
        opened = opened && one->open() &&
                 ::epoll_ctl(watch.epoll_fd_, EPOLL_CTL_ADD, one->fd(), &readable) == 0;
    }
    if (!opened) {
        *error = "cannot watch " + files::printable_name(path) + ": " + std::strerror(errno);
        return std::nullopt;
    }
    watch.path_ = path;
    watch.name_ = files::last_part(path);
    watch.folder_path_ = files::folder_of(path);
    if (!watch.folder_.watch(watch.folder_path_, FOLDER_EVENTS)) {
        *error = "cannot watch " + files::printable_name(path) + ": its directory " +
                 files::printable_name(watch.folder_path_) + ": " + std::strerror(errno);
        return std::nullopt;
    }
    watch.rearm();
    return watch;
}

void SheetWatch::rearm()
{
    // While the name is missing, the folder's watch sees it come back.
    if (!folder_.watching() || !file_.watch(path_, FILE_EVENTS)) file_.stop();
}

void SheetWatch::note_change(uint32_t mask, int64_t now_ns)
{
    if (mask & SAVED_EVENTS) {
        saved_ = true;
    } else {
        settle_deadline_ns_ = now_ns + SETTLE_NS;
    }
}

void SheetWatch::find_folder(int64_t now_ns)
{
    for (int look = 0; look < MAX_FOLDER_LOOKS; ++look) {
        if (folder_.watch(folder_path_, FOLDER_EVENTS)) {
            ancestor_.stop();
            rearm();
            // Whatever came while nobody watched: read once it has been left alone.
            settle_deadline_ns_ = now_ns + SETTLE_NS;
            return;
        }
        file_.stop();
        std::string below = folder_path_;
        std::optional<std::string> above = files::parent_folder(below);
        while (above && !ancestor_.watch(*above, ANCESTOR_EVENTS)) {
            below = *above;
            above = files::parent_folder(below);
        }
        // Made before the watch above it began, its coming was not seen: look again.
        if (!above || !exists(below)) return;
    }
}

void SheetWatch::take_events(int64_t now_ns)
{
    bool look_for_folder = false;
    for (const InotifyWatch::Event& event : folder_.take()) {
        if (event.mask & IN_Q_OVERFLOW) {
            // Events were lost, the folder's own among them maybe: read again, and make sure the
            // folder watched is the one with the name.
            note_change(event.mask, now_ns);
            look_for_folder = true;
        } else if (event.name.empty()) {
            if (event.mask & FOLDER_GONE_EVENTS) {
                folder_.stop();
                look_for_folder = true;
            }
        } else if (event.name == name_) {
            note_change(event.mask, now_ns);
        }
    }
    for (const InotifyWatch::Event& event : file_.take()) {
        if (!(event.mask & IN_IGNORED)) note_change(event.mask, now_ns);
    }
    // Anything above a missing folder may have brought it back.
    if (!ancestor_.take().empty()) look_for_folder = true;
    if (look_for_folder) find_folder(now_ns);
}

bool SheetWatch::due(int64_t now_ns)
{
    if (epoll_fd_ < 0) return false;
    take_events(now_ns);
    if (waiting_for_folder()) return false;
    if (saved_ || (settle_deadline_ns_ && now_ns >= *settle_deadline_ns_)) {
        saved_ = false;
        settle_deadline_ns_.reset();
        return true;
    }
    return false;
}

std::string window_title(const std::optional<std::string>& path, FileState state,
                         const std::string& sauce_title, size_t warnings,
                         const std::string& guessed_encoding)
{
    if (!path) return "rowscan";
    const std::string name = *path == sheet_reader::STANDARD_INPUT
                                 ? std::string("standard input")
                                 : as_utf8(files::last_part(*path));
    std::string title =
        sauce_title.empty() ? "rowscan - " + name : as_utf8(sauce_title) + " \u2014 rowscan";
    if (state == FileState::has_errors) title += " (has errors; showing its last good version)";
    if (state == FileState::waiting_for_folder) title += " (its folder is gone; waiting for it)";
    if (state != FileState::good) return title;
    std::string said;
    if (!guessed_encoding.empty()) said = "read as " + guessed_encoding;
    if (warnings > 0) {
        said += (said.empty() ? "" : ", ") + std::to_string(warnings) +
                (warnings == 1 ? " warning" : " warnings");
    }
    if (!said.empty()) title += " (" + said + "; F1 tells more)";
    return title;
}

std::string pack_title(const PackPlace& place, FileState state, const std::string& sauce_title,
                       size_t warnings)
{
    std::string title = std::to_string(place.number) + " of " + std::to_string(place.count) +
                        " \u2014 " + as_utf8(files::last_part(place.pack_path)) + " \u2014 " +
                        (sauce_title.empty() ? as_utf8(place.member_name) : as_utf8(sauce_title));
    if (state == FileState::has_errors) title += " (has errors; showing its last good version)";
    if (state == FileState::waiting_for_folder) title += " (its folder is gone; waiting for it)";
    if (state == FileState::good && warnings > 0)
        title += " (" + std::to_string(warnings) + (warnings == 1 ? " warning)" : " warnings)");
    return title;
}

bool errors_want_a_box(bool stderr_is_a_terminal) { return !stderr_is_a_terminal; }

std::string SheetSource::title() const
{
    // A file whose folder is gone has no errors to speak of, only an absence.
    const FileState state = waiting_for_folder_ ? FileState::waiting_for_folder
                            : file_has_errors_  ? FileState::has_errors
                                                : FileState::good;
    if (pack_) {
        return pack_title({member_ + 1, pack_->size(), pack_->path(), pack_->name(member_)}, state,
                          sauce_title_, warnings_);
    }
    return window_title(path_, state, sauce_title_, warnings_, guessed_encoding_);
}

std::optional<std::string> SheetSource::file_path() const
{
    if (pack_) return pack_->file_path(member_);
    return path_;
}

bool SheetSource::take_file(SheetFile file, const std::string& path, bool watch)
{
    std::optional<SheetWatch> watcher;
    if (watch) {
        std::string error;
        watcher = SheetWatch::start(path, &error);
        if (!watcher) {
            report_(error + "\n", Told::errors);
            return false;
        }
    }
    if (!file.warnings.empty()) report_(file.warnings, Told::warnings);
    watch_ = std::move(watcher);
    path_ = path;
    next_ = std::move(file.planes);
    warnings_ = file.warning_count;
    guessed_encoding_ = file.guessed_encoding;
    last_warnings_ = std::move(file.warnings);
    sauce_title_ = std::move(file.sauce_title);
    next_keeps_place_ = false;
    file_has_errors_ = false;
    waiting_for_folder_ = false;
    last_errors_.clear();
    return true;
}

bool SheetSource::show_member(size_t from, int direction, bool watch)
{
    size_t at = from;
    while (pack_->size() > 0) {
        at %= pack_->size();
        SheetFile file = read_pack_member(*pack_, at, read_);
        if (file.ok()) {
            const std::optional<std::string> path = pack_->file_path(at);
            // A zip's member has no file of its own to watch.
            if (take_file(std::move(file), path ? *path : pack_->label(at), watch && path)) {
                member_ = at;
                return true;
            }
        } else {
            report_(file.errors, Told::warnings);
        }
        report_(files::printable_name(pack_->label(at)) + ": note: skipped\n", Told::warnings);
        pack_->drop(at);
        if (direction < 0 && pack_->size() > 0) at = at == 0 ? pack_->size() - 1 : at - 1;
    }
    report_(
        files::printable_name(pack_->path()) + ": error: none of its sheet files can be shown\n",
        Told::errors);
    return false;
}

SheetSource::Update SheetSource::step(int direction)
{
    if (!pack_) return {};
    const size_t count = pack_->size();
    const size_t from = direction < 0 ? (member_ + count - 1) % count : (member_ + 1) % count;
    std::optional<packs::SheetPack> kept = pack_;
    if (!show_member(from, direction, watch_requested_)) {
        pack_ = std::move(kept);
        return {};
    }
    return Update::new_sheet();
}

bool SheetSource::open(const std::string& path, bool watch)
{
    watch_requested_ = watch;
    if (packs::is_pack(path)) {
        std::string error;
        pack_ = packs::SheetPack::open(path, &error);
        if (!pack_) {
            report_(error + "\n", Told::errors);
            return false;
        }
        if (!pack_->notes().empty()) report_(pack_->notes(), Told::warnings);
        if (!show_member(0, 1, watch)) {
            pack_.reset();
            return false;
        }
        current_ = std::move(next_);
        next_.reset();
        return true;
    }
    if (watch) {
        std::string error;
        watch_ = SheetWatch::start(path, &error);
        if (!watch_) {
            report_(error + "\n", Told::errors);
            return false;
        }
    }
    SheetFile file = read_sheet_buffer(path, read_);
    if (!file.ok()) {
        report_(file.errors, Told::errors);
        watch_.reset();
        return false;
    }
    if (!file.warnings.empty()) report_(file.warnings, Told::warnings);
    path_ = path;
    current_ = std::move(file.planes);
    warnings_ = file.warning_count;
    guessed_encoding_ = file.guessed_encoding;
    last_warnings_ = std::move(file.warnings);
    sauce_title_ = std::move(file.sauce_title);
    return true;
}

SheetSource::Update SheetSource::open_dropped(const std::string& path)
{
    if (packs::is_pack(path)) {
        std::string error;
        std::optional<packs::SheetPack> pack = packs::SheetPack::open(path, &error);
        if (!pack) {
            report_(error + "\n", Told::errors);
            return {};
        }
        if (!pack->notes().empty()) report_(pack->notes(), Told::warnings);
        std::optional<packs::SheetPack> kept = std::move(pack_);
        pack_ = std::move(pack);
        if (!show_member(0, 1, watch_requested_)) {
            pack_ = std::move(kept);
            return {};
        }
        return Update::new_sheet();
    }
    SheetFile file = read_sheet_buffer(path, read_);
    if (!file.ok()) {
        report_(file.errors, Told::errors);
        return {};
    }
    if (!take_file(std::move(file), path, watch_requested_)) return {};
    pack_.reset();
    return Update::new_sheet();
}

SheetSource::Update SheetSource::poll(int64_t now_ns)
{
    if (!watch_) return {};
    const bool due = watch_->due(now_ns);
    const std::string title_before = title();
    waiting_for_folder_ = watch_->waiting_for_folder();
    Update update;
    if (!due) {
        update.title_changed = title() != title_before;
        return update;
    }
    // Before the read, so that a save coming after it is seen on the file it went to.
    watch_->rearm();
    SheetFile file = read_sheet_buffer(*path_, read_);
    if (!file.ok()) {
        // An editor may write the same broken file again: its errors are said once.
        if (!file_has_errors_ || file.errors != last_errors_)
            report_(file.errors, Told::save_errors);
        file_has_errors_ = true;
        last_errors_ = std::move(file.errors);
        update.title_changed = title() != title_before;
        return update;
    }
    sauce_title_ = std::move(file.sauce_title);
    file_has_errors_ = false;
    // The same warnings again are said once too.
    if (!file.warnings.empty() && file.warnings != last_warnings_)
        report_(file.warnings, Told::warnings);
    warnings_ = file.warning_count;
    guessed_encoding_ = file.guessed_encoding;
    last_warnings_ = std::move(file.warnings);
    update.title_changed = title() != title_before;
    last_errors_.clear();
    const SheetPlanes& showing = next_ ? *next_ : *current_;
    if (file.planes != showing) {
        // A dropped file not yet on screen still starts at its top.
        if (!next_) next_keeps_place_ = true;
        next_ = std::move(file.planes);
        update.restart = true;
    }
    return update;
}

std::optional<emu::ViewerPlace> SheetSource::begin_next_run(const RunPlaces& ended)
{
    if (!next_) return std::nullopt;
    current_ = std::move(next_);
    next_.reset();
    if (!next_keeps_place_) {
        asked_place_.reset();
        return std::nullopt;
    }
    // Only a key moves the view, so a run that stands where it was put has been asked nothing
    // new; the place it was put at may be a short sheet's stop, not the place it was asked for.
    if (!asked_place_ || ended.left_at != ended.began_at) asked_place_ = ended.left_at;
    return asked_place_;
}

}  // namespace rowscan
