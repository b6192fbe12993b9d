// Puts a finished file in place of another in one step.
#pragma once
#include <string>

// Moves finished (a Windows path) over target, replacing it, and makes the
// move durable; false when it cannot.
bool ReplaceWithFinishedFile(const std::string& finished, const std::string& target);
