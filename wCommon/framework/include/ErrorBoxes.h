// The warning boxes of the skinned programs: one for an application failure
// (CnslError), one for a driver status (CnslException). Both are modal, have
// no owner window, the caption "ZELQ Audio", the warning icon and OK.
#pragma once
#include <string>

#include "CnslError.h"
#include "mfc/exception.h"

inline constexpr char kErrorBoxCaption[] = "ZELQ Audio";

// The text of the box, at most 511 characters; empty when the failure shows
// no box (codes other than 1, 2, 4 and 5).
std::string ErrorBoxText(const CnslError& error);
std::string DriverErrorBoxText(const CnslException& error);

void ShowErrorBox(const CnslError& error);
void ShowDriverErrorBox(const CnslException& error);

// True while one of these boxes is up. Its modal loop still dispatches the
// timers of other windows.
bool ErrorBoxShowing();

// Runs body: a CnslError or CnslException it throws is shown in its box, any
// other failure becomes a CnslError with code 0 naming file and line, which
// shows nothing. Answers whether body ran to its end.
template <class Body>
bool RunShowingFailures(const char* file, int32_t line, Body&& body) {
  try {
    body();
    return true;
  } catch (const CnslError& e) {
    ShowErrorBox(e);
  } catch (const CnslException& e) {
    ShowDriverErrorBox(e);
  } catch (CException* e) {
    e->Delete();
    ShowErrorBox(CnslError(file, line, kCnslUnknown));
  } catch (...) {
    ShowErrorBox(CnslError(file, line, kCnslUnknown));
  }
  return false;
}
