// SPDX-License-Identifier: MIT
#include "tests/equivalence_scripts.h"

#include <cstdio>

namespace rowscan::testing {

namespace {

std::string repeat(const std::string& tokens, int times)
{
    std::string out;
    for (int i = 0; i < times; ++i) out += tokens + " ";
    return out;
}

}  // namespace

const std::vector<EquivalenceCase>& equivalence_edge_cases()
{
    static const std::vector<EquivalenceCase> cases = {
        {"no_frames", ""},
        {"esc_in_the_first_frame", "01"},
        {"esc_after_two_moves", "50 50 01 50 50"},
        {"pgdn_to_top_speed_then_coast", "51*40 00*80 01"},
        {"pgup_into_the_backward_stop", "49*40 00*60 48*20"},
        {"up_arrow_from_the_top", "48*40 01"},
        {"reversal_brakes_first", "51*33 49*40 51*40 00*100"},
        {"arrows_set_speed_one_at_once", "51*33 50*5 49*33 48*5 00*40"},
        {"grey_keys_with_e0_prefix",
         repeat("E0 51", 60) + "E0 D1 00*60 " + repeat("E0 49", 60) + "E0 C9 00*60"},
        {"lone_e0_between_repeats", "51 E0 51 E0 E0 51 00 51 00 00 00 51*3"},
        {"break_codes_are_no_key", "51*20 D1*60 C9 C8 D0 49*5 C9*40"},
        {"other_bytes_are_no_key", "02 03 47 4B 4D 52 53 E1 FF 80 81 00 9C 1C 39"},
        {"to_the_forward_stop_and_back", "51*1200 00*40 50*20 49*1200 00*40 01"},
        {"reverse_at_speed_at_each_stop", "51*1200 49*3 51*3 49*1200 51*3 49*3"},
        {"arrow_overshoots_the_forward_stop", "51*1200 00*60 48*3 50*30"},
        // Across: no key to a sheet of 80 columns; a wide one pans to both edges, diagonally.
        {"pan_to_the_right_edge_and_back", "4F*300 00*60 47*300 00*40 01"},
        {"pan_arrows_and_diagonals",
         "4D*20 51*30 4F*40 50*5 4B*30 49*20 E0 4D E0 4B 47*10 E0 4F*20 E0 CF 00*50"},
        {"pan_reversal_at_speed", "4F*40 47*40 4F*40 00*60 4B*3 4D*3"},
    };
    return cases;
}

std::string random_script(uint32_t seed, uint64_t frames, bool end_with_esc)
{
    uint32_t state = seed * 2654435761u + 1;
    auto next = [&state](uint32_t n) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return state % n;
    };
    static const uint8_t MAKES[] = {0x48, 0x50, 0x49, 0x51};
    std::string script;
    char token[16];
    uint64_t used = 0;
    while (used < frames) {
        const uint8_t make = MAKES[next(4)];
        const uint32_t length = 1 + next(next(4) == 0 ? 400 : 40);
        switch (next(6)) {
        case 0:  // a held keypad key, then its break code for a frame or a few
        case 1:
            std::snprintf(token, sizeof token, "%02X*%u %02X*%u ", make, length, make | 0x80,
                          1 + next(3));
            used += length + 1;
            break;
        case 2:  // a held grey key: E0h before every make code and before the break
            for (uint32_t i = 0; i < length / 2 + 1; ++i) {
                std::snprintf(token, sizeof token, "E0 %02X ", make);
                script += token;
            }
            std::snprintf(token, sizeof token, "E0 %02X ", make | 0x80);
            used += length + 3;
            break;
        case 3:  // nothing pressed
            std::snprintf(token, sizeof token, "00*%u ", length);
            used += length;
            break;
        case 4:  // a stray byte that is no key of the viewer's (never 01h)
            std::snprintf(token, sizeof token, "%02X ", 0x02 + next(0xFE));
            used += 1;
            break;
        default:  // quick taps
            std::snprintf(token, sizeof token, "%02X %02X ", make, make | 0x80);
            used += 2;
            break;
        }
        script += token;
    }
    if (end_with_esc) script += "01";
    return script;
}

std::vector<EquivalenceCase> equivalence_random_play(bool builtin_sheet)
{
    const uint64_t frames = builtin_sheet ? 6000 : 3000;
    std::vector<EquivalenceCase> cases;
    for (uint32_t seed = 1; seed <= (builtin_sheet ? 4u : 2u); ++seed) {
        cases.push_back(
            {"seed_" + std::to_string(seed), random_script(seed, frames, seed % 2 == 1)});
    }
    return cases;
}

}  // namespace rowscan::testing
