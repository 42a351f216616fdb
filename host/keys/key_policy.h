// SPDX-License-Identifier: MIT
// What a key of the host's does: most keys are the emulated PC's (made and broken at its keyboard
// in scan code set 1, which makes its own repeats), a few are the front end's (full screen; in the
// window, the sheet's information; on the page, starting the ended viewer again). The window and
// the web page both ask this one policy, each through an adapter from its own key names (SDL
// scancodes, KeyboardEvent.code).
//
// Quitting is the viewer's own: Esc reaches it as its scan code and it ends through its exit
// sequence, as on the PC. A front end that is closed types Esc the same way.
#pragma once

#include <bitset>
#include <optional>
#include <string>
#include <vector>

#include "emu/keyboard.h"
#include "host/keys/host_key.h"

namespace rowscan::keys {

// The set-1 key for a host key, or nothing for a key the 101/102-key keyboard (and the three
// Windows keys of its 104-key successor) does not have.
std::optional<emu::KeyCode> pc_key_for(HostKey key);

// The front end that asks: the page has keys of its own (F for full screen) and keys the browser
// would act on itself.
enum class Frontend { window, page };

struct KeyAction {
    enum class Kind : uint8_t {
        nothing,
        pc_key,              // pc_key goes down (make) or up (break) at the emulated keyboard
        toggle_full_screen,  // full screen, and back
        start_again,         // the page's viewer has ended: start it again
        next_sheet,          // the window's next sheet of a folder or pack, afresh
        previous_sheet,      // and the one before
        show_information,    // the window's F1: what --info tells of the sheet, and its warnings
    };
    Kind kind = Kind::nothing;
    emu::KeyCode pc_key = 0;
    bool make = false;
    // The host must not act on the key itself: the browser would scroll the page or leave full
    // screen on the viewer's keys.
    bool claimed = false;

    bool operator==(const KeyAction& other) const
    {
        return kind == other.kind && pc_key == other.pc_key && make == other.make &&
               claimed == other.claimed;
    }
};

// Whether a key the policy answered with action takes the keyboard from a page that plays a key
// script: a press that goes to the PC or starts the ended viewer again, the reader's own. Not a
// modifier alone (Alt on the way to Alt+Tab), not the full-screen toggle (to watch it bigger),
// not the host's repeats.
bool takes_over_playing(const KeyEvent& event, const KeyAction& action);

// A row of the key legend a front end shows: what the keys do and the presses that do it, as the
// policy answers them. The legend is made from these rows, so it names no key the policy does not
// act on.
struct LegendRow {
    enum class Does : uint8_t { scroll, scroll_faster, quit, full_screen };
    Does does;
    std::vector<KeyEvent> presses;  // a press each, by the key (and modifiers) of its cap
    const char* separator;          // between the presses' names: "/" a pair, " or " twins
};
std::vector<LegendRow> legend(Frontend frontend);
// A press by the names on its caps ("Alt+Enter"), and a row as the legend prints it
// ("Down/Up: scroll").
std::string key_name(const KeyEvent& press);
std::string legend_text(const LegendRow& row);

class KeyPolicy {
public:
    explicit KeyPolicy(Frontend frontend) : frontend_(frontend) {}

    // viewer_ended: the page's viewer has ended and waits for a key to start it again.
    KeyAction on_key(const KeyEvent& event, bool viewer_ended = false);
    // The host's focus went elsewhere: keys let go of there never come up here.
    void forget_held() { swallowed_.reset(); }

private:
    bool is_full_screen_key(const KeyEvent& event) const;
    std::optional<KeyAction::Kind> stepping_key(const KeyEvent& event) const;
    bool is_information_key(const KeyEvent& event) const;

    Frontend frontend_;
    // Keys whose press was the front end's: their release is the front end's too, never a break
    // code for a key the PC never saw go down.
    std::bitset<HOST_KEY_LIMIT> swallowed_;
};

}  // namespace rowscan::keys
