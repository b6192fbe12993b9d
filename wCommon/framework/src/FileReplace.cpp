/*
 * Swaps a completed file in, returning only once the move is flushed.
 */
#include "FileReplace.h"

#include "windows.h"

bool ReplaceWithFinishedFile(const std::string& finished, const std::string& target) {
  return MoveFileExA(finished.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != FALSE;
}
