// SPDX-License-Identifier: MIT
// The build's version, written at build time (cmake/version_stamp.cmake), so that a new commit
// shows without configuring again.
#pragma once

namespace rowscan::cli {

extern const char BUILD_VERSION[];   // project()'s version
extern const char BUILD_REVISION[];  // the commit built, "" outside a git checkout

}  // namespace rowscan::cli
