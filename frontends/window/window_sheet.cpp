#include "frontends/window/window_sheet.h"

#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "authoring/encodings.h"
#include "authoring/sheet_reader.h"

namespace rowscan {

namespace {

std::string last_part(const std::string& path)
{
    std::string trimmed = path;
    while (trimmed.size() > 1 && trimmed.back() == '/') trimmed.pop_back();
    const size_t slash = trimmed.find_last_of('/');
    return slash == std::string::npos ? trimmed : trimmed.substr(slash + 1);
}

std::string directory_of(const std::string& path)
{
    const size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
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

constexpr uint32_t DIRECTORY_EVENTS = IN_CLOSE_WRITE | IN_MOVED_TO | IN_CREATE | IN_DELETE |
                                      IN_MOVED_FROM | IN_ATTRIB | IN_MODIFY | IN_ONLYDIR;
constexpr uint32_t FILE_EVENTS =
    IN_CLOSE_WRITE | IN_MODIFY | IN_ATTRIB | IN_DELETE_SELF | IN_MOVE_SELF;
// A finished save: written and closed, or a whole new file renamed onto the name.
constexpr uint32_t SAVED_EVENTS = IN_CLOSE_WRITE | IN_MOVED_TO;

}  // namespace

SheetFile read_sheet_buffer(const std::string& path, sheet_reader::Encoding encoding)
{
    sheet_reader::ReadOptions options;
    options.encoding = encoding;
    const sheet_reader::ReadResult result = sheet_reader::read_sheet_file(path, options);
    SheetFile file;
    if (!result.ok()) {
        file.errors = sheet_reader::format_errors(path, result);
    } else {
        file.buffer = sheet_reader::sheet_buffer(result.sheet);
    }
    return file;
}

SheetWatch::~SheetWatch()
{
    if (fd_ >= 0) ::close(fd_);
}

SheetWatch::SheetWatch(SheetWatch&& other) noexcept { *this = std::move(other); }

SheetWatch& SheetWatch::operator=(SheetWatch&& other) noexcept
{
    if (this != &other) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = std::exchange(other.fd_, -1);
        directory_watch_ = other.directory_watch_;
        file_watch_ = other.file_watch_;
        path_ = std::move(other.path_);
        name_ = std::move(other.name_);
        saved_ = other.saved_;
        settle_deadline_ns_ = other.settle_deadline_ns_;
    }
    return *this;
}

std::optional<SheetWatch> SheetWatch::start(const std::string& path, std::string* error)
{
    SheetWatch watch;
    watch.fd_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (watch.fd_ < 0) {
        *error = "cannot watch " + path + ": " + std::strerror(errno);
        return std::nullopt;
    }
    watch.path_ = path;
    watch.name_ = last_part(path);
    const std::string directory = directory_of(path);
    watch.directory_watch_ = ::inotify_add_watch(watch.fd_, directory.c_str(), DIRECTORY_EVENTS);
    if (watch.directory_watch_ < 0) {
        *error =
            "cannot watch " + path + ": its directory " + directory + ": " + std::strerror(errno);
        return std::nullopt;
    }
    watch.rearm();
    return watch;
}

void SheetWatch::rearm()
{
    const int watch = ::inotify_add_watch(fd_, path_.c_str(), FILE_EVENTS);
    if (file_watch_ >= 0 && watch != file_watch_) ::inotify_rm_watch(fd_, file_watch_);
    file_watch_ = watch;  // -1 while the name is missing: the directory's watch sees it come back
}

void SheetWatch::take_events(int64_t now_ns)
{
    alignas(inotify_event) char events[4096];
    for (;;) {
        const ssize_t got = ::read(fd_, events, sizeof events);
        if (got <= 0) {
            if (got < 0 && errno == EINTR) continue;
            // EAGAIN: nothing more. An overflowed queue (IN_Q_OVERFLOW) lost events: read again.
            return;
        }
        for (ssize_t offset = 0; offset < got;) {
            const auto* event = reinterpret_cast<const inotify_event*>(events + offset);
            offset += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            bool ours = false;
            if (event->mask & IN_Q_OVERFLOW) {
                ours = true;
            } else if (event->wd == directory_watch_ && event->len > 0) {
                ours = name_ == event->name;
            } else if (event->wd == file_watch_) {
                ours = !(event->mask & IN_IGNORED);
                if (event->mask & IN_IGNORED) file_watch_ = -1;
            }
            if (!ours) continue;
            if (event->mask & SAVED_EVENTS) {
                saved_ = true;
            } else {
                settle_deadline_ns_ = now_ns + SETTLE_NS;
            }
        }
    }
}

bool SheetWatch::due(int64_t now_ns)
{
    if (fd_ < 0) return false;
    take_events(now_ns);
    if (saved_ || (settle_deadline_ns_ && now_ns >= *settle_deadline_ns_)) {
        saved_ = false;
        settle_deadline_ns_.reset();
        return true;
    }
    return false;
}

std::string window_title(const std::optional<std::string>& path, bool file_has_errors)
{
    if (!path) return "rowscan";
    std::string title = "rowscan - " + as_utf8(last_part(*path));
    if (file_has_errors) title += " (has errors; showing its last good version)";
    return title;
}

bool SheetSource::open(const std::string& path, bool watch)
{
    watch_requested_ = watch;
    if (watch) {
        std::string error;
        watch_ = SheetWatch::start(path, &error);
        if (!watch_) {
            report_(error + "\n");
            return false;
        }
    }
    SheetFile file = read_sheet_buffer(path, encoding_);
    if (!file.ok()) {
        report_(file.errors);
        watch_.reset();
        return false;
    }
    path_ = path;
    current_ = std::move(file.buffer);
    return true;
}

SheetSource::Update SheetSource::open_dropped(const std::string& path)
{
    std::optional<SheetWatch> watch;
    if (watch_requested_) {
        std::string error;
        watch = SheetWatch::start(path, &error);
        if (!watch) {
            report_(error + "\n");
            return {};
        }
    }
    SheetFile file = read_sheet_buffer(path, encoding_);
    if (!file.ok()) {
        report_(file.errors);
        return {};
    }
    if (watch) watch_ = std::move(watch);
    path_ = path;
    next_ = std::move(file.buffer);
    next_keeps_place_ = false;
    file_has_errors_ = false;
    last_errors_.clear();
    Update update;
    update.restart = true;
    update.title_changed = true;
    return update;
}

SheetSource::Update SheetSource::poll(int64_t now_ns)
{
    if (!watch_ || !watch_->due(now_ns)) return {};
    // Before the read, so that a save coming after it is seen on the file it went to.
    watch_->rearm();
    SheetFile file = read_sheet_buffer(*path_, encoding_);
    Update update;
    if (!file.ok()) {
        // An editor may write the same broken file again: its errors are said once.
        if (!file_has_errors_ || file.errors != last_errors_) report_(file.errors);
        update.title_changed = !file_has_errors_;
        file_has_errors_ = true;
        last_errors_ = std::move(file.errors);
        return update;
    }
    update.title_changed = file_has_errors_;
    file_has_errors_ = false;
    last_errors_.clear();
    const std::vector<uint8_t>& showing = next_ ? *next_ : *current_;
    if (file.buffer != showing) {
        // A dropped file not yet on screen still starts at its top.
        if (!next_) next_keeps_place_ = true;
        next_ = std::move(file.buffer);
        update.restart = true;
    }
    return update;
}

bool SheetSource::begin_next_run()
{
    if (!next_) return false;
    current_ = std::move(next_);
    next_.reset();
    return next_keeps_place_;
}

}  // namespace rowscan
