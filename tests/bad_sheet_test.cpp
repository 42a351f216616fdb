// The same bad sheet files at every door that takes a sheet: the build step, rowscan-trace,
// rowscan-shot and rowscan-pack. Each door answers a bad file with its located errors on stderr
// and a non-zero exit, leaves what it would have written as it was, and never waits on a FIFO;
// an empty file is a good (empty) sheet everywhere.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <set>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

std::string slurp(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void spit(const fs::path& path, const std::string& content)
{
    std::ofstream(path, std::ios::binary) << content;
}

std::string quoted(const std::string& text) { return "'" + text + "'"; }

// How a door is started. {sheet}, {out} and {encoding} (the option naming the encoding, or
// nothing) are filled in; what it writes goes to {out}, or to standard output when out_file is
// false.
struct Door {
    const char* name;
    std::string command;
    bool out_file;
    bool com_limit;  // the sheet must fit a .COM's segment beside the program
};

const Door DOORS[] = {
    {"build_step", quoted(ROWSCAN_SHEETCONV) + " {encoding} --cpp {out} {sheet}", true, false},
    {"trace", quoted(ROWSCAN_TRACE) + " --sheet {sheet} {encoding}", false, false},
    {"shot", quoted(ROWSCAN_SHOT) + " --sheet {sheet} {encoding} {out}", true, false},
    {"pack", quoted(ROWSCAN_PACK) + " {sheet} -o {out} {encoding}", true, true},
};

// What a file must get. `place` is "LINE:COLUMN" for a fault in the text, "*" for one somewhere in
// it (where depends on the program's size), "" for one of the file itself; an empty `says` means
// the file is good.
struct Answer {
    std::string place;
    std::string says;
};

struct BadFile {
    const char* name;
    std::function<void(const fs::path&)> make;
    const char* encoding;  // the option that names it, in either form; nullptr: the default, auto
    Answer answer;
    Answer at_a_com;  // where a door with the .COM limit answers otherwise (says "": as answer)
};

const BadFile FILES[] = {
    {"too_long_row",
     [](const fs::path& p) { spit(p, "ok\n" + std::string(81, 'x') + "\n"); },
     nullptr,
     {"2:81", "row is 81 columns long; rows hold at most 80"},
     {}},
    {"control_character",
     [](const fs::path& p) { spit(p, "ok\na\x07z\n"); },
     nullptr,
     {"2:2", "control character U+0007"},
     {}},
    {"invalid_utf8_under_utf8",
     [](const fs::path& p) { spit(p, "caf\xE9\n"); },
     "--encoding utf-8",
     {"1:4", "invalid UTF-8 byte 0xE9"},
     {}},
    {"control_character_under_cp437",
     [](const fs::path& p) { spit(p, "\xDB\x1B[1m\n"); },
     "--encoding=cp437",
     {"1:2", "control character 0x1B"},
     {}},
    {"not_in_cp437",
     [](const fs::path& p) { spit(p, "price: \xE2\x82\xAC 5\n"); },
     nullptr,
     {"1:8", "character U+20AC is not in CP437"},
     {}},
    // 818 blank rows: the 65,376th byte, 16 columns into row 818, passes the 16-bit offsets.
    {"too_large_for_16_bit_offsets",
     [](const fs::path& p) { spit(p, std::string(818, '\n')); },
     nullptr,
     {"818:16", "sheet is 65440 bytes; it may hold at most 65375"},
     {"*", "does not fit its 64 KiB segment: the sheet is 65440 bytes"}},
    // 64,000 bytes fit the offsets, but not a .COM beside its code, PSP and stack.
    {"too_large_for_a_com",
     [](const fs::path& p) { spit(p, std::string(800, '\n')); },
     nullptr,
     {"", ""},
     {"*", "does not fit its 64 KiB segment: the sheet is 64000 bytes"}},
    {"missing_file",
     [](const fs::path&) {},
     nullptr,
     {"", "cannot read: No such file or directory"},
     {}},
    {"a_directory",
     [](const fs::path& p) { fs::create_directory(p); },
     nullptr,
     {"", "cannot read: a directory, not a sheet file"},
     {}},
    {"a_fifo",
     [](const fs::path& p) { ::mkfifo(p.c_str(), 0600); },
     nullptr,
     {"", "cannot read: a FIFO, not a sheet file"},
     {}},
    {"empty_file", [](const fs::path& p) { spit(p, ""); }, nullptr, {"", ""}, {}},
};

void PrintTo(const Door& door, std::ostream* os) { *os << door.name; }

class BadSheetAtEveryDoor : public testing::TestWithParam<Door> {
protected:
    void SetUp() override
    {
        std::string pattern = (fs::temp_directory_path() / "bad_sheet_test.XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        dir = pattern;
    }
    void TearDown() override { fs::remove_all(dir); }

    std::set<std::string> listing() const
    {
        std::set<std::string> names;
        for (const auto& entry : fs::directory_iterator(dir))
            names.insert(entry.path().filename().string());
        return names;
    }

    fs::path dir;
};

std::string fill(std::string text, const std::string& key, const std::string& value)
{
    for (std::size_t at; (at = text.find(key)) != std::string::npos;)
        text.replace(at, key.size(), value);
    return text;
}

TEST_P(BadSheetAtEveryDoor, GetsTheLocatedErrorsAndLeavesItsOutputAlone)
{
    const Door& door = GetParam();
    for (const BadFile& file : FILES) {
        SCOPED_TRACE(file.name);
        const fs::path sheet = dir / file.name;
        const fs::path out = dir / (door.out_file ? "OUT.COM" : "stdout");
        file.make(sheet);
        spit(out, "what was there before");
        const std::set<std::string> before = listing();

        std::string command = fill(door.command, "{sheet}", quoted(sheet.string()));
        command = fill(command, "{out}", quoted((door.out_file ? out : dir / "unused").string()));
        command = fill(command, "{encoding}", file.encoding ? file.encoding : "");
        const fs::path err = dir.string() + ".err";
        // A door that waited on the FIFO would be stopped here, and fail.
        const std::string shell = "timeout 20 " + command + " <" +
                                  quoted(dir.string() + ".script") +
                                  (door.out_file ? " >/dev/null" : " >" + quoted(out.string())) +
                                  " 2>" + quoted(err.string());
        spit(dir.string() + ".script", "51*3 01\n");
        const int status = std::system(shell.c_str());
        const int exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        const std::string errors = slurp(err);
        fs::remove(err);
        fs::remove(dir.string() + ".script");

        const Answer& answer =
            door.com_limit && !file.at_a_com.says.empty() ? file.at_a_com : file.answer;
        if (answer.says.empty()) {
            EXPECT_EQ(exit_code, 0) << errors;
            EXPECT_NE(slurp(out), "what was there before");
            fs::remove(sheet);
            continue;
        }
        EXPECT_EQ(exit_code, 1) << errors;
        const std::string start = answer.place == "*" ? sheet.string() + ":"
                                  : answer.place.empty()
                                      ? sheet.string() + ": error: "
                                      : sheet.string() + ":" + answer.place + ": error: ";
        EXPECT_EQ(errors.rfind(start, 0), 0u) << errors;
        EXPECT_NE(errors.find(answer.says), std::string::npos) << errors;
        // Nothing half-written: the output file as it was, or no trace at all.
        EXPECT_EQ(slurp(out), door.out_file ? "what was there before" : "");
        EXPECT_EQ(listing(), before);
        fs::remove_all(sheet);
    }
}

INSTANTIATE_TEST_SUITE_P(Doors, BadSheetAtEveryDoor, testing::ValuesIn(DOORS),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
