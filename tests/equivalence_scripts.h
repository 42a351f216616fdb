// SPDX-License-Identifier: MIT
// The key scripts that prove two builds of the viewer one program: the edge cases of the scroll
// step and of speed control, and seeded random play. ROWSCAN.COM is held to them against the
// native viewer (dos_equivalence_test), the web page against rowscan-trace (tests/web, which
// reads them from print_equivalence_scripts).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace rowscan::testing {

struct EquivalenceCase {
    std::string name;
    std::string script;
};

const std::vector<EquivalenceCase>& equivalence_edge_cases();

// Holds of the four scroll keys, their break codes, grey-key E0h prefixes, idle stretches and
// stray bytes, some scripts ending with Esc and some running out.
std::string random_script(uint32_t seed, uint64_t frames, bool end_with_esc);

// The random scripts a sheet is played with: longer and more of them for the built-in sheet, the
// others are short and reach both stops sooner.
std::vector<EquivalenceCase> equivalence_random_play(bool builtin_sheet);

}  // namespace rowscan::testing
