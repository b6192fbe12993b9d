#include "Prefs.h"

#include <cstring>

#include "FileReplace.h"
#include "WinStream.h"
#include "windows.h"

namespace {

// Every caller of the settings streams opens them with mode 3.
constexpr int32_t kStreamMode = 3;

}  // namespace

Prefs::Prefs(const char* name, int32_t firstVersion, int32_t secondVersion)
    : firstVersion_(firstVersion), secondVersion_(secondVersion), name_(name ? name : "") {
  if (name_.size() > kMaxName) name_.resize(kMaxName);
  char folder[MAX_PATH] = {};
  const UINT length = GetWindowsDirectoryA(folder, sizeof folder);
  std::string path = std::string(folder, length < sizeof folder ? length : 0) + "\\" + name_;
  if (length && length < sizeof folder && path.size() <= kMaxPath) path_ = std::move(path);
}

bool Prefs::Load() {
  if (path_.empty()) return false;
  WinStream stream(path_.c_str(), CFile::modeCreate | CFile::modeNoTruncate);
  try {
    if (!stream.Open(kStreamMode) || stream.GetLength() == 0) return false;
    // One byte more than the longest text the read stores, so the header is
    // terminated whatever the file holds.
    char header[257] = {};
    const int32_t read = stream.ReadUntilLimit(header, 0, 255);
    if (read != static_cast<int32_t>(name_.size()) + 1 || name_ != header) return false;
    stream.ReadInt();
    stream.ReadInt();
    ReadBody(stream);
    stream.Close();
    return true;
  } catch (CException* e) {
    e->Delete();
  } catch (...) {
  }
  return false;  // the stream closes the file
}

bool Prefs::Save() {
  if (path_.empty()) return false;
  const std::string finished = path_ + ".new";
  bool written = false;
  {
    WinStream stream(finished.c_str(), CFile::modeCreate);
    try {
      if (stream.Open(kStreamMode)) {
        stream.WriteCString(name_.c_str());
        stream.WriteInt(firstVersion_);
        stream.WriteInt(secondVersion_);
        WriteBody(stream);
        stream.Close();  // flushed to the disk before it replaces the old file
        written = true;
      }
    } catch (CException* e) {
      e->Delete();
    } catch (...) {
    }
  }
  if (written && ReplaceWithFinishedFile(finished, path_)) return true;
  DeleteFileA(finished.c_str());
  return false;
}
