// Windows command lines: the image they name and the arguments they hold.
#pragma once
#include <string>
#include <vector>

namespace zelq::proc {

// The image names CreateProcess tries for a command line, in its order: a
// quoted first token alone, else the text up to each blank in turn.
std::vector<std::u16string> ImageCandidates(const std::u16string& commandLine);

// The image with ".exe" added when its file name has no extension.
std::u16string WithDefaultExtension(const std::u16string& image);

// The program of ours that stands for a Windows image, or empty.
std::string HostProgramFor(const std::u16string& image);

// The arguments as the C runtime splits a command line: the program name up
// to a blank (quotes group, nothing escapes), then arguments where quotes
// group, backslashes escape only before a quote, and "" inside quotes is a
// quote.
std::vector<std::u16string> SplitCommandLine(const std::u16string& commandLine);

// A command line that splits back into exactly these arguments.
std::u16string JoinCommandLine(const std::vector<std::u16string>& args);

}  // namespace zelq::proc
