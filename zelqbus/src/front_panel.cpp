/*
 * Turns a typed line into an action on the simulated machine and hands back the text of the
 * answer. FrontPanel::Run splits the line into words, matches the first against the table from
 * Commands(), and runs the entry inside engine_->With, which supplies the SimMachine. The entry
 * reads its words through small parsers that report failure by returning false, then writes
 * results or an error into a Reply whose text Run returns. Numbers typed for interfaces, inputs
 * and buses count from 1 and are turned into indexes from 0 on the way in. Help and shutdown are
 * answered without going to the machine.
 */
#include "zelqbus/front_panel.h"

#include <cmath>
#include <functional>
#include <iomanip>
#include <sstream>
#include <vector>

#include "ApiCommands.h"
#include "zelqbus/status.h"
#include "zelq/text.h"

namespace zelqbus {

namespace {

using Words = std::vector<std::string>;

// Gathers a command's answer as it runs. An error is appended, not substituted, so text written
// before it still reaches the caller.
struct Reply {
  std::ostringstream out;
  bool failed = false;
  // Returns nothing, so a void command can report and leave in one step with "return
  // r.Error(...)". AddCommand returns bool and needs the comma form "return r.Error(...), false"
  // for the same effect.
  void Error(const std::string& why) {
    out << "error: " << why << "\n";
    failed = true;
  }
};

// Base 0 lets the prefix choose the base: "10" is 10, "0x10" is 16 and "010" is 8. A false result
// may still have written *value: "12ab" stores 12 and then fails, so callers must test the result
// before using the number.
bool Number(const std::string& word, uint64_t* value) {
  // stoull would accept a minus sign and wrap, turning "-1" into the largest 64-bit value. The
  // empty word does occur: "id=" in an add command arrives here with nothing after the sign.
  if (word.empty() || word[0] == '-') return false;
  size_t used = 0;
  try {
    *value = std::stoull(word, &used, 0);
  } catch (...) {
    // stoull throws both when there are no digits and when the number exceeds 64 bits. In either
    // case *value keeps what it held, which is how defaults survive.
    return false;
  }
  // stoull stops quietly at the first character it can't use. For "20x" it consumes 2 of 3
  // characters, and this comparison turns that into a refusal.
  return used == word.size();
}

// The same whole-word rule as Number, but with a sign, a fraction and an exponent allowed. "-6dB"
// is refused because parsing stops after "-6".
bool SignedNumber(const std::string& word, double* value) {
  size_t used = 0;
  try {
    *value = std::stod(word, &used);
  } catch (...) {
    return false;
  }
  return used == word.size();
}

std::string Hex(uint64_t v) {
  // A stream of its own keeps the hex and uppercase settings from sticking to the reply, where
  // later counts and rates must print in decimal. The prefix is written as text so its x stays
  // lower case: 48879 gives 0xBEEF.
  std::ostringstream s;
  s << "0x" << std::hex << std::uppercase << v;
  return s.str();
}

// An interface by its position in "list" (1, 2, ...) or by its id.
SimDevice* FindDevice(SimMachine& m, const std::string& word) {
  uint64_t n = 0;
  if (!Number(word, &n)) return nullptr;
  // Position wins over id. With two interfaces, "2" is the second in the list, while "3" is looked
  // up as an id; an interface whose id is 1 or 2 could then be reached by its position alone. Zero
  // is no position and goes to the id lookup.
  if (n >= 1 && n <= m.Devices().Count()) return m.Devices().At(static_cast<uint32_t>(n - 1));
  return m.Devices().Find(n);
}

// "on"/"off" and their friends.
bool Switch(const std::string& word, bool* on) {
  // The spellings are matched exactly, so "ON" is refused. On a refusal *on is left unset, and
  // callers rely on testing the result first.
  if (word == "on" || word == "yes" || word == "1")
    *on = true;
  else if (word == "off" || word == "no" || word == "0")
    *on = false;
  else
    return false;
  return true;
}

// A level as dBFS ("-6") or as a Q15 number ("0x4000").
bool Level(const std::string& word, uint32_t* q15) {
  // The 0x prefix decides the reading. A plain "16384" is therefore taken as decibels and refused
  // for being above 0. A hex word beyond kFullScale falls through to the decibel branch, where
  // stod reads it as a large positive number and it is refused there.
  uint64_t raw = 0;
  if (word.rfind("0x", 0) == 0 && Number(word, &raw) && raw <= kFullScale) {
    *q15 = static_cast<uint32_t>(raw);
    return true;
  }
  // Decibels become a factor of 10^(dB/20) on kFullScale: 0 gives full scale itself, -20 gives a
  // tenth of it and -6 about half, rounded to the nearest step.
  double db = 0;
  if (!SignedNumber(word, &db) || db > 0) return false;
  *q15 = static_cast<uint32_t>(std::lround(std::pow(10.0, db / 20.0) * kFullScale));
  return true;
}

// "hh:mm:ss:ff" at 30 frames per second, or a sample position.
bool Position(const std::string& word, uint32_t rate, uint64_t* samples) {
  unsigned h, m, s, f;
  // Catches leftovers after the frame number. With "0:0:1:5x" sscanf converts five items instead
  // of four, so the word isn't taken as a timecode, and Number refuses it too.
  char tail;
  if (std::sscanf(word.c_str(), "%u:%u:%u:%u%c", &h, &m, &s, &f, &tail) == 4) {
    *samples = (uint64_t{h} * 3600 + m * 60 + s) * rate + uint64_t{f} * rate / 30;
    // At a rate of 48000, 01:00:00:15 is 3600 * 48000 = 172800000 samples plus 15 * 48000 / 30 =
    // 24000, together 172824000. Hours and frames are widened to 64 bits before multiplying, as
    // long positions don't fit in 32.
    return true;
  }
  return Number(word, samples);
}

// The names passed in carry their own leading space, so a flag that is off leaves no gap in the
// line.
const char* Flag(bool on, const char* name) { return on ? name : ""; }

void List(SimMachine& m, Reply& r) {
  // The number printed is the index plus one, the same position FindDevice accepts. Presence and
  // readiness are printed in both states; disabled and unlocked appear just when they depart from
  // the usual state.
  for (uint32_t i = 0; i < m.Devices().Count(); ++i) {
    SimDevice* d = m.Devices().At(i);
    r.out << i + 1 << "  " << Hex(d->Id()) << "  model " << d->Model() << "  \"" << d->Description().name << "\"  "
          << (d->Present() ? "present" : "absent") << (d->Ready() ? " ready" : " not-ready")
          << (d->Enabled() ? "" : " disabled") << (d->Locked() ? "" : " unlocked") << "\n";
  }
  if (m.Devices().Count() == 0) r.out << "no interfaces\n";
}

void State(SimMachine& m, SimDevice* d, Reply& r) {
  const DeviceDescription& desc = d->Description();
  r.out << "interface " << Hex(d->Id()) << " model " << d->Model() << " \"" << desc.name << "\" firmware "
        << desc.firmware << " hardware " << desc.hardware << "\n";
  r.out << "features";
  // Features print as their bare numbers, 0 to 31, with nothing after the heading when the model
  // has none.
  for (uint32_t f = 0; f < 32; ++f)
    if (desc.HasFeature(f)) r.out << " " << f;
  // Rate and buffer come from the machine, so they read the same whichever interface was asked
  // about. The buffer size is held in steps of 16: a stored 16 prints as 256.
  r.out << "\nrate " << m.Rates().Rate() << " buffer " << m.Rates().BufferSize() * 16 << " phones "
        << d->PhonesAssignment() << " main-outs " << d->MainOutsVolume() << "\n";
  const Talkback& t = d->Talk();
  r.out << "talkback " << (t.On(TalkPath::kTalkback) ? "on" : "off") << " mic " << t.MicInput(TalkPath::kTalkback)
        << ", listenback " << (t.On(TalkPath::kListenback) ? "on" : "off") << " mic "
        << t.MicInput(TalkPath::kListenback) << ", link " << (t.Link() ? "on" : "off") << "\n";
  // These are the settings in effect. Staged ones are not mixed in; the last line of the report
  // just says that some are waiting.
  const MixerSettings& mix = d->Mixer().Running();
  for (uint32_t b = 0; b < kBusCount; ++b)
    r.out << "bus " << b + 1 << " level " << Hex(mix.buses[b].level) << " destination " << int{mix.buses[b].destination}
          << Flag(mix.buses[b].mute, " muted") << "\n";
  for (uint32_t i = 0; i < d->Mixer().Limits().inputCount; ++i) {
    // What follows the kind depends on it: silence has neither level nor frequency, noise has a
    // level, and a sine has both. The name is taken by the same index, so the description must
    // hold one for each mixer input.
    const TestSignal& s = d->Signals().Get(i);
    r.out << "input " << i + 1 << " " << desc.mixInputNames[i] << " " << SignalKindName(s.kind);
    if (s.kind != SignalKind::kSilence) r.out << " " << Hex(s.level);
    if (s.kind == SignalKind::kSine) r.out << " " << s.frequency << " Hz";
    r.out << "\n";
  }
  if (d->Mixer().HasStagedChanges()) r.out << "changes staged, not applied\n";
}

// What the setup programs set driver-wide: the clock source, the frame
// rate, the generator's level and the pedal's keys.
void Setup(SimMachine& m, Reply& r) {
  std::string clock;
  // A source whose name can't be found prints as "?", so the rest of the report still comes out.
  if (!m.Rates().ClockSourceName(m.Rates().ClockSource(), &clock).ok()) clock = "?";
  r.out << "clock " << m.Rates().ClockSource() << " \"" << clock << "\"\n";
  const FrameRate& rate = m.Smpte().Rate();
  r.out << "frame rate " << rate.Rate() << " format " << rate.CountFormat() << " level "
        << m.Smpte().Generator().Level() << "\n";
  Pedal& pedal = m.FootPedal();
  r.out << "pedal " << (pedal.Enabled() ? "on" : "off");
  for (uint32_t edge : {kPedalPressed, kPedalReleased}) {
    PedalKey key;
    pedal.Key(edge, &key);
    r.out << (edge == kPedalPressed ? " pressed " : " released ") << Hex(key.parameter) << " " << Hex(key.word);
  }
  r.out << "\n";
}

// The bus is an index from 0 and must already be below kBusCount: it is used on the running
// mixer's buses to find the destination before ReadMeters has a chance to refuse it. The meters
// command makes that check.
void Meters(SimMachine& m, SimDevice* d, uint32_t bus, Reply& r) {
  MeterWords w{};
  Status s = d->ReadMeters(bus, d->Mixer().Running().buses[bus].destination, m.Clock().Samples(), m.Clock().Rate(), &w);
  if (!s.ok()) return r.Error("no such bus");
  // The input words sit at the front of the block, indexed by input. The bus's own levels and clip
  // counts are found through their named positions.
  for (uint32_t i = 0; i < d->Mixer().Limits().inputCount; ++i) r.out << "input " << i + 1 << " " << Hex(w[i]) << "\n";
  r.out << "bus " << bus + 1 << " left " << Hex(w[kMeterLeft]) << " right " << Hex(w[kMeterRight]) << " clips "
        << w[kClipLeft] << " " << w[kClipRight] << "\n";
}

// One bus of the running mixer, every input on it: what the console's strips show.
void Mix(SimDevice* d, uint32_t bus, Reply& r) {
  // The bus is used as an index without a check, so the caller must have limited it to kBusCount.
  const BusSettings& b = d->Mixer().Running().buses[bus];
  r.out << "bus " << bus + 1 << " level " << Hex(b.level) << " destination " << int{b.destination}
        << Flag(b.mute, " muted") << "\n";
  for (uint32_t i = 0; i < d->Mixer().Limits().inputCount; ++i) {
    const InputOnBus& in = b.inputs[i];
    // Pan is shown as a distance from the centre: centre prints 0 and lower values are negative.
    // Both sides become int first so the difference can go below zero and prints as a number.
    r.out << "input " << i + 1 << " fader " << Hex(in.fader) << " pan " << int{in.pan} - int{kPanCentre}
          << Flag(in.mute, " muted") << Flag(in.solo, " soloed") << "\n";
  }
}

void Presets(SimDevice* d, Reply& r) {
  for (uint32_t p = 0; p < d->Presets().Count(); ++p) {
    // Declared inside the loop, so a name lookup that stores nothing prints an empty name and not
    // the previous preset's.
    std::u16string name;
    d->Presets().Name(p, &name);
    r.out << "preset " << p + 1 << " \"" << zelq::Utf8FromUtf16(name) << "\"\n";
  }
}

void Log(SimMachine& m, uint64_t count, Reply& r) {
  std::vector<LoggedCommand> all = m.Log().Since(0);
  // The comparison guards an unsigned subtraction. With 25 entries and a count of 20 printing
  // starts at index 5; with 7 entries it starts at 0, where 7 - 20 would have wrapped to a huge
  // index.
  size_t from = all.size() > count ? all.size() - count : 0;
  for (size_t i = from; i < all.size(); ++i) {
    const LoggedCommand& e = all[i];
    // An opcode that isn't in the command table prints as "?", with its number in brackets to
    // identify it.
    const ApiCommandInfo* info = FindApiCommand(e.opcode);
    r.out << e.sequence << "  " << (info ? info->name : "?") << "(" << e.opcode << ")";
    for (uint64_t f : e.fields) r.out << " " << Hex(f);
    if (!e.text.empty()) r.out << " \"" << e.text << "\"";
    r.out << " -> " << e.answer;
    if (e.code) r.out << " status " << e.code;
    r.out << "\n";
  }
}

void Clients(SimMachine& m, Reply& r) {
  for (auto& [id, c] : m.Clients().All()) {
    // "position" means that the client has set a position callback. It says nothing about where
    // its audio is.
    r.out << "client " << Hex(id) << " mode " << c.mode << " session " << Hex(c.cookie) << " \""
          << m.Clients().NameOf(id) << "\"" << Flag(c.primed, " primed") << Flag(c.started, " started")
          << Flag(c.mixer, " mixer") << Flag(c.position.has_value(), " position") << "\n";
  }
  if (m.Clients().All().empty()) r.out << "no clients\n";
}

// "fault <opcode> <code> [file] [times N] [unterminated]", "fault <opcode>
// ignore", "fault <opcode> answer <n>", "fault clear [<opcode>]".
void FaultCommand(SimMachine& m, const Words& w, Reply& r) {
  // The words are parsed into a local Fault that is stored in the last step, so a mistake anywhere
  // in the line leaves the faults already set as they were.
  uint64_t opcode = 0, n = 0;
  if (w.size() >= 2 && w[1] == "clear") {
    if (w.size() == 2)
      m.Faults().ClearAll();
    else if (Number(w[2], &opcode))
      m.Faults().Clear(static_cast<uint32_t>(opcode));
    else
      return r.Error("fault clear [<opcode>]");
    r.out << "cleared\n";
    return;
  }
  // The limit on the opcode matters beyond politeness: the confirmation at the end uses it as an
  // index into kApiCommands.
  if (w.size() < 3 || !Number(w[1], &opcode) || opcode >= kApiCommandCount)
    return r.Error("fault <opcode> <code> [file] [times N] [unterminated] | ignore | answer <n>");
  Fault f;
  size_t i = 2;
  // One of three outcomes is chosen: ignore, a fixed answer, or an error code. A code must be from
  // 1 to 0x7FFFFFFF so that it fits a positive int32_t. "answer" without a number after it matches
  // no branch and ends in the error.
  if (w[i] == "ignore") {
    f.ignore = true;
    ++i;
  } else if (w[i] == "answer" && i + 1 < w.size() && Number(w[i + 1], &n)) {
    f.answer = static_cast<uint32_t>(n);
    i += 2;
  } else if (Number(w[i], &n) && n >= 1 && n <= 0x7FFFFFFF) {
    f.code = static_cast<int32_t>(n);
    f.file = "zqfault.c";
    ++i;
    // A word after the code is the file name unless it is one of the two option words. In "fault 5
    // 3 mix.c times 2", i moves from the code at 2 to the file at 3 and then to "times" at 4.
    if (i < w.size() && w[i] != "times" && w[i] != "unterminated") f.file = w[i++];
  } else {
    return r.Error("a fault is a code, \"ignore\" or \"answer <n>\"");
  }
  // The options may come in either order and also follow ignore or answer. "times" takes the next
  // word as its number, hence the extra step of i in that branch.
  for (; i < w.size(); ++i) {
    if (w[i] == "unterminated")
      f.unterminatedFile = true;
    else if (w[i] == "times" && i + 1 < w.size() && Number(w[i + 1], &n))
      f.times = static_cast<uint32_t>(n), ++i;
    else
      return r.Error("unexpected " + w[i]);
  }
  m.Faults().Set(static_cast<uint32_t>(opcode), f);
  r.out << "fault set on " << kApiCommands[opcode].name << "\n";
}

void SignalCommand(SimMachine& m, const Words& w, Reply& r) {
  // Demanding four words here also protects the next test: when d is set, w[2] and w[3] are known
  // to exist.
  SimDevice* d = w.size() >= 4 ? FindDevice(m, w[1]) : nullptr;
  uint64_t input = 0;
  TestSignal s;
  if (!d || !Number(w[2], &input) || input == 0 || !SignalKindFromName(w[3], &s.kind))
    return r.Error("signal <interface> <input 1-20> silence|sine|noise [level dBFS|0xQ15] [frequency]");
  // For silence, a level or frequency typed after it is not read. For the other kinds the level
  // defaults to half of full scale, about -6 dBFS.
  if (s.kind != SignalKind::kSilence) {
    s.level = kFullScale / 2;
    if (w.size() > 4 && !Level(w[4], &s.level)) return r.Error("a level is dBFS (0 or below) or 0x0-0x8000");
    // Starts from the signal's own default and stays 64 bits wide until the range test has passed,
    // so a huge number can't be cut down into an acceptable one. The frequency is the sixth word,
    // so a level has to come first, as in "signal 1 3 sine -6 1000".
    uint64_t hz = s.frequency;
    if (w.size() > 5 && (!Number(w[5], &hz) || hz == 0 || hz > 96000)) return r.Error("a frequency is 1-96000 Hz");
    s.frequency = static_cast<uint32_t>(hz);
  }
  // Input 3 as typed is index 2 here. The upper end depends on the model and is left to Set to
  // refuse.
  if (!d->Signals().Set(static_cast<uint32_t>(input - 1), s).ok()) return r.Error("no such input");
  r.out << "input " << input << " " << SignalKindName(s.kind) << "\n";
}

void TimecodeCommand(SimMachine& m, const Words& w, Reply& r) {
  TimecodeReader& reader = m.Smpte().Reader();
  // Starting, stopping and asking all end in the same status line, so the effect shows at once. A
  // bare "timecode" is the same as "timecode state".
  if (w.size() >= 2 && w[1] == "start") {
    uint64_t at = 0;
    if (w.size() > 2 && !Position(w[2], m.Rates().Rate(), &at)) return r.Error("timecode start [hh:mm:ss:ff|samples]");
    // This is looked for in the fourth word, so the position can't be left out: "timecode start 0
    // clock-only" works, while "timecode start clock-only" fails as a bad position.
    bool clockOnly = w.size() > 3 && w[3] == "clock-only";
    reader.StartSignal(at, !clockOnly);
  } else if (w.size() == 2 && w[1] == "stop") {
    reader.StopSignal();
  } else if (w.size() != 1 && !(w.size() == 2 && w[1] == "state")) {
    return r.Error("timecode start [hh:mm:ss:ff|samples] [clock-only] | stop | state");
  }
  r.out << "reader state " << reader.State() << " position " << reader.Position() << " generator "
        << (m.Smpte().Generator().Running() ? "running" : "stopped") << " mode " << m.Smpte().Generator().Mode()
        << " position " << m.Smpte().Generator().Position() << "\n";
}

bool AddCommand(SimMachine& m, const Words& w, Reply& r) {
  DeviceConfig c;
  uint64_t model = 0;
  if (w.size() < 2 || !Number(w[1], &model)) return r.Error("add <model> [name=...] [id=...]"), false;
  c.model = static_cast<uint32_t>(model);
  for (size_t i = 2; i < w.size(); ++i) {
    size_t eq = w[i].find('=');
    // Without an equals sign, eq is npos: the key is the whole word and the value is empty. The
    // test is needed because npos + 1 wraps to 0 and would make the whole word the value as well.
    // Values can't contain spaces, since Run has already split the line on them.
    std::string key = w[i].substr(0, eq), value = eq == std::string::npos ? "" : w[i].substr(eq + 1);
    if (key == "name")
      c.name = value;
    else if (key == "id" && Number(value, &c.id))
      continue;
    else if (key == "firmware")
      c.firmware = value;
    else if (key == "hardware")
      c.hardware = value;
    else
      return r.Error("unknown setting " + w[i]), false;
  }
  std::string error;
  // The error text is filled by the machine and passed on as it is. After success the list shows
  // the position by which the new interface can be named.
  if (!m.AddInterface(c, &error)) return r.Error(error), false;
  List(m, r);
  return true;
}

// Run compares the name with the first word and help prints the usage. The function receives the
// full word list, so its own arguments begin at index 1.
struct PanelCommand {
  const char* name;
  const char* usage;
  std::function<void(SimMachine&, const Words&, Reply&)> run;
};

// Runs an action on an interface named by the second word.
template <class Fn>
auto OnDevice(const char* usage, Fn fn) {
  // The result fits PanelCommand::run. It keeps the usage pointer, not a copy of the text, so the
  // usage must be a string that outlives the table, as a literal does. The wrapped action can rely
  // on d being set.
  return [usage, fn](SimMachine& m, const Words& w, Reply& r) {
    SimDevice* d = w.size() >= 2 ? FindDevice(m, w[1]) : nullptr;
    if (!d) return r.Error(std::string("usage: ") + usage);
    fn(m, d, w, r);
  };
}

const std::vector<PanelCommand>& Commands() {
  // Built at the first call and kept from then on. The entries hold no machine; it is handed to
  // them on each run. Their order here is the order in which help lists them.
  static const std::vector<PanelCommand> commands = {
      {"list", "list", [](SimMachine& m, const Words&, Reply& r) { List(m, r); }},
      {"state", "state <interface>",
       OnDevice("state <interface>", [](SimMachine& m, SimDevice* d, const Words&, Reply& r) { State(m, d, r); })},
      {"plug", "plug <interface>",
       OnDevice("plug <interface>",
                [](SimMachine& m, SimDevice* d, const Words&, Reply& r) {
                  m.Plug(d->Id());
                  List(m, r);
                })},
      {"unplug", "unplug <interface>",
       OnDevice("unplug <interface>",
                [](SimMachine& m, SimDevice* d, const Words&, Reply& r) {
                  m.Unplug(d->Id());
                  List(m, r);
                })},
      {"ready", "ready <interface> on|off",
       OnDevice("ready <interface> on|off",
                [](SimMachine& m, SimDevice* d, const Words& w, Reply& r) {
                  bool on;
                  // The order of the tests matters: w[2] is read once the size is known, and on
                  // has a value just when Switch succeeds.
                  if (w.size() != 3 || !Switch(w[2], &on)) return r.Error("ready <interface> on|off");
                  m.SetReady(d->Id(), on);
                  List(m, r);
                })},
      {"lock", "lock <interface> on|off  (the mixer state in sync)",
       OnDevice("lock <interface> on|off",
                [](SimMachine& m, SimDevice* d, const Words& w, Reply& r) {
                  bool on;
                  if (w.size() != 3 || !Switch(w[2], &on)) return r.Error("lock <interface> on|off");
                  d->SetLocked(on);
                  List(m, r);
                })},
      {"add", "add <model> [name=...] [id=...] [firmware=...] [hardware=...]",
       [](SimMachine& m, const Words& w, Reply& r) { AddCommand(m, w, r); }},
      {"pedal", "pedal press|release|tap",
       [](SimMachine& m, const Words& w, Reply& r) {
         std::string what = w.size() == 2 ? w[1] : "";
         // A tap passes both tests, press first and release second, so the pedal ends up.
         if (what == "press" || what == "tap") m.PressPedal();
         if (what == "release" || what == "tap") m.ReleasePedal();
         if (what != "press" && what != "release" && what != "tap") return r.Error("pedal press|release|tap");
         r.out << "pedal " << (m.FootPedal().Down() ? "down" : "up")
               << (m.FootPedal().Enabled() ? "" : " (disabled: no keys sent)") << "\n";
       }},
      {"signal", "signal <interface> <input> silence|sine|noise [level dBFS|0xQ15] [frequency]",
       [](SimMachine& m, const Words& w, Reply& r) { SignalCommand(m, w, r); }},
      {"meters", "meters <interface> [bus 1-4]",
       OnDevice("meters <interface> [bus]",
                [](SimMachine& m, SimDevice* d, const Words& w, Reply& r) {
                  // Bus 1 is used when none is typed. The range test comes before the subtraction,
                  // so Meters gets an index from 0 to kBusCount - 1.
                  uint64_t bus = 1;
                  if (w.size() > 2 && (!Number(w[2], &bus) || bus < 1 || bus > kBusCount))
                    return r.Error("a bus is 1-4");
                  Meters(m, d, static_cast<uint32_t>(bus - 1), r);
                })},
      {"mix", "mix <interface> [bus 1-4]  (every input's fader, pan, mute and solo on the bus)",
       OnDevice("mix <interface> [bus]",
                [](SimMachine&, SimDevice* d, const Words& w, Reply& r) {
                  uint64_t bus = 1;
                  // Mix relies on this test, as it indexes the bus array directly.
                  if (w.size() > 2 && (!Number(w[2], &bus) || bus < 1 || bus > kBusCount))
                    return r.Error("a bus is 1-4");
                  Mix(d, static_cast<uint32_t>(bus - 1), r);
                })},
      {"presets", "presets <interface>",
       OnDevice("presets <interface>", [](SimMachine&, SimDevice* d, const Words&, Reply& r) { Presets(d, r); })},
      {"timecode", "timecode start [hh:mm:ss:ff|samples] [clock-only] | stop | state",
       [](SimMachine& m, const Words& w, Reply& r) { TimecodeCommand(m, w, r); }},
      {"fault", "fault <opcode> <code> [file] [times N] [unterminated] | <opcode> ignore | <opcode> answer <n> | clear",
       [](SimMachine& m, const Words& w, Reply& r) { FaultCommand(m, w, r); }},
      {"handshake", "handshake <answer>  (19 or 20 refuse the programs; 0 accepts)",
       [](SimMachine& m, const Words& w, Reply& r) {
         uint64_t n = 0;
         // Without the upper limit the cast would drop high bits: 0x100000000 would become 0, the
         // answer that accepts the programs.
         if (w.size() != 2 || !Number(w[1], &n) || n > 0xFFFFFFFF) return r.Error("handshake <answer>");
         m.Faults().handshakeAnswer = static_cast<uint32_t>(n);
         r.out << "handshake answers " << n << "\n";
       }},
      {"probe", "probe zero|normal",
       [](SimMachine& m, const Words& w, Reply& r) {
         if (w.size() != 2 || (w[1] != "zero" && w[1] != "normal")) return r.Error("probe zero|normal");
         // Just two words get past the test above, so whatever isn't "zero" here is "normal". The
         // session and device commands set their switches the same way.
         m.Faults().probeAnswersZero = w[1] == "zero";
         r.out << "probe answers " << (m.Faults().probeAnswersZero ? 0 : 1) << "\n";
       }},
      {"session", "session refuse|allow",
       [](SimMachine& m, const Words& w, Reply& r) {
         if (w.size() != 2 || (w[1] != "refuse" && w[1] != "allow")) return r.Error("session refuse|allow");
         m.Faults().refuseSession = w[1] == "refuse";
         r.out << "sessions " << (m.Faults().refuseSession ? "refused" : "allowed") << "\n";
       }},
      {"device", "device none|back  (whether the device can be opened at all)",
       [](SimMachine& m, const Words& w, Reply& r) {
         if (w.size() != 2 || (w[1] != "none" && w[1] != "back")) return r.Error("device none|back");
         m.Faults().noDevice = w[1] == "none";
         r.out << (m.Faults().noDevice ? "no device\n" : "device back\n");
       }},
      {"log", "log [count]",
       [](SimMachine& m, const Words& w, Reply& r) {
         uint64_t n = 20;
         // "log 0" is valid and prints nothing.
         if (w.size() > 1 && !Number(w[1], &n)) return r.Error("log [count]");
         Log(m, n, r);
       }},
      {"clients", "clients", [](SimMachine& m, const Words&, Reply& r) { Clients(m, r); }},
      {"setup", "setup  (clock source, frame rate, generator level, pedal keys)",
       [](SimMachine& m, const Words&, Reply& r) { Setup(m, r); }},
      {"advance", "advance <milliseconds>  (moves the sample clock)",
       [](SimMachine& m, const Words& w, Reply& r) {
         uint64_t ms = 0;
         if (w.size() != 2 || !Number(w[1], &ms) || ms > 3600000) return r.Error("advance <milliseconds>");
         // Advance takes microseconds: 250 milliseconds become 250000. The limit above keeps one
         // step to an hour.
         m.Advance(ms * 1000);
         r.out << "clock at sample " << m.Clock().Samples() << "\n";
       }},
  };
  return commands;
}

}  // namespace

std::string FrontPanel::Run(const std::string& line) {
  Words words;
  std::istringstream in(line);
  // Splits on runs of white space and knows no quoting, so a name containing a space arrives as
  // several words.
  for (std::string w; in >> w;) words.push_back(w);
  Reply r;
  if (words.empty() || words[0] == "help") {
    // The usages from the table come first. The commands added by hand below aren't in that table,
    // and Run would answer them as unknown.
    for (auto& c : Commands()) r.out << c.usage << "\n";
    // Served by the machine's kernel in zelqbusd.
    r.out << "record start FILE [FIRST [COUNT [BITS]]]  (outputs FIRST.. into a WAV file, until record stop)\n"
             "record stop\n"
             "feed FILE [FIRST]  (a WAV file into inputs FIRST..)\n"
             "feed stop\n"
             "sleep  (the machine sleeps: its devices power down, no audio period runs)\n"
             "wake\n"
             "stop-device <interface>  (its devices stop, query-stop then stop, until start-device)\n"
             "cancel-stop <interface>  (a stop queried, then called off: its devices run on)\n"
             "start-device <interface>\n";
    r.out << "shutdown\n";
    return r.out.str();
  }
  if (words[0] == "shutdown") {
    // This just raises the flag; ending the program is up to whoever reads it.
    shutdown_ = true;
    return "shutting down\n";
  }
  for (auto& c : Commands()) {
    if (words[0] != c.name) continue;
    // The action captures c, words and r by reference, and the reply is read right after, so With
    // has to finish running it before it returns.
    engine_->With([&](SimMachine& m) { c.run(m, words, r); });
    return r.out.str();
  }
  r.Error("unknown command " + words[0] + " (try help)");
  return r.out.str();
}

}  // namespace zelqbus
