// SPDX-License-Identifier: MIT
// rowscan-pack as users run it: the program it makes is byte for byte the one the build links for
// the same sheet, runs on the emulated PC as the native viewer does, and a bad sheet, a sheet too
// large for a .COM, a damaged image or an output it must not replace leave nothing behind.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "authoring/pack/dos_image.h"
#include "authoring/pack/web_page.h"
#include "authoring/sheet_look.h"
#include "authoring/sheet_reader.h"
#include "emu/native/native_viewer.h"
#include "emu/pc.h"
#include "emu/x86/com_program.h"
#include "emu/x86/link_map.h"
#include "host/harness/key_script.h"
#include "host/harness/tour.h"
#include "tests/support/scratch.h"
#include "text/text.h"
#include "viewer/view_state.h"

namespace {

namespace fs = std::filesystem;
using authoring::pack::DosImage;
using rowscan::test_support::Outcome;
using rowscan::test_support::quoted;
using rowscan::test_support::slurp;
using rowscan::test_support::spit;

class Pack : public rowscan::test_support::ScratchDir {
protected:
    // Runs a shell command line; stdin, stdout and stderr are files outside `dir`, so that the
    // listing shows only what the program made.
    Outcome run(const std::string& command, const std::string& input = "")
    {
        const std::string in = dir.string() + ".in";
        spit(in, input);
        Outcome r = rowscan::test_support::run_shell(command + " <" + quoted(in),
                                                     dir.string() + ".out", dir.string() + ".err");
        fs::remove(in);
        return r;
    }
    Outcome run_pack(const std::string& arguments)
    {
        return run(quoted(ROWSCAN_PACK) + " " + arguments);
    }
};

// ---- the same program as the build's ------------------------------------------------------

struct BuiltProgram {
    const char* name;
    const char* sheet;
    const char* encoding;             // nullptr: the default, auto
    const char* com;                  // what the build linked for that sheet
    const char* attribute = nullptr;  // --attribute, for the build's ROWSCAN_SHEET_ATTRIBUTE
};

// What the reading tells of a sheet in an encoding ("=E" or "E"; nullptr: auto), as every door
// tells it.
std::string told_of(const std::string& sheet, const char* encoding)
{
    sheet_reader::ReadOptions options;
    options.keep_width = true;  // as every door reads
    if (encoding != nullptr)
        options.encoding = *sheet_reader::parse_encoding(encoding + (encoding[0] == '=' ? 1 : 0));
    return sheet_reader::format_messages(sheet, sheet_reader::read_sheet_file(sheet, options));
}

const BuiltProgram BUILT[] = {
    {"builtin", BUILTIN_SHEET, nullptr, BUILTIN_COM},
    {"short_partial_last_row", SHORT_SHEET, nullptr, SHORT_COM},
    {"one_screen", ROWS25_SHEET, "utf-8", ROWS25_COM},
    {"cp437_named", CP437_SHEET, "=cp437", CP437_COM},
    {"cp437_bytes", CP437_SHEET, nullptr, CP437_COM},
    {"configured", CONFIGURED_SHEET, CONFIGURED_ENCODING, ROWSCAN_COM},
    // ANSI art, by its content: the colour program, with its two planes and its iCE flag.
    {"colour_ice", ANSI_ICE_SHEET, nullptr, ANSI_ICE_COM},
    {"colour_59_rows", ANSI_LONG_SHEET, nullptr, ANSI_LONG_COM},
    // A wide XBin: its rows of 206 and the offset register's 67h written as the build writes them.
    {"colour_205_columns", XBIN_WIDE_SHEET, nullptr, XBIN_WIDE_COM},
    // A plain sheet in another attribute: the byte the image names, with bit 7 and without.
    {"white_on_blue", BUILTIN_SHEET, nullptr, WHITE_ON_BLUE_COM, "white-on-blue"},
    {"blinking_yellow_on_blue", BUILTIN_SHEET, nullptr, BLINKING_COM, "9e"},
    {"green_named", BUILTIN_SHEET, nullptr, BUILTIN_COM, "green"},
};

TEST_F(Pack, MakesTheProgramTheBuildLinksForTheSameSheet)
{
    for (const BuiltProgram& p : BUILT) {
        SCOPED_TRACE(p.name);
        // "=E" is the option's other form, --encoding=E.
        const std::string encoding = !p.encoding ? ""
                                     : p.encoding[0] == '='
                                         ? std::string(" --encoding") + p.encoding
                                         : std::string(" --encoding ") + p.encoding;
        const std::string attribute = p.attribute ? std::string(" --attribute ") + p.attribute : "";
        const Outcome r = run_pack(quoted(p.sheet) + " -o " + quoted(in_dir("PACKED.COM")) +
                                   encoding + attribute);
        ASSERT_EQ(r.exit_code, 0) << r.err;
        // A clean sheet is told of only by how auto read it: nothing for UTF-8, a note else.
        EXPECT_EQ(r.err, told_of(p.sheet, p.encoding));
        const std::string packed = slurp(in_dir("PACKED.COM")), built = slurp(p.com);
        ASSERT_FALSE(built.empty());
        EXPECT_TRUE(packed == built)
            << packed.size() << " bytes packed, " << built.size() << " built";
    }
    // Made with mkstemp, the program still gets the mode a plain create gives it.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    EXPECT_EQ(static_cast<mode_t>(fs::status(in_dir("PACKED.COM")).permissions()), 0666 & ~mask);
}

// --ice: art without a SAUCE record packs as the same art with the record's iCE flag, as the
// program and as the page; a plain sheet is packed as without it, with a warning.
TEST_F(Pack, IceGivesArtWithoutARecordItsIceColours)
{
    const std::string art = slurp(ANSI_ICE_SHEET);
    ASSERT_NE(art.find('\x1A'), std::string::npos);
    spit(in_dir("bare.ans"), art.substr(0, art.find('\x1A')));
    const std::string bare = quoted(in_dir("bare.ans"));
    const Outcome ice = run_pack(bare + " -o " + quoted(in_dir("ICE.COM")) + " --ice");
    ASSERT_EQ(ice.exit_code, 0) << ice.err;
    sheet_reader::ReadOptions with_ice;
    with_ice.ice = true;
    EXPECT_EQ(ice.err,
              sheet_reader::format_messages(
                  in_dir("bare.ans"), sheet_reader::read_sheet_file(in_dir("bare.ans"), with_ice)));
    EXPECT_TRUE(slurp(in_dir("ICE.COM")) == slurp(ANSI_ICE_COM));
    ASSERT_EQ(run_pack(bare + " -o " + quoted(in_dir("BLINK.COM"))).exit_code, 0);
    EXPECT_FALSE(slurp(in_dir("BLINK.COM")) == slurp(ANSI_ICE_COM));

    const Outcome plain =
        run_pack(quoted(SHORT_SHEET) + " -o " + quoted(in_dir("PLAIN.COM")) + " --ice");
    ASSERT_EQ(plain.exit_code, 0) << plain.err;
    EXPECT_EQ(plain.err, std::string(SHORT_SHEET) +
                             ": warning: a plain sheet has one attribute; --ice is for ANSI art\n");
    EXPECT_TRUE(slurp(in_dir("PLAIN.COM")) == slurp(SHORT_COM));
#ifdef ROWSCAN_WEB_PAGE
    ASSERT_EQ(run_pack("--web " + bare + " -o " + quoted(in_dir("ice.html")) + " --ice").exit_code,
              0);
    ASSERT_EQ(run_pack("--web " + bare + " -o " + quoted(in_dir("blink.html"))).exit_code, 0);
    EXPECT_NE(slurp(in_dir("ice.html")).find("\"ice\":true"), std::string::npos);
    EXPECT_EQ(slurp(in_dir("blink.html")).find("\"ice\":true"), std::string::npos);
#endif
}

// The packed program, run by libx86emu on the emulated PC, traces exactly as the native viewer
// does on the same sheet file.
TEST_F(Pack, ThePackedProgramRunsAsTheViewerDoes)
{
    const std::string script = "51*90 D1*20 49*40 C9 48*3 C8 50*20 D0 01";
    struct Sheet {
        const char* path;
        const char* map;             // of the image the program is made from
        std::string attribute = "";  // given to rowscan-pack and to the native viewer alike
    };
    const Sheet sheets[] = {{SHORT_SHEET, ROWSCAN_COM_MAP},
                            {CP437_SHEET, ROWSCAN_COM_MAP},
                            {BUILTIN_SHEET, ROWSCAN_COM_MAP},
                            {ANSI_ICE_SHEET, ROWSCAN_COLOUR_COM_MAP},
                            {ANSI_LONG_SHEET, ROWSCAN_COLOUR_COM_MAP},
                            // The blanks above the sheet and below it too.
                            {SHORT_SHEET, ROWSCAN_COM_MAP, " --attribute white-on-blue"},
                            {BUILTIN_SHEET, ROWSCAN_COM_MAP, " --attribute CE"},
                            {BUILTIN_SHEET, ROWSCAN_COM_MAP, " --attribute 9E"},
                            // A colour sheet keeps its own colours, in both.
                            {ANSI_ICE_SHEET, ROWSCAN_COLOUR_COM_MAP, " --attribute 1F"}};
    for (const Sheet& s : sheets) {
        const char* sheet = s.path;
        SCOPED_TRACE(sheet + s.attribute);
        ASSERT_EQ(
            run_pack(quoted(sheet) + " -o " + quoted(in_dir("RUN.COM")) + s.attribute).exit_code,
            0);
        const Outcome dos = run(quoted(ROWSCAN_TRACE) + " --dos " + quoted(in_dir("RUN.COM")) +
                                    " --map " + quoted(s.map),
                                script);
        // With no map beside the program, the one beside the program image is taken.
        const Outcome mapless =
            run(quoted(ROWSCAN_TRACE) + " --dos " + quoted(in_dir("RUN.COM")), script);
        const Outcome native =
            run(quoted(ROWSCAN_TRACE) + " --sheet " + quoted(sheet) + s.attribute, script);
        ASSERT_EQ(dos.exit_code, 0) << dos.err;
        EXPECT_EQ(mapless.out, dos.out) << mapless.err;
        ASSERT_EQ(native.exit_code, 0) << native.err;
        EXPECT_EQ(dos.out, native.out);
        EXPECT_NE(dos.out.find("\nEXIT MASK=00 MODE=03 RC=0\n"), std::string::npos);
    }
}

// A colour sheet longer than the colour program holds is cut at its last whole row, with the
// warning that says how many rows the program holds; the program is made.
TEST_F(Pack, AColourSheetPastTheColourProgramsRowsIsCutWithAWarningWhenLenient)
{
    std::string error;
    const auto image = DosImage::load(ROWSCAN_DOS_COLOUR_IMAGE, &error);
    ASSERT_TRUE(image) << error;
    ASSERT_TRUE(image->colour());
    const std::size_t rows = image->largest_colour_rows();
    EXPECT_GT(rows, 300u);  // two planes of 80 bytes a row in what the code leaves of 64 KiB
    EXPECT_LT(rows, 410u);
    std::string art = "\x1B[1;33;44m";
    for (std::size_t r = 0; r < rows + 7; ++r) art += "row " + std::to_string(r + 1) + "\r\n";
    spit(in_dir("long.ans"), art);
    const std::string n = std::to_string(rows), m = std::to_string(rows + 7);
    const std::string warning = in_dir("long.ans") + ":" + std::to_string(rows + 1) +
                                ":1: warning: shows rows 1-" + n + " of " + m +
                                ": LONG.COM holds " + n +
                                " rows: its two planes share the program's 64 KiB segment\n";
    // Shown otherwise than written, as a plain sheet: packed only when asked.
    const Outcome refused =
        run_pack(quoted(in_dir("long.ans")) + " -o " + quoted(in_dir("LONG.COM")));
    EXPECT_EQ(refused.exit_code, 1);
    EXPECT_EQ(refused.err, warning + in_dir("long.ans") +
                               ": error: 1 warning (the sheet shows otherwise than written); "
                               "--lenient packs what rowscan shows\n");
    const Outcome r =
        run_pack(quoted(in_dir("long.ans")) + " --lenient -o " + quoted(in_dir("LONG.COM")));
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.err, warning);
    // Both planes of exactly that many rows, behind the program's code.
    const std::string program = slurp(in_dir("LONG.COM"));
    const std::size_t buffer = rows * 80 + sheet_reader::TRAILER_BYTES;
    const std::size_t code = program.size() - 2 * buffer;
    EXPECT_EQ(program[code + (rows - 1) * 80], 'r');
    EXPECT_EQ(program[code + rows * 80], '\0');
    EXPECT_EQ(static_cast<unsigned char>(program[code + buffer]), 0x1E);  // yellow on blue
    EXPECT_LE(256 + program.size() + 1024, 65536u);
}

// ---- what it refuses ------------------------------------------------------------------------

// A sheet of `bytes` bytes: full rows, then a short last one.
std::string sheet_of(std::size_t bytes)
{
    std::string text;
    for (std::size_t done = 0; done < bytes; done += 80) {
        text += std::string(std::min<std::size_t>(80, bytes - done), '#');
        if (bytes - done >= 80) text += '\n';
    }
    return text;
}

// The rows that fit the segment: the largest sheet the image holds packs as it is; one byte more
// is a warning where the first row left out begins, told in rows, and packs only with --lenient,
// as the rows that fit.
TEST_F(Pack, ASheetTooLongForTheSegmentIsToldInRowsAndPacksOnlyWithLenient)
{
    std::string why;
    const std::optional<DosImage> image = DosImage::load(ROWSCAN_DOS_IMAGE, &why);
    ASSERT_TRUE(image) << why;
    const std::size_t largest = image->largest_sheet_bytes();
    const std::size_t fitting_rows = largest / 80;

    spit(in_dir("largest.txt"), sheet_of(largest));
    const Outcome fits_run =
        run_pack(quoted(in_dir("largest.txt")) + " -o " + quoted(in_dir("ROWSCAN.COM")));
    EXPECT_EQ(fits_run.exit_code, 0) << fits_run.err;
    EXPECT_EQ(fits_run.err, "");
    const std::string fits = slurp(in_dir("ROWSCAN.COM"));
    EXPECT_EQ(fits.size() + 256 + 1024,
              65536u);  // the program, its PSP and its stack fill the segment

    spit(in_dir("big.txt"), sheet_of(64000));
    const Outcome big =
        run_pack(quoted(in_dir("big.txt")) + " -o " + quoted(in_dir("ROWSCAN.COM")));
    EXPECT_EQ(big.exit_code, 1);
    const std::string shows = "shows rows 1-" + std::to_string(fitting_rows) +
                              " of 800: ROWSCAN.COM has room for no more beside its code in its "
                              "64 KiB segment";
    EXPECT_EQ(big.err, in_dir("big.txt") + ":" + std::to_string(fitting_rows + 1) +
                           ":1: warning: " + shows + "\n" + in_dir("big.txt") +
                           ": error: 1 warning (the sheet shows otherwise than written); "
                           "--lenient packs what rowscan shows\n");
    EXPECT_TRUE(slurp(in_dir("ROWSCAN.COM")) == fits);  // the earlier program stays

    const Outcome lenient =
        run_pack(quoted(in_dir("big.txt")) + " --lenient -o " + quoted(in_dir("BIG.COM")));
    EXPECT_EQ(lenient.exit_code, 0);
    EXPECT_EQ(lenient.err, in_dir("big.txt") + ":" + std::to_string(fitting_rows + 1) +
                               ":1: warning: shows rows 1-" + std::to_string(fitting_rows) +
                               " of 800: BIG.COM has room for no more beside its code in its 64 "
                               "KiB segment\n");
    spit(in_dir("rows.txt"), sheet_of(fitting_rows * 80));
    ASSERT_EQ(run_pack(quoted(in_dir("rows.txt")) + " -o " + quoted(in_dir("ROWS.COM"))).exit_code,
              0);
    EXPECT_TRUE(slurp(in_dir("BIG.COM")) == slurp(in_dir("ROWS.COM")));

    spit(in_dir("one_more.txt"), sheet_of(largest + 1));
    const Outcome one_more =
        run_pack(quoted(in_dir("one_more.txt")) + " -o " + quoted(in_dir("ROWSCAN.COM")));
    EXPECT_EQ(one_more.exit_code, 1);
    EXPECT_EQ(one_more.err.find(in_dir("one_more.txt") + ":" + std::to_string(fitting_rows + 1) +
                                ":1: warning: shows rows 1-" + std::to_string(fitting_rows) +
                                " of " + std::to_string(fitting_rows + 1) + ": "),
              0u)
        << one_more.err;
}

// A sheet on standard input packs as the same file does.
TEST_F(Pack, TheSheetMayComeOnStandardInput)
{
    spit(in_dir("sheet.txt"), "Hello\n\tfrom a pipe\n");
    ASSERT_EQ(run_pack(quoted(in_dir("sheet.txt")) + " -o " + quoted(in_dir("FILE.COM"))).exit_code,
              0);
    const Outcome piped =
        run(quoted(ROWSCAN_PACK) + " - -o " + quoted(in_dir("PIPE.COM")), "Hello\n\tfrom a pipe\n");
    EXPECT_EQ(piped.exit_code, 0) << piped.err;
    EXPECT_TRUE(slurp(in_dir("PIPE.COM")) == slurp(in_dir("FILE.COM")));
    const Outcome warned =
        run(quoted(ROWSCAN_PACK) + " - -o " + quoted(in_dir("WARNED.COM")), "price: \xE2\x82\xAC");
    EXPECT_EQ(warned.exit_code, 1);
    EXPECT_EQ(warned.err.rfind("<stdin>:1:8: warning: character U+20AC is not in CP437", 0), 0u)
        << warned.err;
}

TEST_F(Pack, FaultsLeaveTheOutputAsItWas)
{
    spit(in_dir("good.txt"), "Hello\n");
    spit(in_dir("bad.txt"), "fine\n" + std::string(81, '-') + "\n\xE2\x82\xAC");
    spit(in_dir("OLD.COM"), "an earlier program");
    spit(in_dir("broken.image"), "rowscan-dos-image 1\nprogram-bytes 3\n\nabc");
    {
        // An image from before the attribute's place was named: it packs, but not --attribute.
        std::string image = slurp(ROWSCAN_DOS_IMAGE);
        const std::size_t at = image.find("\ntext-attribute-at ") + 1;
        ASSERT_NE(at, 0u);
        image.erase(at, image.find('\n', at) + 1 - at);
        spit(in_dir("old.image"), image);
    }
    fs::create_directory(in_dir("A.COM"));
    struct Case {
        const char* name;
        std::string arguments;
        int exit_code;
        std::string stderr_start;
    };
    const Case cases[] = {
        {"warned_sheet", "bad.txt -o OLD.COM", 1,
         "bad.txt:2:81: warning: row is 81 columns long; column 81 goes on in the next row\n"
         "bad.txt:3:1: warning: character U+20AC is not in CP437, shown as '?'\n"
         "bad.txt: error: 2 warnings (the sheet shows otherwise than written); --lenient packs "
         "what rowscan shows\n"},
        {"missing_sheet", "none.txt -o OLD.COM", 1,
         "none.txt: error: cannot read: No such file or directory\n"},
        {"sheet_is_a_directory", ". -o OLD.COM", 1,
         ".: error: cannot read: a directory, not a sheet file\n"},
        {"output_is_a_directory", "good.txt -o A.COM", 1,
         "A.COM: error: cannot write: Is a directory\n"},
        {"output_not_regular", "good.txt -o /dev/null", 1,
         "/dev/null: error: cannot write: not a regular file\n"},
        {"output_in_no_directory", "good.txt -o no/OLD.COM", 1,
         "no/OLD.COM: error: cannot write: No such file"},
        {"output_is_the_sheet", "good.txt -o ./good.txt", 1,
         "./good.txt: error: cannot write: it is the sheet file\n"},
        {"output_is_the_image", "good.txt -o broken.image --image broken.image", 1,
         "broken.image: error: cannot write: it is the program image\n"},
        {"missing_image", "good.txt -o OLD.COM --image none.image", 1,
         "none.image: error: cannot read: "},
        {"broken_image", "good.txt -o OLD.COM --image broken.image", 1,
         "broken.image: error: not a rowscan program image: "},
        {"no_output", "good.txt", 2, "rowscan-pack: no output: name it with -o NAME.COM\n"},
        {"no_sheet", "-o OLD.COM", 2, "rowscan-pack: no sheet file\n"},
        {"two_sheets", "good.txt bad.txt -o OLD.COM", 2, "rowscan-pack: more than one sheet"},
        {"two_outputs", "good.txt -o OLD.COM -o NEW.COM", 2, "rowscan-pack: more than one output"},
        {"unknown_encoding", "good.txt -o OLD.COM --encoding ebcdic", 2,
         "rowscan-pack: unknown encoding 'ebcdic'"},
        {"unknown_option", "good.txt -o OLD.COM --www", 2, "rowscan-pack: unknown option '--www'"},
        {"o_without_name", "good.txt -o", 2, "rowscan-pack: -o needs a value"},
        {"bad_attribute", "good.txt -o OLD.COM --attribute pink", 2,
         "rowscan-pack: bad attribute 'pink': two hex digits (1F), a colour or a colour on a "
         "background (white-on-blue), the colours black, blue, green,"},
        {"bright_background", "good.txt -o OLD.COM --attribute black-on-white", 2,
         "rowscan-pack: bad attribute 'black-on-white': a background is black, blue, green, cyan, "
         "red, magenta, brown or light-grey (a bright one would blink)\n"},
        {"image_without_attribute_places", "good.txt -o OLD.COM --attribute 1F --image old.image",
         1, "old.image: error: it does not say where its program holds the attribute"},
    };
    const std::set<std::string> before = listing();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Outcome r =
            run("cd " + quoted(dir.string()) + " && " + quoted(ROWSCAN_PACK) + " " + c.arguments);
        EXPECT_EQ(r.exit_code, c.exit_code);
        EXPECT_EQ(r.err.rfind(c.stderr_start, 0), 0u) << r.err;
        EXPECT_EQ(listing(), before);
        EXPECT_EQ(slurp(in_dir("OLD.COM")), "an earlier program");
        EXPECT_EQ(slurp(in_dir("good.txt")), "Hello\n");
    }
}

// Killed while writing (here by the kernel's SIGXFSZ at a file size limit), it leaves no
// temporary behind and the earlier program in place.
TEST_F(Pack, ASignalWhileWritingLeavesNoTemporary)
{
    spit(in_dir("good.txt"), std::string(100, '\n'));  // a program of 9 KB, past the 4 KB limit
    spit(in_dir("OLD.COM"), "an earlier program");
    const Outcome r = run("bash -c \"ulimit -f 4; exec " + quoted(ROWSCAN_PACK) + " " +
                          quoted(in_dir("good.txt")) + " -o " + quoted(in_dir("OLD.COM")) + "\"");
    EXPECT_NE(r.exit_code, 0);
    EXPECT_EQ(listing(), (std::set<std::string>{"good.txt", "OLD.COM"}));
    EXPECT_EQ(slurp(in_dir("OLD.COM")), "an earlier program");
}

// DOS runs a program only by an 8.3 name ending in .COM: anything else is made, with a warning.
TEST_F(Pack, WarnsWhenTheNameIsNoDosProgramName)
{
    spit(in_dir("good.txt"), "Hello\n");
    struct Case {
        const char* name;
        bool warns;
    };
    const Case cases[] = {
        {"NOTES.COM", false},  {"notes.com", false},      {"A.COM", false},
        {"R_2-$~.COM", false}, {"TOOLONGNAME.COM", true}, {"NOTES.EXE", true},
        {"NOTES", true},       {"MY NOTES.COM", true},    {"NO.TES.COM", true},
        {".COM", true},        {"NOTES.COMX", true},      {"n\xC3\xA9.COM", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Outcome r = run_pack(quoted(in_dir("good.txt")) + " -o " + quoted(in_dir(c.name)));
        EXPECT_EQ(r.exit_code, 0) << r.err;
        EXPECT_TRUE(fs::exists(in_dir(c.name)));
        if (c.warns) {
            EXPECT_EQ(r.err,
                      std::string("rowscan-pack: warning: '") + c.name +
                          "' is not a DOS program name (at most 8 letters or digits, then .COM); "
                          "rename it before DOS can run it\n");
        } else {
            EXPECT_EQ(r.err, "");
        }
    }
}

// ---- the image ------------------------------------------------------------------------------

// The image is checked against itself before anything is made of it: a header that does not
// describe its program is refused, whatever part of it is wrong.
TEST(DosImageFile, RefusesAnImageThatDoesNotDescribeItsProgram)
{
    const std::string image = slurp(ROWSCAN_DOS_IMAGE);
    const std::size_t header_end = image.find("\n\n") + 2;
    const std::string header = image.substr(0, header_end), program = image.substr(header_end);
    auto field = [&](const std::string& key) {
        const std::size_t at = header.find("\n" + key + " ") + key.size() + 2;
        return std::stoul(header.substr(at));
    };
    auto with_field = [&](const std::string& key, long value) {
        const std::size_t at = header.find("\n" + key + " ") + key.size() + 2;
        const std::size_t end = header.find('\n', at);
        return header.substr(0, at) + std::to_string(value) + header.substr(end) + program;
    };
    auto without_line = [&](const std::string& key) {
        const std::size_t at = header.find("\n" + key + " ") + 1;
        return header.substr(0, at) + header.substr(header.find('\n', at) + 1) + program;
    };
    std::string error;
    const std::optional<DosImage> good = DosImage::parse(image, &error);
    ASSERT_TRUE(good) << error;

    std::string damaged_text = program;
    damaged_text[field("text-at")] ^= 1;
    std::string damaged_nul = program;
    damaged_nul[program.size() - 161] = ' ';
    const struct {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"empty", ""},
        {"another_magic", "rowscan-dos-image 2" + image.substr(19)},
        {"no_blank_line", header.substr(0, header.size() - 1)},
        {"no_sheet_at", "rowscan-dos-image 1\nprogram-bytes 3\n\nabc"},
        {"program_cut_short", image.substr(0, image.size() - 1)},
        {"program_longer", image + "x"},
        {"sheet_moved", with_field("sheet-at", static_cast<long>(field("sheet-at")) - 2)},
        {"text_size_moved", with_field("text-size-at", static_cast<long>(field("text-at")))},
        {"places_past_the_end", with_field("text-at", 1L << 40)},
        {"negative_place", with_field("text-at", -4)},
        {"text_damaged", header + damaged_text},
        {"sheet_without_its_nul", header + damaged_nul},
        // The attribute is the program's, before the sheet rowscan-pack writes.
        {"attribute_in_the_sheet",
         with_field("text-attribute-at", static_cast<long>(field("sheet-at")))},
        {"attribute_past_the_end",
         with_field("text-attribute-at", static_cast<long>(program.size()))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(DosImage::parse(c.bytes, &error));
        EXPECT_EQ(error.rfind("not a rowscan program image: ", 0), 0u) << error;
    }
    // Made for its own sheet, the program is the program the image holds.
    const std::size_t sheet_at = field("sheet-at");
    const std::string own_sheet = program.substr(sheet_at, program.size() - sheet_at - 161);
    EXPECT_TRUE(good->program_with({own_sheet.begin(), own_sheet.end()}) == program);
    // An image that names no attribute is one from before --attribute: it packs, without one.
    const std::optional<DosImage> old = DosImage::parse(without_line("text-attribute-at"), &error);
    ASSERT_TRUE(old) << error;
    EXPECT_FALSE(old->attribute_places());
    EXPECT_TRUE(old->program_with({own_sheet.begin(), own_sheet.end()}) == program);
    // The byte the header names is the build's attribute, and another attribute is that byte
    // alone: TEXT_ATTRIBUTE, where the link map puts it.
    EXPECT_EQ(good->attribute(), BUILT_TEXT_ATTRIBUTE);
    EXPECT_TRUE(good->attribute_places());
    EXPECT_TRUE(good->program_with({own_sheet.begin(), own_sheet.end()}, good->attribute()) ==
                program);
    const std::size_t attribute_at = field("text-attribute-at");
    EXPECT_EQ(emu::x86::LinkMap::parse(slurp(ROWSCAN_COM_MAP)).address_of("TEXT_ATTRIBUTE"),
              std::optional<std::uint32_t>(attribute_at + emu::x86::ComProgram::LOAD_OFFSET));
    for (const int value : {0x00, 0x1F, 0x9E, 0xFF}) {
        SCOPED_TRACE(value);
        const auto attribute = static_cast<std::uint8_t>(value);
        const std::string other =
            good->program_with({own_sheet.begin(), own_sheet.end()}, attribute);
        ASSERT_EQ(other.size(), program.size());
        for (std::size_t i = 0; i < program.size(); ++i) {
            if (i == attribute_at) {
                EXPECT_EQ(static_cast<std::uint8_t>(other[i]), attribute);
            } else if (other[i] != program[i]) {
                ADD_FAILURE() << "byte " << i << " changed too";
                break;
            }
        }
    }
}

// ---- the web page ---------------------------------------------------------------------------

#ifdef ROWSCAN_WEB_PAGE

// The page as the build made it, cut at its sheet element: before, content, after.
struct PageParts {
    std::string before, content, after;
};

PageParts parts_of(const std::string& page)
{
    const std::string element = "<script type=\"application/octet-stream\" id=\"rowscan-sheet\">";
    const std::size_t start = page.find(element);
    if (start == std::string::npos) return {};
    const std::size_t content = start + element.size();
    const std::size_t end = page.find("</script>", content);
    return {page.substr(0, content), page.substr(content, end - content), page.substr(end)};
}

// --web puts the sheet buffer the viewer runs on into the prebuilt page and changes nothing else;
// a packed page packs again as the prebuilt one does.
TEST_F(Pack, TheWebPageCarriesTheSheetBufferAndIsOtherwiseThePrebuiltPage)
{
    const std::string prebuilt = slurp(ROWSCAN_WEB_PAGE);
    const PageParts plain = parts_of(prebuilt);
    ASSERT_FALSE(plain.before.empty());
    EXPECT_EQ(plain.content, "");  // the built-in sheet
    for (const char* sheet : {SHORT_SHEET, CP437_SHEET, BUILTIN_SHEET}) {
        SCOPED_TRACE(sheet);
        const Outcome r = run_pack("--web " + quoted(sheet) + " -o " + quoted(in_dir("page.html")));
        ASSERT_EQ(r.exit_code, 0) << r.err;
        EXPECT_EQ(r.err, told_of(sheet, nullptr));
        const PageParts packed = parts_of(slurp(in_dir("page.html")));
        EXPECT_TRUE(packed.before == plain.before);
        EXPECT_TRUE(packed.after == plain.after);
        // Decoded by another hand than the one that encoded it.
        const Outcome decoded = run("base64 -d", packed.content);
        ASSERT_EQ(decoded.exit_code, 0);
        const sheet_reader::Sheet read = sheet_reader::read_sheet_file(sheet);
        ASSERT_TRUE(read.clean());
        const std::vector<std::uint8_t> buffer = sheet_reader::sheet_buffer(read.text);
        EXPECT_TRUE(decoded.out == std::string(buffer.begin(), buffer.end()));
    }
    ASSERT_EQ(
        run_pack("--web " + quoted(SHORT_SHEET) + " -o " + quoted(in_dir("short.html"))).exit_code,
        0);
    ASSERT_EQ(run_pack("--web " + quoted(ROWS25_SHEET) + " -o " + quoted(in_dir("again.html")) +
                       " --image " + quoted(in_dir("short.html")))
                  .exit_code,
              0);
    ASSERT_EQ(run_pack("--web " + quoted(ROWS25_SHEET) + " -o " + quoted(in_dir("rows25.html")))
                  .exit_code,
              0);
    EXPECT_TRUE(slurp(in_dir("again.html")) == slurp(in_dir("rows25.html")));
}

// The viewer's own limit holds: the largest sheet its 16-bit offsets reach packs, a byte more is
// refused where it passes, and every fault leaves the output as it was.
TEST_F(Pack, WebFaultsLeaveTheOutputAsItWas)
{
    spit(in_dir("good.txt"), "Hello\n");
    spit(in_dir("bad.txt"), "fine\n" + std::string(81, '-') + "\n\xE2\x82\xAC");
    spit(in_dir("largest.txt"), sheet_of(sheet_reader::MAX_SHEET_BYTES));
    spit(in_dir("too_large.txt"), sheet_of(sheet_reader::MAX_SHEET_BYTES + 1));
    spit(in_dir("old.html"), "an earlier page");
    spit(in_dir("other.html"), "<!DOCTYPE html><title>another page</title>");
    fs::copy_file(ROWSCAN_WEB_PAGE, in_dir("twice.html"));
    {
        std::string page = slurp(in_dir("twice.html"));
        const std::string element = parts_of(page).before;
        spit(in_dir("twice.html"), page + element.substr(element.rfind("<script")) + "</script>");
    }
    const std::string largest_place = std::to_string(sheet_reader::MAX_SHEET_BYTES / 80 + 1) + ":1";
    struct Case {
        const char* name;
        std::string arguments;
        int exit_code;
        std::string stderr_start;
    };
    const Case cases[] = {
        {"warned_sheet", "--web bad.txt -o old.html", 1,
         "bad.txt:2:81: warning: row is 81 columns long; column 81 goes on in the next row\n"
         "bad.txt:3:1: warning: character U+20AC is not in CP437, shown as '?'\n"
         "bad.txt: error: 2 warnings (the sheet shows otherwise than written); --lenient packs "
         "what rowscan shows\n"},
        {"too_long", "--web too_large.txt -o old.html", 1,
         "too_large.txt:" + largest_place +
             ": warning: shows rows 1-817 of 818: the viewer holds at most 817 rows\n"},
        {"not_a_page", "--web good.txt -o old.html --image other.html", 1,
         "other.html: error: not a rowscan web page: it has no sheet element\n"},
        {"two_sheet_elements", "--web good.txt -o old.html --image twice.html", 1,
         "twice.html: error: not a rowscan web page: it has more than one sheet element\n"},
        {"page_not_regular", "--web good.txt -o old.html --image /dev/zero", 1,
         "/dev/zero: error: cannot read: a device, not a regular file\n"},
        {"missing_page", "--web good.txt -o old.html --image none.html", 1,
         "none.html: error: cannot read: No such file or directory\n"},
        {"output_is_the_page", "--web good.txt -o ./other.html --image other.html", 1,
         "./other.html: error: cannot write: it is the prebuilt web page\n"},
        {"no_output", "--web good.txt", 2, "rowscan-pack: no output: name it with -o PAGE.html\n"},
    };
    const std::set<std::string> before = listing();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Outcome r =
            run("cd " + quoted(dir.string()) + " && " + quoted(ROWSCAN_PACK) + " " + c.arguments +
                (c.arguments.find("--image") == std::string::npos
                     ? " --image " + quoted(ROWSCAN_WEB_PAGE)
                     : ""));
        EXPECT_EQ(r.exit_code, c.exit_code);
        EXPECT_EQ(r.err.rfind(c.stderr_start, 0), 0u) << r.err;
        EXPECT_EQ(listing(), before);
        EXPECT_EQ(slurp(in_dir("old.html")), "an earlier page");
    }
    const Outcome largest = run_pack("--web " + quoted(in_dir("largest.txt")) + " -o " +
                                     quoted(in_dir("largest.html")));
    EXPECT_EQ(largest.exit_code, 0) << largest.err;
}

// What a page is asked to do is data in its options element: the script's runs (in base64), loop
// and embed, as JSON. The rest of the page is the page packed without them, and a page packed
// again without them is that page again.
std::string options_of(const std::string& page)
{
    const std::string element = authoring::pack::WebPage::OPTIONS_ELEMENT;
    const std::size_t start = page.find(element);
    if (start == std::string::npos) return "(none)";
    const std::size_t content = start + element.size();
    return page.substr(content, page.find("</script>", content) - content);
}

std::string without_options(const std::string& page)
{
    const std::string element = authoring::pack::WebPage::OPTIONS_ELEMENT;
    const std::size_t content = page.find(element) + element.size();
    return page.substr(0, content) + page.substr(page.find("</script>", content));
}

std::string base64_of(const std::string& text)
{
    return authoring::pack::base64({text.begin(), text.end()});
}

// The tour of a sheet file as the viewer's start on it makes it, without rowscan-pack.
std::string tour_runs(const char* sheet_path)
{
    const sheet_reader::Sheet read = sheet_reader::read_sheet_file(sheet_path);
    EXPECT_TRUE(read.ok());
    const std::vector<std::uint8_t> buffer = sheet_reader::sheet_buffer(read.text);
    emu::VirtualClock clock;
    emu::Pc pc(clock);
    const ViewState start = rowscan::state_at_start(
        pc, [] { return VIEW_STATE; },
        [&] { emu::run_native_viewer(pc, buffer.data(), buffer.size()); });
    std::string runs;
    const rowscan::KeyScript tour = rowscan::tour_script(start);
    for (const rowscan::KeyScript::Run& run : tour.runs()) {
        static const char HEX[] = "0123456789ABCDEF";
        runs += std::string(runs.empty() ? "" : " ") + HEX[run.byte >> 4] + HEX[run.byte & 15] +
                (run.cycles > 1 ? "*" + std::to_string(run.cycles) : "");
    }
    return runs + "\n";
}

TEST_F(Pack, APageToPlayCarriesItsScriptAndOptionsAsData)
{
    spit(in_dir("written.keys"), "# PgDn held\n51*3 51*2\r\n00 # and let go\n00*4\n01");
    const std::string tour = tour_runs(ROWS25_SHEET);
    ASSERT_EQ(tour.rfind("00*140 ", 0), 0u) << tour;  // two seconds at the top
    struct Case {
        const char* name;
        std::string arguments;
        std::string options;
    };
    const Case cases[] = {
        {"nothing asked", "", ""},
        {"a script, its runs joined", "--play written.keys",
         "{\"play\":\"" + base64_of("51*5 00*5 01\n") + "\"}"},
        {"looped", "--play=written.keys --loop",
         "{\"play\":\"" + base64_of("51*5 00*5 01\n") + "\",\"loop\":true}"},
        {"embedded", "--embed", "{\"embed\":true}"},
        {"the tour, looped, embedded", "--loop --tour --embed",
         "{\"play\":\"" + base64_of(tour) + "\",\"loop\":true,\"embed\":true}"},
    };
    const std::string plain_page = [&] {
        EXPECT_EQ(run_pack("--web " + quoted(ROWS25_SHEET) + " -o " + quoted(in_dir("plain.html")))
                      .exit_code,
                  0);
        return slurp(in_dir("plain.html"));
    }();
    EXPECT_EQ(options_of(slurp(ROWSCAN_WEB_PAGE)), "");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Outcome r = run("cd " + quoted(dir.string()) + " && " + quoted(ROWSCAN_PACK) +
                              " --web " + quoted(ROWS25_SHEET) + " -o played.html " + c.arguments);
        ASSERT_EQ(r.exit_code, 0) << r.err;
        EXPECT_EQ(r.err, "");
        const std::string page = slurp(in_dir("played.html"));
        EXPECT_EQ(options_of(page), c.options);
        EXPECT_TRUE(without_options(page) == plain_page);
        // Packed again without options, it is the plain page.
        ASSERT_EQ(run_pack("--web " + quoted(ROWS25_SHEET) + " -o " + quoted(in_dir("again.html")) +
                           " --image " + quoted(in_dir("played.html")))
                      .exit_code,
                  0);
        EXPECT_TRUE(slurp(in_dir("again.html")) == plain_page);
    }
    // The tour follows the sheet.
    EXPECT_NE(tour_runs(CP437_SHEET), tour);
}

// The member of the options as a page carries it: what follows "name": up to the next comma or
// the end, quotes taken off; empty without it.
std::string option_member(const std::string& options, const std::string& name)
{
    const std::size_t at = options.find("\"" + name + "\":");
    if (at == std::string::npos) return "";
    const std::size_t value = at + name.size() + 3;
    std::string text = options.substr(value, options.find_first_of(",}", value) - value);
    if (!text.empty() && text.front() == '"') text = text.substr(1, text.size() - 2);
    return text;
}

// A sheet's own look goes into the page's options as data beside its attribute plane: its font
// and the rows' height, its palette; each decoded by another hand is the look every host runs the
// sheet in. A sheet without one carries none of it, and 8-dot cells are a member of their own.
TEST_F(Pack, APageCarriesTheSheetsOwnLook)
{
    struct Case {
        const char* name;
        const char* sheet;
        const char* font_tables;  // "": no font of its own
        const char* cell_lines;
    };
    const Case cases[] = {
        {"a font of 16 lines and a palette", XBIN_LOOK_SHEET, "1", "16"},
        {"a font of 8 lines and a palette", XBIN_LOOK_8_SHEET, "1", "8"},
        {"ANSI art in the VGA's look", ANSI_ICE_SHEET, "", ""},
    };
    const auto decoded = [this](const std::string& text) {
        const Outcome r = run("base64 -d", text);
        EXPECT_EQ(r.exit_code, 0);
        return std::vector<std::uint8_t>(r.out.begin(), r.out.end());
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Outcome r =
            run_pack("--web " + quoted(c.sheet) + " -o " + quoted(in_dir("look.html")));
        ASSERT_EQ(r.exit_code, 0) << r.err;
        const std::string options = options_of(slurp(in_dir("look.html")));
        const sheet_reader::SheetLook look =
            sheet_reader::sheet_look(sheet_reader::read_sheet_file(c.sheet));
        EXPECT_FALSE(option_member(options, "attributes").empty());
        EXPECT_EQ(option_member(options, "fontTables"), c.font_tables);
        EXPECT_EQ(option_member(options, "cellLines"), c.cell_lines);
        if (*c.font_tables) {
            EXPECT_EQ(decoded(option_member(options, "font")), look.font);
            ASSERT_TRUE(look.palette);
            const std::vector<std::uint8_t> palette(look.palette->begin(), look.palette->end());
            EXPECT_EQ(decoded(option_member(options, "palette")), palette);
        } else {
            EXPECT_EQ(option_member(options, "font"), "");
            EXPECT_EQ(option_member(options, "palette"), "");
        }
        EXPECT_EQ(options.find("eightDots"), std::string::npos);
    }
    authoring::pack::PageSheet shown;
    shown.look.eight_dots = true;
    EXPECT_EQ(authoring::pack::options_json({}, &shown), "{\"eightDots\":true}");
}

// A script that is not one, or too long for a page; options without a page to take them; a page
// that cannot carry them: each is told, and the output stays as it was.
TEST_F(Pack, PlayFaultsLeaveTheOutputAsItWas)
{
    spit(in_dir("good.txt"), "Hello\n");
    spit(in_dir("s.keys"), "51*30 00*40\n");
    spit(in_dir("bad.keys"), "51*30 5\n");
    spit(in_dir("empty.keys"), "# nothing but a comment\n");
    // Shown in code page 866's font: a plain sheet with a look of its own.
    spit(in_dir("russian.txt"),
         "\xd0\x9f\xd1\x80\xd0\xb8\xd0\xb2\xd0\xb5\xd1\x82, \xd0\xbc\xd0\xb8\xd1\x80. "
         "\xd0\xa1\xd1\x8a\xd0\xb5\xd1\x88\xd1\x8c \xd0\xb6\xd0\xb5 \xd0\xb5\xd1\x89\xd1\x91 "
         "\xd1\x8d\xd1\x82\xd0\xb8\xd1\x85 \xd0\xb1\xd1\x83\xd0\xbb\xd0\xbe\xd0\xba.\n");
    spit(in_dir("old.html"), "an earlier page");
    // A script a page cannot hold: every other cycle a new byte.
    {
        std::string huge;
        huge.reserve(13u << 20);
        while (huge.size() < (12u << 20)) huge += "00 FF\n";
        spit(in_dir("huge.keys"), huge);
    }
    // A page from before the options element, one with two, and one whose options hold markup.
    std::string page = slurp(ROWSCAN_WEB_PAGE);
    const std::string element = authoring::pack::WebPage::OPTIONS_ELEMENT;
    const std::size_t at = page.find(element);
    ASSERT_NE(at, std::string::npos);
    const std::size_t end = page.find("</script>", at) + std::string("</script>").size();
    spit(in_dir("older.html"), page.substr(0, at) + page.substr(end));
    spit(in_dir("twice.html"), page.substr(0, end) + page.substr(at, end - at) + page.substr(end));
    spit(in_dir("markup.html"),
         page.substr(0, at + element.size()) + "<b>" + page.substr(at + element.size()));
    const std::string usage_first = "rowscan-pack: ";
    struct Case {
        const char* name;
        std::string arguments;
        int exit_code;
        std::string stderr_start;
    };
    const Case cases[] = {
        {"bad_script", "--web good.txt -o old.html --play bad.keys", 1,
         "bad.keys: error: bad key script: line 1, token \"5\": not a hex byte"},
        {"empty_script", "--web good.txt -o old.html --play empty.keys", 1,
         "empty.keys: error: bad key script: it holds no cycle to play\n"},
        {"missing_script", "--web good.txt -o old.html --play none.keys", 1,
         "none.keys: error: cannot read: No such file or directory\n"},
        {"script_is_a_folder", "--web good.txt -o old.html --play .", 1,
         ".: error: cannot read: a directory, not a regular file\n"},
        {"too_long_for_a_page", "--web good.txt -o old.html --play huge.keys", 1,
         "old.html: error: the page would be "},
        {"output_is_the_script", "--web good.txt -o ./s.keys --play s.keys", 1,
         "./s.keys: error: cannot write: it is the key script\n"},
        {"older_page", "--web good.txt -o old.html --embed --image older.html", 1,
         "older.html: error: it has no options element"},
        {"look_on_an_older_page",
         "--web " + quoted(XBIN_LOOK_8_SHEET) + " -o old.html --image older.html", 1,
         "older.html: error: it has no options element"},
        {"code_page_font_on_an_older_page", "--web russian.txt -o old.html --image older.html", 1,
         "older.html: error: it has no options element"},
        {"two_options_elements", "--web good.txt -o old.html --image twice.html", 1,
         "twice.html: error: not a rowscan web page: it has more than one options element\n"},
        {"markup_in_the_options", "--web good.txt -o old.html --image markup.html", 1,
         "markup.html: error: not a rowscan web page: its options element holds markup\n"},
        {"play_for_dos", "good.txt -o OLD.COM --play s.keys", 2,
         usage_first + "--play, --tour, --loop and --embed make a web page: they go with --web\n"},
        {"embed_for_dos", "good.txt -o OLD.COM --embed", 2,
         usage_first + "--play, --tour, --loop and --embed make a web page: they go with --web\n"},
        {"loop_alone", "--web good.txt -o old.html --loop", 2,
         usage_first + "--loop goes with --play or --tour: it loops the script played\n"},
        {"two_scripts", "--web good.txt -o old.html --play s.keys --tour", 2,
         usage_first + "--play and --tour: one script at a time\n"},
    };
    const std::set<std::string> before = listing();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const bool web = c.arguments.rfind("--web", 0) == 0;
        const Outcome r =
            run("cd " + quoted(dir.string()) + " && " + quoted(ROWSCAN_PACK) + " " + c.arguments +
                (web && c.arguments.find("--image") == std::string::npos
                     ? " --image " + quoted(ROWSCAN_WEB_PAGE)
                     : ""));
        EXPECT_EQ(r.exit_code, c.exit_code);
        EXPECT_EQ(r.err.rfind(c.stderr_start, 0), 0u) << r.err;
        EXPECT_EQ(listing(), before);
        EXPECT_EQ(slurp(in_dir("old.html")), "an earlier page");
    }
    // The older page still takes a sheet.
    EXPECT_EQ(run_pack("--web " + quoted(in_dir("good.txt")) + " -o " + quoted(in_dir("new.html")) +
                       " --image " + quoted(in_dir("older.html")))
                  .exit_code,
              0);
}

#endif  // ROWSCAN_WEB_PAGE

}  // namespace
