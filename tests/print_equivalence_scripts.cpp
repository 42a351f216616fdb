// SPDX-License-Identifier: MIT
// Prints the equivalence scripts, one case a line: its name, a tab, its script. For the test
// suites outside C++ (the web page's), so every build is held to the one table.
//   print_equivalence_scripts builtin|other
#include <cstdio>
#include <cstring>

#include "tests/equivalence_scripts.h"

int main(int argc, char** argv)
{
    if (argc != 2 || (std::strcmp(argv[1], "builtin") != 0 && std::strcmp(argv[1], "other") != 0)) {
        std::fputs("usage: print_equivalence_scripts builtin|other\n", stderr);
        return 2;
    }
    const bool builtin = std::strcmp(argv[1], "builtin") == 0;
    auto print = [](const rowscan::testing::EquivalenceCase& c) {
        std::printf("%s\t%s\n", c.name.c_str(), c.script.c_str());
    };
    for (const auto& c : rowscan::testing::equivalence_edge_cases()) print(c);
    for (const auto& c : rowscan::testing::equivalence_random_play(builtin)) print(c);
    return std::fflush(stdout) == 0 ? 0 : 1;
}
