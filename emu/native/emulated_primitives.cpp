// SPDX-License-Identifier: MIT
// The primitives of the native build: the viewer's port, memory and interrupt accesses go to the
// emulated PC that is running it. When that machine halts (the program terminated, or the harness
// stopped it), the next access unwinds the program back to Pc::run_native.
#include "emu/pc.h"
#include "machine/primitives.h"

using emu::Pc;

uint8_t in8(uint16_t port)
{
    Pc& pc = Pc::current();
    pc.throw_if_halted();
    const uint8_t value = pc.bus.in(port);
    pc.throw_if_halted();
    return value;
}

void out8(uint16_t port, uint8_t value)
{
    Pc& pc = Pc::current();
    pc.throw_if_halted();
    pc.bus.out(port, value);
    pc.throw_if_halted();
}

void store_text_cells(uint16_t first_cell, const uint8_t* chars, uint16_t count, uint8_t attribute)
{
    Pc& pc = Pc::current();
    pc.throw_if_halted();
    pc.vga.store_cells(first_cell, chars, count, attribute);
}

void store_colour_text_cells(uint16_t first_cell, const uint8_t* chars, const uint8_t* attributes,
                             uint16_t count)
{
    Pc& pc = Pc::current();
    pc.throw_if_halted();
    pc.vga.store_colour_cells(first_cell, chars, attributes, count);
}

void fill_text_cells(uint16_t first_cell, uint8_t character, uint16_t count, uint8_t attribute)
{
    Pc& pc = Pc::current();
    pc.throw_if_halted();
    pc.vga.fill_cells(first_cell, character, count, attribute);
}

void bios_set_video_mode(uint8_t mode)
{
    Pc& pc = Pc::current();
    pc.throw_if_halted();
    pc.bios.set_video_mode(mode);
}

void bios_set_blink(uint8_t enable)
{
    Pc& pc = Pc::current();
    pc.throw_if_halted();
    pc.bios.set_blink(enable);
}

void bios_load_font(const uint8_t* glyphs, uint8_t table, uint8_t lines, uint8_t fit)
{
    Pc& pc = Pc::current();
    pc.throw_if_halted();
    pc.bios.load_user_font(table, 0, 256, lines, glyphs, fit != 0);
}

void bios_select_character_maps(uint8_t maps)
{
    Pc& pc = Pc::current();
    pc.throw_if_halted();
    pc.bios.select_character_maps(maps);
}

void bios_set_palette_registers(const uint8_t* values)
{
    Pc& pc = Pc::current();
    pc.throw_if_halted();
    pc.bios.set_all_palette_registers(values);
}

void bios_set_dac_block(uint8_t first, uint8_t count, const uint8_t* rgb)
{
    Pc& pc = Pc::current();
    pc.throw_if_halted();
    for (unsigned i = 0; i < count; ++i, rgb += 3)
        pc.bios.set_dac_entry(static_cast<uint8_t>(first + i), rgb[0], rgb[1], rgb[2]);
}

void dos_terminate(uint8_t return_code)
{
    Pc& pc = Pc::current();
    pc.dos.terminate(return_code);
    pc.halt();
    throw Pc::Halted{};
}
