#include "process_cmdline.h"

#include <cstdlib>
#include <fstream>
#include <iterator>

#include "win32/process.h"
#include "zelq/ansi.h"
#include "zelq/machine.h"
#include "zelq/process.h"
#include "zelq/text.h"

namespace zelq::proc {
namespace {

bool Blank(char16_t c) { return c == u' ' || c == u'\t'; }

std::string LowerAscii(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

}  // namespace

// An unquoted program path with spaces is ambiguous: "C:\Program Files\x"
// may mean C:\Program with arguments. The platform tries each blank as the
// end in turn, shortest first, which is why installers must quote the path.
std::vector<std::u16string> ImageCandidates(const std::u16string& line) {
  if (!line.empty() && line[0] == u'"') {
    size_t end = line.find(u'"', 1);
    return {line.substr(1, end == std::u16string::npos ? std::u16string::npos : end - 1)};
  }
  std::vector<std::u16string> out;
  size_t start = 0;
  while (start < line.size() && Blank(line[start])) ++start;
  for (size_t i = start; i <= line.size(); ++i) {
    if (i < line.size() && !Blank(line[i])) continue;
    if (i > start && !Blank(line[i - 1])) out.push_back(line.substr(start, i - start));
  }
  return out;
}

namespace {
size_t FileNameStart(const std::u16string& image) {
  size_t slash = image.find_last_of(u"\\/");
  return slash == std::u16string::npos ? 0 : slash + 1;
}
}  // namespace

std::u16string WithDefaultExtension(const std::u16string& image) {
  size_t start = FileNameStart(image);
  // ".exe" is added only when the file name has no dot at all: "setup.v2"
  // is taken as it stands and then not found.
  if (start == image.size() || image.find(u'.', start) != std::u16string::npos) return image;
  return image + u".exe";
}

std::string HostProgramFor(const std::u16string& image) {
  std::u16string file = image.substr(FileNameStart(image));
  return file.empty() ? std::string() : MachineSetting(ImageSettingKey(Utf8FromUtf16(file)));
}

std::vector<std::u16string> SplitCommandLine(const std::u16string& line) {
  std::vector<std::u16string> args;
  size_t i = 0, n = line.size();
  // The program name: quotes toggle grouping and are dropped; no escapes.
  std::u16string name;
  bool quoted = false;
  for (; i < n && (quoted || !Blank(line[i])); ++i) {
    if (line[i] == u'"')
      quoted = !quoted;
    else
      name += line[i];
  }
  args.push_back(name);
  for (;;) {
    while (i < n && Blank(line[i])) ++i;
    if (i >= n) break;
    std::u16string arg;
    quoted = false;
    // Backslashes are literal unless they run up to a quote: then each pair
    // is one backslash, and an odd one left over makes the quote literal.
    // Inside quotes, a doubled quote is a literal quote too.
    while (i < n && (quoted || !Blank(line[i]))) {
      size_t slashes = 0;
      while (i < n && line[i] == u'\\') {
        ++slashes;
        ++i;
      }
      if (i < n && line[i] == u'"') {
        arg.append(slashes / 2, u'\\');
        if (slashes % 2) {
          arg += u'"';
          ++i;
        } else if (quoted && i + 1 < n && line[i + 1] == u'"') {
          arg += u'"';
          i += 2;
        } else {
          quoted = !quoted;
          ++i;
        }
      } else {
        arg.append(slashes, u'\\');
        if (i < n && (quoted || !Blank(line[i]))) arg += line[i++];
      }
    }
    args.push_back(arg);
  }
  return args;
}

std::u16string JoinCommandLine(const std::vector<std::u16string>& args) {
  std::u16string out;
  for (size_t k = 0; k < args.size(); ++k) {
    const std::u16string& a = args[k];
    if (k) out += u' ';
    if (k == 0) {  // the program name has no escapes: quote it whole when needed
      bool plain = !a.empty() && a.find_first_of(u" \t") == std::u16string::npos;
      out += plain ? a : u"\"" + a + u"\"";
      continue;
    }
    if (!a.empty() && a.find_first_of(u" \t\"") == std::u16string::npos) {
      out += a;
      continue;
    }
    out += u'"';
    size_t slashes = 0;
    for (char16_t c : a) {
      if (c == u'\\') {
        ++slashes;
        continue;
      }
      out.append(c == u'"' ? slashes * 2 + 1 : slashes, u'\\');
      slashes = 0;
      out += c;
    }
    out.append(slashes * 2, u'\\');
    out += u'"';
  }
  return out;
}

namespace {

// This program's command line, taken from the environment the starter gave
// it (and removed there, so that programs it starts by other means do not
// take it for theirs), else made from its arguments.
struct CommandLine {
  std::u16string wide;
  std::string ansi;
  CommandLine() {
    if (const char* given = getenv(kCommandLineVariable)) {
      wide = Utf16FromUtf8(given);
      unsetenv(kCommandLineVariable);
    } else {
      std::ifstream in("/proc/self/cmdline", std::ios::binary);
      std::string raw((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      std::vector<std::u16string> args;
      for (size_t start = 0; start < raw.size();) {
        size_t end = raw.find('\0', start);
        if (end == std::string::npos) end = raw.size();
        args.push_back(Utf16FromUtf8(raw.substr(start, end - start)));
        start = end + 1;
      }
      wide = JoinCommandLine(args);
    }
    ansi = AnsiFromUtf16(wide);
  }
};

CommandLine& TheCommandLine() {
  static auto* line = new CommandLine;
  return *line;
}

// Taken at start-up, before any thread of the program could start others.
[[maybe_unused]] const bool g_taken = (TheCommandLine(), true);

}  // namespace
}  // namespace zelq::proc

namespace zelq {

std::string ImageSettingKey(const std::string& windowsFileName) { return "image." + proc::LowerAscii(windowsFileName); }

void MapImage(const std::string& windowsFileName, const std::string& hostPath) {
  SetMachineSetting(ImageSettingKey(windowsFileName), hostPath);
}

}  // namespace zelq

LPSTR GetCommandLineA() { return zelq::proc::TheCommandLine().ansi.data(); }
LPWSTR GetCommandLineW() { return zelq::proc::TheCommandLine().wide.data(); }
