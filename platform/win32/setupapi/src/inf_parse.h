// INF files as the device installation calls read them (see win32/setupapi.h
// for the syntax).
#pragma once
#include <array>
#include <compare>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "win32/types.h"

namespace zelq::inf {

struct Line {
  bool hasKey = false;
  std::u16string key;
  std::vector<std::u16string> fields;  // the key not among them
};

struct Section {
  std::u16string name;
  std::vector<Line> lines;
};

// A DriverVer entry ("mm/dd/yyyy,a.b.c.d") in an order that compares.
struct DriverVersion {
  int year = 0, month = 0, day = 0;
  std::array<uint32_t, 4> version{};
  auto operator<=>(const DriverVersion&) const = default;
};

class Document {
 public:
  // Reads the whole text. False with the error code and the 1-based line
  // where it was found.
  bool Parse(std::u16string_view text, DWORD* error, UINT* errorLine);

  const std::vector<Section>& sections() const { return sections_; }
  // The index of a section, or -1.
  int Find(std::u16string_view name) const;
  // The first field of a [Version] entry, or empty.
  std::u16string Version(std::u16string_view key) const;
  // Whether [Version] carries a Signature of the INF_STYLE_WIN4 kind.
  bool IsWin4() const;
  DriverVersion DriverVer() const;
  // Whether a models section of a [Manufacturer] line lists the hardware ID.
  bool ListsHardwareId(std::u16string_view id) const;

 private:
  std::vector<Section> sections_;
};

// Turns the bytes of an INF into text: UTF-16 LE or UTF-8 after their byte
// order marks, else the ANSI code page.
std::u16string DecodeText(const std::string& bytes);

// What reading an INF by name gives.
struct Loaded {
  Document document;
  std::string windowsPath;  // where it was found
  std::string bytes;        // the file as it is
};

// Reads the INF a SetupAPI call names: a bare file name from the INF folder
// of the Windows folder, any other name as a path of the machine. False with
// the system's error code (and the line of a syntax error).
bool Load(const std::u16string& name, Loaded* out, DWORD* error, UINT* errorLine = nullptr);

// The INF folder: "<Windows folder>\INF".
std::string InfFolder();

}  // namespace zelq::inf
