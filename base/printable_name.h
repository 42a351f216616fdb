// SPDX-License-Identifier: MIT
// File names and other strings from the user as messages print them. A name is whatever bytes
// the file system allows: escape sequences in one would reach the user's terminal (C0 and C1
// alike: an 8-bit terminal takes 9Dh as ESC ]), and a newline would forge a line of output.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace rowscan::files {

// The name with backslashes and control characters written as C escapes, every other
// character, UTF-8 included, as it is: the C0 bytes and DEL ("\n", "\x1b", "\x7f"), the C1
// controls as UTF-8 ("\u009d"), and every byte that is not part of valid UTF-8 ("\x9d",
// "\xe9"), so that nothing but plain printing characters reaches the terminal.
std::string printable_name(std::string_view name);

// How much of a value a message quotes.
constexpr std::size_t QUOTED_VALUE_BYTES = 64;

// A value from the command line as a message quotes it: in single quotes, escaped as
// printable_name does, and a long one cut after its first QUOTED_VALUE_BYTES bytes with its
// length ("'aaa...' (102400 bytes)"), so a bad 100 KB option does not fill the terminal.
std::string quoted_value(std::string_view value);

}  // namespace rowscan::files
