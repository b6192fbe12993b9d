// Puts a finished file in place of another in one step.
#pragma once
#include <string>

// Moves finished over target (Windows paths in the ANSI code page, as the
// settings streams open them), replacing it, and makes the move durable;
// false when it cannot, e.g. while another handle holds target without
// letting it be deleted.
bool ReplaceWithFinishedFile(const std::string& finished, const std::string& target);
