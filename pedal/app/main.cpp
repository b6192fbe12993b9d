// Nembrosa: the pedal service. Takes no arguments; runs without a visible
// window until its window is closed or the session ends. With --screenshot
// FILE it runs headless for a second of its own time and ends: it has no
// window to picture unless it shows a box.
#include "QVDAKeysApp.h"

namespace {
QVDAKeysApp theApp;
}

int main(int argc, char** argv) { return AfxMainPictured(argc, argv); }
