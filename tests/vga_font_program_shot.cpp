// SPDX-License-Identifier: MIT
// For the DOSBox test: writes one of the hand-made VGA programs (vga_font_program.h,
// vga_panning_program.h) as a .COM, and the picture it leaves, as the x86 runner and the
// renderer make it, as a PNG.
//   vga_font_program_shot glyphs-and-colours|two-fonts|wide-rows|wide-rows-panned OUT.COM OUT.png
// (wide-rows leaves the pel panning at 08h, none; wide-rows-panned sets 03h, 4 dots)
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "emu/pc.h"
#include "emu/x86/com_runner.h"
#include "host/render/png_writer.h"
#include "host/render/render.h"
#include "host/render/vga_screen.h"
#include "machine/ports.h"
#include "tests/vga_font_program.h"
#include "tests/vga_panning_program.h"

namespace {

int run(int argc, char** argv)
{
    const std::string which = argc == 4 ? argv[1] : "";
    if (which != "glyphs-and-colours" && which != "two-fonts" && which != "wide-rows" &&
        which != "wide-rows-panned") {
        std::fprintf(stderr,
                     "usage: vga_font_program_shot "
                     "glyphs-and-colours|two-fonts|wide-rows|wide-rows-panned OUT.COM "
                     "OUT.png\n");
        return 2;
    }
    std::vector<uint8_t> code;
    if (which == "two-fonts") {
        code = rowscan::testing::two_fonts_program();
    } else if (which == "wide-rows" || which == "wide-rows-panned") {
        code = rowscan::testing::panning_program(which == "wide-rows" ? 0x08 : 0x03);
    } else {
        code = rowscan::testing::font_and_palette_program();
    }
    std::FILE* com = std::fopen(argv[2], "wb");
    if (!com || std::fwrite(code.data(), 1, code.size(), com) != code.size() ||
        std::fclose(com) != 0) {
        std::fprintf(stderr, "vga_font_program_shot: cannot write %s\n", argv[2]);
        return 1;
    }
    emu::VirtualClock clock;
    emu::Pc pc(clock);
    pc.keyboard.press(SCAN_ESC);  // it ends at Esc, its picture left as it was while it waited
    emu::x86::ComProgram program;
    program.bytes = code;
    program.view_state_offset = emu::x86::ComProgram::LOAD_OFFSET;
    // The wide rows program gives the screen back at its end: its picture is the last frame
    // it waited for.
    rowscan::testing::LastFramePicture last_frame;
    const bool gives_screen_back = which == "wide-rows" || which == "wide-rows-panned";
    if (gives_screen_back) pc.vga.set_retrace_listener(&last_frame);
    emu::x86::ComRunner runner(pc, program);
    const emu::x86::ComRunner::Result result = runner.run();
    pc.vga.set_retrace_listener(nullptr);
    if (result.outcome != emu::x86::ComRunner::Outcome::terminated) {
        std::fprintf(stderr, "vga_font_program_shot: the program did not end: %s\n",
                     result.error.c_str());
        return 1;
    }
    std::vector<uint32_t> pixels(static_cast<size_t>(rowscan::SCREEN_WIDTH) *
                                 rowscan::SCREEN_HEIGHT);
    if (gives_screen_back) {
        pixels = last_frame.pixels;
    } else {
        rowscan::render_text_screen(rowscan::text_screen_of(pc.vga), pixels.data());
    }
    std::string error;
    if (!rowscan::write_png(argv[3], pixels.data(), rowscan::SCREEN_WIDTH, rowscan::SCREEN_HEIGHT,
                            &error)) {
        std::fprintf(stderr, "vga_font_program_shot: %s\n", error.c_str());
        return 1;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    try {
        return run(argc, argv);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "vga_font_program_shot: %s\n", e.what());
        return 1;
    }
}
