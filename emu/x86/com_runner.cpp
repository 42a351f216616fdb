// SPDX-License-Identifier: MIT
#include "emu/x86/com_runner.h"

#include <x86emu.h>

#include <algorithm>
#include <cstdio>
#include <exception>
#include <vector>

#include "machine/ports.h"

namespace emu::x86 {

namespace {

constexpr uint32_t MEMORY_BYTES = 0x100000;  // the first megabyte; A20 stays off
constexpr uint32_t ADDRESS_MASK = MEMORY_BYTES - 1;
// A000:0000-BFFF:FFFF belongs to the VGA, which decodes what of it its memory map selects (in
// mode 03h, text memory at B800:0000-7FFF; elsewhere nothing answers).
constexpr uint32_t VGA_MEMORY_BASE = 0xA0000;
constexpr uint32_t VGA_WINDOW_BYTES = 0x20000;
// The BIOS data area's rows less one (40:84h) and character height (40:85h), which programs read.
constexpr uint32_t BDA_ROWS_LESS_ONE = 0x484;
constexpr uint32_t BDA_CHARACTER_HEIGHT = 0x485;
constexpr uint32_t PSP_BASE = uint32_t{ComRunner::PSP_SEGMENT} << 4;

constexpr uint16_t INITIAL_SP = 0xFFFE;  // DOS pushes a zero word there: RET would reach PSP:0000
constexpr uint16_t PSP_MEMORY_TOP = 0xA000;

constexpr uint8_t OPCODE_PUSHF = 0x9C;
constexpr uint8_t OPCODE_POPF = 0x9D;
constexpr uint8_t OPCODE_ESCAPE = 0x0F;
constexpr uint16_t FLAGS_12_15 = 0xF000;
constexpr uint16_t FLAGS_IOPL_NT = 0x7000;  // bit 15 stays clear on a 386

// What DOS leaves in the top halves of the 32-bit registers is whatever the previous program
// left there. The runner puts a marker there, so that a program relying on zeros fails here
// rather than on a user's machine.
constexpr uint32_t STALE_HIGH_HALF = 0xDEAD0000;

// The longest instruction the 386 and its successors accept; a longer one (prefixes without
// end) is a general protection fault before it does anything.
constexpr unsigned MAX_INSTRUCTION_BYTES = 15;
// With a 32-bit address size a repeated string instruction counts ECX times, but in real mode
// its offsets still stop at the 64 KiB segment limit: past that the CPU faults.
constexpr uint32_t SEGMENT_BYTES = 0x10000;

ComRunner* runner_of(x86emu_t* emu) { return static_cast<ComRunner*>(emu->_private); }

// What the CPU calls its exceptions. libx86emu raises them through the interrupt handler, as a
// fault or as an interrupt to restart the instruction after; an INT instruction with the same
// number is neither.
const char* exception_name(uint8_t number)
{
    switch (number) {
    case INT_DIVIDE_ERROR: return "divide error (#DE)";
    case 0x01: return "debug exception (#DB)";
    case 0x03: return "breakpoint (#BP)";
    case 0x04: return "overflow (#OF)";
    case 0x05: return "bound range exceeded (#BR)";
    case INT_INVALID_OPCODE: return "invalid opcode (#UD)";
    case 0x07: return "no coprocessor (#NM)";
    case 0x08: return "double fault (#DF)";
    case 0x0C: return "stack fault (#SS, an offset past 64 KiB?)";
    case INT_GENERAL_PROTECTION: return "general protection (#GP, an offset past 64 KiB?)";
    case 0x10: return "coprocessor error (#MF)";
    default: return "exception";
    }
}

bool is_prefix(uint8_t byte)
{
    switch (byte) {
    case 0x26:
    case 0x2E:
    case 0x36:
    case 0x3E:
    case 0x64:
    case 0x65:  // segment overrides
    case 0x66:
    case 0x67:  // operand, address size
    case 0xF0:
    case 0xF2:
    case 0xF3:  // LOCK, REPNE, REP
        return true;
    default: return false;
    }
}

bool is_string_instruction(uint8_t opcode)
{
    return (opcode >= 0x6C && opcode <= 0x6F) || (opcode >= 0xA4 && opcode <= 0xA7) ||
           (opcode >= 0xAA && opcode <= 0xAF);
}

unsigned access_bytes(unsigned type)
{
    switch (type & 0xFF) {
    case X86EMU_MEMIO_16: return 2;
    case X86EMU_MEMIO_32: return 4;
    default: return 1;  // X86EMU_MEMIO_8 and X86EMU_MEMIO_8_NOPERM
    }
}

std::string hex(unsigned value, int digits)
{
    char text[16];
    std::snprintf(text, sizeof text, "%0*X", digits, value);
    return text;
}

}  // namespace

ComRunner::ComRunner(Pc& pc, const ComProgram& program)
    : pc_(pc), program_(program), memory_(MEMORY_BYTES, 0)
{
    // The PSP, as far as a program could look: INT 20h at 0000h, the top of its memory at 0002h,
    // an empty command tail at 0080h.
    memory_[PSP_BASE + 0x00] = 0xCD;
    memory_[PSP_BASE + 0x01] = INT_DOS_TERMINATE_OLD;
    memory_[PSP_BASE + 0x02] = PSP_MEMORY_TOP & 0xFF;
    memory_[PSP_BASE + 0x03] = PSP_MEMORY_TOP >> 8;
    memory_[PSP_BASE + 0x80] = 0x00;
    memory_[PSP_BASE + 0x81] = 0x0D;
    for (size_t i = 0; i < program_.bytes.size(); ++i) {
        memory_[PSP_BASE + ComProgram::LOAD_OFFSET + i] = program_.bytes[i];
    }

    emu_ = x86emu_new(0, 0);
    emu_->_private = this;
    x86emu_set_memio_handler(emu_, &ComRunner::on_memio);
    x86emu_set_intr_handler(emu_, &ComRunner::on_interrupt);
    x86emu_set_code_handler(emu_, &ComRunner::on_instruction);

    x86emu_set_seg_register(emu_, emu_->x86.R_CS_SEL, PSP_SEGMENT);
    x86emu_set_seg_register(emu_, emu_->x86.R_DS_SEL, PSP_SEGMENT);
    x86emu_set_seg_register(emu_, emu_->x86.R_ES_SEL, PSP_SEGMENT);
    x86emu_set_seg_register(emu_, emu_->x86.R_SS_SEL, PSP_SEGMENT);
    x86emu_set_seg_register(emu_, emu_->x86.R_FS_SEL, 0);
    x86emu_set_seg_register(emu_, emu_->x86.R_GS_SEL, 0);
    // The low halves as MS-DOS starts a .COM; flags with interrupts enabled, direction up.
    emu_->x86.R_EAX = STALE_HIGH_HALF | 0x0000;
    emu_->x86.R_EBX = STALE_HIGH_HALF | 0x0000;
    emu_->x86.R_ECX = STALE_HIGH_HALF | 0x00FF;
    emu_->x86.R_EDX = STALE_HIGH_HALF | PSP_SEGMENT;
    emu_->x86.R_ESI = STALE_HIGH_HALF | ComProgram::LOAD_OFFSET;
    emu_->x86.R_EDI = STALE_HIGH_HALF | INITIAL_SP;
    emu_->x86.R_EBP = STALE_HIGH_HALF | 0x091C;
    emu_->x86.R_ESP = STALE_HIGH_HALF | INITIAL_SP;
    emu_->x86.R_EIP = ComProgram::LOAD_OFFSET;
    emu_->x86.R_EFLG = 0x0202;
}

ComRunner::~ComRunner() { x86emu_done(emu_); }

ComRunner::Result ComRunner::run()
{
    if (ran_) return {Outcome::faulted, std::nullopt, "this runner has already run its program"};
    ran_ = true;
    if (pc_.halted()) return {Outcome::halted, std::nullopt, ""};
    pc_.dos.reset();

    x86emu_run(emu_, 0);

    if (!outcome_ && pc_.halted()) outcome_ = Outcome::halted;
    if (!outcome_) {
        // libx86emu stopped by itself: HLT, or an instruction it could not carry out.
        fail(Outcome::faulted,
             "the CPU stopped (HLT, or an instruction the emulator cannot run) " + where());
    }
    Result result{*outcome_, std::nullopt, error_};
    if (*outcome_ == Outcome::terminated) result.return_code = pc_.dos.exit_code();
    return result;
}

ViewState ComRunner::view_state() const
{
    const uint16_t at = program_.view_state_offset;
    auto byte = [&](unsigned i) { return program_byte(static_cast<uint16_t>(at + i)); };
    auto word = [&](unsigned i) { return static_cast<uint16_t>(byte(i) | byte(i + 1) << 8); };
    ViewState s{};
    s.HCOUNT = byte(0);
    s.Y_ADD = byte(1);
    s.Y_SUB = byte(2);
    s.FUKKA = byte(3);
    s.SCR_DIR = byte(4);
    s.DUM_COUNT = byte(5);
    s.LINE_COUNT = word(6);
    s.START_LINE = word(8);
    s.END_LINE = word(10);
    if (!program_.pans()) return s;
    s.X_COUNT = byte(12);
    s.X_ADD = byte(13);
    s.X_SUB = byte(14);
    s.X_FUKKA = byte(15);
    s.X_DIR = byte(16);
    s.X_DUM_COUNT = byte(17);
    s.COLUMN = word(18);
    s.END_COLUMN = word(20);
    s.PEL_DUE = byte(22);
    return s;
}

uint8_t ComRunner::program_byte(uint16_t offset) const { return memory_[PSP_BASE + offset]; }

uint8_t ComRunner::read_byte(uint32_t address) const
{
    address &= ADDRESS_MASK;
    if (address - VGA_MEMORY_BASE < VGA_WINDOW_BYTES)
        return pc_.vga.cpu_read(address - VGA_MEMORY_BASE);
    return memory_[address];
}

void ComRunner::write_byte(uint32_t address, uint8_t value)
{
    address &= ADDRESS_MASK;
    if (address - VGA_MEMORY_BASE < VGA_WINDOW_BYTES) {
        pc_.vga.cpu_write(address - VGA_MEMORY_BASE, value);
        return;
    }
    memory_[address] = value;
}

uint8_t ComRunner::port_in(uint16_t port)
{
    const uint8_t value = pc_.bus.in(port);
    note_progress();
    return value;
}

void ComRunner::port_out(uint16_t port, uint8_t value)
{
    pc_.bus.out(port, value);
    note_progress();
}

// Whoever drives the machine acts at a port access, so a new byte can only have arrived there.
void ComRunner::note_progress()
{
    const uint64_t arrived = pc_.kbc.bytes_arrived();
    if (arrived != bytes_seen_) {
        bytes_seen_ = arrived;
        since_progress_ = 0;
    }
}

unsigned ComRunner::on_memio(x86emu_s* emu, uint32_t address, uint32_t* value, unsigned type)
{
    ComRunner& self = *runner_of(emu);
    // No C++ exception may cross libx86emu's C frames: anything thrown by a device or by whoever
    // watches the bus ends the run as a fault instead.
    try {
        const unsigned bytes = access_bytes(type);
        switch (type & ~0xFFu) {
        case X86EMU_MEMIO_R:
        case X86EMU_MEMIO_X: {
            uint32_t v = 0;
            for (unsigned i = 0; i < bytes; ++i)
                v |= uint32_t{self.read_byte(address + i)} << (8 * i);
            *value = v;
            break;
        }
        case X86EMU_MEMIO_W:
            for (unsigned i = 0; i < bytes; ++i)
                self.write_byte(address + i, static_cast<uint8_t>(*value >> (8 * i)));
            break;
        case X86EMU_MEMIO_I: {
            // A word or doubleword access reaches consecutive byte ports, as on the ISA bus.
            uint32_t v = 0;
            for (unsigned i = 0; i < bytes; ++i) {
                v |= uint32_t{self.port_in(static_cast<uint16_t>(address + i))} << (8 * i);
            }
            *value = v;
            break;
        }
        case X86EMU_MEMIO_O:
            for (unsigned i = 0; i < bytes; ++i) {
                self.port_out(static_cast<uint16_t>(address + i),
                              static_cast<uint8_t>(*value >> (8 * i)));
            }
            break;
        default: break;
        }
        if (self.pc_.halted()) x86emu_stop(emu);
    } catch (const std::exception& e) {
        self.fail(Outcome::faulted, std::string("the emulated machine failed: ") + e.what());
    } catch (...) {
        self.fail(Outcome::faulted, "the emulated machine failed");
    }
    return 0;
}

int ComRunner::on_interrupt(x86emu_s* emu, uint8_t number, unsigned type)
{
    ComRunner& self = *runner_of(emu);
    try {
        self.handle_interrupt(number, type);
    } catch (const std::exception& e) {
        self.fail(Outcome::faulted, std::string("the emulated machine failed: ") + e.what());
    } catch (...) {
        self.fail(Outcome::faulted, "the emulated machine failed");
    }
    return 1;  // handled here: nothing ever goes through the (empty) interrupt vector table
}

void ComRunner::handle_interrupt(uint8_t number, unsigned type)
{
    auto& regs = emu_->x86;
    if ((type & 0xFF) == INTR_TYPE_FAULT || (type & INTR_MODE_RESTART)) {
        fail(Outcome::faulted, std::string("CPU fault: ") + exception_name(number) + " " + where());
        return;
    }
    if (number == INT_VIDEO_BIOS && regs.R_AH == BIOS_SET_VIDEO_MODE) {
        pc_.bios.set_video_mode(regs.R_AL);
        // As SeaBIOS, Phoenix and AMI do; the program must not pass this on as its return code.
        regs.R_AL = Bios::AL_AFTER_MODE_SET;
        note_text_layout();
        return;
    }
    if (number == INT_VIDEO_BIOS && regs.R_AH == BIOS_PALETTE && video_palette_call()) return;
    if (number == INT_VIDEO_BIOS && regs.R_AH == BIOS_CHARACTER_GENERATOR &&
        character_generator_call())
        return;
    if (number == INT_DOS && regs.R_AH == DOS_WRITE_STRING) {
        write_dos_string();
        return;
    }
    if (number == INT_DOS && regs.R_AH == DOS_TERMINATE) {
        pc_.dos.terminate(regs.R_AL);
        pc_.halt();
        outcome_ = Outcome::terminated;
        x86emu_stop(emu_);
        return;
    }
    if (number == INT_DOS_TERMINATE_OLD) {
        pc_.dos.terminate(0);
        pc_.halt();
        outcome_ = Outcome::terminated;
        x86emu_stop(emu_);
        return;
    }
    fail(Outcome::faulted, "INT " + hex(number, 2) + "h AH=" + hex(regs.R_AH, 2) +
                               "h, which this machine does not provide, " + where());
}

// INT 10h AH=10h: blink, the palette registers and the DAC. False for a function not provided.
bool ComRunner::video_palette_call()
{
    auto& regs = emu_->x86;
    switch (regs.R_AL) {
    case BIOS_PALETTE_SET_ONE: pc_.bios.set_palette_register(regs.R_BL, regs.R_BH); return true;
    case BIOS_PALETTE_SET_OVERSCAN:
        pc_.bios.set_palette_register(ATTRIBUTE_OVERSCAN, regs.R_BH);
        return true;
    case BIOS_PALETTE_SET_ALL: {
        uint8_t values[17];
        for (uint32_t i = 0; i < sizeof values; ++i)
            values[i] = read_byte(regs.R_ES_BASE + ((regs.R_DX + i) & 0xFFFF));
        charge(sizeof values);
        pc_.bios.set_all_palette_registers(values);
        return true;
    }
    case BIOS_PALETTE_SET_BLINK: pc_.bios.set_blink(regs.R_BL); return true;
    case BIOS_PALETTE_GET_ONE: regs.R_BH = pc_.bios.palette_register(regs.R_BL); return true;
    case BIOS_DAC_SET_ONE:
        pc_.bios.set_dac_entry(static_cast<uint8_t>(regs.R_BX), regs.R_DH, regs.R_CH, regs.R_CL);
        return true;
    case BIOS_DAC_SET_BLOCK:
    case BIOS_DAC_GET_BLOCK: {
        // CX entries from BX, three bytes each at ES:DX; the entry number wraps at 256.
        const bool set = regs.R_AL == BIOS_DAC_SET_BLOCK;
        const uint32_t count = regs.R_CX;
        for (uint32_t i = 0; i < count; ++i) {
            const uint8_t entry = static_cast<uint8_t>(regs.R_BX + i);
            const uint32_t at = regs.R_ES_BASE;
            const uint32_t offset = regs.R_DX + 3 * i;
            if (set) {
                pc_.bios.set_dac_entry(entry, read_byte(at + (offset & 0xFFFF)),
                                       read_byte(at + ((offset + 1) & 0xFFFF)),
                                       read_byte(at + ((offset + 2) & 0xFFFF)));
            } else {
                const uint8_t* rgb = pc_.vga.dac() + 3 * entry;
                for (uint32_t gun = 0; gun < 3; ++gun)
                    write_byte(at + ((offset + gun) & 0xFFFF), rgb[gun]);
            }
        }
        charge(3 * count);
        return true;
    }
    case BIOS_DAC_GET_ONE: {
        const uint8_t* rgb = pc_.vga.dac() + 3 * static_cast<uint8_t>(regs.R_BX);
        regs.R_DH = rgb[0];
        regs.R_CH = rgb[1];
        regs.R_CL = rgb[2];
        return true;
    }
    default: return false;
    }
}

// INT 10h AH=11h: fonts into the character generator. False for a function not provided.
bool ComRunner::character_generator_call()
{
    auto& regs = emu_->x86;
    const bool fit = (regs.R_AL & BIOS_FONT_FIT_CELL) != 0;
    if (regs.R_AL & ~(BIOS_FONT_FIT_CELL | 0x07)) return false;
    switch (regs.R_AL & 0x07) {
    case BIOS_FONT_USER: {
        // CX glyphs of BH bytes at ES:BP, read within the segment as the BIOS's own copy would;
        // those past character FFh have nowhere to go.
        const uint32_t glyphs =
            regs.R_DX >= 256 ? 0 : std::min<uint32_t>(regs.R_CX, 256 - regs.R_DX);
        const uint32_t bytes = glyphs * regs.R_BH;
        std::vector<uint8_t> rows(bytes);
        for (uint32_t i = 0; i < bytes; ++i)
            rows[i] = read_byte(regs.R_ES_BASE + ((regs.R_BP + i) & 0xFFFF));
        charge(bytes);
        pc_.bios.load_user_font(regs.R_BL, regs.R_DX, static_cast<uint16_t>(glyphs), regs.R_BH,
                                rows.data(), fit);
        break;
    }
    case BIOS_FONT_ROM_8X14: pc_.bios.load_rom_font(Bios::RomFont::f8x14, regs.R_BL, fit); break;
    case BIOS_FONT_ROM_8X8: pc_.bios.load_rom_font(Bios::RomFont::f8x8, regs.R_BL, fit); break;
    case BIOS_FONT_ROM_8X16: pc_.bios.load_rom_font(Bios::RomFont::f8x16, regs.R_BL, fit); break;
    case BIOS_FONT_SELECT_MAPS:
        if (fit) return false;
        pc_.bios.select_character_maps(regs.R_BL);
        break;
    default: return false;
    }
    note_text_layout();
    return true;
}

// The rows and cell height the BIOS keeps in its data area.
void ComRunner::note_text_layout()
{
    memory_[BDA_ROWS_LESS_ONE] = static_cast<uint8_t>(pc_.bios.rows() - 1);
    memory_[BDA_CHARACTER_HEIGHT] = pc_.bios.character_height();
    memory_[BDA_CHARACTER_HEIGHT + 1] = 0;
}

// DS:DX up to its '$', which must come before the segment ends. Each byte is work, so a program
// that prints in a loop runs out of budget as any other would.
void ComRunner::write_dos_string()
{
    const auto& regs = emu_->x86;
    std::string text;
    for (uint32_t offset = regs.R_DX; offset < SEGMENT_BYTES; ++offset) {
        const uint8_t byte = read_byte(regs.R_DS_BASE + offset);
        if (byte == '$') {
            charge(text.size());
            pc_.dos.write_console(text);
            return;
        }
        text += static_cast<char>(byte);
    }
    fail(Outcome::faulted, "INT 21h AH=09h: the string at DS:" + hex(regs.R_DX, 4) +
                               " has no '$' before the segment ends " + where());
}

// The flags and the instruction set of an older CPU, over libx86emu's. Returns false when the
// instruction is one the chosen CPU does not have.
bool ComRunner::model_cpu(uint32_t at, unsigned prefixes, bool has_386_prefix, uint8_t opcode)
{
    const auto& regs = emu_->x86;
    const uint32_t top_of_stack = regs.R_SS_BASE + regs.R_SP;
    if (pushed_flags_) {
        pushed_flags_ = false;
        const uint16_t high = cpu_ == Cpu::i8086  ? FLAGS_12_15
                              : cpu_ == Cpu::i286 ? 0
                                                  : flags_12_15_;
        write_byte(top_of_stack + 1,
                   static_cast<uint8_t>((read_byte(top_of_stack + 1) & 0x0F) | high >> 8));
    }
    if (cpu_ != Cpu::i386) {
        // 0Fh 00h-06h are the 286's protected-mode instructions; 0Fh is POP CS on an 8086.
        const uint8_t second = read_byte(at + prefixes + 1);
        const bool escape_386 = opcode == OPCODE_ESCAPE && (cpu_ == Cpu::i8086 || second > 0x06);
        if (has_386_prefix || escape_386) {
            fail(Outcome::faulted,
                 std::string("CPU fault: invalid opcode (#UD, a 386 instruction on ") +
                     (cpu_ == Cpu::i8086 ? "an 8086) " : "a 286) ") + where());
            return false;
        }
    }
    if (opcode == OPCODE_PUSHF) pushed_flags_ = true;
    if (opcode == OPCODE_POPF) flags_12_15_ = (read_byte(top_of_stack + 1) << 8) & FLAGS_IOPL_NT;
    return true;
}

// Runs before each instruction: settles the work of a repeated string instruction just done,
// and refuses what the CPU would refuse before it starts. Returns false when the run must stop.
bool ComRunner::check_instruction()
{
    auto& regs = emu_->x86;
    if (string_run_) {
        // libx86emu carries out all the repeats in one go; they are charged now, as done.
        const uint32_t left = string_run_->count_is_ecx ? regs.R_ECX : regs.R_CX;
        charge(string_run_->count - left);
        string_run_.reset();
        if (outcome_) return false;
    }
    const uint32_t at = regs.R_CS_BASE + regs.R_IP;
    unsigned prefixes = 0;
    bool rep = false, address32 = false, operand32 = false, has_386_prefix = false;
    uint8_t opcode = read_byte(at);
    while (is_prefix(opcode)) {
        if (opcode == 0xF2 || opcode == 0xF3) rep = true;
        if (opcode == 0x66) operand32 = true;
        if (opcode == 0x67) address32 = true;
        if (opcode >= 0x64 && opcode <= 0x67) has_386_prefix = true;
        if (++prefixes == MAX_INSTRUCTION_BYTES) {
            fail(Outcome::faulted,
                 "CPU fault: general protection (#GP, an instruction longer than " +
                     std::to_string(MAX_INSTRUCTION_BYTES) + " bytes) " + where());
            return false;
        }
        opcode = read_byte(at + prefixes);
    }
    if (!model_cpu(at, prefixes, has_386_prefix, opcode)) return false;
    if (host_would_trap(opcode, read_byte(at + prefixes + 1), operand32)) {
        fail(Outcome::faulted,
             std::string("CPU fault: ") + exception_name(INT_DIVIDE_ERROR) + " " + where());
        return false;
    }
    ++instructions_;
    charge(1);
    if (outcome_) return false;
    if (rep && is_string_instruction(opcode)) {
        const uint32_t count = address32 ? regs.R_ECX : regs.R_CX;
        if (address32 && count > SEGMENT_BYTES) {
            // On a real CPU the run faults once its offset passes FFFFh; here it would first
            // take the emulator an hour.
            fail(Outcome::faulted, "CPU fault: a string instruction of " + std::to_string(count) +
                                       " repeats would run past the 64 KiB segment " + where());
            return false;
        }
        if (since_progress_ + count > cycle_budget_) {
            charge(count);  // stopped before it starts: it could not finish within the budget
            return false;
        }
        string_run_ = StringRun{count, address32};
    }
    return true;
}

void ComRunner::charge(uint64_t work)
{
    work_ += work;
    since_progress_ += work;
    if (since_progress_ > cycle_budget_) {
        fail(
            Outcome::ran_away,
            "the program ran away: " + std::to_string(cycle_budget_) +
                " instructions without a new cycle (each repeat of a string instruction counted) " +
                where());
    }
}

// libx86emu divides with the host's own instructions, and the host traps (SIGFPE, the end of
// the whole process) where the 386 raises a divide error: AAM 0, and a signed divide of the
// most negative dividend. Whatever the divisor, that quotient cannot fit its register, so the
// 386 raises the error too, and the runner raises it first.
bool ComRunner::host_would_trap(uint8_t opcode, uint8_t next, bool operand32) const
{
    constexpr uint8_t AAM = 0xD4;
    constexpr uint8_t GROUP_3 = 0xF7;  // TEST/NOT/NEG/MUL/IMUL/DIV/IDIV of a word or doubleword
    constexpr uint8_t IDIV = 7;        // its ModR/M reg field
    const auto& regs = emu_->x86;
    if (opcode == AAM) return next == 0;
    if (opcode != GROUP_3 || ((next >> 3) & 7) != IDIV) return false;
    if (operand32) return regs.R_EDX == 0x80000000u && regs.R_EAX == 0;
    return regs.R_DX == 0x8000 && regs.R_AX == 0;
}

int ComRunner::on_instruction(x86emu_s* emu) { return runner_of(emu)->check_instruction() ? 0 : 1; }

void ComRunner::fail(Outcome outcome, std::string error)
{
    if (!outcome_) {
        outcome_ = outcome;
        error_ = std::move(error);
    }
    x86emu_stop(emu_);
}

std::string ComRunner::where() const
{
    const auto& regs = emu_->x86;
    // The instruction being carried out (or about to be), not the IP it has advanced to.
    return "at " + hex(regs.saved_cs, 4) + ":" + hex(regs.saved_eip & 0xFFFF, 4);
}

}  // namespace emu::x86
