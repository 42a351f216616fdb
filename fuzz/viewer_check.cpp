// SPDX-License-Identifier: MIT
#include "fuzz/viewer_check.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>

#include "emu/native/native_viewer.h"
#include "emu/pc.h"
#include "host/harness/scripted_run.h"
#include "machine/ports.h"
#include "text/text.h"
#include "viewer/view_state.h"

namespace rowscan::fuzz {

namespace {

constexpr uint8_t BLANK = 0x20;
constexpr size_t NUL_SEARCH_LIMIT = 0xFFFF;  // GET_END's string scan stops there
constexpr uint32_t SCREEN_BYTES = 25 * ROW_BYTES;
constexpr int MAX_SCANLINES_PER_FRAME = TOP_SPEED;

#if defined(__SANITIZE_ADDRESS__)
constexpr bool ADDRESS_SANITIZER = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool ADDRESS_SANITIZER = true;
#else
constexpr bool ADDRESS_SANITIZER = false;
#endif
#else
constexpr bool ADDRESS_SANITIZER = false;
#endif

// The checker's own loops need neither the sanitizers nor coverage feedback: they read only
// inside the buffer by construction, and their branches would only distract the fuzzer.
#if defined(__clang__)
#define CHECKER_LOOP __attribute__((no_sanitize("address", "undefined", "coverage")))
#else
#define CHECKER_LOOP
#endif

uint64_t total_cycles = 0;

// libFuzzer leaves through exit(), so this reaches the log at the end of a fuzzing run.
struct Summary {
    ~Summary()
    {
        if (total_cycles != 0)
            std::fprintf(stderr, "viewer cycles checked: %" PRIu64 "\n", total_cycles);
    }
} summary;

std::string describe(const ViewState& s)
{
    char text[160];
    std::snprintf(text, sizeof text, "HC=%u YA=%u YS=%u FK=%u DIR=%u DC=%u LC=%u SL=%u END=%u",
                  s.HCOUNT, s.Y_ADD, s.Y_SUB, s.FUKKA, s.SCR_DIR, s.DUM_COUNT, s.LINE_COUNT,
                  s.START_LINE, s.END_LINE);
    return text;
}

// Scanlines from the top of the sheet to the top of the screen; the row before the sheet is -1.
int scanline_position(const ViewState& s)
{
    const int row = s.LINE_COUNT == ROW_BEFORE_SHEET ? -1 : s.LINE_COUNT / ROW_BYTES;
    return row * SCANLINES_PER_ROW + s.HCOUNT;
}

class Checker final : public CycleSink {
public:
    Checker(const emu::Pc& pc, const ExactBuffer& buffer) : pc_(pc), buffer_(buffer) {}

    void on_start(const StartReport& r) override
    {
        where_ = "at start";
        check_ranges(r.state);
        check_end_line(r.state.END_LINE);
        if (r.state.LINE_COUNT != 0 || r.state.START_LINE != 0)
            fail_here("the view does not start at the top", r.state);
        check_page(r.state);
        previous_ = r.state;
        started_ = true;
    }

    void on_cycle(const CycleReport& r) override
    {
        char where[48];
        std::snprintf(where, sizeof where, "cycle %" PRIu64 ", key %02x", r.cycle, r.key);
        where_ = where;
        ++cycles_;
        ++total_cycles;
        const ViewState& s = r.state;
        if (!started_) fail_here("a cycle before start-up finished", s);
        check_ranges(s);
        if (s.END_LINE != previous_.END_LINE) fail_here("END_LINE changed after start-up", s);
        if (s.LINE_COUNT != s.START_LINE) fail_here("LINE_COUNT and START_LINE disagree", s);
        if (s.LINE_COUNT != ROW_BEFORE_SHEET &&
            (s.LINE_COUNT % ROW_BYTES != 0 || s.LINE_COUNT > s.END_LINE)) {
            fail_here(
                "the top row is neither a row of the sheet up to END_LINE nor the row before it",
                s);
        }
        if (r.preset_row_scan_writes != 1) {
            fail_here(
                std::to_string(r.preset_row_scan_writes) + " preset row scan writes in one cycle",
                s);
        }
        if (r.preset_row_scan != s.HCOUNT)
            fail_here("the preset row scan written is not HCOUNT", s);
        const uint64_t copies_due = s.START_LINE != previous_.START_LINE ? 1 : 0;
        if (r.copies != copies_due) {
            fail_here(std::to_string(r.copies) + " copies where the top row " +
                          (copies_due ? "changed" : "stayed"),
                      s);
        }
        const int moved = scanline_position(s) - scanline_position(previous_);
        if (moved > MAX_SCANLINES_PER_FRAME || moved < -MAX_SCANLINES_PER_FRAME) {
            fail_here("moved " + std::to_string(moved) + " scanlines in one frame", s);
        }
        check_page(s);
        previous_ = s;
    }

    void on_script_end() override { script_ended_ = true; }

    uint64_t cycles() const { return cycles_; }
    bool script_ended() const { return script_ended_; }

private:
    [[noreturn]] void fail_here(const std::string& what, const ViewState& s) const
    {
        fail(where_ + ": " + what + " (" + describe(s) + ")");
    }

    void check_ranges(const ViewState& s) const
    {
        if (s.HCOUNT >= SCANLINES_PER_ROW) fail_here("HCOUNT out of 0..15", s);
        if (s.Y_ADD > TOP_SPEED || s.Y_SUB > TOP_SPEED) fail_here("a speed out of 0..16", s);
        if (s.FUKKA < 1 || s.FUKKA > 2) fail_here("FUKKA out of 1..2", s);
        if (s.DUM_COUNT > 2) fail_here("DUM_COUNT out of 0..2", s);
        if (s.SCR_DIR > 1) fail_here("SCR_DIR neither 0 nor 1", s);
    }

    // The forward stop must be a row start inside the buffer, and at the stop the row holding
    // the sheet's end (its NUL, or the scan limit) must be on screen.
    void check_end_line(uint16_t end_line) const
    {
        const size_t limit = buffer_.size() < NUL_SEARCH_LIMIT ? buffer_.size() : NUL_SEARCH_LIMIT;
        const void* nul = limit ? std::memchr(buffer_.data(), 0, limit) : nullptr;
        const size_t scanned =
            nul ? static_cast<size_t>(static_cast<const uint8_t*>(nul) - buffer_.data()) + 1
                : limit;
        ViewState s{};
        s.END_LINE = end_line;
        if (end_line % ROW_BYTES != 0) fail_here("END_LINE is not a row start", s);
        if (end_line > scanned) fail_here("END_LINE lies past the end of the sheet", s);
        if (scanned - end_line >= SCREEN_BYTES)
            fail_here("at the forward stop the sheet's end is off screen", s);
    }

    // The 27 rows in text memory are the buffer from START_LINE on, blanks where the source lies
    // outside it (the row before the sheet, the cells past the buffer's end), all green on black.
    // Checked every cycle, so a stray write shows even in a cycle without a copy.
    void check_page(const ViewState& s)
    {
        if (!expected_page_for_ || *expected_page_for_ != s.START_LINE) {
            make_expected_page(s.START_LINE);
            expected_page_for_ = s.START_LINE;
        }
        const uint8_t* memory = pc_.vga.text_memory();
        if (std::memcmp(memory, expected_page_, sizeof expected_page_) != 0) {
            const auto mismatch =
                std::mismatch(memory, memory + sizeof expected_page_, expected_page_);
            fail_here("text memory byte " + std::to_string(mismatch.first - memory) +
                          " is not the buffer's",
                      s);
        }
    }

    CHECKER_LOOP void make_expected_page(uint16_t start_line)
    {
        for (uint32_t cell = 0; cell < PAGE_CELLS; ++cell) {
            uint8_t expected = BLANK;
            if (start_line == ROW_BEFORE_SHEET) {
                if (cell >= ROW_BYTES && cell - ROW_BYTES < buffer_.size())
                    expected = buffer_.data()[cell - ROW_BYTES];
            } else if (start_line + cell < buffer_.size()) {
                expected = buffer_.data()[start_line + cell];
            }
            expected_page_[2 * cell] = expected;
            expected_page_[2 * cell + 1] = BUILT_TEXT_ATTRIBUTE;
        }
    }

    const emu::Pc& pc_;
    const ExactBuffer& buffer_;
    std::string where_;
    ViewState previous_{};
    uint8_t expected_page_[2 * PAGE_CELLS] = {};
    std::optional<uint16_t> expected_page_for_;
    bool started_ = false;
    bool script_ended_ = false;
    uint64_t cycles_ = 0;
};

// Cycles up to and including the first Esc, or all of them; and whether there is an Esc.
std::pair<uint64_t, bool> cycles_until_esc(const KeyScript& script)
{
    uint64_t cycles = 0;
    for (const KeyScript::Run& run : script.runs()) {
        if (run.byte == SCAN_ESC) return {cycles + 1, true};
        cycles += run.cycles;
    }
    return {cycles, false};
}

}  // namespace

ExactBuffer::ExactBuffer(const uint8_t* bytes, size_t size) : size_(size)
{
    if (ADDRESS_SANITIZER) {
        data_ = new uint8_t[size];
    } else {
        const size_t page = static_cast<size_t>(::sysconf(_SC_PAGESIZE));
        const size_t data_pages = (size + page - 1) / page;
        mapping_bytes_ = (data_pages + 1) * page;
        mapping_ = ::mmap(nullptr, mapping_bytes_, PROT_READ | PROT_WRITE,
                          MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (mapping_ == MAP_FAILED) fail("cannot map the sheet buffer");
        uint8_t* guard = static_cast<uint8_t*>(mapping_) + data_pages * page;
        if (::mprotect(guard, page, PROT_NONE) != 0)
            fail("cannot protect the page after the sheet buffer");
        data_ = guard - size;
    }
    if (size != 0) std::memcpy(data_, bytes, size);
}

ExactBuffer::ExactBuffer(ExactBuffer&& other) noexcept
    : data_(other.data_),
      size_(other.size_),
      mapping_(other.mapping_),
      mapping_bytes_(other.mapping_bytes_)
{
    other.data_ = nullptr;
    other.mapping_ = nullptr;
}

ExactBuffer::~ExactBuffer()
{
    if (mapping_) {
        ::munmap(mapping_, mapping_bytes_);
    } else {
        delete[] data_;
    }
}

ExactBuffer builtin_sheet_buffer() { return ExactBuffer(TEXT, TEXT_SIZE); }

ExactBuffer sheet_buffer_around(const uint8_t* sheet, size_t sheet_size)
{
    std::string bytes(reinterpret_cast<const char*>(sheet), sheet_size);
    bytes.push_back('\0');
    bytes.append(TEXT_TAIL_SPACES, ' ');
    return ExactBuffer(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

void run_viewer_checked(const ExactBuffer& buffer, const KeyScript& script)
{
    emu::VirtualClock clock;
    emu::Pc pc(clock);
    Checker checker(pc, buffer);
    std::optional<int> return_code;
    {
        ScriptedRun run(
            pc, script, [] { return VIEW_STATE; }, checker);
        return_code = emu::run_native_viewer(pc, buffer.data(), buffer.size());
    }
    const auto [cycles_due, ends_with_esc] = cycles_until_esc(script);
    if (checker.cycles() != cycles_due) {
        fail("ran " + std::to_string(checker.cycles()) + " cycles of a script due to run " +
             std::to_string(cycles_due));
    }
    if (ends_with_esc) {
        if (!return_code || *return_code != 0)
            fail("Esc did not end the program with return code 0");
        if (pc.pic.mask() != 0x00) fail("the exit left interrupts masked");
    } else {
        if (return_code) fail("the program ended without Esc");
        if (!checker.script_ended()) fail("the run stopped before the script ran out");
    }
}

KeyScript script_from(const std::string& text)
{
    std::string error;
    std::optional<KeyScript> script = KeyScript::parse(text, &error);
    if (!script) fail("composed key script does not parse: " + error);
    return *script;
}

void fail(const std::string& what)
{
    std::fprintf(stderr, "rowscan fuzz check failed: %s\n", what.c_str());
    std::fflush(stderr);
    std::abort();
}

uint64_t cycles_checked() { return total_cycles; }

}  // namespace rowscan::fuzz
