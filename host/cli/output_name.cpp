// SPDX-License-Identifier: MIT
#include "host/cli/output_name.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>

#include "base/printable_name.h"
#include "host/cli/output_check.h"

namespace rowscan::cli {

namespace {

std::string lower_case(std::string text)
{
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// ".jpg" of "shots/Out.JPG"; empty for "out", "out." and ".png" (a hidden file, not a PNG).
std::string extension_of(std::string_view path)
{
    const std::string extension = std::filesystem::path(path).extension().string();
    return extension.size() > 1 ? lower_case(extension) : std::string();
}

const FileKind* kind_of_extension(std::string_view extension)
{
    for (const FileKind& kind : file_kinds()) {
        if (std::find(kind.extensions.begin(), kind.extensions.end(), extension) !=
            kind.extensions.end())
            return &kind;
    }
    return nullptr;
}

bool takes(const OutputForm& form, const std::string& extension)
{
    if (form.takes) return form.takes(extension);
    const std::string own = lower_case(form.extension);
    const FileKind* kind = kind_of_extension(own);
    return kind ? kind == kind_of_extension(extension) : extension == own;
}

}  // namespace

// clang-format off
const std::vector<FileKind>& file_kinds()
{
    static const std::vector<FileKind> kinds = {
        {"a DOS program",   {".com", ".exe"},                                   "rowscan-pack"},
        {"a web page",      {".html", ".htm", ".xhtml"},                        "rowscan-pack --web"},
        {"a PNG picture",   {".png"},                                           "rowscan-shot"},
        {"an animated PNG", {".apng"},                                          "rowscan-record"},
        {"a GIF",           {".gif"},                                           "rowscan-record"},
        {"a WebP picture",  {".webp"},                                          "rowscan-record"},
        {"a WebM video",    {".webm"},                                          "rowscan-record"},
        {"an MP4 video",    {".mp4"},                                           "rowscan-record"},
        {"a JPEG picture",  {".jpg", ".jpeg", ".jpe", ".jfif"},                 nullptr},
        {"a picture",       {".bmp", ".tif", ".tiff", ".ppm", ".svg", ".avif"}, nullptr},
        // A sheet, or any other text.
        {"a text file",     {".txt", ".nfo", ".diz", ".asc", ".ans", ".ice", ".md"}, nullptr},
    };
    return kinds;
}
// clang-format on

const FileKind* kind_of_name(std::string_view path)
{
    const std::string extension = extension_of(path);
    return extension.empty() ? nullptr : kind_of_extension(extension);
}

std::optional<std::string> misnamed_output(std::string_view path,
                                           const std::vector<OutputForm>& forms,
                                           std::size_t writing)
{
    const std::string extension = extension_of(path);
    if (extension.empty() || takes(forms.at(writing), extension)) return std::nullopt;
    const OutputForm& form = forms[writing];
    const FileKind* kind = kind_of_extension(extension);
    const std::string named = "'" + files::printable_name(path) + "' names ";
    const std::string advice = "; " + form.writes + " (name it " + form.extension;
    // Another of this program's own outputs: the option that writes it.
    for (std::size_t i = 0; i < forms.size(); ++i) {
        if (i == writing || !takes(forms[i], extension)) continue;
        return named + (kind ? kind->what : "another of its outputs") + advice + ", or " +
               forms[i].asked_by + ")";
    }
    if (!kind) return std::nullopt;
    return named + kind->what + advice +
           (kind->written_by ? std::string("; ") + kind->written_by + " writes one" : "") + ")";
}

std::optional<int> refuse_misnamed_output(const char* program, std::string_view path,
                                          const std::vector<OutputForm>& forms, std::size_t writing)
{
    const std::optional<std::string> problem = misnamed_output(path, forms, writing);
    if (!problem) return std::nullopt;
    std::fprintf(stderr, "%s: %s\n", program, problem->c_str());
    return EXIT_USAGE;
}

}  // namespace rowscan::cli
