// SPDX-License-Identifier: MIT
#include "host/cli/output_check.h"

#include <cerrno>
#include <cstring>

namespace rowscan::cli {

bool OutputCheck::still_good()
{
    if (error_number_ == 0 && std::ferror(out_)) {
        // errno still holds the failed write's reason; a stream that failed some other way has
        // at least a name for it.
        error_number_ = errno != 0 ? errno : EIO;
    }
    return error_number_ == 0;
}

bool OutputCheck::flush()
{
    if (!still_good()) return false;
    errno = 0;
    if (std::fflush(out_) != 0 || std::ferror(out_)) error_number_ = errno != 0 ? errno : EIO;
    return error_number_ == 0;
}

int report_lost_output(const char* program, const char* what, int error_number)
{
    std::fprintf(stderr, "%s: cannot write %s to standard output: %s\n", program, what,
                 std::strerror(error_number));
    return EXIT_FAILED;
}

int write_to_stdout(const char* program, const char* what, std::string_view bytes)
{
    OutputCheck check(stdout);
    errno = 0;
    std::fwrite(bytes.data(), 1, bytes.size(), stdout);
    if (!check.still_good() || !check.flush())
        return report_lost_output(program, what, check.error_number());
    return 0;
}

}  // namespace rowscan::cli
