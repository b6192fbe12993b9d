/*
 * Turns the bytes of an INF into sections of lines and answers questions about them. Load resolves
 * the name, reads the file and passes the decoded text to Document::Parse. Parse works in two
 * passes: it first collects raw tokens in which each character remembers whether it was quoted,
 * then replaces %name% once all of [Strings] is known, so that section may stand anywhere in the
 * file. The finished sections are stored only after the whole text was accepted, and the query
 * methods find their section by name in that result.
 */
#include "inf_parse.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>

#include "win32/errors.h"
#include "win32/setupapi.h"
#include "zelq/ansi.h"
#include "zelq/paths.h"
#include "zelq/text.h"

namespace zelq::inf {
namespace {

constexpr size_t kMaxSectionName = 255;

// A line feed is not listed because LogicalLines splits there. The carriage return is, which
// removes the rest of a CR LF ending when lines are trimmed.
bool Blank(char16_t c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\f' || c == u'\v'; }

// One character of a line and whether it stood inside quotes, which keeps it
// from trimming, splitting and string replacement.
struct Char {
  char16_t c;
  bool quoted;
};
using Token = std::vector<Char>;

// A line before string replacement. It keeps tokens instead of text because Finish still needs the
// quoted flags in the second pass.
struct RawLine {
  bool hasKey = false;
  Token key;
  std::vector<Token> fields;
};
struct RawSection {
  std::u16string name;
  std::vector<RawLine> lines;
};

using Strings = std::map<std::u16string, std::u16string>;  // by folded name

// A logical line: comments cut, continuation lines joined.
struct LogicalLine {
  std::u16string text;
  // The first physical line, counted from 1, so an error in a joined line is reported where that
  // line begins.
  UINT number;
};

// Cuts the comment of one physical line; quotes do not reach past its end.
std::u16string WithoutComment(std::u16string_view line) {
  bool quoted = false;
  for (size_t i = 0; i < line.size(); ++i) {
    // A doubled quote flips the state twice and so leaves it as it was. In "a;b" ; note the first
    // semicolon stays and the second starts the comment.
    if (line[i] == u'"') quoted = !quoted;
    if (line[i] == u';' && !quoted) return std::u16string(line.substr(0, i));
  }
  return std::u16string(line);
}

std::vector<LogicalLine> LogicalLines(std::u16string_view text) {
  std::vector<LogicalLine> out;
  bool joining = false;
  UINT number = 0;
  // The bound includes text.size(), where the search finds no line feed and yields one last,
  // possibly empty line. After that, start is past the end and the loop stops.
  for (size_t start = 0; start <= text.size();) {
    size_t end = text.find(u'\n', start);
    if (end == std::u16string_view::npos) end = text.size();
    ++number;
    std::u16string part = WithoutComment(text.substr(start, end - start));
    while (!part.empty() && Blank(part.back())) part.pop_back();
    // Tested after the comment and trailing blanks are gone, so a backslash followed by a comment
    // still continues the line. A closing quote after the backslash prevents it.
    bool continues = !part.empty() && part.back() == u'\\';
    if (continues) part.pop_back();
    // joining is set only after a line was stored, so out.back() exists. The joined line keeps the
    // number of its first part.
    if (joining)
      out.back().text += part;
    else
      out.push_back({part, number});
    joining = continues;
    start = end + 1;
  }
  return out;
}

// Splits "key = field, field" into its tokens. In [Strings] the value is not
// split at commas.
RawLine Tokenize(std::u16string_view text, bool splitFields) {
  RawLine line;
  Token current;
  bool quoted = false;
  bool sawComma = false;
  for (size_t i = 0; i < text.size(); ++i) {
    char16_t c = text[i];
    if (c == u'"') {
      // Inside quotes a doubled quote stands for one literal quote; the second is skipped and the
      // quoted state goes on.
      if (quoted && i + 1 < text.size() && text[i + 1] == u'"') {
        current.push_back({u'"', true});
        ++i;
      } else {
        quoted = !quoted;
      }
      continue;
    }
    // Only the first unquoted equals sign before any splitting comma ends the key. "a = b=c" gives
    // key a and field b=c, while "x, y=z" has no key and two fields.
    if (!quoted && c == u'=' && !line.hasKey && !sawComma) {
      line.hasKey = true;
      line.key = std::move(current);
      current.clear();
      continue;
    }
    if (!quoted && c == u',' && splitFields) {
      sawComma = true;
      line.fields.push_back(std::move(current));
      current.clear();
      continue;
    }
    current.push_back({c, quoted});
  }
  // A quoted blank counts as content. "key = a," ends with an empty token but already has a field,
  // so it yields two fields, the second empty.
  bool onlyBlanks = true;
  for (const Char& ch : current) onlyBlanks = onlyBlanks && !ch.quoted && Blank(ch.c);
  // "key =" has no fields; a lone value or a trailing comma still makes one.
  if (!(line.hasKey && line.fields.empty() && onlyBlanks)) line.fields.push_back(std::move(current));
  return line;
}

// The token's text: blanks outside quotes trimmed at both ends, %name%
// outside quotes replaced from [Strings] (when given) and %% made one %.
std::u16string Finish(const Token& t, const Strings* strings) {
  size_t b = 0, e = t.size();
  while (b < e && !t[b].quoted && Blank(t[b].c)) ++b;
  while (e > b && !t[e - 1].quoted && Blank(t[e - 1].c)) --e;
  std::u16string out;
  for (size_t i = b; i < e; ++i) {
    if (strings && !t[i].quoted && t[i].c == u'%') {
      // Looks for the closing percent sign but stops at a quoted character, so a name cannot reach
      // into quotes. If none is found, the opening sign is copied as plain text.
      size_t j = i + 1;
      while (j < e && !t[j].quoted && t[j].c != u'%') ++j;
      if (j < e && !t[j].quoted && t[j].c == u'%') {
        std::u16string name;
        for (size_t k = i + 1; k < j; ++k) name += t[k].c;
        // With Desc set to Bus, "%Desc% v1" becomes "Bus v1" and "50%%" becomes "50%". An unknown
        // name stays in the text with its percent signs.
        auto found = name.empty() ? strings->end() : strings->find(FoldCase(name));
        if (name.empty())
          out += u'%';
        else if (found != strings->end())
          out += found->second;
        else
          out += u'%' + name + u'%';
        i = j;
        continue;
      }
    }
    out += t[i].c;
  }
  return out;
}

// Reads decimal parts up to the first character that is neither digit, separator nor blank.
// "01/15/2024" split at / gives 1, 15, 2024; "1..3" split at a dot gives 1, 0, 3, since an empty
// part counts as 0. The result has at least one element.
std::vector<uint32_t> Numbers(std::u16string_view text, char16_t separator) {
  std::vector<uint32_t> out;
  uint32_t value = 0;
  bool any = false;
  for (char16_t c : text) {
    if (c >= u'0' && c <= u'9') {
      value = value * 10 + static_cast<uint32_t>(c - u'0');
      any = true;
    } else if (c == separator) {
      out.push_back(any ? value : 0);
      value = 0;
      any = false;
    } else if (!Blank(c)) {
      break;
    }
  }
  out.push_back(any ? value : 0);
  return out;
}

}  // namespace

bool Document::Parse(std::u16string_view text, DWORD* error, UINT* errorLine) {
  std::vector<RawSection> raw;
  for (const LogicalLine& logical : LogicalLines(text)) {
    std::u16string_view line = logical.text;
    size_t first = 0;
    while (first < line.size() && Blank(line[first])) ++first;
    if (first == line.size()) continue;
    // Made anew for each line because it reports that line's number.
    auto fail = [&](DWORD code) {
      *error = code;
      if (errorLine) *errorLine = logical.number;
      return false;
    };
    if (line[first] == u'[') {
      // The name is taken as plain text, without quote handling or string replacement, and
      // whatever follows the bracket is ignored.
      size_t close = line.find(u']', first);
      if (close == std::u16string_view::npos) return fail(ERROR_BAD_SECTION_NAME_LINE);
      std::u16string name(line.substr(first + 1, close - first - 1));
      while (!name.empty() && Blank(name.back())) name.pop_back();
      while (!name.empty() && Blank(name.front())) name.erase(name.begin());
      if (name.size() > kMaxSectionName) return fail(ERROR_SECTION_NAME_TOO_LONG);
      // Lines are added to raw.back(), so a section named again must move to the end. [A] [B] [A]
      // ends as B, A, with the lines of both A blocks in file order. Names therefore stay unique
      // without regard to case, which Find relies on.
      auto same = std::find_if(raw.begin(), raw.end(), [&](const RawSection& s) { return EqualsNoCase(s.name, name); });
      if (same == raw.end()) {
        raw.push_back({name, {}});
      } else {
        // A section named again goes on where it was.
        RawSection again = std::move(*same);
        raw.erase(same);
        raw.push_back(std::move(again));
      }
      continue;
    }
    // Blank and comment lines were skipped above, so only real content ahead of the first section
    // header fails here.
    if (raw.empty()) return fail(ERROR_EXPECTED_SECTION_NAME);
    raw.back().lines.push_back(Tokenize(line.substr(first), !EqualsNoCase(raw.back().name, u"Strings")));
  }

  // Gathered before any other text is finished. Keys are folded as in Finish's lookup, and a name
  // given twice keeps its last value.
  Strings strings;
  for (const RawSection& s : raw) {
    if (!EqualsNoCase(s.name, u"Strings")) continue;
    for (const RawLine& l : s.lines)
      if (l.hasKey && !l.fields.empty()) strings[FoldCase(Finish(l.key, nullptr))] = Finish(l.fields[0], nullptr);
  }

  // Reached only when no line failed, so a failed Parse leaves the previous sections in place.
  sections_.clear();
  for (const RawSection& s : raw) {
    Section section{s.name, {}};
    for (const RawLine& l : s.lines) {
      Line line;
      line.hasKey = l.hasKey;
      if (l.hasKey) line.key = Finish(l.key, &strings);
      for (const Token& f : l.fields) line.fields.push_back(Finish(f, &strings));
      section.lines.push_back(std::move(line));
    }
    sections_.push_back(std::move(section));
  }
  return true;
}

int Document::Find(std::u16string_view name) const {
  for (size_t i = 0; i < sections_.size(); ++i)
    if (EqualsNoCase(sections_[i].name, name)) return static_cast<int>(i);
  return -1;
}

// The first line with the key decides, even if it has no fields; a later duplicate is not
// consulted.
std::u16string Document::Version(std::u16string_view key) const {
  int version = Find(u"Version");
  if (version < 0) return {};
  for (const Line& l : sections_[version].lines)
    if (l.hasKey && EqualsNoCase(l.key, key)) return l.fields.empty() ? std::u16string() : l.fields[0];
  return {};
}

bool Document::IsWin4() const {
  std::u16string signature = Version(u"Signature");
  return EqualsNoCase(signature, u"$Windows NT$") || EqualsNoCase(signature, u"$Chicago$") ||
         EqualsNoCase(signature, u"$Windows 95$");
}

DriverVersion Document::DriverVer() const {
  DriverVersion v;
  int version = Find(u"Version");
  if (version < 0) return v;
  for (const Line& l : sections_[version].lines) {
    if (!l.hasKey || !EqualsNoCase(l.key, u"DriverVer")) continue;
    if (!l.fields.empty()) {
      std::vector<uint32_t> date = Numbers(l.fields[0], u'/');
      // Fills missing date parts with 0 and drops extra ones, so the three reads below are in
      // range.
      date.resize(3);
      v.month = static_cast<int>(date[0]);
      v.day = static_cast<int>(date[1]);
      v.year = static_cast<int>(date[2]);
    }
    if (l.fields.size() > 1) {
      // Missing parts stay 0 and those past the fourth are ignored: "6.1" becomes 6.1.0.0.
      // DriverVersion compares its members in declared order, so the date decides before these
      // numbers do.
      std::vector<uint32_t> parts = Numbers(l.fields[1], u'.');
      for (size_t i = 0; i < v.version.size() && i < parts.size(); ++i) v.version[i] = parts[i];
    }
    break;
  }
  return v;
}

bool Document::ListsHardwareId(std::u16string_view id) const {
  int manufacturer = Find(u"Manufacturer");
  if (manufacturer < 0) return false;
  for (const Line& m : sections_[manufacturer].lines) {
    if (m.fields.empty()) continue;
    // The models section, and its decorated forms ("Models.NTamd64").
    std::vector<std::u16string> names{m.fields[0]};
    // A line "Maker = Models, NTamd64" searches both Models and Models.NTamd64. Every decoration
    // listed is tried, whatever the platform.
    for (size_t i = 1; i < m.fields.size(); ++i) names.push_back(m.fields[0] + u"." + m.fields[i]);
    for (const std::u16string& name : names) {
      int models = Find(name);
      if (models < 0) continue;
      // Field 0 names the install section, so IDs are compared from field 1 on: in "Desc =
      // Install, ID1, ID2" only ID1 and ID2 can match.
      for (const Line& l : sections_[models].lines)
        for (size_t i = 1; i < l.fields.size(); ++i)
          if (!l.fields[i].empty() && EqualsNoCase(l.fields[i], id)) return true;
    }
  }
  return false;
}

std::u16string DecodeText(const std::string& bytes) {
  // Goes through unsigned char so that bytes from 0x80 up are not sign-extended when compared or
  // combined below.
  auto byte = [&](size_t i) { return static_cast<unsigned char>(bytes[i]); };
  if (bytes.size() >= 2 && byte(0) == 0xFF && byte(1) == 0xFE) {
    std::u16string out;
    // Low byte first: 41 00 after the mark gives A. An odd last byte is dropped.
    for (size_t i = 2; i + 1 < bytes.size(); i += 2) out += static_cast<char16_t>(byte(i) | (byte(i + 1) << 8));
    return out;
  }
  if (bytes.size() >= 3 && byte(0) == 0xEF && byte(1) == 0xBB && byte(2) == 0xBF) return Utf16FromUtf8(bytes.substr(3));
  return Utf16FromAnsi(bytes);
}

std::string InfFolder() { return WindowsDirectory() + "\\INF"; }

bool Load(const std::u16string& name, Loaded* out, DWORD* error, UINT* errorLine) {
  std::string path = Utf8FromUtf16(name);
  // Without a slash, backslash or colon the name is taken from the INF folder, which is how a
  // stored name such as "oem2.inf" is found again.
  if (path.find_first_of("\\/:") == std::string::npos) path = InfFolder() + "\\" + path;
  ResolvedPath resolved;
  uint32_t code = 0;
  if (!ResolveWindowsPath(path, &resolved, &code)) {
    *error = code;
    return false;
  }
  std::error_code ec;
  std::ifstream in;
  // The error_code form makes a failed file check answer false instead of throwing. A folder of
  // that name is not opened and is reported as not found.
  if (resolved.exists && std::filesystem::is_regular_file(resolved.host, ec)) in.open(resolved.host, std::ios::binary);
  if (!in.is_open()) {
    *error = resolved.parentExists ? ERROR_FILE_NOT_FOUND : ERROR_PATH_NOT_FOUND;
    return false;
  }
  // Read in binary mode and kept undecoded, so the caller has the file's exact bytes as well as
  // the document.
  out->bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  out->windowsPath = resolved.windows;
  return out->document.Parse(DecodeText(out->bytes), error, errorLine);
}

}  // namespace zelq::inf
