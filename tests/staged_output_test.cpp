// SPDX-License-Identifier: MIT
// Outputs written whole or not at all, under a temporary name beside each: every name the file
// system takes can be written, however little room it leaves for the temporary's suffix.
#include <gtest/gtest.h>

#include <climits>
#include <set>
#include <string>

#include "authoring/staged_output.h"
#include "tests/support/scratch.h"

namespace {

using StagedOutput = rowscan::test_support::ScratchDir;

// The temporary adds 11 bytes (.tmp-XXXXXX): names of 245 to 255 bytes used to fail.
TEST_F(StagedOutput, ANameOfAnyLengthTheFileSystemTakesIsWritten)
{
    for (const std::size_t length : {1, 100, 244, 245, 246, 250, 254, NAME_MAX}) {
        SCOPED_TRACE(length);
        const std::string name(length, 'n');
        {
            authoring::StagedOutputs outputs;
            ASSERT_EQ(outputs.stage(in_dir(name), "bytes"), std::nullopt);
            EXPECT_EQ(outputs.commit(), std::nullopt);
        }
        EXPECT_EQ(listing(), (std::set<std::string>{name}));
        EXPECT_EQ(rowscan::test_support::slurp(dir / name), "bytes");
        std::filesystem::remove(dir / name);
    }
}

// Two long names alike in their first 244 bytes get temporaries of their own; a name the file
// system refuses fails, with nothing left behind.
TEST_F(StagedOutput, LongNamesKeepTheirTemporariesApart)
{
    const std::string first = std::string(250, 'a') + "1", second = std::string(250, 'a') + "2";
    {
        authoring::StagedOutputs outputs;
        ASSERT_EQ(outputs.stage(in_dir(first), "first"), std::nullopt);
        ASSERT_EQ(outputs.stage(in_dir(second), "second"), std::nullopt);
        EXPECT_EQ(outputs.commit(), std::nullopt);
    }
    EXPECT_EQ(listing(), (std::set<std::string>{first, second}));
    EXPECT_EQ(rowscan::test_support::slurp(dir / first), "first");
    EXPECT_EQ(rowscan::test_support::slurp(dir / second), "second");

    const std::string too_long(NAME_MAX + 1, 'z');
    {
        authoring::StagedOutputs outputs;
        std::optional<authoring::OutputError> failed = outputs.stage(in_dir(too_long), "x");
        if (!failed) failed = outputs.commit();
        ASSERT_NE(failed, std::nullopt);
        EXPECT_EQ(failed->reason, "cannot write: File name too long");
    }
    EXPECT_EQ(listing(), (std::set<std::string>{first, second}));
}

}  // namespace
