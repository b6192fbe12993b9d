// The base of a root control that keeps a preferences file in the Windows
// directory. The file is the name with its NUL (which is also the header the
// load checks), two int32 version numbers, then the body that the derived
// class reads and writes; integers little-endian.
#pragma once
#include <cstdint>
#include <string>

class CStream;

class Prefs {
 public:
  static constexpr size_t kMaxName = 254;
  static constexpr size_t kMaxPath = 254;

  // The file is the Windows directory, a backslash and the name (cut to 254
  // characters). A path longer than 254 characters is not cut down to
  // another file's name: such prefs are never read or written.
  Prefs(const char* name, int32_t firstVersion, int32_t secondVersion);
  virtual ~Prefs() = default;
  Prefs(const Prefs&) = delete;
  Prefs& operator=(const Prefs&) = delete;

  // Reads the body when the file's header is the name; the versions are read
  // and not compared. A missing file is created empty. Never throws: any
  // failure answers false, with what the body reader applied before it left
  // applied.
  bool Load();
  // Writes the whole file. The new content goes to a file beside it that
  // then replaces the old one in one step, so a failure at any point leaves
  // the old file as it was. Never throws; false on failure.
  bool Save();

  const std::string& Name() const { return name_; }
  // The Windows path; empty when it would not fit.
  const std::string& Path() const { return path_; }

 protected:
  // The stream stands after the header and the versions.
  virtual void ReadBody(CStream& stream) = 0;
  virtual void WriteBody(CStream& stream) = 0;

 private:
  int32_t firstVersion_;
  int32_t secondVersion_;
  std::string name_;
  std::string path_;
};
