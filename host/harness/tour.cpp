// SPDX-License-Identifier: MIT
#include "host/harness/tour.h"

#include <string>

#include "machine/ports.h"

namespace rowscan {

namespace {

constexpr uint64_t PAUSE_CYCLES = 140;  // two seconds at 70.09 frames a second
constexpr uint64_t REST_CYCLES = 70;    // one second
constexpr uint8_t KEY_NONE = 0x00;
constexpr uint8_t BREAK_BIT = 0x80;  // a make code + 80h: the key let go

// The bytes of a row of the sheet: 80, or a wide sheet's width rounded up to even, which the
// right stop gives (its columns less 80).
uint64_t row_bytes_of(const ViewState& s)
{
    const uint64_t columns = uint64_t{s.END_COLUMN} + ROW_BYTES;
    return columns + columns % 2;
}

// The dots a wide sheet pans across, at 9 a cell (8-dot cells take a little less: the rest of
// the hold rests at the stop).
uint64_t dots_across(const ViewState& s) { return uint64_t{s.END_COLUMN} * 9; }

// Scanlines from the view's place down to the forward stop.
uint64_t scanlines_to_end(const ViewState& s, uint8_t cell_lines)
{
    if (s.LINE_COUNT > s.END_LINE) return 0;
    const uint64_t rows = static_cast<uint64_t>(s.END_LINE - s.LINE_COUNT) / row_bytes_of(s);
    const uint64_t scanlines = rows * cell_lines;
    return scanlines > s.HCOUNT ? scanlines - s.HCOUNT : 0;
}

// Cycles of PgUp held that surely carry the view up `scanlines`. While the key is held the speed
// rises by one every second cycle to 16, the first rise up to two cycles late (where the divider
// stands), and each speed moves the view in the next cycle; this counts the slowest of those.
// Holding it longer only rests at the backward stop.
uint64_t page_up_cycles(uint64_t scanlines)
{
    uint64_t cycles = 0, moved = 0;
    while (moved < scanlines) {
        ++cycles;
        const uint64_t speed = (cycles - 1) / 2;
        moved += speed < TOP_SPEED ? speed : TOP_SPEED;
    }
    return cycles;
}

void add_line(std::string& text, uint8_t key, uint64_t cycles, const char* comment)
{
    if (cycles == 0) return;
    static const char HEX[] = "0123456789ABCDEF";
    text += HEX[key >> 4];
    text += HEX[key & 15];
    text += '*' + std::to_string(cycles) + "  # " + comment + '\n';
}

struct StartState final : CycleSink {
    void on_start(const StartReport& report) override { state = report.state; }
    ViewState state{};
};

}  // namespace

ViewState state_at_start(emu::Pc& pc, const ScriptedRun::StateReader& read_state,
                         const std::function<void()>& run_program)
{
    const KeyScript nothing = *KeyScript::parse("", nullptr);
    StartState sink;
    ScriptedRun run(pc, nothing, read_state, sink);
    run_program();
    return sink.state;
}

std::string tour_script_text(const ViewState& at_start, uint8_t cell_lines)
{
    const uint64_t down = scanlines_to_end(at_start, cell_lines);
    // Back up from the forward stop past the sheet's first scanline onto the row above it.
    const uint64_t up =
        static_cast<uint64_t>(at_start.END_LINE) / row_bytes_of(at_start) * cell_lines + 2;
    std::string text;
    add_line(text, KEY_NONE, PAUSE_CYCLES, "two seconds at the top");
    // Down moves the view one scanline in the cycle after each press: the last one moves it in
    // the first cycle after the key is let go.
    add_line(text, SCAN_DOWN, down, "Down held to the end, a scanline a frame");
    add_line(text, SCAN_DOWN | BREAK_BIT, PAUSE_CYCLES, "let go: two seconds at the end");
    // A wide sheet is panned to its right edge and back there; End and Home speed up as PgUp.
    if (at_start.END_COLUMN != 0) {
        const uint64_t across = page_up_cycles(dots_across(at_start));
        add_line(text, SCAN_END, across, "End held to the right edge");
        add_line(text, SCAN_END | BREAK_BIT, PAUSE_CYCLES, "let go: two seconds at the right");
        add_line(text, SCAN_HOME, across, "Home held back to the left edge");
        add_line(text, SCAN_HOME | BREAK_BIT, REST_CYCLES, "let go: it coasts to a stop there");
    }
    add_line(text, SCAN_PGUP, page_up_cycles(up), "PgUp held back to the top");
    add_line(text, SCAN_PGUP | BREAK_BIT, REST_CYCLES, "let go: it coasts to a stop there");
    return text;
}

KeyScript tour_script(const ViewState& at_start, uint8_t cell_lines)
{
    return *KeyScript::parse(tour_script_text(at_start, cell_lines), nullptr);
}

}  // namespace rowscan
