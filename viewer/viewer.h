// SPDX-License-Identifier: MIT
// The viewer's routines. None takes an argument or returns a value: they share VIEW_STATE and the
// sheet buffer.
#pragma once

// Entry point: takes the machine over, runs one cycle a frame, and ends the process on Esc.
[[noreturn]] void START();

// Exit sequence, reached from the cycle on Esc.
[[noreturn]] void RAUS();

// One frame of motion, after the end of a vertical retrace.
void SCROLL();

// Speed control: one handler per scan code class, called after the cycle's key read.
void DWN();
void UP();
void PUP();
void PDOWN();
void WTR2();

// Across, for a sheet wider than the screen (viewer/pan.cpp; not in ROWSCAN.COM): one frame of
// horizontal motion, called by SCROLL after the vertical one, and the horizontal keys' handlers:
// Right, Left, End, Home, and none of them.
void PAN();
void RGT();
void LFT();
void PRGT();
void PLFT();
void XWTR2();
