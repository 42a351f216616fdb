// SPDX-License-Identifier: MIT
// The primitives of ROWSCAN.COM: the real PC's ports, its text memory, the video BIOS and DOS.
//
// Real mode, 386 instructions. The start-up stub has set FS to B800h, the colour text segment,
// once for the whole run; the compiler never uses FS itself. It does assume ES == DS (its own
// string instructions write ES:DI), so wherever a store needs ES on text memory, ES is borrowed
// from FS and given back before the asm ends.
#include "machine/ports.h"
#include "machine/primitives.h"

namespace {

constexpr uint16_t ah_al(uint8_t ah, uint8_t al) { return static_cast<uint16_t>(ah << 8 | al); }

}  // namespace

// The "memory" clobbers on port I/O keep every variable stored before the machine is touched, so
// whoever looks at the machine at a port access (a device, or a harness) sees the program's
// state as of that moment.
uint8_t in8(uint16_t port)
{
    uint8_t value;
    asm volatile("inb %w1, %b0" : "=a"(value) : "Nd"(port) : "memory");
    return value;
}

void out8(uint16_t port, uint8_t value)
{
    asm volatile("outb %b0, %w1" : : "a"(value), "Nd"(port) : "memory");
}

// The page copy is the one loop that runs thousands of times a frame: lodsb, stosw, loop is three
// instructions a cell, with the attribute waiting in AH. A store through an FS override would need
// its own pointer increment (five a cell); borrowing ES costs three instructions a call instead.
// The attribute comes in a byte register and goes into AH before the loop: PUTSCR reads a plain
// sheet's from its data once and keeps it there for all its stores. (Offered memory as well,
// Clang takes it every time, through a copy on the stack.)
void store_text_cells(uint16_t first_cell, const uint8_t* chars, uint16_t count, uint8_t attribute)
{
    if (count == 0) return;  // LOOP with CX = 0 would run 65,536 times
    uint16_t offset = static_cast<uint16_t>(first_cell * 2);
    uint16_t cell;
    asm volatile(
        "movb %[attribute], %%ah\n\t"
        "pushw %%es\n\t"
        "pushw %%fs\n\t"
        "popw %%es\n"
        "1:\n\t"
        "lodsb\n\t"
        "stosw\n\t"
        "loop 1b\n\t"
        "popw %%es"
        : "+S"(chars), "+D"(offset), "+c"(count), "=&a"(cell)
        : [attribute] "q"(attribute)
        : "memory");
}

// The colour copy: the attribute plane lies at a fixed distance from the characters, so BX holds
// that distance and [BX+SI] is the cell's attribute: four instructions a cell.
void store_colour_text_cells(uint16_t first_cell, const uint8_t* chars, const uint8_t* attributes,
                             uint16_t count)
{
    if (count == 0) return;
    uint16_t offset = static_cast<uint16_t>(first_cell * 2);
    const uint16_t apart = static_cast<uint16_t>(attributes - chars);
    uint16_t cell;
    asm volatile(
        "pushw %%es\n\t"
        "pushw %%fs\n\t"
        "popw %%es\n"
        "1:\n\t"
        "movb (%%bx,%%si), %%ah\n\t"
        "lodsb\n\t"
        "stosw\n\t"
        "loop 1b\n\t"
        "popw %%es"
        : "+S"(chars), "+D"(offset), "+c"(count), "=&a"(cell)
        : "b"(apart)
        : "memory");
}

// The cell is put together in AX a byte at a time, the attribute as the copy takes it.
void fill_text_cells(uint16_t first_cell, uint8_t character, uint16_t count, uint8_t attribute)
{
    uint16_t offset = static_cast<uint16_t>(first_cell * 2);
    uint16_t cell;
    asm volatile(
        "movb %[attribute], %%ah\n\t"
        "movb %[character], %%al\n\t"
        "pushw %%es\n\t"
        "pushw %%fs\n\t"
        "popw %%es\n\t"
        "rep stosw\n\t"
        "popw %%es"
        : "+D"(offset), "+c"(count), "=&a"(cell)
        : [attribute] "q"(attribute), [character] "qi"(character)
        : "memory");
}

// Not every video BIOS keeps the registers it is not asked to return, so all of them count as
// changed; BP, which cannot be named as clobbered, is saved around the call.
void bios_set_video_mode(uint8_t mode)
{
    uint16_t ax = ah_al(BIOS_SET_VIDEO_MODE, mode);
    asm volatile(
        "pushl %%ebp\n\t"
        "int %[vector]\n\t"
        "popl %%ebp"
        : "+a"(ax)
        : [vector] "i"(INT_VIDEO_BIOS)
        : "ebx", "ecx", "edx", "esi", "edi", "memory", "cc");
}

void bios_set_blink(uint8_t enable)
{
    uint16_t ax = ah_al(BIOS_PALETTE, BIOS_PALETTE_SET_BLINK);
    uint32_t bx = enable;  // BL; BH 0
    asm volatile(
        "pushl %%ebp\n\t"
        "int %[vector]\n\t"
        "popl %%ebp"
        : "+a"(ax), "+b"(bx)
        : [vector] "i"(INT_VIDEO_BIOS)
        : "ecx", "edx", "esi", "edi", "memory", "cc");
}

// The tables the BIOS reads lie in the program's one segment, so ES (== DS) already names them:
// only the offset goes into BP or DX. BP is saved by hand, as above.
void bios_load_font(const uint8_t* glyphs, uint8_t table, uint8_t lines, uint8_t fit)
{
    uint16_t ax =
        ah_al(BIOS_CHARACTER_GENERATOR, fit ? BIOS_FONT_USER | BIOS_FONT_FIT_CELL : BIOS_FONT_USER);
    uint16_t bx = ah_al(lines, table);
    uint16_t cx = 256;
    uint16_t dx = 0;  // from character 0
    uint16_t bp = static_cast<uint16_t>(reinterpret_cast<uintptr_t>(glyphs));
    asm volatile(
        "pushl %%ebp\n\t"
        "movw %%si, %%bp\n\t"
        "int %[vector]\n\t"
        "popl %%ebp"
        : "+a"(ax), "+b"(bx), "+c"(cx), "+d"(dx), "+S"(bp)
        : [vector] "i"(INT_VIDEO_BIOS)
        : "edi", "memory", "cc");
}

void bios_select_character_maps(uint8_t maps)
{
    uint16_t ax = ah_al(BIOS_CHARACTER_GENERATOR, BIOS_FONT_SELECT_MAPS);
    uint32_t bx = maps;
    asm volatile(
        "pushl %%ebp\n\t"
        "int %[vector]\n\t"
        "popl %%ebp"
        : "+a"(ax), "+b"(bx)
        : [vector] "i"(INT_VIDEO_BIOS)
        : "ecx", "edx", "esi", "edi", "memory", "cc");
}

void bios_set_palette_registers(const uint8_t* values)
{
    uint16_t ax = ah_al(BIOS_PALETTE, BIOS_PALETTE_SET_ALL);
    uint16_t dx = static_cast<uint16_t>(reinterpret_cast<uintptr_t>(values));
    asm volatile(
        "pushl %%ebp\n\t"
        "int %[vector]\n\t"
        "popl %%ebp"
        : "+a"(ax), "+d"(dx)
        : [vector] "i"(INT_VIDEO_BIOS)
        : "ebx", "ecx", "esi", "edi", "memory", "cc");
}

void bios_set_dac_block(uint8_t first, uint8_t count, const uint8_t* rgb)
{
    uint16_t ax = ah_al(BIOS_PALETTE, BIOS_DAC_SET_BLOCK);
    uint32_t bx = first;
    uint32_t cx = count;
    uint16_t dx = static_cast<uint16_t>(reinterpret_cast<uintptr_t>(rgb));
    asm volatile(
        "pushl %%ebp\n\t"
        "int %[vector]\n\t"
        "popl %%ebp"
        : "+a"(ax), "+b"(bx), "+c"(cx), "+d"(dx)
        : [vector] "i"(INT_VIDEO_BIOS)
        : "esi", "edi", "memory", "cc");
}

void dos_terminate(uint8_t return_code)
{
    asm volatile("int %[vector]"
                 :
                 : "a"(ah_al(DOS_TERMINATE, return_code)), [vector] "i"(INT_DOS)
                 : "memory");
    __builtin_unreachable();
}
