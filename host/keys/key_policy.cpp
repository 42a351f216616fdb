// SPDX-License-Identifier: MIT
#include "host/keys/key_policy.h"

#include <array>

namespace rowscan::keys {

namespace {

using emu::EXTENDED_KEY;
using emu::KeyCode;

struct Mapping {
    HostKey host;
    KeyCode key;
};

// Set 1 numbers the keys of the original PC keyboard row by row; the keys the 101-key keyboard
// added (the grey cursor block, right Ctrl and Alt, keypad Enter and /) reuse the code of their
// old keypad twin behind an E0h prefix. The keypad itself has no prefix: with NumLock off its
// 8, 2, 9, 3 are the cursor keys the viewer was written for. The table keeps the keyboard's rows.
// clang-format off
constexpr Mapping KEYMAP[] = {
    {HostKey::escape, 0x01},
    {HostKey::digit_1, 0x02}, {HostKey::digit_2, 0x03}, {HostKey::digit_3, 0x04},
    {HostKey::digit_4, 0x05}, {HostKey::digit_5, 0x06}, {HostKey::digit_6, 0x07},
    {HostKey::digit_7, 0x08}, {HostKey::digit_8, 0x09}, {HostKey::digit_9, 0x0A},
    {HostKey::digit_0, 0x0B}, {HostKey::minus, 0x0C}, {HostKey::equals, 0x0D},
    {HostKey::backspace, 0x0E},
    {HostKey::tab, 0x0F},
    {HostKey::q, 0x10}, {HostKey::w, 0x11}, {HostKey::e, 0x12}, {HostKey::r, 0x13},
    {HostKey::t, 0x14}, {HostKey::y, 0x15}, {HostKey::u, 0x16}, {HostKey::i, 0x17},
    {HostKey::o, 0x18}, {HostKey::p, 0x19}, {HostKey::left_bracket, 0x1A},
    {HostKey::right_bracket, 0x1B}, {HostKey::enter, 0x1C},
    {HostKey::left_ctrl, 0x1D},
    {HostKey::a, 0x1E}, {HostKey::s, 0x1F}, {HostKey::d, 0x20}, {HostKey::f, 0x21},
    {HostKey::g, 0x22}, {HostKey::h, 0x23}, {HostKey::j, 0x24}, {HostKey::k, 0x25},
    {HostKey::l, 0x26}, {HostKey::semicolon, 0x27}, {HostKey::apostrophe, 0x28},
    {HostKey::grave, 0x29},
    {HostKey::left_shift, 0x2A},
    // The key left of Enter (US \|, ISO #~) is one key with one code whichever name the host
    // gives it.
    {HostKey::backslash, 0x2B}, {HostKey::non_us_hash, 0x2B},
    {HostKey::z, 0x2C}, {HostKey::x, 0x2D}, {HostKey::c, 0x2E}, {HostKey::v, 0x2F},
    {HostKey::b, 0x30}, {HostKey::n, 0x31}, {HostKey::m, 0x32},
    {HostKey::comma, 0x33}, {HostKey::period, 0x34}, {HostKey::slash, 0x35},
    {HostKey::right_shift, 0x36},
    {HostKey::keypad_multiply, 0x37},
    {HostKey::left_alt, 0x38},
    {HostKey::space, 0x39},
    {HostKey::caps_lock, 0x3A},
    {HostKey::f1, 0x3B}, {HostKey::f2, 0x3C}, {HostKey::f3, 0x3D}, {HostKey::f4, 0x3E},
    {HostKey::f5, 0x3F}, {HostKey::f6, 0x40}, {HostKey::f7, 0x41}, {HostKey::f8, 0x42},
    {HostKey::f9, 0x43}, {HostKey::f10, 0x44},
    {HostKey::num_lock, 0x45},
    {HostKey::scroll_lock, 0x46},
    {HostKey::keypad_7, 0x47}, {HostKey::keypad_8, 0x48}, {HostKey::keypad_9, 0x49},
    {HostKey::keypad_minus, 0x4A},
    {HostKey::keypad_4, 0x4B}, {HostKey::keypad_5, 0x4C}, {HostKey::keypad_6, 0x4D},
    {HostKey::keypad_plus, 0x4E},
    {HostKey::keypad_1, 0x4F}, {HostKey::keypad_2, 0x50}, {HostKey::keypad_3, 0x51},
    {HostKey::keypad_0, 0x52}, {HostKey::keypad_period, 0x53},
    {HostKey::non_us_backslash, 0x56},  // the 102nd key, between left Shift and Z
    {HostKey::f11, 0x57}, {HostKey::f12, 0x58},

    // The grey keys.
    {HostKey::keypad_enter, EXTENDED_KEY | 0x1C},
    {HostKey::right_ctrl, EXTENDED_KEY | 0x1D},
    {HostKey::keypad_divide, EXTENDED_KEY | 0x35},
    {HostKey::right_alt, EXTENDED_KEY | 0x38},
    {HostKey::home, EXTENDED_KEY | 0x47},
    {HostKey::up, EXTENDED_KEY | 0x48},
    {HostKey::page_up, EXTENDED_KEY | 0x49},
    {HostKey::left, EXTENDED_KEY | 0x4B},
    {HostKey::right, EXTENDED_KEY | 0x4D},
    {HostKey::end, EXTENDED_KEY | 0x4F},
    {HostKey::down, EXTENDED_KEY | 0x50},
    {HostKey::page_down, EXTENDED_KEY | 0x51},
    {HostKey::insert, EXTENDED_KEY | 0x52},
    {HostKey::delete_forward, EXTENDED_KEY | 0x53},
    {HostKey::print_screen, emu::KEY_PRINT_SCREEN},
    {HostKey::pause, emu::KEY_PAUSE},
    // The 104-key keyboard's additions, in the same style.
    {HostKey::left_gui, EXTENDED_KEY | 0x5B},
    {HostKey::right_gui, EXTENDED_KEY | 0x5C},
    {HostKey::application, EXTENDED_KEY | 0x5D},
};
// clang-format on

constexpr KeyCode NO_KEY = 0;

constexpr std::array<KeyCode, HOST_KEY_LIMIT> make_table()
{
    std::array<KeyCode, HOST_KEY_LIMIT> table{};
    for (const Mapping& m : KEYMAP) table[static_cast<size_t>(m.host)] = m.key;
    return table;
}

constexpr std::array<KeyCode, HOST_KEY_LIMIT> TABLE = make_table();

// The keys a browser scrolls the page by (or leaves full screen by): the viewer's keys.
constexpr HostKey BROWSER_KEYS[] = {
    HostKey::down,     HostKey::up,       HostKey::left,     HostKey::right,    HostKey::page_down,
    HostKey::page_up,  HostKey::home,     HostKey::end,      HostKey::space,    HostKey::escape,
    HostKey::keypad_2, HostKey::keypad_3, HostKey::keypad_8, HostKey::keypad_9,
};

bool is_browser_key(HostKey key)
{
    for (const HostKey k : BROWSER_KEYS) {
        if (k == key) return true;
    }
    return false;
}

size_t index_of(HostKey key) { return static_cast<size_t>(key); }

}  // namespace

std::optional<emu::KeyCode> pc_key_for(HostKey key)
{
    if (static_cast<unsigned>(key) >= HOST_KEY_LIMIT) return std::nullopt;
    const KeyCode code = TABLE[static_cast<size_t>(key)];
    if (code == NO_KEY) return std::nullopt;
    return code;
}

bool takes_over_playing(const KeyEvent& event, const KeyAction& action)
{
    if (!event.down || event.repeat) return false;
    const bool modifier = event.key >= HostKey::left_ctrl && event.key <= HostKey::right_gui;
    if (modifier) return false;
    return (action.kind == KeyAction::Kind::pc_key && action.make) ||
           action.kind == KeyAction::Kind::start_again;
}

// Alt+Enter (either Enter) everywhere; the window has F11 too, and the page a plain F (F11 is the
// browser's own).
bool KeyPolicy::is_full_screen_key(const KeyEvent& event) const
{
    const bool enter = event.key == HostKey::enter || event.key == HostKey::keypad_enter;
    if (enter && (event.modifiers & MOD_ALT)) return true;
    if (frontend_ == Frontend::window) return event.key == HostKey::f11;
    return event.key == HostKey::f && !(event.modifiers & (MOD_ALT | MOD_CTRL | MOD_META));
}

// The window steps through a folder or a pack by Right and Left (the grey keys): the viewer acts
// on neither, so it loses nothing; the keypad's 6 and 4 stay the PC's.
std::optional<KeyAction::Kind> KeyPolicy::stepping_key(const KeyEvent& event) const
{
    if (frontend_ != Frontend::window) return std::nullopt;
    if (event.key == HostKey::right) return KeyAction::Kind::next_sheet;
    if (event.key == HostKey::left) return KeyAction::Kind::previous_sheet;
    return std::nullopt;
}

// The window's F1, which the viewer never reads: the sheet's information in a message box, where
// someone who started it from the desktop can read its warnings.
bool KeyPolicy::is_information_key(const KeyEvent& event) const
{
    return frontend_ == Frontend::window && event.key == HostKey::f1;
}

KeyAction KeyPolicy::on_key(const KeyEvent& event, bool viewer_ended)
{
    KeyAction action;
    action.claimed = frontend_ == Frontend::page && is_browser_key(event.key);
    const bool known = static_cast<unsigned>(event.key) < HOST_KEY_LIMIT;
    if (event.down) {
        // The emulated keyboard makes its own repeats.
        if (event.repeat) return action;
        if (is_full_screen_key(event)) {
            swallowed_.set(index_of(event.key));
            action.kind = KeyAction::Kind::toggle_full_screen;
            action.claimed = frontend_ == Frontend::page;
            return action;
        }
        if (const std::optional<KeyAction::Kind> step = stepping_key(event)) {
            swallowed_.set(index_of(event.key));
            action.kind = *step;
            return action;
        }
        if (is_information_key(event)) {
            swallowed_.set(index_of(event.key));
            action.kind = KeyAction::Kind::show_information;
            return action;
        }
        if (viewer_ended) {
            if (known) swallowed_.set(index_of(event.key));
            action.kind = KeyAction::Kind::start_again;
            return action;
        }
    } else if (known && swallowed_.test(index_of(event.key))) {
        swallowed_.reset(index_of(event.key));
        return action;
    }
    const std::optional<emu::KeyCode> key = pc_key_for(event.key);
    if (!key) return action;
    action.kind = KeyAction::Kind::pc_key;
    action.pc_key = *key;
    action.make = event.down;
    return action;
}

namespace {

KeyEvent press_of(HostKey key, uint8_t modifiers = 0)
{
    KeyEvent event;
    event.key = key;
    event.down = true;
    event.modifiers = modifiers;
    return event;
}

// The caps of the keys a legend names.
struct CapName {
    HostKey key;
    const char* name;
};
constexpr CapName CAP_NAMES[] = {
    {HostKey::down, "Down"},    {HostKey::up, "Up"},       {HostKey::page_down, "PgDn"},
    {HostKey::page_up, "PgUp"}, {HostKey::escape, "Esc"},  {HostKey::f, "F"},
    {HostKey::f11, "F11"},      {HostKey::enter, "Enter"},
};

}  // namespace

std::vector<LegendRow> legend(Frontend frontend)
{
    using Does = LegendRow::Does;
    const KeyEvent full_screen_key =
        press_of(frontend == Frontend::page ? HostKey::f : HostKey::f11);
    return {
        {Does::scroll, {press_of(HostKey::down), press_of(HostKey::up)}, "/"},
        {Does::scroll_faster, {press_of(HostKey::page_down), press_of(HostKey::page_up)}, "/"},
        {Does::quit, {press_of(HostKey::escape)}, ""},
        {Does::full_screen, {full_screen_key, press_of(HostKey::enter, MOD_ALT)}, " or "},
    };
}

std::string key_name(const KeyEvent& press)
{
    std::string name;
    if (press.modifiers & MOD_CTRL) name += "Ctrl+";
    if (press.modifiers & MOD_ALT) name += "Alt+";
    if (press.modifiers & MOD_SHIFT) name += "Shift+";
    for (const CapName& cap : CAP_NAMES) {
        if (cap.key == press.key) return name + cap.name;
    }
    return name + "?";
}

std::string legend_text(const LegendRow& row)
{
    std::string text;
    for (const KeyEvent& press : row.presses) {
        if (!text.empty()) text += row.separator;
        text += key_name(press);
    }
    switch (row.does) {
    case LegendRow::Does::scroll: return text + ": scroll";
    case LegendRow::Does::scroll_faster: return text + ": faster";
    case LegendRow::Does::quit: return text + ": quit";
    case LegendRow::Does::full_screen: return text + ": full screen";
    }
    return text;
}

}  // namespace rowscan::keys
