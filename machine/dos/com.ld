/* SPDX-License-Identifier: MIT */
/* ROWSCAN.COM: one flat image loaded at offset 100h of its segment, after the PSP. Code, the
   sheet, the variables and the stack all share that one 64 KiB segment. */
OUTPUT_FORMAT(binary)
OUTPUT_ARCH(i386)
ENTRY(_start)

SECTIONS
{
    . = 0x100;
    .text : {
        *(.text.start)
        *(.text .text.*)
    }
    /* The zeroed variables share .data's output section, so that they stand before the sheet
       in the file (as zeros) and no address the code uses depends on the sheet's size. The
       start-up stub clears them all the same. */
    .data : {
        *(.data .data.*)
        __bss_start = .;
        *(.bss .bss.* COMMON)
        __bss_end = .;
    }
    .rodata : { *(.rodata .rodata.*) }
    /* The sheet buffer last: everything before it is the same for every sheet (rowscan-pack
       relies on that), no alignment padding follows it, and every byte of the segment a sheet
       could use is counted by the size check. */
    .sheet_buffer : {
        __sheet_start = .;
        KEEP(*(.sheet_buffer))
    }
    /* Where the program ends in its segment; the stack lives above. */
    __image_end = .;

    /* Nothing would run static constructors: the core must not need any. */
    .init_array : { *(.init_array .init_array.* .ctors .ctors.*) }
    ASSERT(SIZEOF(.init_array) == 0, "ROWSCAN.COM: static constructors, and nothing to run them")

    /DISCARD/ : { *(.comment) *(.note .note.*) *(.eh_frame .eh_frame_hdr) *(.fini_array .fini_array.* .dtors .dtors.*) }
}
