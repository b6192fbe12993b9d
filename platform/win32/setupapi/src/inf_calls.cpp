// The INF calls of SetupAPI over open INF handles.
#include <algorithm>

#include "inf_parse.h"
#include "setupapi_internal.h"
#include "win32/errors.h"
#include "win32/setupapi.h"
#include "win32/synch.h"
#include "zelq/guid.h"
#include "zelq/handles.h"
#include "zelq/text.h"

namespace zelq::inf {
namespace {

// Holds one parsed INF behind an HINF. The document is const, so threads that share the handle can
// read it without a lock.
class InfObject : public KernelObject {
 public:
  explicit InfObject(Document document) : document(std::move(document)) {}
  const Document document;
};

// The standard setup classes the machine knows by name.
struct SetupClass {
  const char16_t* name;
  const char* guid;
};
// Read in both directions: SetupDiGetINFClassW goes from GUID to name and
// SetupDiClassGuidsFromNameW from name to GUID. Both parse the GUID text on each pass.
constexpr SetupClass kClasses[] = {
    {u"System", "{4d36e97d-e325-11ce-bfc1-08002be10318}"},
    {u"MEDIA", "{4d36e96c-e325-11ce-bfc1-08002be10318}"},
    {u"1394", "{6bdd1fc1-810f-11d0-bec7-08002be2092f}"},
};

// On failure the last error is already set, so callers return at once without setting one of their
// own.
std::shared_ptr<InfObject> OpenInf(HINF inf) {
  auto object = LookupHandleAs<InfObject>(inf);
  if (!object) SetLastError(ERROR_INVALID_HANDLE);
  return object;
}

// The context is the caller's memory, so both of its indexes are checked before use. The returned
// pointer reaches into the document; keep holds that document alive even if another thread closes
// the handle, and must outlive the use of the line.
const Line* LineOf(const INFCONTEXT* context, std::shared_ptr<InfObject>* keep) {
  if (!context) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  *keep = OpenInf(context->CurrentInf);
  if (!*keep) return nullptr;
  const auto& sections = (*keep)->document.sections();
  // The section index is tested first because the second test uses it to subscript sections.
  if (context->Section >= sections.size() || context->Line >= sections[context->Section].lines.size()) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  return &sections[context->Section].lines[context->Line];
}

// Hands a text to the caller with the size protocol of the string calls.
BOOL GiveText(const std::u16string& text, PWSTR buffer, DWORD size, PDWORD required) {
  // The size counts the final NUL, so "abc" reports 4. It is written before the checks below, so a
  // call that fails for lack of room still tells how much is needed.
  if (required) *required = static_cast<DWORD>(text.size() + 1);
  // A null buffer is a question about the size alone and succeeds.
  if (!buffer) return TRUE;
  if (size < text.size() + 1) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  std::copy(text.begin(), text.end(), buffer);
  buffer[text.size()] = 0;
  return TRUE;
}

}  // namespace
}  // namespace zelq::inf

HINF SetupOpenInfFileW(PCWSTR fileName, PCWSTR className, DWORD infStyle, PUINT errorLine) {
  using namespace zelq::inf;
  if (!fileName || !*fileName) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_HANDLE_VALUE;
  }
  Loaded loaded;
  DWORD error = 0;
  if (!Load(fileName, &loaded, &error, errorLine)) {
    SetLastError(error);
    return INVALID_HANDLE_VALUE;
  }
  // The signature is demanded only when INF_STYLE_WIN4 is given without INF_STYLE_OLDNT; with both
  // flags, or neither, a file that parses gets past this check.
  if ((infStyle & INF_STYLE_WIN4) && !(infStyle & INF_STYLE_OLDNT) && !loaded.document.IsWin4()) {
    SetLastError(ERROR_WRONG_INF_STYLE);
    return INVALID_HANDLE_VALUE;
  }
  // An INF without a Class entry yields an empty text here, so a non-empty className then
  // mismatches.
  if (className && !zelq::EqualsNoCase(loaded.document.Version(u"Class"), className)) {
    SetLastError(ERROR_CLASS_MISMATCH);
    return INVALID_HANDLE_VALUE;
  }
  return zelq::InsertHandle(std::make_shared<InfObject>(std::move(loaded.document)));
}

void SetupCloseInfFile(HINF inf) {
  // The lookup comes first so that CloseHandle is reached only for a handle that OpenInf accepts.
  if (zelq::inf::OpenInf(inf)) CloseHandle(inf);
}

BOOL SetupFindFirstLineW(HINF inf, PCWSTR section, PCWSTR key, PINFCONTEXT context) {
  using namespace zelq::inf;
  auto object = OpenInf(inf);
  if (!object) return FALSE;
  if (!section || !context) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  int index = object->document.Find(section);
  if (index < 0) {
    SetLastError(ERROR_SECTION_NOT_FOUND);
    return FALSE;
  }
  const auto& lines = object->document.sections()[index].lines;
  for (size_t i = 0; i < lines.size(); ++i) {
    // A null key accepts the first line of the section. With a key, lines that have none are
    // passed over.
    if (key && !(lines[i].hasKey && zelq::EqualsNoCase(lines[i].key, key))) continue;
    *context = {inf, inf, static_cast<UINT>(index), static_cast<UINT>(i)};
    return TRUE;
  }
  SetLastError(ERROR_LINE_NOT_FOUND);
  return FALSE;
}

// Steps by position and ignores keys: after a search for one key, the next line may carry another
// or none.
BOOL SetupFindNextLine(const INFCONTEXT* contextIn, PINFCONTEXT contextOut) {
  std::shared_ptr<zelq::inf::InfObject> keep;
  if (!zelq::inf::LineOf(contextIn, &keep)) return FALSE;
  if (!contextOut) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const auto& lines = keep->document.sections()[contextIn->Section].lines;
  if (contextIn->Line + 1 >= lines.size()) {
    SetLastError(ERROR_LINE_NOT_FOUND);
    return FALSE;
  }
  INFCONTEXT next = *contextIn;
  ++next.Line;
  *contextOut = next;
  return TRUE;
}

// The key is not counted: "key = a, b" gives 2. A line "key =" also gives 0, the same result as a
// bad context, but only the bad context sets the last error.
DWORD SetupGetFieldCount(const INFCONTEXT* context) {
  std::shared_ptr<zelq::inf::InfObject> keep;
  const zelq::inf::Line* line = zelq::inf::LineOf(context, &keep);
  return line ? static_cast<DWORD>(line->fields.size()) : 0;
}

BOOL SetupGetStringFieldW(const INFCONTEXT* context, DWORD fieldIndex, PWSTR buffer, DWORD bufferSize,
                          PDWORD requiredSize) {
  std::shared_ptr<zelq::inf::InfObject> keep;
  const zelq::inf::Line* line = zelq::inf::LineOf(context, &keep);
  if (!line) return FALSE;
  // Index 0 is the key and fields count from 1. With two fields, index 2 reads fields[1] and index
  // 3 fails.
  if (fieldIndex > line->fields.size()) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  return zelq::inf::GiveText(fieldIndex == 0 ? line->key : line->fields[fieldIndex - 1], buffer, bufferSize,
                             requiredSize);
}

BOOL SetupDiGetINFClassW(PCWSTR infName, LPGUID classGuid, PWSTR className, DWORD classNameSize, PDWORD requiredSize) {
  using namespace zelq::inf;
  if (!infName || !classGuid) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  Loaded loaded;
  DWORD error = 0;
  if (!Load(infName, &loaded, &error)) {
    SetLastError(error);
    return FALSE;
  }
  std::u16string name = loaded.document.Version(u"Class");
  std::u16string guidText = loaded.document.Version(u"ClassGuid");
  if (name.empty() && guidText.empty()) {
    SetLastError(ERROR_NO_ASSOCIATED_CLASS);
    return FALSE;
  }
  GUID guid = GUID_NULL;
  // A missing or unreadable ClassGuid becomes GUID_NULL, and the class is still reported by its
  // name.
  if (!zelq::ParseGuid(zelq::Utf8FromUtf16(guidText), &guid)) guid = GUID_NULL;
  // Without a Class entry the name comes from the table. A GUID not listed there leaves the name
  // empty, and the call still succeeds.
  if (name.empty()) {
    for (const SetupClass& c : kClasses) {
      GUID known;
      if (zelq::ParseGuid(c.guid, &known) && known == guid) name = c.name;
    }
  }
  // Done before classGuid is written, so a buffer that is too small leaves the caller's GUID
  // untouched.
  if (!GiveText(name, className, classNameSize, requiredSize)) return FALSE;
  *classGuid = guid;
  return TRUE;
}

BOOL SetupDiClassGuidsFromNameW(PCWSTR className, LPGUID classGuidList, DWORD classGuidListSize, PDWORD requiredSize) {
  using namespace zelq::inf;
  if (!className || !requiredSize) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::vector<GUID> found;
  for (const SetupClass& c : kClasses) {
    GUID guid;
    if (zelq::EqualsNoCase(c.name, className) && zelq::ParseGuid(c.guid, &guid)) found.push_back(guid);
  }
  *requiredSize = static_cast<DWORD>(found.size());
  // An unknown name finds nothing and succeeds with a required size of 0. A known one called with
  // list size 0 fails here with a required size of 1, and the caller can call again with room for
  // it.
  if (found.size() > classGuidListSize || (!found.empty() && !classGuidList)) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  std::copy(found.begin(), found.end(), classGuidList);
  return TRUE;
}
