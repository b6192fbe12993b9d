// Nembrosa: the pedal service. Takes no arguments; runs without a visible
// window until its window is closed or the session ends.
#include "QVDAKeysApp.h"

namespace {
QVDAKeysApp theApp;
}

int main(int argc, char** argv) { return AfxMain(argc, argv); }
