/*
 * Fills the string table with the fly-over help of the channel strips, the input scroll bar and
 * the bus tabs, each text under the id its control looks up.
 */
#include "StripStrings.h"

#include "ScrollBar.h"
#include "TabBtns.h"

void AddStripStrings(zelq::ResourceTables& t) {
  t.strings[kStrPad] = "20 dB Pad";
  t.strings[kStrShiftAnalog1To4] = "With Shift: apply to analog inputs 1-4";
  // The double space before "inputs" is part of the text, and the channel strip test compares it
  // exactly.
  t.strings[kStrShiftAnalog5To8] = "With Shift: apply to analog  inputs 5-8";
  t.strings[kStrShiftAllInputs] = "With shift: apply to all inputs";
  t.strings[kStrCtrlStereoPair] = "With Ctrl: apply to stereo pair";
  t.strings[kStrTrim] = "Trim: boost input signal";
  t.strings[kStrBusMute] = "Bus mute: mute bus";
  t.strings[kStrBusFader] = "Bus master fader: set bus output vol";
  t.strings[kStrSolo] = "Solo: solo input for bus";
  t.strings[kStrMute] = "Mute: mute input for bus";
  t.strings[kStrPan] = "Pan: pan input to bus";
  t.strings[kStrFader] = "Fader: set input vol to bus";
  t.strings[kStrSpaceAllBuses] = "With space bar: apply to all buses";
  t.strings[kStrBoost] = "Boost: apply additional 6 dB gain";
  t.strings[kStrInputLevel] = "Input Level: switch between +4 and -10";
  t.strings[kStrBusAssign] = "Bus Assign: assign outputs to this bus";
  t.strings[kStrPhaseInvert] = "Phase Invert";
  // These ids come from the control classes but share one table with the ids above, so their
  // values must differ: an equal id would replace the earlier text.
  t.strings[ScrollBar::kHelpText] = "Input scroll: scroll console inputs";
  t.strings[TabBtns::kSelectText] = "Bus Select: select bus to view and edit";
  t.strings[TabBtns::kRenameText] = "Double-click: set bus name";
  t.strings[TabBtns::kCopyPasteText] = "Ctrl C-V to copy and paste bus settings";
}
