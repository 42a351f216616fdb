# SPDX-License-Identifier: MIT
# shellcheck shell=bash
# The DOSBox settings under which ROWSCAN.COM is shown as a VGA shows it: 9-dot text mode at
# 720x400 (machine=vgaonly), no scaling or aspect correction, the window at 0,0 with no window
# manager. The run script and the DOSBox test both use these, so the test sees what users see.
# Source it, then: dosbox_write_config DIR_WITH_ROWSCAN.COM CONFIG_FILE [exit]
# With "exit", DOSBox closes when the viewer ends instead of leaving the DOS prompt up.
# The program makes no sound: no mixer, no PC speaker, and no MPU-401 for DOSBox to open a MIDI
# sequencer for (on a machine without one, ALSA says so on every start).

dosbox_write_config() {
  local com_dir=$1 config=$2 then=${3:-}
  cat >"$config" <<CONF
[sdl]
fullscreen=false
output=surface
windowresolution=original
autolock=false
[dosbox]
machine=vgaonly
[render]
aspect=false
scaler=none
frameskip=0
[mixer]
nosound=true
[speaker]
pcspeaker=false
[midi]
mpu401=none
mididevice=none
[autoexec]
mount c "$com_dir"
c:
ROWSCAN.COM
$then
CONF
}
