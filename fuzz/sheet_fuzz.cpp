// SPDX-License-Identifier: MIT
// Arbitrary sheet buffers through GET_END and PUTSCR: the input is the whole buffer, any bytes,
// NULs anywhere or none. A fixed tour takes the view to both stops at top speed and at arrow
// speed, reverses at each stop and coasts, with every cycle checked.
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>

#include "emu/native/native_viewer.h"
#include "emu/pc.h"
#include "fuzz/viewer_check.h"
#include "text/text.h"
#include "viewer/view_state.h"

namespace {

// Frames for a page key held from rest to reach top speed, with room to spare.
constexpr size_t FRAMES_TO_TOP_SPEED = 40;

std::string tour(size_t buffer_bytes)
{
    const std::string run_out = std::to_string(FRAMES_TO_TOP_SPEED + buffer_bytes / ROW_BYTES + 8);
    return "51*" + run_out +            // PgDn to the forward stop, and rest against it
           " 48*24 50*6 e0 50 00*40" +  // Up brakes from top speed; Down; a grey prefix; coast
           " 49*" + run_out +           // PgUp to the backward stop
           " 50*24 48*40" +             // reverse off it, then Up back onto it
           " 51 49 51 49 51 49 48 50 48 50 9c 00*12";  // jitter at the stop, then let go
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace rowscan::fuzz;
    const ExactBuffer buffer(data, size);
    if (size > TEXT_SIZE_LIMIT) {
        // Offsets are 16-bit: a larger buffer must be refused before the program starts.
        emu::VirtualClock clock;
        emu::Pc pc(clock);
        try {
            emu::run_native_viewer(pc, buffer.data(), buffer.size());
        } catch (const std::invalid_argument&) {
            return 0;
        }
        fail("a buffer of " + std::to_string(size) + " bytes was run");
    }
    run_viewer_checked(buffer, script_from(tour(size)));
    return 0;
}
