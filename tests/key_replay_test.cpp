// SPDX-License-Identifier: MIT
// Keys recorded from the keyboard port and played into it: the run-length writing of a
// recording; a viewer driven by keys pressed at the emulated keyboard in time, recorded and played
// back as a key script, ending where the live run ended; and a script played into a viewer that
// runs on its own (as the page plays one), showing at every retrace the picture the scripted run
// shows after as many cycles.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "emu/clock.h"
#include "emu/native/native_viewer.h"
#include "emu/pc.h"
#include "host/harness/key_player.h"
#include "host/harness/key_recording.h"
#include "host/harness/key_script.h"
#include "host/harness/scripted_run.h"
#include "host/keys/key_policy.h"
#include "machine/ports.h"
#include "tests/equivalence_scripts.h"
#include "tests/viewer_run.h"
#include "viewer/view_state.h"

namespace {

using rowscan::KeyRecording;
using rowscan::KeyScript;

struct Bytes {
    uint8_t byte;
    uint64_t cycles;
};

struct WritingCase {
    const char* name;
    std::vector<Bytes> added;
    const char* text;
};

const WritingCase WRITING_CASES[] = {
    {"nothing", {}, ""},
    {"one cycle", {{0x9C, 1}}, "9C\n"},
    {"a run", {{0x51, 40}}, "51*40\n"},
    {"runs of one byte join", {{0x50, 3}, {0x50, 1}, {0x50, 6}}, "50*10\n"},
    {"a change of byte is a new token",
     {{0x9C, 2}, {0xE0, 1}, {0x50, 30}, {0x01, 1}},
     "9C*2 E0 50*30 01\n"},
    {"hex digits in upper case, zero kept", {{0x0A, 1}, {0xFF, 2}, {0x00, 1}}, "0A FF*2 00\n"},
    {"a count of nothing adds nothing", {{0x51, 0}, {0x49, 2}, {0x49, 0}}, "49*2\n"},
    {"the longest count a token holds", {{0x00, 4'294'967'295u}}, "00*4294967295\n"},
    {"a longer run splits", {{0x00, 4'294'967'296u}}, "00*4294967295 00\n"},
    {"a run of twice the most",
     {{0xD0, 8'589'934'591u}, {0x01, 1}},
     "D0*4294967295 D0*4294967295 D0 01\n"},
};

TEST(KeyRecording, WritesRunsAsTokens)
{
    for (const WritingCase& c : WRITING_CASES) {
        SCOPED_TRACE(c.name);
        KeyRecording recording;
        uint64_t cycles = 0;
        for (const Bytes& b : c.added) {
            recording.add(b.byte, b.cycles);
            cycles += b.cycles;
        }
        EXPECT_EQ(recording.script_text(), c.text);
        EXPECT_EQ(recording.cycles(), cycles);
    }
}

// What the writer writes, the script reader reads back as the same bytes, and lines stay short
// however many tokens there are.
TEST(KeyRecording, ReadsBackAsTheSameCyclesOnShortLines)
{
    KeyRecording recording;
    std::vector<uint8_t> bytes;
    uint32_t seed = 12345;
    for (int i = 0; i < 3000; ++i) {
        seed = seed * 1103515245u + 12345u;
        const auto byte = static_cast<uint8_t>(seed >> 24 & 0x7);  // few bytes: runs happen
        const uint64_t cycles = 1 + (seed >> 8 & 0x3) * (seed >> 12 & 0xFF);
        recording.add(byte, cycles);
        bytes.insert(bytes.end(), cycles, byte);
    }
    const std::string text = recording.script_text();
    size_t line_start = 0, lines = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\n') continue;
        EXPECT_LE(i - line_start, KeyRecording::LINE_COLUMNS) << "line " << lines + 1;
        EXPECT_NE(text[line_start], ' ');
        EXPECT_NE(text[i - 1], ' ');
        line_start = i + 1;
        ++lines;
    }
    EXPECT_EQ(line_start, text.size()) << "the text ends in a newline";
    EXPECT_GT(lines, 10u);

    std::string error;
    const std::optional<KeyScript> script = KeyScript::parse(text, &error);
    ASSERT_TRUE(script) << error;
    EXPECT_EQ(script->total_cycles(), bytes.size());
    KeyScript::Cursor cursor(*script);
    for (size_t i = 0; i < bytes.size(); ++i) {
        const std::optional<uint8_t> next = cursor.next();
        ASSERT_TRUE(next) << "cycle " << i + 1;
        ASSERT_EQ(*next, bytes[i]) << "cycle " << i + 1;
    }
    EXPECT_FALSE(cursor.next());
    // Runs kept as they were made: each one token, or as many as its length needs.
    ASSERT_EQ(script->runs().size(), recording.runs().size());
}

// Virtual time in which things happen at their moments: keys pressed and released at the
// emulated keyboard as a host would, Esc put at the port as the window does when it is closed.
class TypingClock final : public emu::Clock {
public:
    struct Event {
        emu::Nanoseconds at_ns;
        std::function<void()> happen;
    };
    explicit TypingClock(std::vector<Event> events) : events_(std::move(events)) {}

    emu::Nanoseconds now_ns() const override { return now_ns_; }
    void wait_until(emu::Nanoseconds t_ns) override
    {
        while (next_ < events_.size() && events_[next_].at_ns <= t_ns) {
            now_ns_ = std::max(now_ns_, events_[next_].at_ns);
            events_[next_++].happen();
        }
        now_ns_ = std::max(now_ns_, t_ns);
    }

private:
    std::vector<Event> events_;
    size_t next_ = 0;
    emu::Nanoseconds now_ns_ = 0;
};

constexpr emu::Nanoseconds MS = 1'000'000;

struct Session {
    const char* name;
    // What a host does to the keyboard: a host key down or up at a moment.
    struct Key {
        emu::Nanoseconds at_ms;
        rowscan::keys::HostKey key;
        bool down;
    };
    std::vector<Key> keys;
    emu::Nanoseconds ends_at_ms;
    bool ends_by_esc;  // else the machine halts, as for a new sheet
};

using rowscan::keys::HostKey;
const Session SESSIONS[] = {
    {"nothing pressed", {}, 300, false},
    {"Down held past the typematic delay",
     {{200, HostKey::down, true}, {1500, HostKey::down, false}},
     1900,
     false},
    {"PgDn held, coasting, Up tapped, then closed",
     {{100, HostKey::page_down, true},
      {900, HostKey::page_down, false},
      {1600, HostKey::up, true},
      {1650, HostKey::up, false},
      {1700, HostKey::up, true},
      {1760, HostKey::up, false},
      {1800, HostKey::keypad_3, true},
      {2400, HostKey::keypad_3, false}},
     3200,
     true},
    {"keys the viewer ignores, and two at once",
     {{100, HostKey::a, true},
      {150, HostKey::page_down, true},
      {700, HostKey::left_shift, true},
      {800, HostKey::page_down, false},
      {820, HostKey::left_shift, false},
      {900, HostKey::a, false},
      {1000, HostKey::page_up, true},
      {1300, HostKey::page_up, false}},
     2000,
     true},
};

// The live run and the replay of its recording leave the viewer in one state, with the same
// picture in text memory and the same preset row scan; replayed, the recording takes just as
// many cycles, and a run closed by Esc ends in the exit sequence alike.
TEST(KeyReadRecorder, ReplaysToWhereTheLiveRunEnded)
{
    const std::vector<uint8_t>& sheet = rowscan::testing::builtin_sheet_buffer();
    for (const Session& session : SESSIONS) {
        SCOPED_TRACE(session.name);
        emu::Pc* machine = nullptr;
        std::vector<TypingClock::Event> events;
        for (const Session::Key& k : session.keys) {
            const emu::KeyCode code = *rowscan::keys::pc_key_for(k.key);
            events.push_back({k.at_ms * MS, [&machine, code, down = k.down] {
                                  if (down) {
                                      machine->keyboard.press(code);
                                  } else {
                                      machine->keyboard.release(code);
                                  }
                              }});
        }
        events.push_back({session.ends_at_ms * MS, [&machine, &session] {
                              if (session.ends_by_esc) {
                                  machine->kbc.put_byte(SCAN_ESC);
                              } else {
                                  machine->halt();
                              }
                          }});
        TypingClock clock(std::move(events));
        emu::Pc pc(clock);
        machine = &pc;
        std::string text;
        uint64_t recorded_cycles = 0;
        std::optional<int> live_code;
        {
            rowscan::KeyReadRecorder recorder(pc);
            live_code = emu::run_native_viewer(pc, sheet.data(), sheet.size());
            text = recorder.recorded().script_text();
            recorded_cycles = recorder.recorded().cycles();
        }
        const ViewState live_state = VIEW_STATE;
        const uint32_t live_top = rowscan::hash_top_of_text_memory(pc.vga);
        const uint8_t live_preset = pc.vga.crtc(CRTC_PRESET_ROW_SCAN);
        // A cycle a frame.
        const auto frames = static_cast<double>(session.ends_at_ms) * 70.0866 / 1000;
        EXPECT_NEAR(static_cast<double>(recorded_cycles), frames, 2.0);
        EXPECT_EQ(live_code.has_value(), session.ends_by_esc);

        rowscan::testing::ViewerRun replay;
        replay.run(text, sheet);
        ASSERT_EQ(replay.cycles.size(), recorded_cycles) << text;
        EXPECT_EQ(replay.return_code, live_code);
        if (session.ends_by_esc) {
            EXPECT_EQ(replay.cycles.back().key, SCAN_ESC);
        }
        // The keys took the view somewhere, so ending alike says something.
        EXPECT_EQ(live_state.LINE_COUNT != 0 || live_state.HCOUNT != 0, !session.keys.empty());
        const ViewState& replayed = VIEW_STATE;
        EXPECT_EQ(replayed.LINE_COUNT, live_state.LINE_COUNT) << text;
        EXPECT_EQ(replayed.START_LINE, live_state.START_LINE);
        EXPECT_EQ(replayed.HCOUNT, live_state.HCOUNT);
        EXPECT_EQ(replayed.Y_ADD, live_state.Y_ADD);
        EXPECT_EQ(replayed.Y_SUB, live_state.Y_SUB);
        EXPECT_EQ(replayed.FUKKA, live_state.FUKKA);
        EXPECT_EQ(replayed.SCR_DIR, live_state.SCR_DIR);
        EXPECT_EQ(replayed.DUM_COUNT, live_state.DUM_COUNT);
        EXPECT_EQ(rowscan::hash_top_of_text_memory(replay.pc.vga), live_top);
        EXPECT_EQ(replay.pc.vga.crtc(CRTC_PRESET_ROW_SCAN), live_preset);
    }
}

// What a retrace start shows: the keys read by then, and the picture (text memory's top, the
// start address and the preset row scan the frame latched).
struct Shown {
    uint64_t keys_read;
    uint32_t top;
    uint8_t start_high, start_low, preset_row_scan;
    bool operator==(const Shown& o) const
    {
        return keys_read == o.keys_read && top == o.top && start_high == o.start_high &&
               start_low == o.start_low && preset_row_scan == o.preset_row_scan;
    }
};

std::ostream& operator<<(std::ostream& out, const Shown& s)
{
    return out << "{keys " << s.keys_read << ", top " << s.top << ", preset "
               << int{s.preset_row_scan} << "}";
}

class RetraceLog final : public emu::RetraceListener {
public:
    explicit RetraceLog(std::function<uint64_t()> keys_read) : keys_read_(std::move(keys_read)) {}
    void on_retrace_start(emu::Vga& vga) override
    {
        shown.push_back({keys_read_(), rowscan::hash_top_of_text_memory(vga),
                         vga.crtc(CRTC_START_ADDRESS_HIGH), vga.crtc(CRTC_START_ADDRESS_LOW),
                         vga.latched_preset_row_scan()});
        if (halt_next) machine->halt();
    }
    std::vector<Shown> shown;
    emu::Pc* machine = nullptr;
    bool halt_next = false;

private:
    std::function<uint64_t()> keys_read_;
};

// Played into a viewer that runs on until it is stopped, a script shows at each retrace what the
// scripted run (rowscan-trace, rowscan-shot) shows there: the same pictures after the same number
// of keys, frame for frame, and at the end the picture of the whole script.
TEST(KeyPlayer, ShowsTheScriptedRunsPictures)
{
    const std::vector<uint8_t>& sheet = rowscan::testing::builtin_sheet_buffer();
    std::vector<rowscan::testing::EquivalenceCase> cases =
        rowscan::testing::equivalence_edge_cases();
    cases.push_back({"random play", rowscan::testing::random_script(7, 3000, false)});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string error;
        const std::optional<KeyScript> script = KeyScript::parse(c.script, &error);
        ASSERT_TRUE(script) << error;

        struct Scripted final : rowscan::CycleSink {
        } no_reports;
        emu::VirtualClock scripted_clock;
        emu::Pc scripted_pc(scripted_clock);
        std::optional<int> scripted_code;
        std::vector<Shown> scripted;
        {
            rowscan::ScriptedRun run(
                scripted_pc, *script, [] { return VIEW_STATE; }, no_reports);
            RetraceLog log([&run] { return run.cycles_run() == 0 ? 0 : run.cycles_run() - 1; });
            scripted_pc.vga.set_retrace_listener(&log);
            scripted_code = emu::run_native_viewer(scripted_pc, sheet.data(), sheet.size());
            scripted_pc.vga.set_retrace_listener(nullptr);
            scripted = log.shown;
            // As rowscan-shot takes the last picture: at the retrace after the run stopped.
            scripted_clock.wait_until(
                scripted_pc.vga.next_retrace_start_after(scripted_clock.now_ns()));
            if (!scripted_code) {
                scripted.push_back({script->total_cycles(),
                                    rowscan::hash_top_of_text_memory(scripted_pc.vga),
                                    scripted_pc.vga.crtc(CRTC_START_ADDRESS_HIGH),
                                    scripted_pc.vga.crtc(CRTC_START_ADDRESS_LOW),
                                    scripted_pc.vga.latched_preset_row_scan()});
            }
        }

        emu::VirtualClock clock;
        emu::Pc pc(clock);
        std::optional<int> played_code;
        std::vector<Shown> played;
        bool ended = false;
        {
            rowscan::KeyPlayer* player_at = nullptr;
            RetraceLog log([&player_at] { return player_at->keys_read(); });
            log.machine = &pc;
            rowscan::KeyPlayer player(pc, *script, [&] {
                ended = true;
                log.halt_next = true;  // once the last cycle's picture is on screen
            });
            player_at = &player;
            pc.vga.set_retrace_listener(&log);
            played_code = emu::run_native_viewer(pc, sheet.data(), sheet.size());
            pc.vga.set_retrace_listener(nullptr);
            played = log.shown;
            EXPECT_LE(player.keys_read(), player.script_cycles());
        }
        // A script that ends in Esc ends the viewer there, in both.
        EXPECT_EQ(played_code, scripted_code);
        EXPECT_EQ(ended, !scripted_code.has_value());
        ASSERT_EQ(played.size(), scripted.size());
        for (size_t i = 0; i < played.size(); ++i)
            ASSERT_EQ(played[i], scripted[i]) << "retrace " << i + 1;
        if (!scripted_code) {
            EXPECT_EQ(played.back().keys_read, script->total_cycles());
        }
    }
}

}  // namespace
