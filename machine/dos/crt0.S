// SPDX-License-Identifier: MIT
// Start-up stub of ROWSCAN.COM. DOS enters at CS:0100h with CS = DS = ES = SS = the PSP's segment
// and SP near FFFEh; nothing else about the registers is promised.
#undef i386                             // the preprocessor's, not the assembler's CPU name

        .code16
        .section .text.start, "ax", @progbits
        .globl  _start
_start:
        // The program is 386 code from here on, so the CPU is asked first, in 8086 code, before
        // anything touches the machine. FLAGS bits 12-15 tell the three apart: an 8086 (and an
        // 80186) keeps them all set, a 286 in real mode keeps them all clear, and a 386 keeps
        // what POPF put in IOPL and NT (12-14).
        .arch   i8086
        pushf
        popw    %ax
        movw    %ax, %cx                // the flags as DOS left them, to put back
        andw    $0x0FFF, %ax
        pushw   %ax
        popf
        pushf
        popw    %ax
        andw    $0xF000, %ax
        cmpw    $0xF000, %ax
        je      .Lbefore_386            // bits 12-15 would not clear: an 8086
        movw    %cx, %ax
        orw     $0xF000, %ax
        pushw   %ax
        popf
        pushf
        popw    %ax
        pushw   %cx
        popf
        testw   $0xF000, %ax
        jz      .Lbefore_386            // bits 12-15 would not set: a 286
        .arch   i386

        cld                             // the compiler's string instructions count upwards
        // Compiled code addresses its locals through ESP. DOS set only SP; the top half still
        // holds whatever the previous program left there.
        movzwl  %sp, %esp
        movw    $0xB800, %ax            // colour text memory, for the text cell stores
        movw    %ax, %fs
        // .bss is not in the file, and DOS does not clear the memory it loads the program into.
        movw    $__bss_start, %di
        movw    $__bss_end, %cx
        subw    %di, %cx
        xorb    %al, %al
        rep stosb
        calll   _Z5STARTv               // START() never returns: it ends through INT 21h

        // One line through DOS, and return code 1: nothing else has been touched.
        .arch   i8086
.Lbefore_386:
        movw    $.Lneeds_386, %dx
        movb    $0x09, %ah              // DOS: write the string at DS:DX, up to its '$'
        int     $0x21
        movw    $0x4C01, %ax            // DOS: terminate, return code 1
        int     $0x21
.Lneeds_386:
        .ascii  "ROWSCAN needs a 386 or later.\r\n$"
        .arch   i386

        .section .note.GNU-stack, "", @progbits
