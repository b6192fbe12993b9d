#include "StripStrings.h"

void AddStripStrings(zelq::ResourceTables& t) {
  t.strings[307] = "20 dB Pad";
  t.strings[308] = "With Shift: apply to analog inputs 1-4";
  t.strings[309] = "With Shift: apply to analog  inputs 5-8";
  t.strings[501] = "With shift: apply to all inputs";
  t.strings[502] = "With Ctrl: apply to stereo pair";
  t.strings[505] = "Trim: boost input signal";
  t.strings[510] = "Bus mute: mute bus";
  t.strings[512] = "Bus master fader: set bus output vol";
  t.strings[513] = "Solo: solo input for bus";
  t.strings[514] = "Mute: mute input for bus";
  t.strings[515] = "Pan: pan input to bus";
  t.strings[516] = "Fader: set input vol to bus";
  t.strings[520] = "With space bar: apply to all buses";
  t.strings[521] = "Boost: apply additional 6 dB gain";
  t.strings[522] = "Input Level: switch between +4 and -10";
  t.strings[523] = "Bus Assign: assign outputs to this bus";
  t.strings[528] = "Phase Invert";
}
