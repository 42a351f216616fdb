// SPDX-License-Identifier: MIT
#include "host/packs/sheet_pack.h"

#include <archive.h>
#include <archive_entry.h>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <memory>

#include "base/printable_name.h"

namespace rowscan::packs {

namespace {

using files::printable_name;

constexpr std::size_t BLOCK_BYTES = 64 * 1024;

// The extensions of the types rowscan claims (packaging/rowscan-mime.xml, and shared-mime-info's
// text/x-nfo) and plain text's.
constexpr std::array<std::string_view, 8> SHEET_EXTENSIONS = {".nfo", ".diz", ".ans", ".ice",
                                                              ".xb",  ".tnd", ".avt", ".txt"};

bool ends_with_folded(std::string_view name, std::string_view tail)
{
    if (name.size() < tail.size()) return false;
    const std::string_view end = name.substr(name.size() - tail.size());
    for (std::size_t i = 0; i < tail.size(); ++i) {
        const char c = end[i];
        const char lower = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
        if (lower != tail[i]) return false;
    }
    return true;
}

// A name an unpacker would write outside the folder it unpacks into: absolute, with a drive, or
// with a ".." step (DOS tools write backslashes).
bool climbs_out(std::string_view name)
{
    if (name.empty()) return false;
    if (name.front() == '/' || name.front() == '\\') return true;
    if (name.size() >= 2 && name[1] == ':') return true;
    std::size_t start = 0;
    for (std::size_t i = 0; i <= name.size(); ++i) {
        if (i == name.size() || name[i] == '/' || name[i] == '\\') {
            if (name.substr(start, i - start) == "..") return true;
            start = i + 1;
        }
    }
    return false;
}

struct ArchiveFree {
    void operator()(archive* a) const { archive_read_free(a); }
};
using Archive = std::unique_ptr<archive, ArchiveFree>;

class Fd {
public:
    explicit Fd(int fd) : fd_(fd) {}
    ~Fd()
    {
        if (fd_ >= 0) ::close(fd_);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

// The regular file at path, opened without blocking (a FIFO swapped in is never waited on), or
// -1 with errno set (EINVAL: not a regular file).
int open_regular(const std::string& path, struct stat* status)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return -1;
    if (::fstat(fd, status) != 0 || !S_ISREG(status->st_mode)) {
        const int error = S_ISREG(status->st_mode) ? errno : EINVAL;
        ::close(fd);
        errno = error;
        return -1;
    }
    return fd;
}

bool starts_as_zip(int fd)
{
    unsigned char magic[4] = {};
    if (::pread(fd, magic, sizeof magic, 0) != static_cast<ssize_t>(sizeof magic)) return false;
    // A local file header, or the end record of an empty archive.
    return magic[0] == 'P' && magic[1] == 'K' &&
           ((magic[2] == 3 && magic[3] == 4) || (magic[2] == 5 && magic[3] == 6));
}

// A zip on fd, by its central directory (seekable) or by its local headers (streaming), from the
// start of the file.
Archive open_zip(int fd, bool streaming, std::string* error)
{
    Archive zip(archive_read_new());
    if (!zip) {
        *error = "out of memory";
        return nullptr;
    }
    if (streaming) {
        archive_read_support_format_zip_streamable(zip.get());
    } else {
        archive_read_support_format_zip_seekable(zip.get());
    }
    if (::lseek(fd, 0, SEEK_SET) != 0 ||
        archive_read_open_fd(zip.get(), fd, BLOCK_BYTES) != ARCHIVE_OK) {
        const char* said = archive_error_string(zip.get());
        *error = said ? said : std::strerror(errno);
        return nullptr;
    }
    return zip;
}

std::string said_by(archive* zip)
{
    const char* said = archive_error_string(zip);
    return said && said[0] ? said : "damaged";
}

}  // namespace

bool is_sheet_name(std::string_view name)
{
    for (const std::string_view extension : SHEET_EXTENSIONS) {
        if (name.size() > extension.size() && ends_with_folded(name, extension)) return true;
    }
    return false;
}

bool is_pack(const std::string& path)
{
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0) return false;
    if (S_ISDIR(status.st_mode)) return true;
    if (!S_ISREG(status.st_mode)) return false;
    const Fd fd(open_regular(path, &status));
    return fd.get() >= 0 && starts_as_zip(fd.get());
}

// Gathers a listing's members and its notes.
struct Lister {
    SheetPack& pack;
    std::size_t skipped = 0;

    void skip(const std::string& name, const std::string& why)
    {
        if (++skipped > MAX_NOTES) return;
        pack.notes_ +=
            printable_name(pack.path_) + ": " + printable_name(name) + ": skipped: " + why + "\n";
    }
    void note(const std::string& what)
    {
        pack.notes_ += printable_name(pack.path_) + ": note: " + what + "\n";
    }
    void finish()
    {
        if (skipped > MAX_NOTES) {
            note("and " + std::to_string(skipped - MAX_NOTES) + " more members skipped");
        }
        std::sort(
            pack.members_.begin(), pack.members_.end(),
            [](const SheetPack::Member& a, const SheetPack::Member& b) { return a.name < b.name; });
    }

    // One entry of a zip: kept, skipped with a note, or passed over (a folder, a file of
    // another kind).
    void take_entry(archive_entry* entry, std::size_t index)
    {
        const char* raw = archive_entry_pathname(entry);
        if (!raw || !raw[0]) {
            skip("#" + std::to_string(index + 1), "its name cannot be read");
            return;
        }
        const std::string name = raw;
        const mode_t type = archive_entry_filetype(entry);
        if (type == AE_IFDIR || (!name.empty() && name.back() == '/')) return;
        if (climbs_out(name)) {
            skip(name, "its name leads out of the pack");
        } else if (type == AE_IFLNK || archive_entry_symlink(entry)) {
            skip(name, "a symbolic link");
        } else if (archive_entry_hardlink(entry)) {
            skip(name, "a link to another member");
        } else if (type != AE_IFREG) {
            skip(name, "not a regular file");
        } else if (!is_sheet_name(name)) {
            // An executable, a picture: not a sheet, and nothing wrong.
        } else if (archive_entry_is_encrypted(entry)) {
            skip(name, "encrypted");
        } else {
            pack.members_.push_back({name, index});
        }
    }

    // Every entry, by the central directory or by the local headers; false when the listing
    // stopped at damage before the end.
    bool list_zip(archive* zip)
    {
        for (std::size_t index = 0;; ++index) {
            if (index == MAX_MEMBERS) {
                note("holds more than " + std::to_string(MAX_MEMBERS) +
                     " members: the rest are left out");
                return true;
            }
            archive_entry* entry = nullptr;
            const int got = archive_read_next_header(zip, &entry);
            if (got == ARCHIVE_EOF) return true;
            if (got == ARCHIVE_FATAL) return false;
            if (got == ARCHIVE_RETRY || !entry) {
                skip("#" + std::to_string(index + 1), said_by(zip));
                continue;
            }
            take_entry(entry, index);
        }
    }

    void list_folder(DIR* folder)
    {
        std::size_t looked = 0;
        while (const dirent* entry = ::readdir(folder)) {
            const std::string name = entry->d_name;
            if (name == "." || name == "..") continue;
            if (++looked > MAX_MEMBERS) {
                note("holds more than " + std::to_string(MAX_MEMBERS) +
                     " files: the rest are left out");
                return;
            }
            if (!is_sheet_name(name)) continue;
            struct stat status {};
            const std::string path = pack.path_ + "/" + name;
            if (::stat(path.c_str(), &status) != 0) {
                skip(name, std::strerror(errno));
            } else if (S_ISREG(status.st_mode)) {
                pack.members_.push_back({name, 0});
            } else if (!S_ISDIR(status.st_mode)) {
                skip(name, "not a regular file");
            }
        }
    }
};

std::optional<SheetPack> SheetPack::open(const std::string& path, std::string* error)
{
    SheetPack pack;
    pack.path_ = path;
    while (pack.path_.size() > 1 && pack.path_.back() == '/') pack.path_.pop_back();
    Lister lister{pack};
    struct stat status {};
    if (::stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode)) {
        pack.kind_ = Kind::folder;
        DIR* folder = ::opendir(path.c_str());
        if (!folder) {
            *error = "cannot read " + printable_name(path) + ": " + std::strerror(errno);
            return std::nullopt;
        }
        lister.list_folder(folder);
        ::closedir(folder);
    } else {
        pack.kind_ = Kind::zip;
        const Fd fd(open_regular(path, &status));
        if (fd.get() < 0) {
            *error = "cannot read " + printable_name(path) + ": " +
                     (errno == EINVAL ? "not a regular file" : std::strerror(errno));
            return std::nullopt;
        }
        pack.device_ = status.st_dev;
        pack.inode_ = status.st_ino;
        std::string why;
        Archive zip = open_zip(fd.get(), false, &why);
        bool whole = zip && lister.list_zip(zip.get());
        if (!whole) {
            // The central directory is damaged or missing: what the local headers say, as far
            // as they go.
            why = zip ? said_by(zip.get()) : why;
            pack.members_.clear();
            pack.notes_.clear();
            lister.skipped = 0;
            pack.streaming_ = true;
            lister.note("its directory cannot be read (" + why +
                        "): read by its members' own headers");
            zip = open_zip(fd.get(), true, &why);
            if (zip && !lister.list_zip(zip.get())) {
                lister.note("damaged past its " + std::to_string(pack.members_.size()) +
                            (pack.members_.size() == 1 ? "st sheet" : " sheets") + " (" +
                            said_by(zip.get()) + "): the rest are left out");
            }
        }
    }
    lister.finish();
    if (pack.members_.empty()) {
        *error = pack.notes_ + printable_name(path) +
                 ": error: no sheet files in it (.nfo, .diz, .ans, .ice or .txt)";
        return std::nullopt;
    }
    return pack;
}

std::string SheetPack::label(std::size_t i) const
{
    if (kind_ == Kind::folder) return path_ + "/" + members_[i].name;
    return path_ + "(" + members_[i].name + ")";
}

std::optional<std::string> SheetPack::file_path(std::size_t i) const
{
    if (kind_ != Kind::folder) return std::nullopt;
    return path_ + "/" + members_[i].name;
}

void SheetPack::drop(std::size_t i) { members_.erase(members_.begin() + static_cast<long>(i)); }

MemberContents SheetPack::read(std::size_t i, std::size_t max_bytes) const
{
    MemberContents contents;
    const Member& member = members_[i];
    struct stat status {};
    const Fd fd(open_regular(kind_ == Kind::folder ? path_ + "/" + member.name : path_, &status));
    if (fd.get() < 0) {
        contents.error = errno == EINVAL ? "not a regular file" : std::strerror(errno);
        return contents;
    }
    if (kind_ == Kind::zip && (status.st_dev != device_ || status.st_ino != inode_)) {
        contents.error = "the pack was replaced since it was opened";
        return contents;
    }
    std::string why;
    Archive zip;
    if (kind_ == Kind::zip) {
        zip = open_zip(fd.get(), streaming_, &why);
        if (!zip) {
            contents.error = why;
            return contents;
        }
        archive_entry* entry = nullptr;
        for (std::size_t index = 0; index <= member.index; ++index) {
            if (archive_read_next_header(zip.get(), &entry) < ARCHIVE_WARN) {
                contents.error = said_by(zip.get());
                return contents;
            }
        }
        const char* name = archive_entry_pathname(entry);
        if (!name || member.name != name) {
            contents.error = "the pack was changed since it was opened";
            return contents;
        }
    }
    std::string bytes;
    std::array<char, BLOCK_BYTES> block;
    for (;;) {
        const la_ssize_t got = zip ? archive_read_data(zip.get(), block.data(), block.size())
                                   : ::read(fd.get(), block.data(), block.size());
        if (got == 0) break;
        if (got < 0) {
            if (!zip && errno == EINTR) continue;
            contents.error = zip ? said_by(zip.get()) : std::strerror(errno);
            return contents;
        }
        inflated_ += static_cast<std::uint64_t>(got);
        if (bytes.size() + static_cast<std::size_t>(got) > max_bytes) {
            contents.too_large = true;
            contents.error = "larger than " + std::to_string(max_bytes) + " bytes";
            return contents;
        }
        bytes.append(block.data(), static_cast<std::size_t>(got));
    }
    contents.bytes = std::move(bytes);
    return contents;
}

}  // namespace rowscan::packs
