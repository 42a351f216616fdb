// SPDX-License-Identifier: MIT
#include "tests/support/zip_maker.h"

#include <archive.h>
#include <archive_entry.h>

#include <memory>
#include <stdexcept>

namespace rowscan::test_support {

namespace {

struct WriterFree {
    void operator()(archive* a) const { archive_write_free(a); }
};
struct EntryFree {
    void operator()(archive_entry* e) const { archive_entry_free(e); }
};

la_ssize_t append(archive*, void* out, const void* bytes, size_t length)
{
    static_cast<std::string*>(out)->append(static_cast<const char*>(bytes), length);
    return static_cast<la_ssize_t>(length);
}

void check(archive* zip, int status)
{
    if (status < ARCHIVE_WARN) throw std::runtime_error(archive_error_string(zip));
}

}  // namespace

std::string make_zip(const std::vector<ZipMember>& members)
{
    std::string bytes;
    std::unique_ptr<archive, WriterFree> zip(archive_write_new());
    archive* z = zip.get();
    check(z, archive_write_set_format_zip(z));
    check(z, archive_write_set_bytes_in_last_block(z, 1));
    check(z, archive_write_open(z, &bytes, nullptr, append, nullptr));
    for (const ZipMember& member : members) {
        check(z, member.stored ? archive_write_zip_set_compression_store(z)
                               : archive_write_zip_set_compression_deflate(z));
        std::unique_ptr<archive_entry, EntryFree> entry(archive_entry_new());
        archive_entry_set_pathname(entry.get(), member.name.c_str());
        archive_entry_set_mtime(entry.get(), 0, 0);
        if (member.symlink) {
            archive_entry_set_filetype(entry.get(), AE_IFLNK);
            archive_entry_set_perm(entry.get(), 0777);
            archive_entry_set_symlink(entry.get(), member.content.c_str());
            archive_entry_set_size(entry.get(), 0);
            check(z, archive_write_header(z, entry.get()));
            continue;
        }
        archive_entry_set_filetype(entry.get(), AE_IFREG);
        archive_entry_set_perm(entry.get(), 0644);
        const size_t size = member.zeros ? member.zeros : member.content.size();
        archive_entry_set_size(entry.get(), static_cast<la_int64_t>(size));
        check(z, archive_write_header(z, entry.get()));
        if (member.zeros) {
            const std::string block(64 * 1024, '\0');
            for (size_t left = member.zeros; left > 0;) {
                const size_t now = left < block.size() ? left : block.size();
                if (archive_write_data(z, block.data(), now) < 0)
                    throw std::runtime_error(archive_error_string(z));
                left -= now;
            }
        } else if (!member.content.empty() &&
                   archive_write_data(z, member.content.data(), member.content.size()) < 0) {
            throw std::runtime_error(archive_error_string(z));
        }
    }
    check(z, archive_write_close(z));
    return bytes;
}

}  // namespace rowscan::test_support
