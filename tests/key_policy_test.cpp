// SPDX-License-Identifier: MIT
// The host key policy of the window and the web page: every host key's set-1 code, what repeats
// and modifiers do, the front ends' own keys, and the policy driving a viewer to its end.
#include <gtest/gtest.h>

#include <cstdio>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "emu/native/native_viewer.h"
#include "emu/pc.h"
#include "host/keys/key_policy.h"
#include "machine/ports.h"
#include "viewer/view_state.h"

namespace {

using emu::EXTENDED_KEY;
using emu::KeyCode;
using rowscan::keys::Frontend;
using rowscan::keys::HostKey;
using rowscan::keys::KeyAction;
using rowscan::keys::KeyEvent;
using rowscan::keys::KeyPolicy;
using rowscan::keys::MOD_ALT;
using rowscan::keys::MOD_CTRL;
using rowscan::keys::MOD_META;
using rowscan::keys::MOD_SHIFT;
using Kind = KeyAction::Kind;

constexpr Frontend FRONTENDS[] = {Frontend::window, Frontend::page};

const char* name_of(Frontend frontend) { return frontend == Frontend::window ? "window" : "page"; }

struct Mapped {
    HostKey key;
    KeyCode code;
};

// Every key of the 101/102-key keyboard and the 104-key one's three, row by row as set 1 numbers
// them; the grey keys carry E0h.
// clang-format off
const Mapped EVERY_KEY[] = {
    {HostKey::escape, 0x01}, {HostKey::digit_1, 0x02}, {HostKey::digit_2, 0x03},
    {HostKey::digit_3, 0x04}, {HostKey::digit_4, 0x05}, {HostKey::digit_5, 0x06},
    {HostKey::digit_6, 0x07}, {HostKey::digit_7, 0x08}, {HostKey::digit_8, 0x09},
    {HostKey::digit_9, 0x0A}, {HostKey::digit_0, 0x0B}, {HostKey::minus, 0x0C},
    {HostKey::equals, 0x0D}, {HostKey::backspace, 0x0E}, {HostKey::tab, 0x0F},
    {HostKey::q, 0x10}, {HostKey::w, 0x11}, {HostKey::e, 0x12}, {HostKey::r, 0x13},
    {HostKey::t, 0x14}, {HostKey::y, 0x15}, {HostKey::u, 0x16}, {HostKey::i, 0x17},
    {HostKey::o, 0x18}, {HostKey::p, 0x19}, {HostKey::left_bracket, 0x1A},
    {HostKey::right_bracket, 0x1B}, {HostKey::enter, 0x1C}, {HostKey::left_ctrl, 0x1D},
    {HostKey::a, 0x1E}, {HostKey::s, 0x1F}, {HostKey::d, 0x20}, {HostKey::f, 0x21},
    {HostKey::g, 0x22}, {HostKey::h, 0x23}, {HostKey::j, 0x24}, {HostKey::k, 0x25},
    {HostKey::l, 0x26}, {HostKey::semicolon, 0x27}, {HostKey::apostrophe, 0x28},
    {HostKey::grave, 0x29}, {HostKey::left_shift, 0x2A}, {HostKey::backslash, 0x2B},
    {HostKey::non_us_hash, 0x2B}, {HostKey::z, 0x2C}, {HostKey::x, 0x2D}, {HostKey::c, 0x2E},
    {HostKey::v, 0x2F}, {HostKey::b, 0x30}, {HostKey::n, 0x31}, {HostKey::m, 0x32},
    {HostKey::comma, 0x33}, {HostKey::period, 0x34}, {HostKey::slash, 0x35},
    {HostKey::right_shift, 0x36}, {HostKey::keypad_multiply, 0x37}, {HostKey::left_alt, 0x38},
    {HostKey::space, 0x39}, {HostKey::caps_lock, 0x3A}, {HostKey::f1, 0x3B},
    {HostKey::f2, 0x3C}, {HostKey::f3, 0x3D}, {HostKey::f4, 0x3E}, {HostKey::f5, 0x3F},
    {HostKey::f6, 0x40}, {HostKey::f7, 0x41}, {HostKey::f8, 0x42}, {HostKey::f9, 0x43},
    {HostKey::f10, 0x44}, {HostKey::num_lock, 0x45}, {HostKey::scroll_lock, 0x46},
    {HostKey::keypad_7, 0x47}, {HostKey::keypad_8, 0x48}, {HostKey::keypad_9, 0x49},
    {HostKey::keypad_minus, 0x4A}, {HostKey::keypad_4, 0x4B}, {HostKey::keypad_5, 0x4C},
    {HostKey::keypad_6, 0x4D}, {HostKey::keypad_plus, 0x4E}, {HostKey::keypad_1, 0x4F},
    {HostKey::keypad_2, 0x50}, {HostKey::keypad_3, 0x51}, {HostKey::keypad_0, 0x52},
    {HostKey::keypad_period, 0x53}, {HostKey::non_us_backslash, 0x56}, {HostKey::f11, 0x57},
    {HostKey::f12, 0x58},
    {HostKey::keypad_enter, EXTENDED_KEY | 0x1C}, {HostKey::right_ctrl, EXTENDED_KEY | 0x1D},
    {HostKey::keypad_divide, EXTENDED_KEY | 0x35}, {HostKey::right_alt, EXTENDED_KEY | 0x38},
    {HostKey::home, EXTENDED_KEY | 0x47}, {HostKey::up, EXTENDED_KEY | 0x48},
    {HostKey::page_up, EXTENDED_KEY | 0x49}, {HostKey::left, EXTENDED_KEY | 0x4B},
    {HostKey::right, EXTENDED_KEY | 0x4D}, {HostKey::end, EXTENDED_KEY | 0x4F},
    {HostKey::down, EXTENDED_KEY | 0x50}, {HostKey::page_down, EXTENDED_KEY | 0x51},
    {HostKey::insert, EXTENDED_KEY | 0x52}, {HostKey::delete_forward, EXTENDED_KEY | 0x53},
    {HostKey::print_screen, emu::KEY_PRINT_SCREEN}, {HostKey::pause, emu::KEY_PAUSE},
    {HostKey::left_gui, EXTENDED_KEY | 0x5B}, {HostKey::right_gui, EXTENDED_KEY | 0x5C},
    {HostKey::application, EXTENDED_KEY | 0x5D},
};
// clang-format on

KeyEvent down(HostKey key, uint8_t modifiers = 0) { return {key, true, false, modifiers}; }
KeyEvent up(HostKey key, uint8_t modifiers = 0) { return {key, false, false, modifiers}; }
KeyEvent repeat(HostKey key, uint8_t modifiers = 0) { return {key, true, true, modifiers}; }

KeyAction pc_key(KeyCode code, bool make, bool claimed = false)
{
    KeyAction action;
    action.kind = Kind::pc_key;
    action.pc_key = code;
    action.make = make;
    action.claimed = claimed;
    return action;
}

KeyAction of_kind(Kind kind, bool claimed = false)
{
    KeyAction action;
    action.kind = kind;
    action.claimed = claimed;
    return action;
}

std::string describe(const KeyAction& a)
{
    static const char* const kinds[] = {"nothing",         "pc_key",     "toggle_full_screen",
                                        "start_again",     "next_sheet", "previous_sheet",
                                        "show_information"};
    char text[96];
    std::snprintf(text, sizeof text, "%s %04X %s%s", kinds[static_cast<int>(a.kind)], a.pc_key,
                  a.make ? "make" : "break", a.claimed ? " claimed" : "");
    return text;
}

TEST(KeyPolicy, EveryKeyOfThePcKeyboardIsMadeAndBrokenAtItInBothFrontEnds)
{
    std::set<KeyCode> codes;
    for (const Mapped& m : EVERY_KEY) {
        SCOPED_TRACE(static_cast<int>(m.key));
        EXPECT_EQ(rowscan::keys::pc_key_for(m.key), m.code);
        codes.insert(m.code);
        for (const Frontend frontend : FRONTENDS) {
            SCOPED_TRACE(name_of(frontend));
            KeyPolicy policy(frontend);
            const KeyAction made = policy.on_key(down(m.key));
            // The front end's own full-screen key, and the window's keys that step through a
            // pack: their table is below.
            if ((frontend == Frontend::page && m.key == HostKey::f) ||
                (frontend == Frontend::window && m.key == HostKey::f11)) {
                EXPECT_EQ(made.kind, Kind::toggle_full_screen) << describe(made);
                continue;
            }
            if (frontend == Frontend::window &&
                (m.key == HostKey::right || m.key == HostKey::left)) {
                EXPECT_EQ(made.kind,
                          m.key == HostKey::right ? Kind::next_sheet : Kind::previous_sheet)
                    << describe(made);
                continue;
            }
            // The window's F1, the sheet's information: its rows are below.
            if (frontend == Frontend::window && m.key == HostKey::f1) {
                EXPECT_EQ(made.kind, Kind::show_information) << describe(made);
                continue;
            }
            EXPECT_EQ(made.kind, Kind::pc_key) << describe(made);
            EXPECT_EQ(made.pc_key, m.code);
            EXPECT_TRUE(made.make);
            const KeyAction broken = policy.on_key(up(m.key));
            EXPECT_EQ(broken.kind, Kind::pc_key) << describe(broken);
            EXPECT_EQ(broken.pc_key, m.code);
            EXPECT_FALSE(broken.make);
        }
    }
    // 101 keys, the 102nd and the 104-key keyboard's three; the key left of Enter has two names.
    EXPECT_EQ(codes.size(), 101u + 1 + 3);
    // No other host key reaches the PC.
    size_t mapped = 0;
    for (unsigned usage = 0; usage < rowscan::keys::HOST_KEY_LIMIT + 2; ++usage)
        mapped += rowscan::keys::pc_key_for(static_cast<HostKey>(usage)).has_value();
    EXPECT_EQ(mapped, std::size(EVERY_KEY));
}

// What each front end makes of a sequence of host key events, event by event.
TEST(KeyPolicy, RepeatsModifiersAndTheFrontEndsOwnKeys)
{
    const KeyAction nothing = of_kind(Kind::nothing);
    const KeyAction full_screen = of_kind(Kind::toggle_full_screen, false);
    const KeyAction page_full_screen = of_kind(Kind::toggle_full_screen, true);
    const KeyCode enter = 0x1C, keypad_enter = EXTENDED_KEY | 0x1C, key_f = 0x21, f11 = 0x57;
    const KeyCode grey_down = EXTENDED_KEY | 0x50;
    struct Step {
        KeyEvent event;
        KeyAction action;
    };
    struct Case {
        const char* name;
        Frontend frontend;
        std::vector<Step> steps;
        bool viewer_ended = false;  // the page's viewer has ended
    };
    const Case cases[] = {
        // The emulated keyboard makes its own repeats; a browser's are still kept from scrolling.
        {"window_host_repeats_are_dropped",
         Frontend::window,
         {{down(HostKey::down), pc_key(grey_down, true)},
          {repeat(HostKey::down), nothing},
          {repeat(HostKey::down), nothing},
          {up(HostKey::down), pc_key(grey_down, false)}}},
        {"page_host_repeats_are_dropped_and_claimed",
         Frontend::page,
         {{down(HostKey::down), pc_key(grey_down, true, true)},
          {repeat(HostKey::down), of_kind(Kind::nothing, true)},
          {up(HostKey::down), pc_key(grey_down, false, true)}}},
        // Alt+Enter toggles full screen, and its Enter never reaches the PC, down or up.
        {"window_alt_enter",
         Frontend::window,
         {{down(HostKey::left_alt), pc_key(0x38, true)},
          {down(HostKey::enter, MOD_ALT), full_screen},
          {repeat(HostKey::enter, MOD_ALT), nothing},
          {up(HostKey::enter, MOD_ALT), nothing},
          {up(HostKey::left_alt), pc_key(0x38, false)}}},
        {"window_alt_keypad_enter_with_shift_too",
         Frontend::window,
         {{down(HostKey::keypad_enter, MOD_ALT | MOD_SHIFT), full_screen},
          // Alt let go first: the release is still the front end's.
          {up(HostKey::keypad_enter), nothing}}},
        {"page_alt_enter",
         Frontend::page,
         {{down(HostKey::enter, MOD_ALT), page_full_screen},
          {up(HostKey::enter, MOD_ALT), nothing}}},
        {"enter_without_alt_is_the_pcs",
         Frontend::window,
         {{down(HostKey::enter, MOD_CTRL | MOD_SHIFT | MOD_META), pc_key(enter, true)},
          {up(HostKey::enter), pc_key(enter, false)},
          {down(HostKey::keypad_enter), pc_key(keypad_enter, true)},
          {up(HostKey::keypad_enter), pc_key(keypad_enter, false)}}},
        // The page's plain F (Shift allowed) is full screen; with Alt, Ctrl or Meta it is the PC's.
        {"page_plain_f",
         Frontend::page,
         {{down(HostKey::f), page_full_screen},
          {up(HostKey::f), nothing},
          {down(HostKey::f, MOD_SHIFT), page_full_screen},
          {up(HostKey::f, MOD_SHIFT), nothing}}},
        {"page_f_with_a_modifier",
         Frontend::page,
         {{down(HostKey::f, MOD_CTRL), pc_key(key_f, true)},
          {up(HostKey::f), pc_key(key_f, false)},
          {down(HostKey::f, MOD_ALT), pc_key(key_f, true)},
          {up(HostKey::f), pc_key(key_f, false)},
          {down(HostKey::f, MOD_META), pc_key(key_f, true)},
          {up(HostKey::f), pc_key(key_f, false)}}},
        {"window_f_is_the_pcs",
         Frontend::window,
         {{down(HostKey::f), pc_key(key_f, true)}, {up(HostKey::f), pc_key(key_f, false)}}},
        // F11 is the window's full-screen key too; in a browser it is the browser's own.
        {"window_f11",
         Frontend::window,
         {{down(HostKey::f11), full_screen},
          {up(HostKey::f11), nothing},
          {down(HostKey::f11, MOD_SHIFT), full_screen},
          {up(HostKey::f11), nothing}}},
        // F1 is the window's: the sheet's information in a box, its release swallowed too; the
        // viewer never reads F1. On the page it is the PC's.
        {"window_f1_shows_the_information",
         Frontend::window,
         {{down(HostKey::f1), of_kind(Kind::show_information, false)},
          {up(HostKey::f1), nothing},
          {down(HostKey::f1, MOD_CTRL), of_kind(Kind::show_information, false)},
          {up(HostKey::f1), nothing}}},
        {"page_f1_is_the_pcs",
         Frontend::page,
         {{down(HostKey::f1), pc_key(0x3B, true)}, {up(HostKey::f1), pc_key(0x3B, false)}}},
        {"page_f11_is_the_pcs",
         Frontend::page,
         {{down(HostKey::f11), pc_key(f11, true)}, {up(HostKey::f11), pc_key(f11, false)}}},
        // The keys a browser would scroll the page by are claimed; the others are left to it.
        {"page_claims_the_viewers_keys",
         Frontend::page,
         {{down(HostKey::escape), pc_key(0x01, true, true)},
          {down(HostKey::space), pc_key(0x39, true, true)},
          {down(HostKey::page_down), pc_key(EXTENDED_KEY | 0x51, true, true)},
          {down(HostKey::page_up), pc_key(EXTENDED_KEY | 0x49, true, true)},
          {down(HostKey::home), pc_key(EXTENDED_KEY | 0x47, true, true)},
          {down(HostKey::end), pc_key(EXTENDED_KEY | 0x4F, true, true)},
          {down(HostKey::left), pc_key(EXTENDED_KEY | 0x4B, true, true)},
          {down(HostKey::right), pc_key(EXTENDED_KEY | 0x4D, true, true)},
          {down(HostKey::up), pc_key(EXTENDED_KEY | 0x48, true, true)},
          {down(HostKey::keypad_2), pc_key(0x50, true, true)},
          {down(HostKey::keypad_3), pc_key(0x51, true, true)},
          {down(HostKey::keypad_8), pc_key(0x48, true, true)},
          {down(HostKey::keypad_9), pc_key(0x49, true, true)},
          {down(HostKey::keypad_5), pc_key(0x4C, true)},
          {down(HostKey::tab), pc_key(0x0F, true)},
          {down(HostKey::f5), pc_key(0x3F, true)}}},
        {"window_claims_nothing",
         Frontend::window,
         {{down(HostKey::space), pc_key(0x39, true)}, {down(HostKey::escape), pc_key(0x01, true)}}},
        // Once the page's viewer has ended, any key starts it again, even one the PC lacks; its
        // release is the page's. Full screen still comes first.
        {"page_a_key_starts_the_ended_viewer",
         Frontend::page,
         {{down(HostKey::space), of_kind(Kind::start_again, true)},
          {up(HostKey::space), of_kind(Kind::nothing, true)},
          {down(HostKey::none), of_kind(Kind::start_again)},
          {up(HostKey::none), nothing},
          {down(HostKey::f), page_full_screen},
          {up(HostKey::f), nothing},
          {repeat(HostKey::a), nothing}},
         true},
        // The window steps through a folder or a pack by the grey Right and Left, with any
        // modifier; their releases and the host's repeats are the window's too. The keypad's 6
        // and 4 stay the PC's.
        {"window_right_and_left_step_through_a_pack",
         Frontend::window,
         {{down(HostKey::right), of_kind(Kind::next_sheet)},
          {repeat(HostKey::right), nothing},
          {up(HostKey::right), nothing},
          {down(HostKey::left, MOD_SHIFT), of_kind(Kind::previous_sheet)},
          {up(HostKey::left), nothing},
          {down(HostKey::left_ctrl), pc_key(0x1D, true)},
          {down(HostKey::right, MOD_CTRL), of_kind(Kind::next_sheet)},
          {up(HostKey::right, MOD_CTRL), nothing},
          {up(HostKey::left_ctrl), pc_key(0x1D, false)},
          {down(HostKey::keypad_6), pc_key(0x4D, true)},
          {up(HostKey::keypad_6), pc_key(0x4D, false)},
          {down(HostKey::keypad_4), pc_key(0x4B, true)},
          {up(HostKey::keypad_4), pc_key(0x4B, false)}}},
        {"page_right_and_left_are_the_pcs",
         Frontend::page,
         {{down(HostKey::right), pc_key(EXTENDED_KEY | 0x4D, true, true)},
          {up(HostKey::right), pc_key(EXTENDED_KEY | 0x4D, false, true)},
          {down(HostKey::left), pc_key(EXTENDED_KEY | 0x4B, true, true)},
          {up(HostKey::left), pc_key(EXTENDED_KEY | 0x4B, false, true)}}},
        // A key the list does not name does nothing.
        {"unnamed_keys",
         Frontend::window,
         {{down(HostKey::none), nothing},
          {up(HostKey::none), nothing},
          {down(static_cast<HostKey>(0x68) /* F13 */), nothing},
          {down(static_cast<HostKey>(0x1FF)), nothing},
          {up(static_cast<HostKey>(0x1FF)), nothing}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KeyPolicy policy(c.frontend);
        for (size_t i = 0; i < c.steps.size(); ++i) {
            const KeyAction got = policy.on_key(c.steps[i].event, c.viewer_ended);
            EXPECT_EQ(got, c.steps[i].action)
                << "step " << i << ": " << describe(got) << ", not " << describe(c.steps[i].action);
        }
    }
}

TEST(KeyPolicy, AfterTheFocusWentElsewhereAFullScreenKeysReleaseIsThePcsAgain)
{
    KeyPolicy policy(Frontend::page);
    EXPECT_EQ(policy.on_key(down(HostKey::f)).kind, Kind::toggle_full_screen);
    policy.forget_held();
    EXPECT_EQ(policy.on_key(up(HostKey::f)), pc_key(0x21, false));
    // Without the focus lost, the release stays the page's.
    EXPECT_EQ(policy.on_key(down(HostKey::f)).kind, Kind::toggle_full_screen);
    EXPECT_EQ(policy.on_key(up(HostKey::f)).kind, Kind::nothing);
}

// The reader's first press takes the keyboard from a page that plays a script: any key of the PC's
// or one that starts the ended viewer again, but not a modifier alone, the full-screen toggle, a
// release, a host's repeat, or a key the PC has not got.
TEST(KeyPolicy, APressOfTheReadersTakesOverFromPlaying)
{
    const struct {
        const char* name;
        KeyEvent event;
        bool viewer_ended;
        bool takes_over;
    } cases[] = {
        {"Down", down(HostKey::down), false, true},
        {"Esc", down(HostKey::escape), false, true},
        {"a letter", down(HostKey::a), false, true},
        {"Space", down(HostKey::space), false, true},
        {"keypad 3", down(HostKey::keypad_3), false, true},
        {"Shift+Down", down(HostKey::down, MOD_SHIFT), false, true},
        {"F11 (the PC's own on the page)", down(HostKey::f11), false, true},
        {"any key of an ended viewer", down(HostKey::space), true, true},
        {"Down released", up(HostKey::down), false, false},
        {"Down repeated by the host", repeat(HostKey::down), false, false},
        {"left Alt alone", down(HostKey::left_alt, MOD_ALT), false, false},
        {"right Ctrl alone", down(HostKey::right_ctrl, MOD_CTRL), false, false},
        {"left Shift alone", down(HostKey::left_shift, MOD_SHIFT), false, false},
        {"the Windows key alone", down(HostKey::left_gui, MOD_META), false, false},
        {"F for full screen", down(HostKey::f), false, false},
        {"Alt+Enter", down(HostKey::enter, MOD_ALT), false, false},
        {"a key the PC has not got", down(HostKey::none), false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        KeyPolicy policy(Frontend::page);
        const KeyAction action = policy.on_key(c.event, c.viewer_ended);
        EXPECT_EQ(rowscan::keys::takes_over_playing(c.event, action), c.takes_over)
            << describe(action);
    }
}

// The policy in front of a viewer on the emulated PC: host events at given frames, acted on as
// the front ends do.
struct PolicyDrivenViewer : emu::RetraceListener {
    struct Timed {
        int frame;
        KeyEvent event;
    };
    emu::VirtualClock clock;
    emu::Pc pc{clock};
    KeyPolicy policy{Frontend::window};
    std::vector<Timed> events;
    int frames = 0;
    int full_screen_toggles = 0;
    std::vector<ViewState> states;

    void on_retrace_start(emu::Vga&) override
    {
        states.push_back(VIEW_STATE);
        for (const Timed& t : events) {
            if (t.frame != static_cast<int>(states.size())) continue;
            const KeyAction action = policy.on_key(t.event);
            if (action.kind == Kind::toggle_full_screen) ++full_screen_toggles;
            if (action.kind != Kind::pc_key) continue;
            if (action.make) {
                pc.keyboard.press(action.pc_key);
            } else {
                pc.keyboard.release(action.pc_key);
            }
        }
        if (static_cast<int>(states.size()) >= frames) pc.halt();
    }

    std::optional<int> run()
    {
        pc.vga.set_retrace_listener(this);
        return emu::run_native_viewer(pc);
    }
};

TEST(KeyPolicy, EscQuitsTheViewerThroughItsOwnExitAndAltEnterNeverReachesIt)
{
    {
        PolicyDrivenViewer v;
        v.frames = 100;
        v.events = {{5, down(HostKey::escape)}, {8, up(HostKey::escape)}};
        EXPECT_EQ(v.run(), 0);  // ended by itself, not halted at frame 100
        EXPECT_LT(v.states.size(), 10u);
    }
    {
        // Alt+Enter held and let go, then Down held: the view scrolls, and only after Down.
        PolicyDrivenViewer v;
        v.frames = 60;
        v.events = {{2, down(HostKey::left_alt)},         {3, down(HostKey::enter, MOD_ALT)},
                    {4, repeat(HostKey::enter, MOD_ALT)}, {6, up(HostKey::enter, MOD_ALT)},
                    {7, up(HostKey::left_alt)},           {30, down(HostKey::down)}};
        EXPECT_EQ(v.run(), std::nullopt);  // halted: nothing ended it
        EXPECT_EQ(v.full_screen_toggles, 1);
        ASSERT_EQ(v.states.size(), 60u);
        for (int i = 0; i < 30; ++i) EXPECT_EQ(v.states[i].HCOUNT, 0) << i;
        EXPECT_GT(v.states.back().HCOUNT, 0);
    }
}

// The legend the front ends show is made from the policy's rows: each press it names does what
// its row says, every key the viewer answers is in it, and every press that toggles full screen
// is named in the full-screen row.
TEST(KeyPolicy, TheLegendNamesWhatThePolicyDoes)
{
    using Does = rowscan::keys::LegendRow::Does;
    struct Expected {
        Does does;
        std::set<uint8_t> scan_codes;  // the viewer's keys the row's presses make, or none
    };
    const Expected EXPECTED[] = {
        {Does::scroll, {SCAN_DOWN, SCAN_UP}},
        {Does::scroll_faster, {SCAN_PGDN, SCAN_PGUP}},
        {Does::quit, {SCAN_ESC}},
        {Does::full_screen, {}},
    };
    const uint8_t MODIFIER_SETS[] = {0,       MOD_SHIFT, MOD_CTRL,
                                     MOD_ALT, MOD_META,  MOD_ALT | MOD_SHIFT};
    for (const Frontend frontend : FRONTENDS) {
        SCOPED_TRACE(name_of(frontend));
        const std::vector<rowscan::keys::LegendRow> rows = rowscan::keys::legend(frontend);
        ASSERT_EQ(rows.size(), std::size(EXPECTED));
        std::set<HostKey> full_screen_keys;
        for (size_t i = 0; i < rows.size(); ++i) {
            SCOPED_TRACE(rowscan::keys::legend_text(rows[i]));
            EXPECT_EQ(rows[i].does, EXPECTED[i].does);
            std::set<uint8_t> made;
            for (const KeyEvent& press : rows[i].presses) {
                EXPECT_EQ(rowscan::keys::key_name(press).find('?'), std::string::npos);
                const KeyAction action = KeyPolicy(frontend).on_key(press);
                if (rows[i].does == Does::full_screen) {
                    EXPECT_EQ(action.kind, Kind::toggle_full_screen) << describe(action);
                    full_screen_keys.insert(press.key);
                } else {
                    EXPECT_EQ(action.kind, Kind::pc_key) << describe(action);
                    made.insert(static_cast<uint8_t>(action.pc_key & 0xFF));
                }
            }
            EXPECT_EQ(made, EXPECTED[i].scan_codes);
        }
        // Both Enters are one cap in the legend.
        if (full_screen_keys.count(HostKey::enter)) full_screen_keys.insert(HostKey::keypad_enter);
        for (unsigned usage = 1; usage < rowscan::keys::HOST_KEY_LIMIT; ++usage) {
            for (const uint8_t modifiers : MODIFIER_SETS) {
                const KeyEvent press = down(static_cast<HostKey>(usage), modifiers);
                if (KeyPolicy(frontend).on_key(press).kind != Kind::toggle_full_screen) continue;
                EXPECT_TRUE(full_screen_keys.count(press.key))
                    << "usage " << usage << " toggles full screen, and the legend does not say so";
            }
        }
    }
    // As the page and the window print it.
    std::vector<std::string> page, window;
    for (const auto& row : rowscan::keys::legend(Frontend::page))
        page.push_back(rowscan::keys::legend_text(row));
    for (const auto& row : rowscan::keys::legend(Frontend::window))
        window.push_back(rowscan::keys::legend_text(row));
    EXPECT_EQ(page, (std::vector<std::string>{"Down/Up: scroll", "PgDn/PgUp: faster", "Esc: quit",
                                              "F or Alt+Enter: full screen"}));
    EXPECT_EQ(window.back(), "F11 or Alt+Enter: full screen");
}

}  // namespace
