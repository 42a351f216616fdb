// SPDX-License-Identifier: MIT
// A folder of sheet files, or a zip pack of them, as a list to step through: the sheet files
// sorted by name, each read whole, within a bound, when it is shown. A zip is read through
// libarchive member by member, straight from the file; nothing is ever unpacked to disk, so a
// member's name is only a label. What the list leaves out (a link, a name that climbs out of the
// pack, an encrypted member, a member past the first MAX_MEMBERS) gets a note.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace rowscan::packs {

// The most entries a listing looks at: a zip's central directory names up to 65,535 without
// zip64, and no month of a group's art comes near.
constexpr std::size_t MAX_MEMBERS = 65536;
// Notes told one by one; the rest are counted.
constexpr std::size_t MAX_NOTES = 20;

// Whether a file name is a sheet file's by its extension, in any letter case: the types the
// package claims (.nfo, .diz, .ans, .ice) and plain text (.txt).
bool is_sheet_name(std::string_view name);

// Whether path is to be stepped through rather than shown: a folder, or a regular file that is a
// zip archive (told by its first bytes, whatever its name). A FIFO or a device is never opened.
bool is_pack(const std::string& path);

struct MemberContents {
    std::string bytes;
    std::optional<std::string> error;  // why it cannot be read; bytes is empty then
    bool too_large = false;            // more than the bound asked for
    bool ok() const { return !error.has_value(); }
};

class SheetPack {
public:
    enum class Kind { folder, zip };

    // The sheet files of the folder or zip at path, sorted by name; nothing, with *error set
    // ("cannot read X: ...", "X: no sheet files in it"), when there are none to show.
    static std::optional<SheetPack> open(const std::string& path, std::string* error);

    Kind kind() const { return kind_; }
    const std::string& path() const { return path_; }
    std::size_t size() const { return members_.size(); }
    // The member's name in the pack: "ART/ACID-01.ANS".
    const std::string& name(std::size_t i) const { return members_[i].name; }
    // How messages and readers name it: the file's path for a folder's, "PACK.zip(NAME)" for a
    // zip's, as a linker names an archive's member.
    std::string label(std::size_t i) const;
    // A folder's member is a file of its own, to be read (and watched) as one.
    std::optional<std::string> file_path(std::size_t i) const;
    // The member's bytes, at most max_bytes of them: one that inflates past the bound is refused
    // as soon as it does, so a bomb costs no more than the bound.
    MemberContents read(std::size_t i, std::size_t max_bytes) const;
    // Leaves member i out of the list from now on: it could not be read.
    void drop(std::size_t i);
    // One line for each entry the listing left out, "PACK.zip: NAME: skipped: why", the first
    // MAX_NOTES of them and then their count; empty when nothing was.
    const std::string& notes() const { return notes_; }

    // The bytes that reads have inflated so far, for the tests.
    std::uint64_t bytes_inflated() const { return inflated_; }

private:
    struct Member {
        std::string name;
        std::size_t index;  // its place in the zip's order of entries
    };
    Kind kind_ = Kind::folder;
    std::string path_;
    bool streaming_ = false;  // the zip's central directory is damaged: read by its local headers
    std::uint64_t device_ = 0, inode_ = 0;  // the zip listed, so a replaced one is not read
    std::vector<Member> members_;
    std::string notes_;
    mutable std::uint64_t inflated_ = 0;

    friend struct Lister;
};

}  // namespace rowscan::packs
