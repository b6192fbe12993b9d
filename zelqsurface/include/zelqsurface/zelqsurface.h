// The simulated machine's control surface: a control-surface plug-in of our
// own, standing in for the fader boxes whose plug-ins lie outside the
// system. The console loads it like any other plug-in; in place of faders
// and buttons it has a socket, MachineRoot()/run/zelqsurface.sock, on which
// a program of the machine's user moves and reads the mixer's parameters
// through the console, one line per request:
//
//   set SCOPE KIND BUS CHANNEL VALUE   ->  "ok" or "refused"
//   get SCOPE KIND BUS CHANNEL         ->  "ok VALUE" (then " TEXT" when the
//                                          answer carries one) or "refused"
//
// with scopes and kinds as the plug-in interface numbers them. Anything
// else is answered "bad request". Requests are carried out on the console's
// idle passes while the plug-in is enabled; the socket is there only then.
#pragma once
#include "win32/guid.h"

namespace zelqsurface {

// {8E3F1A27-6C4B-4D92-A7E5-3B0C9F61D24A}
inline constexpr GUID kClassId = {0x8E3F1A27, 0x6C4B, 0x4D92, {0xA7, 0xE5, 0x3B, 0x0C, 0x9F, 0x61, 0xD2, 0x4A}};
inline constexpr char kClassIdText[] = "{8E3F1A27-6C4B-4D92-A7E5-3B0C9F61D24A}";
// What it answers for its name, and its key in the console's list.
inline constexpr char kName[] = "ZELQ Surface";
// Its file in the machine's run folder.
inline constexpr char kSocketName[] = "zelqsurface.sock";
// A request line longer than this ends its connection.
inline constexpr size_t kMaxLine = 256;

}  // namespace zelqsurface
