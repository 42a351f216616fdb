// SPDX-License-Identifier: MIT
// The web page's parts that need no browser: its map of the browser's keys and its clock.
#include <gtest/gtest.h>

#include <vector>

#include "frontends/web/dom_keymap.h"
#include "frontends/web/page_clock.h"
#include "host/keys/key_policy.h"
#if ROWSCAN_HAVE_SDL_KEYMAP
#include "frontends/window/sdl_keymap.h"
#endif

namespace {

using emu::EXTENDED_KEY;
using rowscan::keys::HostKey;

// A browser's key through the page's adapter and the key policy to set 1.
std::optional<emu::KeyCode> key_for_dom_code(const char* code)
{
    return rowscan::keys::pc_key_for(rowscan::host_key_for_dom_code(code));
}
using emu::KeyCode;
using emu::Nanoseconds;

// The viewer's own keys, on the grey block (E0h prefix) and on the keypad (NumLock off, none).
TEST(DomKeymap, TheViewersKeysOnTheGreyBlockAndTheKeypad)
{
    const struct {
        const char* code;
        KeyCode key;
    } cases[] = {
        {"Escape", 0x01},
        {"ArrowDown", EXTENDED_KEY | 0x50},
        {"ArrowUp", EXTENDED_KEY | 0x48},
        {"PageDown", EXTENDED_KEY | 0x51},
        {"PageUp", EXTENDED_KEY | 0x49},
        {"Numpad2", 0x50},
        {"Numpad8", 0x48},
        {"Numpad3", 0x51},
        {"Numpad9", 0x49},
        // Older browsers' names for the Windows keys.
        {"OSLeft", EXTENDED_KEY | 0x5B},
        {"OSRight", EXTENDED_KEY | 0x5C},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(key_for_dom_code(c.code), c.key);
    }
}

TEST(DomKeymap, KeysThePcKeyboardLacksAreNone)
{
    for (const char* code :
         {"", "Fn", "F13", "AudioVolumeUp", "Lang1", "arrowdown", "ArrowDown "}) {
        SCOPED_TRACE(code);
        EXPECT_EQ(rowscan::host_key_for_dom_code(code), HostKey::none);
    }
}

#if ROWSCAN_HAVE_SDL_KEYMAP
// Both maps name physical keys by their USB HID usage (SDL's scancodes are those numbers; the
// DOM's codes are the W3C's names for them): every key must get the same scan code in the page
// as in the window.
TEST(DomKeymap, EveryKeyAsTheWindowMapsIt)
{
    // clang-format off
    const struct {
        const char* code;
        int usage;
    } keys[] = {
        {"KeyA", 0x04}, {"KeyB", 0x05}, {"KeyC", 0x06}, {"KeyD", 0x07}, {"KeyE", 0x08},
        {"KeyF", 0x09}, {"KeyG", 0x0A}, {"KeyH", 0x0B}, {"KeyI", 0x0C}, {"KeyJ", 0x0D},
        {"KeyK", 0x0E}, {"KeyL", 0x0F}, {"KeyM", 0x10}, {"KeyN", 0x11}, {"KeyO", 0x12},
        {"KeyP", 0x13}, {"KeyQ", 0x14}, {"KeyR", 0x15}, {"KeyS", 0x16}, {"KeyT", 0x17},
        {"KeyU", 0x18}, {"KeyV", 0x19}, {"KeyW", 0x1A}, {"KeyX", 0x1B}, {"KeyY", 0x1C},
        {"KeyZ", 0x1D}, {"Digit1", 0x1E}, {"Digit2", 0x1F}, {"Digit3", 0x20}, {"Digit4", 0x21},
        {"Digit5", 0x22}, {"Digit6", 0x23}, {"Digit7", 0x24}, {"Digit8", 0x25}, {"Digit9", 0x26},
        {"Digit0", 0x27}, {"Enter", 0x28}, {"Escape", 0x29}, {"Backspace", 0x2A}, {"Tab", 0x2B},
        {"Space", 0x2C}, {"Minus", 0x2D}, {"Equal", 0x2E}, {"BracketLeft", 0x2F},
        {"BracketRight", 0x30}, {"Backslash", 0x31}, {"Semicolon", 0x33}, {"Quote", 0x34},
        {"Backquote", 0x35}, {"Comma", 0x36}, {"Period", 0x37}, {"Slash", 0x38},
        {"CapsLock", 0x39}, {"F1", 0x3A}, {"F2", 0x3B}, {"F3", 0x3C}, {"F4", 0x3D},
        {"F5", 0x3E}, {"F6", 0x3F}, {"F7", 0x40}, {"F8", 0x41}, {"F9", 0x42}, {"F10", 0x43},
        {"F11", 0x44}, {"F12", 0x45}, {"PrintScreen", 0x46}, {"ScrollLock", 0x47},
        {"Pause", 0x48}, {"Insert", 0x49}, {"Home", 0x4A}, {"PageUp", 0x4B}, {"Delete", 0x4C},
        {"End", 0x4D}, {"PageDown", 0x4E}, {"ArrowRight", 0x4F}, {"ArrowLeft", 0x50},
        {"ArrowDown", 0x51}, {"ArrowUp", 0x52}, {"NumLock", 0x53}, {"NumpadDivide", 0x54},
        {"NumpadMultiply", 0x55}, {"NumpadSubtract", 0x56}, {"NumpadAdd", 0x57},
        {"NumpadEnter", 0x58}, {"Numpad1", 0x59}, {"Numpad2", 0x5A}, {"Numpad3", 0x5B},
        {"Numpad4", 0x5C}, {"Numpad5", 0x5D}, {"Numpad6", 0x5E}, {"Numpad7", 0x5F},
        {"Numpad8", 0x60}, {"Numpad9", 0x61}, {"Numpad0", 0x62}, {"NumpadDecimal", 0x63},
        {"IntlBackslash", 0x64}, {"ContextMenu", 0x65}, {"ControlLeft", 0xE0},
        {"ShiftLeft", 0xE1}, {"AltLeft", 0xE2}, {"MetaLeft", 0xE3}, {"ControlRight", 0xE4},
        {"ShiftRight", 0xE5}, {"AltRight", 0xE6}, {"MetaRight", 0xE7},
    };
    // clang-format on
    for (const auto& k : keys) {
        SCOPED_TRACE(k.code);
        const HostKey window_key = rowscan::host_key_for_scancode(k.usage);
        ASSERT_TRUE(rowscan::keys::pc_key_for(window_key).has_value());
        EXPECT_EQ(rowscan::host_key_for_dom_code(k.code), window_key);
    }
}
#endif

// The page's time, moved by the test; each sleep is one animation frame of the display's.
struct FakePage {
    static inline double now_ms = 1000.0;
    static inline double frame_ms = 1000.0 / 60;
    static inline std::vector<double> slept_at;
    static double page_ms() { return now_ms; }
    static void next_frame()
    {
        slept_at.push_back(now_ms);
        now_ms += frame_ms;
    }
    FakePage(double start_ms, double frame)
    {
        now_ms = start_ms;
        frame_ms = frame;
        slept_at.clear();
    }
};

constexpr Nanoseconds MS = 1'000'000;

TEST(PageClock, WaitsSleepUntilThePageReachesTheMomentAndLandOnIt)
{
    FakePage page(5000.0, 1000.0 / 60);
    rowscan::PageClock clock(FakePage::page_ms, FakePage::next_frame);
    EXPECT_EQ(clock.now_ns(), 0);
    // 14.27 ms (a VGA frame) is past the first animation frame, not the second.
    clock.wait_until(14'268'000);
    EXPECT_EQ(clock.now_ns(), 14'268'000);
    EXPECT_EQ(FakePage::slept_at.size(), 1u);
    // Due already in the page's time (16.7 ms): no sleep, and emulated time is not pushed on.
    clock.wait_until(15 * MS);
    EXPECT_EQ(clock.now_ns(), 15 * MS);
    EXPECT_EQ(FakePage::slept_at.size(), 1u);
    // Never backwards.
    clock.wait_until(3 * MS);
    EXPECT_EQ(clock.now_ns(), 15 * MS);
    EXPECT_EQ(clock.sleeps(), 1u);
}

TEST(PageClock, AHiddenPageDropsTheTimeItLostInsteadOfRacingToCatchUp)
{
    FakePage page(0.0, 1000.0 / 60);
    rowscan::PageClock clock(FakePage::page_ms, FakePage::next_frame);
    clock.wait_until(10 * MS);
    // Hidden for 5 s: the next animation frame comes that late.
    FakePage::frame_ms = 5000.0;
    clock.wait_until(30 * MS);
    FakePage::frame_ms = 1000.0 / 60;
    EXPECT_EQ(clock.now_ns(), 30 * MS);
    // A second of emulated time from here takes a second of the page's, not one burst.
    const size_t sleeps_before = FakePage::slept_at.size();
    for (Nanoseconds t = 30 * MS; t <= 1030 * MS; t += 14 * MS) clock.wait_until(t);
    const size_t sleeps = FakePage::slept_at.size() - sleeps_before;
    EXPECT_GE(sleeps, 55u);
    EXPECT_LE(sleeps, 62u);
}

TEST(PageClock, AShortStallIsMadeUp)
{
    FakePage page(0.0, 1000.0 / 60);
    rowscan::PageClock clock(FakePage::page_ms, FakePage::next_frame);
    clock.wait_until(10 * MS);
    // One animation frame 100 ms late (a garbage collection, say): the frames due since then
    // run at once, so the emulated clock keeps real time.
    FakePage::frame_ms = 100.0;
    clock.wait_until(20 * MS);
    FakePage::frame_ms = 1000.0 / 60;
    const size_t sleeps_before = FakePage::slept_at.size();
    for (Nanoseconds t = 20 * MS; t <= 110 * MS; t += 14 * MS) clock.wait_until(t);
    EXPECT_EQ(FakePage::slept_at.size(), sleeps_before);
}

}  // namespace
