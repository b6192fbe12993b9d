// A program's end of a door of the daemon (RunDir()/NAME): connect, send the
// request line and the bytes after it, read the answer's lines.
#pragma once
#include <chrono>
#include <cstddef>
#include <string>

namespace zelqbus {

// A connected socket, or -1.
int ConnectDoor(const std::string& name);
// Writes all the bytes; false when the other end went away.
bool WriteAll(int fd, const void* data, size_t bytes);

// How long a program waits for a door's answer.
inline constexpr std::chrono::milliseconds kDoorAnswerWait{30000};
// For an answer that comes when a stream has run its course, however long.
inline constexpr std::chrono::milliseconds kUntilTheStreamEnds{-1};

// One line of the door's answer, without its '\n'. False at the end of the
// answer (*why empty), or with *why ("hung up mid-line", "did not answer
// within 30 s") when the daemon failed it.
bool ReadDoorAnswer(int fd, std::string* line, std::string* why, std::chrono::milliseconds wait = kDoorAnswerWait);

}  // namespace zelqbus
