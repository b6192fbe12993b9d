// The warning boxes of the skinned programs: one for an application failure
// (CnslError), one for a driver status (CnslException). Both are modal, have
// no owner window, the caption "ZELQ Audio", the warning icon and OK.
#pragma once
#include <string>

#include "CnslError.h"

inline constexpr char kErrorBoxCaption[] = "ZELQ Audio";

// The text of the box, at most 511 characters; empty when the failure shows
// no box (codes other than 1, 2, 4 and 5).
std::string ErrorBoxText(const CnslError& error);
std::string DriverErrorBoxText(const CnslException& error);

void ShowErrorBox(const CnslError& error);
void ShowDriverErrorBox(const CnslException& error);
