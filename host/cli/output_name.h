// SPDX-License-Identifier: MIT
// Outputs named for what they are. A file's extension is what a desktop, a browser and DOS go by,
// so a page written as HARB.COM or a PNG as out.jpg is a file nothing opens right: each program
// refuses a name that says another kind of file than the one it writes, and says what to name it.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace rowscan::cli {

// A kind of file, by the extensions that name it.
struct FileKind {
    const char* what;                          // "a DOS program"
    std::vector<std::string_view> extensions;  // lower case, with the dot: ".com", ".exe"
    const char* written_by;                    // which of the programs writes one, or nullptr
};

// Every kind a name is checked against, an extension in one row at most.
const std::vector<FileKind>& file_kinds();

// The kind a path's extension (any case) names, or nullptr: none, or one no row has.
const FileKind* kind_of_name(std::string_view path);

// One kind of output a program writes, as its refusals name it.
struct OutputForm {
    std::string writes;         // "--web writes the web page", "rowscan-shot writes PNG only"
    std::string extension;      // the one to name it with: ".html"
    std::string asked_by = {};  // how the command line picks it instead: "add --web"
    // Whether a name with this extension (lower case, with its dot) is one; unset: the
    // extensions of the kind `extension` names.
    std::function<bool(std::string_view extension)> takes = {};
};

// Nothing if `path` is a name for forms[writing]; else why not, in one line:
// "'HARB.COM' names a DOS program; --web writes the web page (name it .html, or leave out --web)".
// A name without an extension, or with one the table does not know, is the program's to judge.
std::optional<std::string> misnamed_output(std::string_view path,
                                           const std::vector<OutputForm>& forms,
                                           std::size_t writing = 0);

// The same as a command line's refusal: "PROGRAM: ..." on stderr and EXIT_USAGE, or nothing.
std::optional<int> refuse_misnamed_output(const char* program, std::string_view path,
                                          const std::vector<OutputForm>& forms,
                                          std::size_t writing = 0);

}  // namespace rowscan::cli
