// Writes three stores over and over until it is killed, each round's
// content one byte repeated: its prefs file (through Prefs), a console
// settings file (through the settings stream that replaces a file whole)
// and a registry value. Halfway through each file's write, and just before
// the registry's, it prints "<store> <round>"; after the round "round <round>".
//
//   wcommon_killed_writer <store> <round>
//
// stops for good halfway through that file's write in that round, to be
// killed there.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "CStream.h"
#include "Prefs.h"
#include "WinStream.h"
#include "killed_writes.h"
#include "windows.h"

namespace {

const char* g_stopStore = "";
unsigned g_stopRound = 0;

void Say(const char* what, unsigned round) {
  std::printf("%s %u\n", what, round);
  std::fflush(stdout);
}

// Writes the body in two halves with the line between them.
void WriteHalves(CStream& s, const std::vector<uint8_t>& body, const char* store, unsigned round) {
  const uint32_t half = static_cast<uint32_t>(body.size() / 2);
  s.Write(body.data(), half);
  Say(store, round);
  if (round == g_stopRound && std::strcmp(store, g_stopStore) == 0)
    for (;;) pause();
  s.Write(body.data() + half, static_cast<uint32_t>(body.size()) - half);
}

class FilledPrefs : public Prefs {
 public:
  FilledPrefs() : Prefs(killed::kPrefsName, 1, 0) {}
  std::vector<uint8_t> body;
  unsigned round = 0;

 protected:
  void ReadBody(CStream&) override {}
  void WriteBody(CStream& s) override { WriteHalves(s, body, "prefs", round); }
};

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3) {
    g_stopStore = argv[1];
    g_stopRound = static_cast<unsigned>(std::atoi(argv[2]));
  }
  FilledPrefs prefs;
  HKEY key;
  if (RegCreateKeyExA(HKEY_CURRENT_USER, killed::kKey, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr) !=
      ERROR_SUCCESS)
    return 2;
  for (unsigned round = 1;; ++round) {
    const std::vector<uint8_t> body(killed::kBodySize, static_cast<uint8_t>(round));
    prefs.body = body;
    prefs.round = round;
    if (!prefs.Save()) return 3;
    WinStream dvf(killed::kDvfPath, 0x1000);
    dvf.ReplaceWhole();
    if (!dvf.Open(3)) return 4;
    WriteHalves(dvf, body, "dvf", round);
    dvf.Finish();
    dvf.Close();
    Say("registry", round);
    if (RegSetValueExA(key, killed::kValue, 0, REG_BINARY, body.data(), static_cast<DWORD>(body.size())) !=
        ERROR_SUCCESS)
      return 5;
    Say("round", round);
  }
}
