// SPDX-License-Identifier: MIT
// Outputs named for what they are: the names each program's outputs are refused under, and the
// table of kinds held to the programs that write them.
#include <algorithm>
#include <cctype>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "authoring/pack/output_kinds.h"
#include "host/cli/output_name.h"
#ifdef ROWSCAN_HAS_RECORDER
#include "host/record/recorder.h"
#endif

namespace {

namespace cli = rowscan::cli;

// As the programs give their outputs: rowscan-pack's two kinds, rowscan-shot's one, and a
// recorder that takes its names by a table of its own.
const std::vector<cli::OutputForm> PACK = {
    {"rowscan-pack writes the DOS program", ".COM", "leave out --web"},
    {"--web writes the web page", ".html", "add --web"},
};
// The advice field is left out because a program with one form has no other form to point to, so
// its refusals end at "(name it .png" plus, at most, the program that writes the named kind.
const std::vector<cli::OutputForm> SHOT = {{"rowscan-shot writes PNG only", ".png"}};
// The function in the last field decides which extensions are its own, so tour.png is taken
// although the form names .webm. The .webm there is still what a refusal suggests, as for
// tour.html.
const std::vector<cli::OutputForm> RECORD = {
    {"rowscan-record writes .webm or .png", ".webm", "",
     [](std::string_view extension) { return extension == ".webm" || extension == ".png"; }}};

// Each row is one call of misnamed_output, and the whole message is compared, so a change of
// wording in a form or in the table of kinds shows up here.
TEST(OutputName, EachProgramRefusesANameOfAnotherKind)
{
    // "writing" is the index in forms of the output being written. The advice comes from the form
    // that does match the name: s.html with writing 0 takes "add --web" from PACK[1], and HARB.COM
    // with writing 1 takes "leave out --web" from PACK[0].
    const struct {
        const char* name;
        const std::vector<cli::OutputForm>* forms;
        std::size_t writing;
        const char* path;
        const char* refusal;  // "": the name is one for it
    } cases[] = {
        {"program_as_com", &PACK, 0, "NOTES.COM", ""},
        {"program_in_any_case", &PACK, 0, "notes.Com", ""},
        {"program_as_exe", &PACK, 0, "NOTES.EXE", ""},  // DOS runs a .COM by either name
        {"program_in_a_folder", &PACK, 0, "out.d/NOTES.COM", ""},
        {"program_without_extension", &PACK, 0, "notes", ""},
        {"program_of_unknown_kind", &PACK, 0, "notes.bin", ""},
        {"program_as_hidden_file", &PACK, 0, ".html", ""},
        {"program_as_page", &PACK, 0, "s.html",
         "'s.html' names a web page; rowscan-pack writes the DOS program (name it .COM, or add "
         "--web)"},
        {"program_as_htm", &PACK, 0, "S.HTM",
         "'S.HTM' names a web page; rowscan-pack writes the DOS program (name it .COM, or add "
         "--web)"},
        {"program_as_picture", &PACK, 0, "s.png",
         "'s.png' names a PNG picture; rowscan-pack writes the DOS program (name it .COM; "
         "rowscan-shot writes one)"},
        {"program_as_sheet", &PACK, 0, "s.nfo",
         "'s.nfo' names a text file; rowscan-pack writes the DOS program (name it .COM)"},
        {"page_as_html", &PACK, 1, "s.html", ""},
        {"page_as_xhtml", &PACK, 1, "s.xhtml", ""},
        {"page_as_com", &PACK, 1, "HARB.COM",
         "'HARB.COM' names a DOS program; --web writes the web page (name it .html, or leave out "
         "--web)"},
        {"page_as_exe", &PACK, 1, "harb.exe",
         "'harb.exe' names a DOS program; --web writes the web page (name it .html, or leave out "
         "--web)"},
        {"shot_as_png", &SHOT, 0, "out.PNG", ""},
        {"shot_as_jpeg", &SHOT, 0, "out.jpg",
         "'out.jpg' names a JPEG picture; rowscan-shot writes PNG only (name it .png)"},
        {"shot_as_gif", &SHOT, 0, "out.gif",
         "'out.gif' names a GIF; rowscan-shot writes PNG only (name it .png; rowscan-record "
         "writes one)"},
        {"shot_as_animated_png", &SHOT, 0, "out.apng",
         "'out.apng' names an animated PNG; rowscan-shot writes PNG only (name it .png; "
         "rowscan-record writes one)"},
        {"record_by_its_own_table", &RECORD, 0, "tour.png", ""},
        {"record_outside_the_table", &RECORD, 0, "tour.mkv", ""},  // its own message tells
        {"record_as_page", &RECORD, 0, "tour.html",
         "'tour.html' names a web page; rowscan-record writes .webm or .png (name it .webm; "
         "rowscan-pack --web writes one)"},
        {"control_bytes_escaped", &SHOT, 0, "a\nb.jpg",
         "'a\\nb.jpg' names a JPEG picture; rowscan-shot writes PNG only (name it .png)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<std::string> refusal =
            cli::misnamed_output(c.path, *c.forms, c.writing);
        // An empty optional means the name is taken. The streamed *refusal is evaluated only when
        // the expectation fails, that is, when there is a message to show.
        if (*c.refusal == '\0') {
            EXPECT_FALSE(refusal) << *refusal;
        } else {
            // A name taken by mistake compares as "(taken)" and fails readably, where
            // dereferencing the empty optional would be undefined.
            EXPECT_EQ(refusal.value_or("(taken)"), c.refusal);
        }
    }
}

TEST(OutputName, AnExtensionIsOfOneKindAndWrittenAsTheKindSays)
{
    // One set serves all the rows, so an extension repeated within a row fails as well as one
    // shared by two.
    std::set<std::string_view> seen;
    for (const cli::FileKind& kind : cli::file_kinds()) {
        SCOPED_TRACE(kind.what);
        EXPECT_FALSE(kind.extensions.empty());
        for (const std::string_view extension : kind.extensions) {
            EXPECT_TRUE(seen.insert(extension).second) << extension << " is in two rows";
            EXPECT_EQ(extension.front(), '.');
            EXPECT_TRUE(std::none_of(extension.begin(), extension.end(), [](char c) {
                // isupper is undefined for negative values other than EOF, which a plain char can
                // hold, hence the cast.
                return std::isupper(static_cast<unsigned char>(c));
            })) << extension;
            // The "x" is needed because a bare ".html" counts as a hidden file with no extension.
            // Comparing addresses requires the lookup to return the table's own row, so kind must
            // stay a reference.
            EXPECT_EQ(cli::kind_of_name("x" + std::string(extension)), &kind);
        }
    }
}

// Every kind rowscan-pack makes has a row, which names rowscan-pack and its option as its writer:
// a new kind without one would take any name.
TEST(OutputName, EveryPackOutputKindHasItsRow)
{
    std::set<const cli::FileKind*> rows;
    for (const authoring::pack::OutputKind& kind : authoring::pack::output_kinds()) {
        SCOPED_TRACE(kind.output);
        const cli::FileKind* row = cli::kind_of_name(kind.output);
        // Fatal, since row is dereferenced below; the first kind without a row ends the test.
        ASSERT_NE(row, nullptr);
        EXPECT_TRUE(rows.insert(row).second) << "two kinds of one row";
        ASSERT_NE(row->written_by, nullptr);
        // A null option gives plain "rowscan-pack"; "--web" gives "rowscan-pack --web", the text
        // the refusal of tour.html quotes.
        EXPECT_EQ(row->written_by, std::string("rowscan-pack") +
                                       (kind.option ? std::string(" ") + kind.option : ""));
    }
}

#ifdef ROWSCAN_HAS_RECORDER
// The recorder's names are in the table, and a row that says rowscan-record writes it is one
// the recorder takes.
TEST(OutputName, TheRecordersNamesAreInTheTable)
{
    // The list is prose for people, so it is split into words: ".webm, .png or .gif" would yield
    // three extensions, with "or" dropped for lacking a dot.
    std::string known = rowscan::record::known_extensions();
    std::replace_if(
        known.begin(), known.end(), [](char c) { return c == ','; }, ' ');
    std::vector<std::string> extensions;
    std::string word;
    // The loop runs one step past the end so that the last word is stored too; the bounds test
    // comes first and sends that step to the else branch.
    for (std::size_t at = 0; at <= known.size(); ++at) {
        if (at < known.size() && known[at] != ' ') {
            word += known[at];
        } else if (!word.empty()) {
            if (word.front() == '.') extensions.push_back(word);
            word.clear();
        }
    }
    // Without this, a list that yielded no words would let the next loop pass with nothing
    // checked.
    ASSERT_FALSE(extensions.empty()) << known;
    for (const std::string& extension : extensions)
        EXPECT_NE(cli::kind_of_name("x" + extension), nullptr) << extension;
    for (const cli::FileKind& kind : cli::file_kinds()) {
        // written_by is null for kinds without a writer, and building a std::string from null is
        // undefined, so the null test must come first.
        if (!kind.written_by || std::string(kind.written_by) != "rowscan-record") continue;
        for (const std::string_view extension : kind.extensions) {
            EXPECT_TRUE(rowscan::record::format_of_path("x" + std::string(extension))) << extension;
        }
    }
}
#endif

}  // namespace
