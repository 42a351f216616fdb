// SPDX-License-Identifier: MIT
// Key streams through the viewer on the emulated PC. The first two bytes pick the sheet, every
// byte after them is what one cycle's key read finds at port 60h:
//   byte 0   FFh: the built-in sheet; 00h-3Fh: that many rows; 40h-FEh: 64 + 4 * (byte - 40h)
//            rows, up to the largest sheet the buffer holds
//   byte 1   characters of one more, short row (modulo 80)
// Synthetic sheets hold no NUL, so the stop comes from the buffer's layout alone.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/viewer_check.h"
#include "text/text.h"
#include "viewer/view_state.h"

namespace {

constexpr uint8_t BUILTIN_SHEET = 0xFF;
constexpr uint8_t FEW_ROWS = 0x40;
constexpr size_t MAX_SHEET_BYTES = TEXT_SIZE_LIMIT - 1 - TEXT_TAIL_SPACES;

std::string synthetic_sheet(uint8_t rows_selector, uint8_t extra_selector)
{
    const size_t rows =
        rows_selector < FEW_ROWS ? rows_selector : FEW_ROWS + 4u * (rows_selector - FEW_ROWS);
    size_t bytes = rows * ROW_BYTES + extra_selector % ROW_BYTES;
    if (bytes > MAX_SHEET_BYTES) bytes = MAX_SHEET_BYTES;
    std::string sheet(bytes, ' ');
    // Every cell differs from its neighbours and from a blank, so a copy from the wrong offset
    // or a blank where the sheet should show cannot pass the page check.
    for (size_t i = 0; i < bytes; ++i)
        sheet[i] = static_cast<char>(0x21 + (i * 7 + i / ROW_BYTES) % 0xDE);
    return sheet;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace rowscan::fuzz;
    if (size < 2) return 0;
    const ExactBuffer buffer = [&] {
        if (data[0] == BUILTIN_SHEET) return builtin_sheet_buffer();
        const std::string sheet = synthetic_sheet(data[0], data[1]);
        return sheet_buffer_around(reinterpret_cast<const uint8_t*>(sheet.data()), sheet.size());
    }();
    static const char HEX[] = "0123456789abcdef";
    std::string script;
    script.reserve(3 * (size - 2));
    for (size_t i = 2; i < size; ++i) {
        script += HEX[data[i] >> 4];
        script += HEX[data[i] & 0xF];
        script += ' ';
    }
    run_viewer_checked(buffer, script_from(script));
    return 0;
}
