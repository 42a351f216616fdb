// SPDX-License-Identifier: MIT
// Arbitrary bytes as a zip pack: listed, and every member listed read within the sheet bound and
// through the one reading. The pack is a memory file (memfd), so nothing is written to disk, as
// the reader itself never writes.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "authoring/sheet_reader.h"
#include "host/packs/sheet_pack.h"

// NOLINTNEXTLINE(readability-identifier-naming): libFuzzer's name
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const int fd = memfd_create("pack.zip", MFD_CLOEXEC);
    if (fd < 0) return 0;
    if (size == 0 || ::write(fd, data, size) == static_cast<ssize_t>(size)) {
        const std::string path = "/proc/self/fd/" + std::to_string(fd);
        std::string error;
        if (auto pack = rowscan::packs::SheetPack::open(path, &error)) {
            // A member costs at most the bound and the block that passed it, bomb or not.
            constexpr std::uint64_t MOST_A_MEMBER = sheet_reader::MAX_FILE_BYTES + 64 * 1024;
            std::size_t i = 0;
            for (; i < pack->size() && i < 16; ++i) {
                const rowscan::packs::MemberContents member =
                    pack->read(i, sheet_reader::MAX_FILE_BYTES);
                if (member.ok()) (void)sheet_reader::read_sheet(member.bytes);
                if (member.bytes.size() > sheet_reader::MAX_FILE_BYTES) __builtin_trap();
            }
            if (pack->bytes_inflated() > i * MOST_A_MEMBER) __builtin_trap();
        }
    }
    ::close(fd);
    return 0;
}
