// SPDX-License-Identifier: MIT
#include "host/harness/trace_format.h"

#include <cinttypes>
#include <string>

namespace rowscan {

namespace {

std::string hex_or_dash(std::optional<uint8_t> value)
{
    if (!value) return "--";
    char text[4];
    std::snprintf(text, sizeof text, "%02x", *value);
    return text;
}

}  // namespace

void TracePrinter::on_start(const StartReport& r)
{
    // A wide sheet's right stop; a sheet of 80 columns has none, and its line is as it was.
    const std::string across =
        r.state.END_COLUMN != 0 ? " ENDCOL=" + std::to_string(r.state.END_COLUMN) : "";
    count(std::fprintf(out_, "START MASK=%02x MODE=%s CURSOR=%02x END=%u%s TOP=%08" PRIx32 "\n",
                       r.mask, hex_or_dash(r.mode).c_str(), r.cursor_start, r.state.END_LINE,
                       across.c_str(), r.top_hash));
    check_.still_good();
}

void TracePrinter::on_cycle(const CycleReport& r)
{
    const ViewState& s = r.state;
    std::string written = r.preset_row_scan ? std::to_string(*r.preset_row_scan) : "-";
    // The horizontal state only for a sheet that pans, so every other trace is as it was.
    char across[96] = "";
    if (s.END_COLUMN != 0) {
        std::snprintf(across, sizeof across, " XC=%u COL=%u XA=%u XS=%u XDIR=%u XFK=%u XDC=%u",
                      s.X_COUNT, s.COLUMN, s.X_ADD, s.X_SUB, s.X_DIR, s.X_FUKKA, s.X_DUM_COUNT);
    }
    count(std::fprintf(
        out_,
        "F=%" PRIu64 " K=%02x R=%s HC=%u LC=%d SL=%d YA=%u YS=%u DIR=%u FK=%u DC=%u%s CP=%" PRIu64
        " TOP=%08" PRIx32 "\n",
        r.cycle, r.key, written.c_str(), s.HCOUNT, static_cast<int16_t>(s.LINE_COUNT),
        static_cast<int16_t>(s.START_LINE), s.Y_ADD, s.Y_SUB, s.SCR_DIR, s.FUKKA, s.DUM_COUNT,
        across, r.copies, r.top_hash));
    check_.still_good();
}

void TracePrinter::on_script_end()
{
    if (std::fputs("END\n", out_) >= 0) count(4);
    check_.still_good();
}

void TracePrinter::print_exit(uint8_t mask, std::optional<uint8_t> mode, int return_code)
{
    count(std::fprintf(out_, "EXIT MASK=%02x MODE=%s RC=%d\n", mask, hex_or_dash(mode).c_str(),
                       return_code));
    check_.still_good();
}

void TracePrinter::print_interrupted()
{
    if (std::fputs("INTERRUPTED\n", out_) >= 0) count(12);
    check_.still_good();
}

}  // namespace rowscan
