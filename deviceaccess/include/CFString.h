// CFString: the reference-counted text handle in which names and captions are
// kept (bus and channel names, fly-over texts, LCD lines, button captions).
//
// A string is handled through a plain pointer; a null handle stands for no
// string. Owners release the handle they hold when destroyed or reassigned.
// Used on the UI thread only, so the count is a plain integer.
#pragma once
#include <cstdint>

class CFString {
 public:
  static constexpr int kMaxChars = 255;

  // A new string with count 1 holding at most 255 characters of text, always
  // terminated; null text gives a null handle, "" a valid empty string.
  static CFString* Create(const char* text);
  // Drops one reference; at 0 the string is deleted unless it is static.
  static void Release(CFString* handle);
  // Releases the handle's string and stores a new one made from text.
  static void Assign(CFString*& handle, const char* text);
  // Stores value into owner as a shared reference. The new reference is taken
  // before the old one is dropped, so sharing a handle with itself is safe.
  static void Share(CFString*& owner, CFString* value);

  // A string that is never freed (its count may reach 0).
  static CFString* CreateStatic(const char* text);

  const char* Text() const { return text_; }
  int32_t RefCount() const { return refCount_; }
  bool IsStatic() const { return static_ != 0; }
  void AddRef() { ++refCount_; }

  virtual ~CFString();

 private:
  explicit CFString(const char* text);
  CFString(const CFString&) = delete;
  CFString& operator=(const CFString&) = delete;

  char* text_;  // 256 bytes
  int32_t refCount_ = 1;
  int32_t static_ = 0;
};

// One reference to a string, dropped when the holder goes out of scope: a
// reference held across a call that may throw (a device gone mid-way) is
// not lost with the exception.
class HeldString {
 public:
  HeldString() = default;
  // Takes over a reference the caller holds.
  explicit HeldString(CFString* adopted) : handle_(adopted) {}
  ~HeldString() { CFString::Release(handle_); }
  HeldString(const HeldString&) = delete;
  HeldString& operator=(const HeldString&) = delete;

  // The handle, for calls that assign or share into one.
  CFString*& Handle() { return handle_; }
  CFString* Get() const { return handle_; }

 private:
  CFString* handle_ = nullptr;
};
