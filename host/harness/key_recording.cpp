// SPDX-License-Identifier: MIT
#include "host/harness/key_recording.h"

#include <algorithm>

#include "machine/ports.h"

namespace rowscan {

namespace {

constexpr char HEX_DIGITS[] = "0123456789ABCDEF";

std::string token(uint8_t byte, uint64_t cycles)
{
    std::string text{HEX_DIGITS[byte >> 4], HEX_DIGITS[byte & 0xF]};
    if (cycles > 1) text += "*" + std::to_string(cycles);
    return text;
}

}  // namespace

void KeyRecording::add(uint8_t byte, uint64_t cycles)
{
    if (cycles == 0) return;
    if (!runs_.empty() && runs_.back().byte == byte) {
        runs_.back().cycles += cycles;
    } else {
        runs_.push_back({byte, cycles});
    }
    cycles_ += cycles;
}

std::string KeyRecording::script_text() const
{
    std::string text;
    size_t line_start = 0;
    for (const KeyScript::Run& run : runs_) {
        for (uint64_t left = run.cycles; left > 0;) {
            const uint64_t cycles = std::min(left, MAX_TOKEN_CYCLES);
            left -= cycles;
            const std::string next = token(run.byte, cycles);
            if (text.size() > line_start) {
                if (text.size() - line_start + 1 + next.size() > LINE_COLUMNS) {
                    text += '\n';
                    line_start = text.size();
                } else {
                    text += ' ';
                }
            }
            text += next;
        }
    }
    if (!text.empty()) text += '\n';
    return text;
}

KeyReadRecorder::KeyReadRecorder(emu::Pc& pc) : pc_(pc) { pc_.bus.set_observer(this); }

KeyReadRecorder::~KeyReadRecorder() { stop(); }

void KeyReadRecorder::after_port_read(uint16_t port, uint8_t value)
{
    if (port == PORT_KBC_DATA && recording_) recorded_.add(value);
}

void KeyReadRecorder::stop()
{
    if (!recording_) return;
    recording_ = false;
    pc_.bus.set_observer(nullptr);
}

}  // namespace rowscan
