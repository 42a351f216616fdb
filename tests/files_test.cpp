// SPDX-License-Identifier: MIT
// What every program shares about files: names printed safely.
#include <gtest/gtest.h>

#include <string>

#include "host/files/printable_name.h"

namespace {

using rowscan::files::printable_name;

TEST(PrintableName, ControlBytesAndBackslashesAreEscapedTheRestKept)
{
    struct Case {
        std::string name;
        std::string printed;
    };
    const Case cases[] = {
        {"sheet.txt", "sheet.txt"},
        {"caf\xc3\xa9 \xe2\x96\x88.nfo", "caf\xc3\xa9 \xe2\x96\x88.nfo"},  // UTF-8 stays
        {"\x1b]2;owned\a\x1b[2Jx.txt", "\\x1b]2;owned\\x07\\x1b[2Jx.txt"},
        {"a\nb.txt: error: forged", "a\\nb.txt: error: forged"},
        {"tab\there\r", "tab\\there\\r"},
        {"back\\slash", "back\\\\slash"},
        {std::string("nul\0x", 5), "nul\\x00x"},
        {"del\x7f", "del\\x7f"},
    };
    for (const Case& c : cases) EXPECT_EQ(printable_name(c.name), c.printed) << c.printed;
}

}  // namespace
