// SPDX-License-Identifier: MIT
// The keyboard and its controller as timelines: keys go down and up at given moments, and a
// program polls the controller; what matters is which bytes each poll finds, and when. Then the
// viewer itself on the emulated PC with keys held, and the host's keys mapped to set 1.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <set>
#include <vector>

#include "emu/native/native_viewer.h"
#include "emu/pc.h"
#if ROWSCAN_HAVE_SDL_KEYMAP
#include "frontends/window/sdl_keymap.h"
#include "host/keys/key_policy.h"
#endif
#include "machine/ports.h"
#include "viewer/view_state.h"

namespace {

using emu::EXTENDED_KEY;
using emu::KeyCode;
using emu::Nanoseconds;

constexpr KeyCode KEY_A = 0x1E;
constexpr KeyCode KEY_S = 0x1F;
constexpr KeyCode KEY_D = 0x20;
constexpr KeyCode KEYPAD_3 = 0x51;  // PgDn on the keypad, NumLock off
constexpr KeyCode GREY_PGDN = EXTENDED_KEY | 0x51;
constexpr KeyCode GREY_UP = EXTENDED_KEY | 0x48;
constexpr KeyCode KEY_ESC = 0x01;

constexpr double DELAY_MS = 500.0;
constexpr double PERIOD_MS = 1000.0 / 10.9;  // 91.74 ms
constexpr double FRAME_MS =
    1000.0 * emu::vga_timing::DOTS_PER_FRAME / emu::vga_timing::DOT_CLOCK_HZ;

Nanoseconds ns(double ms) { return static_cast<Nanoseconds>(ms * 1e6); }

struct KeyEvent {
    double ms;
    bool down;
    KeyCode key;
};

struct Arrival {
    double ms;
    uint8_t byte;
};

// A keyboard on a machine of its own, and a program polling its controller.
struct Timeline {
    emu::VirtualClock clock;
    emu::Pc pc{clock};

    double now_ms() const { return static_cast<double>(clock.now_ns()) / 1e6; }

    void apply(const KeyEvent& e)
    {
        clock.wait_until(ns(e.ms));
        if (e.down) {
            pc.keyboard.press(e.key);
        } else {
            pc.keyboard.release(e.key);
        }
    }

    // Plays the events, polling the status port every step_ms until until_ms and reading the
    // data port whenever it says a byte is there: every byte the keyboard sends, with the moment
    // it was found.
    std::vector<Arrival> poll_status(std::vector<KeyEvent> events, double until_ms,
                                     double step_ms = 0.25)
    {
        std::vector<Arrival> found;
        size_t next = 0;
        for (double t = 0; t <= until_ms; t += step_ms) {
            while (next < events.size() && events[next].ms <= t) apply(events[next++]);
            clock.wait_until(ns(t));
            if (KBC_STATUS_OUTPUT_FULL & pc.bus.in(PORT_KBC_STATUS)) {
                found.push_back({now_ms(), pc.bus.in(PORT_KBC_DATA)});
            }
        }
        return found;
    }

    // Plays the events, reading the data port once a frame as the viewer does (no status check):
    // the byte each frame's read finds.
    std::vector<uint8_t> poll_per_frame(std::vector<KeyEvent> events, int frames)
    {
        std::vector<uint8_t> found;
        size_t next = 0;
        for (int f = 0; f < frames; ++f) {
            const double t = f * FRAME_MS;
            while (next < events.size() && events[next].ms <= t) apply(events[next++]);
            clock.wait_until(ns(t));
            found.push_back(pc.bus.in(PORT_KBC_DATA));
        }
        return found;
    }
};

std::vector<double> times_of(const std::vector<Arrival>& arrivals, uint8_t byte)
{
    std::vector<double> times;
    for (const Arrival& a : arrivals) {
        if (a.byte == byte) times.push_back(a.ms);
    }
    return times;
}

std::vector<uint8_t> bytes_of(const std::vector<Arrival>& arrivals)
{
    std::vector<uint8_t> bytes;
    bytes.reserve(arrivals.size());
    for (const Arrival& a : arrivals) bytes.push_back(a.byte);
    return bytes;
}

// --- typematic -------------------------------------------------------------------------------

TEST(Typematic, AHeldKeyRepeatsAfterHalfASecondTenPointNineTimesASecond)
{
    Timeline t;
    const auto found = t.poll_status({{0, true, KEY_A}, {1500, false, KEY_A}}, 1700);
    const std::vector<double> makes = times_of(found, 0x1E);
    // The press, then repeats at 500 ms and every 91.74 ms while held: 500 + 10 periods < 1500.
    ASSERT_EQ(makes.size(), 1u + 11u);
    EXPECT_NEAR(makes[0], 0, 0.3);
    EXPECT_NEAR(makes[1], DELAY_MS, 0.3);
    for (size_t i = 2; i < makes.size(); ++i)
        EXPECT_NEAR(makes[i] - makes[i - 1], PERIOD_MS, 0.3) << i;
    EXPECT_NEAR(1000.0 * static_cast<double>(makes.size() - 2) / (makes.back() - makes[1]), 10.9,
                0.01);
    // The break, once, at the release, and nothing after it.
    EXPECT_EQ(times_of(found, 0x9E), std::vector<double>{1500});
    EXPECT_EQ(found.back().byte, 0x9E);
}

TEST(Typematic, OnlyTheLastKeyPressedRepeatsAndItsReleaseStopsRepeatingEvenWithOthersHeld)
{
    Timeline t;
    const auto found = t.poll_status(
        {{0, true, KEY_A}, {300, true, KEY_S}, {1200, false, KEY_S}, {1600, false, KEY_A}}, 1800);
    // A is never repeated: S, pressed at 300 ms, took over before A's delay ran out.
    EXPECT_EQ(times_of(found, 0x1E), std::vector<double>{0});
    const std::vector<double> s_makes = times_of(found, 0x1F);
    ASSERT_GE(s_makes.size(), 2u);
    EXPECT_NEAR(s_makes[1], 300 + DELAY_MS, 0.3);
    EXPECT_EQ(s_makes.size(), 1u + 5u);  // 800, 891.7, 983.5, 1075.2, 1166.9
    // Releasing S leaves A held but silent until its own release.
    EXPECT_EQ(bytes_of(found).back(), 0x9E);
    EXPECT_EQ(times_of(found, 0x9F), std::vector<double>{1200});
    EXPECT_EQ(times_of(found, 0x9E), std::vector<double>{1600});
}

TEST(Typematic, ReleasingAKeyThatIsNotRepeatingLeavesTheRepeatRunning)
{
    Timeline t;
    const auto found =
        t.poll_status({{0, true, KEY_A}, {100, true, KEY_S}, {400, false, KEY_A}}, 900);
    EXPECT_EQ(times_of(found, 0x9E), std::vector<double>{400});
    const std::vector<double> s_makes = times_of(found, 0x1F);
    ASSERT_EQ(s_makes.size(), 1u + 4u);  // 100, then 600, 691.7, 783.5, 875.2
    EXPECT_NEAR(s_makes[1], 100 + DELAY_MS, 0.3);
}

TEST(Typematic, TheHostsOwnRepeatsDoNotRestartTheDelay)
{
    // Hosts report a held key again and again; the keyboard's timing must not notice.
    Timeline t;
    const auto found = t.poll_status(
        {{0, true, KEY_D}, {250, true, KEY_D}, {450, true, KEY_D}, {560, false, KEY_D}}, 700);
    EXPECT_EQ(bytes_of(found), (std::vector<uint8_t>{0x20, 0x20, 0xA0}));
    EXPECT_NEAR(found[1].ms, DELAY_MS, 0.3);
}

TEST(Typematic, LosingFocusLetsEveryKeyUpAndStopsTheRepeat)
{
    Timeline t;
    t.poll_status({{0, true, KEY_A}, {10, true, GREY_PGDN}}, 100);
    t.pc.keyboard.release_all();
    const auto found = t.poll_status({}, 1500);
    std::vector<uint8_t> bytes = bytes_of(found);
    std::sort(bytes.begin(), bytes.end());
    EXPECT_EQ(bytes, (std::vector<uint8_t>{0x9E, 0xD1, 0xE0}));
    EXPECT_EQ(t.pc.keyboard.keys_down(), 0u);
}

// --- scan codes on the wire ------------------------------------------------------------------

TEST(ScanCodes, EachKeySendsItsSetOneSequence)
{
    struct Case {
        const char* name;
        KeyCode key;
        std::vector<uint8_t> make, brk;
    };
    const Case cases[] = {
        {"Esc", KEY_ESC, {0x01}, {0x81}},
        {"keypad 8", 0x48, {0x48}, {0xC8}},
        {"keypad 2", 0x50, {0x50}, {0xD0}},
        {"keypad 9", 0x49, {0x49}, {0xC9}},
        {"keypad 3", KEYPAD_3, {0x51}, {0xD1}},
        {"grey Up", GREY_UP, {0xE0, 0x48}, {0xE0, 0xC8}},
        {"grey Down", EXTENDED_KEY | 0x50, {0xE0, 0x50}, {0xE0, 0xD0}},
        {"grey PgUp", EXTENDED_KEY | 0x49, {0xE0, 0x49}, {0xE0, 0xC9}},
        {"grey PgDn", GREY_PGDN, {0xE0, 0x51}, {0xE0, 0xD1}},
        {"right Ctrl", EXTENDED_KEY | 0x1D, {0xE0, 0x1D}, {0xE0, 0x9D}},
        {"Print Screen", emu::KEY_PRINT_SCREEN, {0xE0, 0x2A, 0xE0, 0x37}, {0xE0, 0xB7, 0xE0, 0xAA}},
        {"Pause", emu::KEY_PAUSE, {0xE1, 0x1D, 0x45, 0xE1, 0x9D, 0xC5}, {}},
    };
    for (const Case& c : cases) {
        Timeline t;
        // Released before its delay is over: no repeats, just the make and the break.
        const auto found = t.poll_status({{0, true, c.key}, {200, false, c.key}}, 300);
        std::vector<uint8_t> expected = c.make;
        expected.insert(expected.end(), c.brk.begin(), c.brk.end());
        EXPECT_EQ(bytes_of(found), expected) << c.name;
    }
}

TEST(ScanCodes, PauseNeverRepeatsAndEndsTheRepeatOfTheKeyBeforeIt)
{
    Timeline t;
    const auto found = t.poll_status({{0, true, KEY_A}, {100, true, emu::KEY_PAUSE}}, 1500);
    EXPECT_EQ(bytes_of(found), (std::vector<uint8_t>{0x1E, 0xE1, 0x1D, 0x45, 0xE1, 0x9D, 0xC5}));
}

TEST(ScanCodes, AtFrameRateAGreyKeysRepeatsShowTheirPrefixForOneFrameAndTheKeypadsDoNot)
{
    // The viewer reads port 60h once a frame. The byte after E0h moves in only after E0h has
    // been read, so each repeat of a grey key costs one frame showing E0h.
    struct Case {
        KeyCode key;
        size_t prefix_frames;
    };
    const int frames = static_cast<int>(1500 / FRAME_MS);  // held for 1.5 s
    const size_t repeats = 1 + static_cast<size_t>((frames * FRAME_MS - DELAY_MS) / PERIOD_MS);
    for (const Case& c : {Case{GREY_PGDN, 1 + repeats}, Case{KEYPAD_3, 0}}) {
        Timeline t;
        const std::vector<uint8_t> seen = t.poll_per_frame({{1, true, c.key}}, frames + 1);
        EXPECT_EQ(static_cast<size_t>(std::count(seen.begin(), seen.end(), 0xE0)), c.prefix_frames)
            << c.key;
        for (size_t f = 1; f < seen.size(); ++f) {
            EXPECT_TRUE(seen[f] == 0x51 || seen[f] == 0xE0) << "frame " << f;
            if (seen[f] == 0xE0) {
                EXPECT_EQ(seen[f + 1 < seen.size() ? f + 1 : f - 1], 0x51) << "frame " << f;
            }
        }
        EXPECT_EQ(seen[0], 0x9C);  // the first read, before the key went down
    }
}

// --- the controller passes one byte at a time ---------------------------------------------

TEST(Controller, BytesMoveInOneAtATimeOnlyAfterTheLastWasRead)
{
    Timeline t;
    t.apply({0, true, KEY_A});
    t.apply({0, true, GREY_UP});
    t.apply({0, true, KEY_S});
    t.clock.wait_until(ns(50));
    // Reads every 0.1 ms: a byte is read twice while the next one is on its way (0.3 ms), and
    // the order is the order the keys went down.
    std::vector<uint8_t> reads;
    for (int i = 0; i < 16; ++i) {
        reads.push_back(t.pc.bus.in(PORT_KBC_DATA));
        t.clock.wait_until(t.clock.now_ns() + 100'000);
    }
    const std::vector<uint8_t> expected = {0x1E, 0x1E, 0x1E, 0xE0, 0xE0, 0xE0, 0x48, 0x48,
                                           0x48, 0x1F, 0x1F, 0x1F, 0x1F, 0x1F, 0x1F, 0x1F};
    EXPECT_EQ(reads, expected);
}

TEST(Controller, AByteWaitsInTheKeyboardUntilThePortHasBeenRead)
{
    // No read for a second: the first byte sits at the port, the second in the keyboard.
    Timeline t;
    t.apply({0, true, GREY_PGDN});
    t.clock.wait_until(ns(1000));
    EXPECT_TRUE(KBC_STATUS_OUTPUT_FULL & t.pc.bus.in(PORT_KBC_STATUS));
    EXPECT_EQ(t.pc.bus.in(PORT_KBC_DATA), 0xE0);
    EXPECT_FALSE(KBC_STATUS_OUTPUT_FULL & t.pc.bus.in(PORT_KBC_STATUS));
    t.clock.wait_until(ns(1000.3));
    EXPECT_TRUE(KBC_STATUS_OUTPUT_FULL & t.pc.bus.in(PORT_KBC_STATUS));
    EXPECT_EQ(t.pc.bus.in(PORT_KBC_DATA), 0x51);
}

TEST(Controller, AFloodOfKeysKeepsWhatTheFifoHoldsAndNeverHalfAKey)
{
    Timeline t;
    // One byte, then thousands of two-byte codes with nobody reading: the FIFO fills to 15,
    // the next code does not fit whole, and the overrun code FFh stands in for it.
    t.pc.keyboard.press(KEY_D);
    for (int round = 0; round < 1000; ++round) {
        for (KeyCode key : {GREY_UP, GREY_PGDN}) {
            t.pc.keyboard.press(key);
            t.pc.keyboard.release(key);
        }
    }
    EXPECT_EQ(t.pc.keyboard.bytes_dropped(), 1u + 1000u * 8 - 15);
    const std::vector<uint8_t> found = bytes_of(t.poll_status({}, 50, 0.5));
    const std::vector<uint8_t> expected = {0x20, 0xE0, 0x48, 0xE0, 0xC8, 0xE0, 0x51, 0xE0,
                                           0xD1, 0xE0, 0x48, 0xE0, 0xC8, 0xE0, 0x51, 0xFF};
    EXPECT_EQ(found, expected);
}

TEST(Controller, KeysBeyondWhatTheKeyboardTracksAreNotReportedAndCannotRepeat)
{
    Timeline t;
    // 1 to 0, -, =, Backspace, Tab, Q, W: sixteen keys, none of them A.
    for (KeyCode key = 0x02; key < 0x02 + emu::Keyboard::MAX_KEYS_DOWN; ++key)
        t.pc.keyboard.press(key);
    t.poll_status({}, 20);
    t.pc.keyboard.press(KEY_A);  // one too many
    const auto found = t.poll_status({{600, false, KEY_A}}, 2000);
    // Nothing from A, not even a break; the last tracked key goes on repeating.
    EXPECT_TRUE(times_of(found, 0x1E).empty());
    EXPECT_TRUE(times_of(found, 0x9E).empty());
    const uint8_t last = 0x02 + emu::Keyboard::MAX_KEYS_DOWN - 1;
    EXPECT_GT(times_of(found, last).size(), 10u);
}

// --- the viewer with keys held ---------------------------------------------------------------

// Runs the viewer on virtual time and plays key events at retrace starts, sampling the viewer's
// state there (the state after the previous frame's cycle).
struct HeldKeys : emu::RetraceListener {
    emu::VirtualClock clock;
    emu::Pc pc{clock};
    std::vector<KeyEvent> events;
    std::vector<ViewState> states;  // one per retrace start
    std::vector<double> at_ms;
    int frames = 0;
    int exit_request_frame = -1;

    void on_retrace_start(emu::Vga&) override
    {
        const double now = static_cast<double>(clock.now_ns()) / 1e6;
        states.push_back(VIEW_STATE);
        at_ms.push_back(now);
        for (const KeyEvent& e : events) {
            if (e.ms <= now && e.ms > now - FRAME_MS) {
                if (e.down) {
                    pc.keyboard.press(e.key);
                } else {
                    pc.keyboard.release(e.key);
                }
            }
        }
        if (static_cast<int>(states.size()) == exit_request_frame) pc.kbc.put_byte(KEY_ESC);
        if (static_cast<int>(states.size()) >= frames) pc.halt();
    }

    std::optional<int> run()
    {
        pc.vga.set_retrace_listener(this);
        return emu::run_native_viewer(pc);
    }

    // The first sample at which the forward speed is 16 scanlines a frame.
    std::optional<size_t> first_top_speed() const
    {
        for (size_t i = 0; i < states.size(); ++i) {
            if (states[i].Y_ADD == TOP_SPEED) return i;
        }
        return std::nullopt;
    }
};

TEST(ViewerKeys, PgDnHeldFromRestReachesSixteenScanlinesAFrameInAboutHalfASecond)
{
    for (KeyCode key : {GREY_PGDN, KEYPAD_3}) {
        HeldKeys v;
        v.frames = 70;
        v.events = {{1, true, key}};
        v.run();
        const std::optional<size_t> top = v.first_top_speed();
        ASSERT_TRUE(top) << key;
        // Pressed at the first retrace; one unit of speed every second frame: 32 frames, plus
        // the frame the key is read in (and, for the grey key, the frame showing its E0h).
        const double reached_ms = v.at_ms[*top] - v.at_ms[0];
        EXPECT_GE(reached_ms, 32 * FRAME_MS) << key;
        EXPECT_LE(reached_ms, 35 * FRAME_MS) << key;
        // Held on, it stays there: the repeats' E0h frames are grace, not coasting.
        for (size_t i = *top; i < v.states.size(); ++i)
            EXPECT_EQ(v.states[i].Y_ADD, TOP_SPEED) << key << " " << i;
    }
}

TEST(ViewerKeys, ReleasingPgDnLeavesItsBreakCodeAndTheViewCoastsToAStop)
{
    HeldKeys v;
    v.frames = 200;
    v.events = {{1, true, GREY_PGDN}, {700, false, GREY_PGDN}};
    v.run();
    ASSERT_TRUE(v.first_top_speed());
    EXPECT_EQ(v.states.back().Y_ADD, 0);
    // Coasting: one unit every third frame, 16 units, after the release.
    size_t released = 0;
    while (v.at_ms[released] < 700) ++released;
    size_t stopped = released;
    while (v.states[stopped].Y_ADD != 0) ++stopped;
    EXPECT_NEAR(static_cast<double>(stopped - released), 3.0 * TOP_SPEED, 3.0);
}

TEST(ViewerKeys, EscThroughTheKeyboardAndAnExitRequestOverAHeldKeyBothEndWithCodeZero)
{
    {
        HeldKeys v;
        v.frames = 100;
        v.events = {{30, true, KEY_ESC}};
        EXPECT_EQ(v.run(), 0);
        EXPECT_LT(v.states.size(), 5u);
    }
    {
        // A window closing while PgDn repeats: Esc put at the port wins over the keyboard's bytes.
        HeldKeys v;
        v.frames = 200;
        v.events = {{1, true, GREY_PGDN}};
        v.exit_request_frame = 60;
        EXPECT_EQ(v.run(), 0);
        EXPECT_EQ(v.states.size(), 60u);  // the cycle of the request's frame reads it
    }
}

// --- the host's keys -------------------------------------------------------------------------
#if ROWSCAN_HAVE_SDL_KEYMAP

// SDL scancodes are USB HID keyboard usages (page 07h): through the window's adapter and the key
// policy to set 1.
std::optional<KeyCode> key_for_scancode(int usage)
{
    return rowscan::keys::pc_key_for(rowscan::host_key_for_scancode(usage));
}

TEST(SdlKeymap, HostKeysBecomeSetOneWithThePrefixOnlyForTheGreyKeys)
{
    struct Case {
        int usage;
        const char* name;
        KeyCode key;
    };
    const Case cases[] = {
        {0x29, "Escape", 0x01},
        {0x04, "A", 0x1E},
        {0x1D, "Z", 0x2C},
        {0x1E, "1", 0x02},
        {0x27, "0", 0x0B},
        {0x28, "Return", 0x1C},
        {0x2C, "Space", 0x39},
        {0x3A, "F1", 0x3B},
        {0x43, "F10", 0x44},
        {0x44, "F11", 0x57},
        {0x45, "F12", 0x58},
        {0x31, "Backslash", 0x2B},
        {0x32, "Non-US #", 0x2B},
        {0x64, "Non-US \\", 0x56},
        {0xE0, "Left Ctrl", 0x1D},
        {0xE1, "Left Shift", 0x2A},
        {0xE5, "Right Shift", 0x36},
        {0xE2, "Left Alt", 0x38},
        {0x53, "Num Lock", 0x45},
        {0x47, "Scroll Lock", 0x46},
        {0x55, "Keypad *", 0x37},
        {0x60, "Keypad 8", 0x48},
        {0x5A, "Keypad 2", 0x50},
        {0x61, "Keypad 9", 0x49},
        {0x5B, "Keypad 3", 0x51},
        {0x62, "Keypad 0", 0x52},
        {0x63, "Keypad .", 0x53},
        {0x52, "Up", 0xE048},
        {0x51, "Down", 0xE050},
        {0x4B, "Page Up", 0xE049},
        {0x4E, "Page Down", 0xE051},
        {0x50, "Left", 0xE04B},
        {0x4F, "Right", 0xE04D},
        {0x4A, "Home", 0xE047},
        {0x4D, "End", 0xE04F},
        {0x49, "Insert", 0xE052},
        {0x4C, "Delete", 0xE053},
        {0x58, "Keypad Enter", 0xE01C},
        {0x54, "Keypad /", 0xE035},
        {0xE4, "Right Ctrl", 0xE01D},
        {0xE6, "Right Alt", 0xE038},
        {0x46, "Print Screen", emu::KEY_PRINT_SCREEN},
        {0x48, "Pause", emu::KEY_PAUSE},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(key_for_scancode(c.usage), std::optional<KeyCode>(c.key)) << c.name;
    }
    for (int usage : {0, 1, 0x68 /* F13 */, 0x7F /* Mute */, 511, -1, 100000}) {
        EXPECT_FALSE(key_for_scancode(usage)) << usage;
    }
}

TEST(SdlKeymap, NoTwoKeysShareACodeAndEveryCodeIsAMakeCode)
{
    std::set<KeyCode> seen;
    int mapped = 0;
    for (int usage = 0; usage < 512; ++usage) {
        const std::optional<KeyCode> key = key_for_scancode(usage);
        if (!key) continue;
        ++mapped;
        const auto code = static_cast<uint8_t>(*key & 0xFF);
        EXPECT_EQ(code & 0x80, 0) << usage;  // a make code, not a break code
        EXPECT_TRUE((*key >> 8) == 0 || (*key >> 8) == 0xE0 || *key == emu::KEY_PAUSE) << usage;
        // The one key with two USB names (US backslash, ISO #) is the one exception.
        if (usage != 0x32) {
            EXPECT_TRUE(seen.insert(*key).second) << "usage " << usage << " repeats " << *key;
        }
    }
    EXPECT_EQ(mapped, 101 + 1 + 1 + 3);  // 101 keys, the 102nd, the ISO # name, 3 Windows keys
}
#endif

}  // namespace
