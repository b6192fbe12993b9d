#include "ConfigClasses.h"

#include "DriverText.h"
#include "RecordDispatch.h"
#include "WarningTexts.h"
#include "mfc/app.h"

namespace {

constexpr char kUndefined[] = "An undefined error has occurred.";

void ShowWarning(const std::string& text) {
  MessageBoxA(nullptr, text.c_str(), kConfigBoxCaption, MB_ICONWARNING | MB_OK);
}

// The glue's own call sites: a failure is shown (unless boxes are off) and
// rethrown as it came; one of unknown type is shown as code 0 from here.
template <class Body>
void ReportingFailures(FailureBoxes boxes, const char* file, int32_t line, Body&& body) {
  const bool show = boxes == FailureBoxes::Show;
  try {
    body();
  } catch (const FWCnslError& e) {
    if (show) e.Show();
    throw;
  } catch (const FWCnslException& e) {
    if (show) e.Show();
    throw;
  } catch (...) {
    if (show) FWCnslError(file, line, kCnslUnknown).Show();
    throw;
  }
}

// UI thread only.
std::optional<FWCnslException> g_releaseFailure;

}  // namespace

std::string FWCnslError::Text() const {
  const char* first = kUndefined;
  switch (code) {
    case kCnslNoDevice:
      return kWarningNoDevices;
    case kCnslVersionMismatch:
      return kWarningVersionMismatch;
    case kCnslIncompatibleModel:
      return kWarningIncompatible;
    case kCnslFileFailed:
      first = kWarningFileFailed;
      break;
    default:
      break;
  }
  return FormatWarningText("%s\n\nFile %s, Line %d \nError Code %d", first, file ? file : "", line, code);
}

void FWCnslError::Show() const { ShowWarning(Text()); }

void FWCnslException::Check() const {
  if (status.code != kStatusSuccess) throw *this;
}

// The driver file comes from outside the program and need not be terminated
// within its 80 bytes.
std::string FWCnslException::Text() const {
  const int32_t code = Code();
  if (code > 0) {
    char text[kWarningTextBytes] = {};
    if (LoadStringA(AfxGetResourceHandle(), static_cast<UINT>(code), text, sizeof text) > 0) return text;
  }
  const std::string_view driverFile = DriverFile();
  const int fileLength = static_cast<int>(driverFile.size());
  switch (code) {
    case 4:
    case 15:
      return FormatWarningText("%s \n\n", kWarningNoDevices);
    case 13:
      return FormatWarningText("%s \n\nDriver file %.*s", kWarningNoMemory, fileLength, driverFile.data());
    case 19:
    case 20:
      return FormatWarningText("%s \n\nDriver file %.*s", kWarningVersionMismatch, fileLength, driverFile.data());
    default:
      return FormatWarningText(
          "The driver has reported a ZELQ error %d.\n\nCalled from file %s line %d.\n\nDriver file %.*s.", code,
          file ? file : "", line, fileLength, driverFile.data());
  }
}

void FWCnslException::Show() const { ShowWarning(Text()); }

std::map<UINT, std::string> ConfigErrorStrings() {
  std::map<UINT, std::string> strings;
  for (int32_t code = kFirstDriverError; code <= kLastDriverError; ++code)
    if (const char* text = DriverErrorText(code)) strings[static_cast<UINT>(code)] = text;
  const char* words[] = {"driver", "hardware", "firmware", "Error", "Unknown Error"};
  UINT id = 50;
  for (const char* word : words) strings[id++] = word;
  return strings;
}

// ---------------------------------------------------------------- ClientRegistration

ClientRegistration::ClientRegistration(uint32_t mode, FailureBoxes boxes) {
  Register(mode, CallbackDescriptor{CallbackAddress(&Notify), ApiAddress(this), 0}, boxes, __LINE__);
}

ClientRegistration::ClientRegistration(const CallbackDescriptor& callback, bool mode2, FailureBoxes boxes) {
  Register(mode2 ? 2 : 1, callback, boxes, __LINE__);
}

void ClientRegistration::Register(uint32_t mode, const CallbackDescriptor& callback, FailureBoxes boxes, int32_t line) {
  try {
    ReportingFailures(boxes, ZELQ_SOURCE_FILE, line, [&] {
      FWCnslException site(ZELQ_SOURCE_FILE, line);
      // The process's first command: it starts the session and the handshake.
      uint32_t client = OpenApiClient(site.Status(), mode, callback);
      site.Check();
      clientId_ = client;
    });
  } catch (...) {
    // No destructor runs for a registration that was not built, and the
    // session must not outlive it.
    EndApiSession();
    throw;
  }
}

ClientRegistration::~ClientRegistration() {
  if (clientId_ != 0) {
    try {
      FW_CALL(UnregisterClient, clientId_);
    } catch (...) {
      // The bus driver drops the client with the session ended below anyway.
    }
  }
  // Joins the session's worker: no notification reaches this object after.
  EndApiSession();
}

uint32_t ClientRegistration::Notify(void* context, uint32_t flags, uint32_t word2, uint32_t word3) {
  static_cast<ClientRegistration*>(context)->OnNotification(flags, word2, word3);
  return 0;
}

void ClientRegistration::OnNotification(uint32_t flags, uint32_t, uint32_t) {
  flags_.fetch_or(flags, std::memory_order_relaxed);
  // Release: whoever sees pending also sees the bits ORed before it.
  pending_.store(true, std::memory_order_release);
}

bool ClientRegistration::TakePending() { return pending_.exchange(false, std::memory_order_acquire); }

uint32_t ClientRegistration::TakeFlags() { return flags_.exchange(0, std::memory_order_acq_rel); }

// ---------------------------------------------------------------- ConfigToken

ConfigToken::ConfigToken(FailureBoxes boxes) {
  ReportingFailures(boxes, ZELQ_SOURCE_FILE, __LINE__, [&] { value_ = FW_CALL(AcquireConfigToken); });
  acquired_ = true;
}

ConfigToken::~ConfigToken() {
  if (!acquired_ || value_ == 0) return;
  // A throwing destructor would end the program while the owner unwinds.
  try {
    FW_CALL(ReleaseConfigToken, value_);
  } catch (const FWCnslException& e) {
    g_releaseFailure = e;
  } catch (...) {
    // Only a refused release has a box to show later; the owner drops the rest.
  }
}

std::optional<FWCnslException> ConfigToken::TakeReleaseFailure() {
  std::optional<FWCnslException> failure;
  failure.swap(g_releaseFailure);
  return failure;
}
