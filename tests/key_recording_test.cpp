// SPDX-License-Identifier: MIT
// Keys recorded from the keyboard port: the run-length writing of a recording, and a viewer
// driven by keys pressed at the emulated keyboard in time, recorded and played back as a key
// script, ending where the live run ended.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "emu/clock.h"
#include "emu/native/native_viewer.h"
#include "emu/pc.h"
#include "host/harness/key_recording.h"
#include "host/harness/key_script.h"
#include "host/harness/scripted_run.h"
#include "host/keys/key_policy.h"
#include "machine/ports.h"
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

}  // namespace
