// How the setup program reports a failure it cannot recover from where it
// happens: the failure's own box, anything unknown as an application error.
#pragma once
#include <exception>

#include "ConfigClasses.h"

// Shows the box for the failure in flight (call inside a catch block).
void ShowCurrentFailure(const char* file, int32_t line);

// Runs fn; a failure is shown in its box. True when fn finished.
template <class Fn>
bool RunReported(const char* file, int32_t line, Fn&& fn) {
  try {
    fn();
    return true;
  } catch (...) {
    ShowCurrentFailure(file, line);
    return false;
  }
}

#define SETUP_REPORTED(...) RunReported(ZELQ_SOURCE_FILE, __LINE__, [&] { __VA_ARGS__; })
