// SPDX-License-Identifier: MIT
// The viewer in a browser page: the same core, machine operations, emulated PC and renderer as
// the window, compiled to WebAssembly. The page (page.js) drives two kinds of run through these
// exports:
//   - the live viewer, on the page's clock: rowscan_run_live runs until the viewer exits, and
//     sleeps at its retrace polls (the page resumes it at each animation frame); keys come in
//     through rowscan_key, and rowscan_new_frame hands out the newest VGA frame as RGBA. With a
//     script to play (rowscan_play), the live viewer is fed it a byte a cycle in real time, as
//     rowscan-trace feeds it, until the reader's first key takes the keyboard over. The wheel
//     and a finger on the picture are keys at the emulated keyboard too (rowscan_wheel,
//     rowscan_hold), and a drag selects the text shown as the window's does (rowscan_select_*);
//   - a scripted run in virtual time, as rowscan-trace and rowscan-shot do it: its trace lines
//     and the picture of the frame after the last cycle. The page runs each in a fresh instance
//     of this module in a worker, so the live viewer's machine and variables are never touched,
//     its frames go on meanwhile, and all a run used goes with its instance.
#include <emscripten.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "authoring/sheet_look.h"
#include "emu/native/native_viewer.h"
#include "emu/pc.h"
#include "frontends/web/dom_keymap.h"
#include "frontends/web/page_clock.h"
#include "frontends/window/selection.h"
#include "host/harness/key_player.h"
#include "host/harness/key_script.h"
#include "host/harness/scripted_run.h"
#include "host/harness/trace_format.h"
#include "host/keys/key_policy.h"
#include "host/keys/wheel_keys.h"
#include "host/render/render.h"
#include "host/render/vga_screen.h"
#include "host/run/viewer_sheet.h"
#include "text/text.h"
#include "viewer/view_state.h"

// The page's side of a sleep: it keeps the wake-up and calls it from its next animation frame.
EM_JS(void, rowscan_sleep_until_frame, (),
      { Asyncify.handleSleep(function(wakeUp) { Module["onViewerSleep"](wakeUp); }); });

namespace {

constexpr size_t SCREEN_PIXELS =
    static_cast<size_t>(rowscan::SCREEN_WIDTH) * rowscan::SCREEN_HEIGHT;

double page_ms() { return emscripten_get_now(); }

// The renderer's 0x00RRGGBB as the canvas's bytes: R, G, B, A in memory order.
void to_rgba(const uint32_t* pixels, uint32_t* rgba)
{
    for (size_t i = 0; i < SCREEN_PIXELS; ++i) {
        const uint32_t p = pixels[i];
        rgba[i] = 0xFF000000u | (p & 0x0000FF00u) | (p >> 16 & 0xFFu) | (p & 0xFFu) << 16;
    }
}

class Picture {
public:
    Picture() : pixels_(SCREEN_PIXELS), rgba_(SCREEN_PIXELS) {}
    const uint32_t* draw(const rowscan::TextScreen& screen)
    {
        rowscan::render_text_screen(screen, pixels_.data());
        to_rgba(pixels_.data(), rgba_.data());
        return rgba_.data();
    }

private:
    std::vector<uint32_t> pixels_, rgba_;
};

// The script the page plays from the live viewer's start, and whether it starts the viewer again
// at the script's end (or at the viewer's exit in it).
struct Play {
    rowscan::KeyScript script;
    bool loop = false;
};
std::optional<Play> play;
// The running viewer is halted to be started again at once, playing.
bool restart_requested = false;
bool live_running = false;

// The live viewer: one machine a run, on the page's clock.
class Live final : public emu::RetraceListener {
public:
    Live() : clock(page_ms, rowscan_sleep_until_frame), pc(clock)
    {
        pc.vga.set_retrace_listener(this);
        if (play) {
            player.emplace(pc, play->script, [this] {
                // The last cycle's picture is on screen at the next retrace start; then the run
                // starts again.
                if (play && play->loop) loop_due = true;
            });
        }
    }

    void on_retrace_start(emu::Vga& vga) override
    {
        wheel.type_into(pc.keyboard, clock.now_ns());
        if (snapshot.update(vga)) frame_pending = true;
        snapshot_cycles = script_cycles();
        if (loop_due) {
            restart_requested = true;
            pc.halt();
        }
    }

    // The cycles of the script whose picture the VGA shows now (the keys read by now), or -1 when
    // it shows something else: nothing is played, the reader has taken over, or the viewer has
    // gone on past the script's end.
    double script_cycles() const
    {
        if (!player || player->keys_read() > player->script_cycles()) return -1;
        return static_cast<double>(player->keys_read());
    }

    void stop_playing()
    {
        player.reset();
        snapshot_cycles = drawn_cycles = -1;
    }

    rowscan::PageClock clock;
    emu::Pc pc;
    rowscan::FrameSnapshot snapshot;
    bool frame_pending = false;
    double snapshot_cycles = -1;  // script_cycles() when the snapshot was taken
    double drawn_cycles = -1;     // the same for the frame last handed to the page
    Picture picture;
    std::optional<rowscan::KeyPlayer> player;
    bool loop_due = false;
    rowscan::WheelKeys wheel{*rowscan::keys::pc_key_for(rowscan::keys::HostKey::up),
                             *rowscan::keys::pc_key_for(rowscan::keys::HostKey::down)};
};

Live* live = nullptr;

rowscan::keys::KeyPolicy key_policy(rowscan::keys::Frontend::page);

// What the page must do about a key, besides what went to the PC: bits of rowscan_key_event's
// answer, as page.js names them.
constexpr int PAGE_CLAIMS_KEY = 1;  // preventDefault: the browser must not act on it
constexpr int PAGE_TOGGLES_FULL_SCREEN = 2;
constexpr int PAGE_STARTS_AGAIN = 4;

// rowscan-trace streams its trace out; a scripted run here keeps all of it in memory for the
// page, so it is bounded: about four hours of the viewer, and room for that many of the longest
// lines (the usual ones are under 100 bytes).
constexpr uint64_t MAX_SCRIPTED_FRAMES = 1'000'000;
constexpr size_t MAX_TRACE_BYTES = size_t{128} << 20;

// The trace printer, ending the run once it has gone past the frames or the bytes it may keep.
class BoundedTrace final : public rowscan::CycleSink {
public:
    explicit BoundedTrace(rowscan::TracePrinter& printer) : printer_(printer) {}

    void on_start(const rowscan::StartReport& r) override { printer_.on_start(r); }
    void on_cycle(const rowscan::CycleReport& r) override
    {
        if (r.cycle > MAX_SCRIPTED_FRAMES) {
            too_long_ = true;
            return;
        }
        printer_.on_cycle(r);
    }
    void on_script_end() override { printer_.on_script_end(); }
    bool failed() const override { return too_long_ || too_large() || printer_.failed(); }

    bool too_long() const { return too_long_; }
    bool too_large() const { return printer_.bytes_written() > MAX_TRACE_BYTES; }

private:
    rowscan::TracePrinter& printer_;
    bool too_long_ = false;
};

// What the reader has selected of the picture on screen, by dragging over it.
rowscan::Selection selection;
std::vector<int32_t> selection_rects;  // a count, then x, y, w, h a rectangle
std::string selection_text;

// The key legend, as rowscan_legend last wrote it.
std::string legend_text;

// A pixel of the picture (0-719, 0-399, clamped) as the cell it shows in the frame on screen, in
// that frame's cells (a sheet's own font may make them 8 to 32 lines high, 8 or 9 dots wide).
rowscan::CellPos cell_at(int x, int y)
{
    const rowscan::TextScreen& screen = live->snapshot.screen();
    const rowscan::CellGrid grid = rowscan::cell_grid(screen);
    x = std::clamp(x, 0, rowscan::TEXT_COLUMNS * grid.width - 1);
    y = std::clamp(y, 0, rowscan::SCREEN_HEIGHT - 1);
    return {x / grid.width,
            std::min((y + grid.preset) / grid.height, rowscan::rows_shown(screen) - 1)};
}

// The last scripted run's results.
std::string script_output;
Picture script_picture;
const uint32_t* script_pixels = nullptr;

// The page's attribute argument: a byte, or -1 for the build's.
std::optional<uint8_t> plain_attribute(int attribute)
{
    if (attribute < 0 || attribute > 0xFF) return std::nullopt;
    return static_cast<uint8_t>(attribute);
}

// The sheet every run of this instance shows, as rowscan_set_sheet took it from the page: null
// for the built-in one, in the build's attribute or the page's.
std::unique_ptr<rowscan::ViewerSheet> page_sheet;
std::optional<uint8_t> page_attribute;

// The viewer on the page's sheet: its buffer, and for a colour sheet or a sheet with a look of its
// own, the colour plane and look that every host runs it with (host/run/viewer_sheet.h).
const uint8_t* page_buffer() { return page_sheet ? page_sheet->buffer().data() : nullptr; }
size_t page_buffer_size() { return page_sheet ? page_sheet->buffer().size() : 0; }
const emu::ColourPlane* page_colour() { return page_sheet ? page_sheet->colour() : nullptr; }

// Why the parts of a sheet a page carries (rowscan-pack --web writes them) cannot be one sheet,
// or nothing: a damaged page is told, never run on half of what it holds.
std::optional<std::string> sheet_problem(size_t buffer_size, const uint8_t* attributes,
                                         const sheet_reader::SheetLook& look, size_t palette_size)
{
    using sheet_reader::SHORTEST_FONT_LINES;
    using sheet_reader::TALLEST_FONT_LINES;
    constexpr size_t GLYPHS_A_TABLE = 256;
    if (buffer_size > TEXT_SIZE_LIMIT)
        return "its sheet is " + std::to_string(buffer_size) + " bytes, more than the " +
               std::to_string(TEXT_SIZE_LIMIT) + " the viewer reaches";
    if (buffer_size == 0 && (attributes || look.any()))
        return std::string("it has colours or a look but no sheet to show them");
    if (look.font_tables > 2)
        return "its font has " + std::to_string(look.font_tables) + " tables, not 1 or 2";
    if (look.font_tables == 0 &&
        (!look.font.empty() || look.font_lines != sheet_reader::VGA_FONT_LINES))
        return std::string("its font has glyphs or rows but no tables");
    if (look.font_lines < SHORTEST_FONT_LINES || look.font_lines > TALLEST_FONT_LINES)
        return "its rows are " + std::to_string(look.font_lines) + " scanlines, not " +
               std::to_string(SHORTEST_FONT_LINES) + " to " + std::to_string(TALLEST_FONT_LINES);
    const size_t font_bytes = look.font_tables * GLYPHS_A_TABLE * look.font_lines;
    if (look.font.size() != font_bytes)
        return "its font is " + std::to_string(look.font.size()) + " bytes, not the " +
               std::to_string(font_bytes) + " of its " +
               std::to_string(look.font_tables * GLYPHS_A_TABLE) + " glyphs of " +
               std::to_string(look.font_lines) + " lines";
    if (palette_size != 0 && palette_size != LOOK_PALETTE_BYTES)
        return "its palette is " + std::to_string(palette_size) + " bytes, not " +
               std::to_string(LOOK_PALETTE_BYTES);
    constexpr uint8_t DAC_LARGEST = 63;  // 6 bits a channel
    if (look.palette && std::any_of(look.palette->begin(), look.palette->end(),
                                    [](uint8_t v) { return v > DAC_LARGEST; }))
        return std::string("its palette holds a colour past the DAC's 6 bits");
    return std::nullopt;
}

}  // namespace

extern "C" {

EMSCRIPTEN_KEEPALIVE void rowscan_snapshot_now();
EMSCRIPTEN_KEEPALIVE void rowscan_stop_playing();

// The sheet every run of this instance shows from now on: sheet_buffer (sheet, NUL, spaces), or
// the built-in one without it; attributes (as many bytes, or null for a plain sheet) make it a
// colour sheet, ice a bright background for bit 7; attribute (0-255, or -1 for the build's) is a
// plain sheet's. The sheet's own look: font_tables (0 for the VGA's font, 1 or 2) tables of 256
// glyphs of cell_lines bytes at font, the rows' height; a palette of 48 bytes (16 colours, red,
// green and blue of 6 bits), or null for the VGA's; 8-dot cells. A plain sheet with a look is
// shown in its one attribute, as on every host. Everything is copied. Returns 0, or 1 with why
// not in rowscan_script_output, and the built-in sheet stays.
EMSCRIPTEN_KEEPALIVE int rowscan_set_sheet(const uint8_t* sheet_buffer, size_t sheet_buffer_size,
                                           const uint8_t* attributes, int ice, int attribute,
                                           const uint8_t* font, size_t font_size, int font_tables,
                                           int cell_lines, const uint8_t* palette,
                                           size_t palette_size, int eight_dots)
{
    page_sheet.reset();
    page_attribute = plain_attribute(attribute);
    if (!sheet_buffer) sheet_buffer_size = 0;
    sheet_reader::SheetLook look;
    if (font_tables < 0 || cell_lines < 0) {
        script_output = "this page cannot show its sheet: its font's tables or rows are not counts";
        return 1;
    }
    look.font_tables = static_cast<uint8_t>(std::min(font_tables, 0xFF));
    look.font_lines = static_cast<size_t>(cell_lines);
    if (font) look.font.assign(font, font + font_size);
    std::array<uint8_t, LOOK_PALETTE_BYTES> colours{};
    if (palette && palette_size == colours.size()) {
        std::copy(palette, palette + colours.size(), colours.begin());
        look.palette = colours;
    }
    look.eight_dots = eight_dots != 0;
    if (const std::optional<std::string> problem =
            sheet_problem(sheet_buffer_size, attributes, look, palette ? palette_size : 0)) {
        script_output = "this page cannot show its sheet: " + *problem;
        return 1;
    }
    if (!sheet_buffer) return 0;
    page_sheet = std::make_unique<rowscan::ViewerSheet>(
        std::vector<uint8_t>(sheet_buffer, sheet_buffer + sheet_buffer_size),
        attributes ? std::vector<uint8_t>(attributes, attributes + sheet_buffer_size)
                   : std::vector<uint8_t>{},
        ice != 0, std::move(look), page_attribute);
    return 0;
}

// Runs a fresh viewer on the page's sheet (rowscan_set_sheet) until it exits. Returns its return
// code. The screen it leaves (cleared by its exit) stays for rowscan_new_frame. With a script to
// play, each run plays it from its start; a looped script starts a fresh viewer again at its end,
// and so does rowscan_play.
EMSCRIPTEN_KEEPALIVE int rowscan_run_live()
{
    std::optional<int> code;
    live_running = true;
    for (;;) {
        restart_requested = false;
        delete live;
        live = new Live();
        code = emu::run_native_viewer(live->pc, page_buffer(), page_buffer_size(), std::nullopt,
                                      nullptr, page_colour(), page_attribute);
        // The program ended between retraces: what it left is the picture from now on.
        rowscan_snapshot_now();
        // A looped script that ends the viewer (its Esc) starts it again too.
        const bool exited_in_loop = code && play && play->loop && live->player;
        if (!restart_requested && !exited_in_loop) break;
    }
    live_running = false;
    return code ? *code : -1;
}

// Plays script_text (rowscan-trace's format) in the live viewer from its start, once or, with
// loop, over and over: a running viewer is halted and started afresh, one that has ended starts
// when the page starts it. Returns 0, or 1 with why not in rowscan_script_output.
EMSCRIPTEN_KEEPALIVE int rowscan_play(const char* script_text, size_t script_size, int loop)
{
    std::string error;
    std::optional<rowscan::KeyScript> script =
        rowscan::KeyScript::parse(std::string_view(script_text, script_size), &error);
    if (!script) {
        script_output = "bad key script: " + error;
        return 1;
    }
    // As rowscan-pack refuses it: nothing to play.
    if (script->total_cycles() == 0) {
        script_output = "bad key script: it holds no cycle to play";
        return 1;
    }
    play = Play{std::move(*script), loop != 0};
    if (live && live_running) {
        restart_requested = true;
        live->pc.halt();
    }
    return 0;
}

// The script is played no more: the live viewer goes on from where it is, with the keyboard.
EMSCRIPTEN_KEEPALIVE void rowscan_stop_playing()
{
    play.reset();
    if (live) live->stop_playing();
}

// Whether the live viewer is being fed the script (until its end, or the reader's first key), or
// is about to start again to be.
EMSCRIPTEN_KEEPALIVE int rowscan_playing()
{
    if (!play) return 0;
    return restart_requested || (live && live->player && !live->player->ended()) ? 1 : 0;
}

// The cycles of the played script that the frame last handed out by rowscan_new_frame (or the
// same picture since) shows, or -1 when that frame is not the script's.
EMSCRIPTEN_KEEPALIVE double rowscan_shown_script_cycles() { return live ? live->drawn_cycles : -1; }

// A key event of the browser's, by its KeyboardEvent.code, with its modifiers (the key policy's
// bits), through the key policy: a key of the PC's goes down or up at the emulated keyboard, which
// makes its own repeats; what is left for the page is answered in PAGE_ bits.
EMSCRIPTEN_KEEPALIVE int rowscan_key_event(const char* code, int down, int repeat, int modifiers,
                                           int viewer_ended)
{
    rowscan::keys::KeyEvent event;
    event.key = rowscan::host_key_for_dom_code(code);
    event.down = down != 0;
    event.repeat = repeat != 0;
    event.modifiers = static_cast<uint8_t>(modifiers);
    const rowscan::keys::KeyAction action = key_policy.on_key(event, viewer_ended != 0);
    using Kind = rowscan::keys::KeyAction::Kind;
    // The reader's key ends the play before it reaches the viewer, so it is the reader's alone.
    if (play && rowscan::keys::takes_over_playing(event, action)) rowscan_stop_playing();
    if (action.kind == Kind::pc_key && live) {
        if (action.make) {
            live->pc.keyboard.press(action.pc_key);
        } else {
            live->pc.keyboard.release(action.pc_key);
        }
    }
    return (action.claimed ? PAGE_CLAIMS_KEY : 0) |
           (action.kind == Kind::toggle_full_screen ? PAGE_TOGGLES_FULL_SCREEN : 0) |
           (action.kind == Kind::start_again ? PAGE_STARTS_AGAIN : 0);
}

// The mouse wheel over the picture, in notches, positive towards the reader (on through the
// sheet): Down or Up held a text row a notch, as in the window.
EMSCRIPTEN_KEEPALIVE void rowscan_wheel(double notches)
{
    if (!live || !live_running) return;
    if (play) rowscan_stop_playing();
    live->wheel.set_row_lines(live->snapshot.screen().look.cell_height);
    live->wheel.turn(notches);
}

// A gesture's key (0 Down, 1 Up, 2 PgDn, 3 PgUp) pressed or let go at the emulated keyboard, as
// a finger on the picture holds it. Like the reader's key, a press ends a played script.
EMSCRIPTEN_KEEPALIVE void rowscan_hold(int key, int down)
{
    using rowscan::keys::HostKey;
    static constexpr HostKey KEYS[] = {HostKey::down, HostKey::up, HostKey::page_down,
                                       HostKey::page_up};
    if (!live || !live_running || key < 0 || key >= static_cast<int>(std::size(KEYS))) return;
    const emu::KeyCode code = *rowscan::keys::pc_key_for(KEYS[key]);
    if (down) {
        if (play) rowscan_stop_playing();
        live->pc.keyboard.press(code);
    } else {
        live->pc.keyboard.release(code);
    }
}

// The key legend, a row a line ("Down/Up: scroll"), from the key policy.
EMSCRIPTEN_KEEPALIVE const char* rowscan_legend()
{
    legend_text.clear();
    for (const rowscan::keys::LegendRow& row : rowscan::keys::legend(rowscan::keys::Frontend::page))
        legend_text += rowscan::keys::legend_text(row) + "\n";
    return legend_text.c_str();
}
EMSCRIPTEN_KEEPALIVE size_t rowscan_legend_size() { return legend_text.size(); }

// A drag over the picture, at a pixel of it (see cell_at): it begins at a press, rectangle for
// a block of cells; each move says whether the selection changed; it ends at the release.
EMSCRIPTEN_KEEPALIVE void rowscan_select_press(int x, int y, int rectangle)
{
    if (!live) return;
    selection.press(
        cell_at(x, y),
        rectangle ? rowscan::Selection::Shape::rectangle : rowscan::Selection::Shape::rows,
        live->snapshot.screen());
}
EMSCRIPTEN_KEEPALIVE int rowscan_select_drag(int x, int y)
{
    return live && selection.drag(cell_at(x, y)) ? 1 : 0;
}
EMSCRIPTEN_KEEPALIVE void rowscan_select_release() { selection.release(); }
EMSCRIPTEN_KEEPALIVE void rowscan_select_clear() { selection.clear(); }

// The pixels of the picture that show the selected cells: a count, then x, y, w, h each.
EMSCRIPTEN_KEEPALIVE const int32_t* rowscan_selection_rects()
{
    selection_rects.assign(1, 0);
    if (!live || selection.empty()) return selection_rects.data();
    rowscan::PictureMap identity;
    identity.set_picture({0, 0, rowscan::SCREEN_WIDTH, rowscan::SCREEN_HEIGHT});
    for (const rowscan::PixelRect& r : rowscan::cell_rects(
             selection.spans(), rowscan::cell_grid(live->snapshot.screen()), identity)) {
        selection_rects.insert(selection_rects.end(), {r.x, r.y, r.w, r.h});
        ++selection_rects[0];
    }
    return selection_rects.data();
}

// The selected text as the window copies it (UTF-8, each row's trailing spaces cut), or the
// whole of what the picture shows with all: its rows, for a screen reader. Its length is in
// rowscan_selection_text_size.
EMSCRIPTEN_KEEPALIVE const char* rowscan_selection_text(int all)
{
    selection_text.clear();
    if (!live) return selection_text.c_str();
    const rowscan::TextScreen& screen = live->snapshot.screen();
    if (all) {
        rowscan::Selection whole;
        whole.press({0, 0}, rowscan::Selection::Shape::rows, screen);
        whole.drag({rowscan::TEXT_COLUMNS - 1, rowscan::rows_shown(screen) - 1});
        selection_text = whole.text(screen);
    } else {
        selection_text = selection.text(screen);
    }
    return selection_text.c_str();
}
EMSCRIPTEN_KEEPALIVE size_t rowscan_selection_text_size() { return selection_text.size(); }

// Keys let go of while the page had no focus would never come up here.
EMSCRIPTEN_KEEPALIVE void rowscan_release_all()
{
    key_policy.forget_held();
    if (live) live->pc.keyboard.release_all();
}

// Takes what the VGA shows now as the newest frame, without waiting for its retrace: the page's
// first picture, once the viewer has drawn it and waits for its first frame.
EMSCRIPTEN_KEEPALIVE void rowscan_snapshot_now()
{
    if (!live) return;
    if (live->snapshot.update(live->pc.vga)) live->frame_pending = true;
    live->snapshot_cycles = live->script_cycles();
}

// The newest frame as 720x400 RGBA, or null if the picture has not changed since the last call.
EMSCRIPTEN_KEEPALIVE const uint32_t* rowscan_new_frame()
{
    if (!live) return nullptr;
    live->drawn_cycles = live->snapshot_cycles;  // the picture on screen is the snapshot's
    if (!live->frame_pending) return nullptr;
    live->frame_pending = false;
    // The view moving takes the cells from under the selection, as in the window.
    selection.clear_if_view_moved(live->snapshot.screen());
    return live->picture.draw(live->snapshot.screen());
}

// VGA frames the live machine has run, for the page's figures.
EMSCRIPTEN_KEEPALIVE double rowscan_live_frames()
{
    return live ? static_cast<double>(live->pc.vga.frame_number()) : 0;
}

// The longest key script a scripted run takes, as rowscan-trace reads it.
EMSCRIPTEN_KEEPALIVE size_t rowscan_max_script_bytes()
{
    return rowscan::KeyScript::MAX_SCRIPT_BYTES;
}

// A fresh viewer on its own machine in virtual time, with a key script in rowscan-trace's format,
// on the page's sheet (rowscan_set_sheet).
// Returns 0 with the trace in rowscan_script_output and the frame after the last cycle in
// rowscan_script_pixels, or 1 with one line saying why not in rowscan_script_output: the script's
// error as rowscan-trace words it, or a run past what the page keeps.
EMSCRIPTEN_KEEPALIVE int rowscan_run_script(const char* script_text, size_t script_size)
{
    script_output.clear();
    script_pixels = nullptr;
    std::string error;
    const std::optional<rowscan::KeyScript> script =
        rowscan::KeyScript::parse(std::string_view(script_text, script_size), &error);
    if (!script) {
        script_output = "bad key script: " + error;
        return 1;
    }
    char* trace = nullptr;
    size_t trace_size = 0;
    std::FILE* out = open_memstream(&trace, &trace_size);
    if (!out) {
        script_output = "no memory for the trace";
        return 1;
    }
    emu::VirtualClock clock;
    emu::Pc pc(clock);
    rowscan::TracePrinter printer(out);
    BoundedTrace bounded(printer);
    std::optional<int> return_code;
    {
        rowscan::ScriptedRun run(
            pc, *script, [] { return VIEW_STATE; }, bounded);
        return_code = emu::run_native_viewer(pc, page_buffer(), page_buffer_size(), std::nullopt,
                                             nullptr, page_colour(), page_attribute);
    }
    if (return_code && !bounded.failed())
        printer.print_exit(pc.pic.mask(), pc.bios.last_mode(), *return_code);
    const bool flushed = printer.finish();
    std::fclose(out);
    // The memory stream drops what it cannot find memory for and says nothing: the bytes it kept
    // must be all the printer handed it.
    const bool complete = flushed && trace && trace_size == printer.bytes_written();
    bool kept = false;
    try {
        if (bounded.too_long()) {
            script_output = "the run is longer than " + std::to_string(MAX_SCRIPTED_FRAMES) +
                            " frames, the most a scripted run in the page keeps";
        } else if (bounded.too_large()) {
            script_output = "the trace is larger than " + std::to_string(MAX_TRACE_BYTES) +
                            " bytes, the most a scripted run in the page keeps";
        } else if (!complete) {
            script_output = "not enough memory for the trace: " + std::to_string(trace_size) +
                            " of its " + std::to_string(printer.bytes_written()) + " bytes kept";
        } else {
            script_output.assign(trace, trace_size);
            kept = true;
        }
    } catch (const std::bad_alloc&) {
        script_output = "not enough memory for the trace";
    }
    std::free(trace);
    if (!kept) return 1;
    // As rowscan-shot takes it: the frame that starts after the run stopped, complete at its
    // retrace.
    clock.wait_until(pc.vga.next_retrace_start_after(clock.now_ns()));
    script_pixels = script_picture.draw(rowscan::text_screen_of(pc.vga));
    return 0;
}

EMSCRIPTEN_KEEPALIVE const char* rowscan_script_output() { return script_output.data(); }
EMSCRIPTEN_KEEPALIVE size_t rowscan_script_output_size() { return script_output.size(); }
EMSCRIPTEN_KEEPALIVE const uint32_t* rowscan_script_pixels() { return script_pixels; }

}  // extern "C"
