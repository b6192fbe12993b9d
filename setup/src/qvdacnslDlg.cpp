/*
 * Runs the main setup window: a tab control with a "General" page and one tab for each interface,
 * where the interface tabs share a single page object that ShowPage points at the chosen device.
 * The driver's state is saved when the dialog opens; OK commits the changes and Cancel sends the
 * saved state back. A timer polls the change registration and rebuilds the tabs or refreshes the
 * page shown. How the dialog ended is kept in result_, which DoModal returns.
 */
#include "qvdacnslDlg.h"

#include "SetupFailures.h"
#include "SetupResources.h"
#include "SetupText.h"

using namespace setupres;

namespace {

// Notification flags the dialog acts on.
constexpr uint32_t kDeviceListChanged = 0x10;
constexpr uint32_t kRefreshFlags = 0x08 | 0x20 | 0x100 | 0x200;

// The id starts at 0, so an answer that writes nothing reads as 0, which RebuildTabs takes as the
// end of the list.
uint64_t DeviceIdAt(uint32_t index) {
  uint64_t id = 0;
  BufferRef out{sizeof id, ApiAddress(&id)};
  FW_CALL(GetDeviceId, &out, index);
  return id;
}

}  // namespace

CqvdacnslDlg::CqvdacnslDlg(CWnd* parent)
    : CDialog(kMainDialog, parent),
      registration_(3),
      general_(this, &registration_, &token_),
      device_(this, &registration_, &token_) {}

CqvdacnslDlg::~CqvdacnslDlg() {
  StopTimer();
  if (m_hWnd) DestroyWindow();
}

// A result of -1 from the base class means that the window could not be created. Otherwise the
// code given to EndDialog is dropped in favour of result_, so IDABORT does not reach the caller.
INT_PTR CqvdacnslDlg::DoModal() {
  if (CDialog::DoModal() == -1) return kSetupNoWindow;
  return result_;
}

void CqvdacnslDlg::DoDataExchange(CDataExchange* dx) {
  DDX_Control(dx, kTabs, tabs_);
  DDX_Text(dx, kVersionText, versionText_);
}

BOOL CqvdacnslDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  icon_ = ::LoadIconA(AfxGetResourceHandle(), MAKEINTRESOURCEA(kIcon));
  SetIcon(icon_, TRUE);
  SetIcon(icon_, FALSE);
  try {
    // Read before the pages exist, so that Cancel goes back to the state from before either page
    // could change it.
    ReadSnapshot();
    general_.Create(kGeneralDialog, &tabs_);
    device_.Create(kDeviceDialog, &tabs_);
    RECT area;
    tabs_.GetClientRect(&area);
    // FALSE turns the control's client area into the area left for a page. The pages are children
    // of the tab control, so these coordinates fit them as they are.
    tabs_.AdjustRect(FALSE, &area);
    for (CDialog* page : {static_cast<CDialog*>(&general_), static_cast<CDialog*>(&device_)})
      page->SetWindowPos(nullptr, area.left, area.top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    RebuildTabs(0);
  } catch (...) {
    ShowCurrentFailure(ZELQ_SOURCE_FILE, __LINE__);
    throw;
  }
  // Started last, because a tick refreshes pages and tabs that must exist by then.
  timer_ = SetTimer(kTimerId, kTimerMilliseconds);
  return TRUE;
}

// The driver writes the snapshot and its size; a size beyond the buffer it
// was given is a driver fault, not something to send back on Cancel.
void CqvdacnslDlg::ReadSnapshot() {
  const uint32_t capacity = FW_CALL(GetSetupSnapshotSize);
  std::vector<uint8_t> buffer(capacity);
  uint32_t size = capacity;
  FW_CALL(GetSetupSnapshot, buffer.data(), &size);
  if (size > capacity) throw FWCnslError(ZELQ_SOURCE_FILE, __LINE__, kCnslUnknown);
  buffer.resize(size);
  snapshot_ = std::move(buffer);
  // Set only when the whole snapshot is held; without it OnCancel closes and restores nothing.
  haveSnapshot_ = true;
}

void CqvdacnslDlg::StopTimer() {
  if (timer_ != 0 && m_hWnd) KillTimer(timer_);
  // Zero makes a repeated call harmless, and OnTimer then does no work for a tick that was already
  // queued.
  timer_ = 0;
}

void CqvdacnslDlg::OnOK() {
  if (closing_) return;
  // Set before the commit, so that a second OK or a Cancel arriving meanwhile returns at once.
  closing_ = true;
  StopTimer();
  result_ = kSetupOK;
  if (!SETUP_REPORTED(FW_CALL(CommitSetup))) {
    // The configuration was not committed: the caller must not hear OK.
    result_ = kSetupEndedOtherwise;
    EndDialog(IDABORT);
    return;
  }
  CDialog::OnOK();
}

void CqvdacnslDlg::OnCancel() {
  if (closing_) return;
  closing_ = true;
  StopTimer();
  if (haveSnapshot_ && !SETUP_REPORTED(FW_CALL(RestoreSetup, snapshot_.data(), static_cast<uint32_t>(snapshot_.size()),
                                               token_.IsAcquired() ? 1u : 0u))) {
    // Nothing was restored: the caller must not hear Cancel.
    result_ = kSetupEndedOtherwise;
    EndDialog(IDABORT);
    return;
  }
  result_ = kSetupCancel;
  EndDialog(IDCANCEL);
}

BOOL CqvdacnslDlg::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) {
  const auto* header = reinterpret_cast<const NMHDR*>(lParam);
  if (header->idFrom == static_cast<UINT_PTR>(kTabs) && header->code == TCN_SELCHANGE) {
    UpdateData(TRUE);
    const int selected = tabs_.GetCurSel();
    if (selected != currentTab_) SETUP_REPORTED(ShowPage(selected));
    *result = 0;
    return TRUE;
  }
  return CDialog::OnNotify(wParam, lParam, result);
}

void CqvdacnslDlg::SetVersionText(const char* text) {
  if (text) {
    versionText_ = text;
  } else {
    SetupText version;
    FW_CALL(GetDriverVersion, version.Ref());
    // The same line shows firmware details on the device tabs, so the "General" tab asks for the
    // driver's version each time it is shown.
    versionText_ = ("driver: " + version.Narrow()).c_str();
  }
  UpdateData(FALSE);
}

void CqvdacnslDlg::RebuildTabs(int selection) {
  tabs_.DeleteAllItems();
  tabs_.InsertItem(TCIF_TEXT | TCIF_PARAM, 0, "General", 0, reinterpret_cast<LPARAM>(&general_));
  deviceCount_ = 0;
  for (uint32_t index = 0; index < kMaxDevices; ++index) {
    const uint64_t id = DeviceIdAt(index);
    if (id == 0) break;
    // Raised before the insertion, so the count is also the tab's position: interface 0 goes to
    // tab 1, after "General".
    ++deviceCount_;
    SetupText name;
    FW_CALL(GetDeviceString, id, 0u, name.Ref());
    tabs_.InsertItem(TCIF_TEXT | TCIF_PARAM, deviceCount_, name.Narrow().c_str(), 0,
                     reinterpret_cast<LPARAM>(&device_));
  }
  // A tab that went away with its interface leaves "General" shown.
  if (selection < 0 || selection > deviceCount_) selection = 0;
  tabs_.SetCurSel(selection);
  ShowPage(selection);
  UpdateData(FALSE);
}

void CqvdacnslDlg::ShowPage(int index) {
  CDialog* shown = nullptr;
  if (index != 0) {
    // The id is asked for again by position, tab 2 giving index 1, because the tab items hold only
    // the shared page.
    const uint64_t id = DeviceIdAt(static_cast<uint32_t>(index - 1));
    general_.SetActive(false);
    device_.SetDevice(id);
    device_.SetActive(true);
    device_.ShowWindow(SW_SHOW);
    general_.ShowWindow(SW_HIDE);
    device_.Refresh();
    shown = &device_;
  } else {
    SetVersionText(nullptr);
    general_.SetActive(true);
    general_.Refresh();
    device_.SetActive(false);
    general_.ShowWindow(SW_SHOW);
    device_.ShowWindow(SW_HIDE);
    shown = &general_;
  }
  shown->SetFocus();
  tabs_.ShowWindow(SW_SHOW);
  currentTab_ = index;
  tabs_.SetCurSel(index);
}

void CqvdacnslDlg::Tick() {
  if (!registration_.TakePending()) return;
  uint32_t flags = registration_.TakeFlags();
  if (flags & kDeviceListChanged) {
    // Goes first, as it may change the selection that picks the page below. Flags of 0x30 rebuild
    // and then refresh; 0x10 alone only rebuilds, since ShowPage has refreshed the page already.
    RebuildTabs(tabs_.GetCurSel());
    flags &= ~kDeviceListChanged;
  }
  if (flags & kRefreshFlags) {
    if (tabs_.GetCurSel() != 0)
      device_.Refresh();
    else
      general_.Refresh();
  }
}

void CqvdacnslDlg::OnTimer(UINT_PTR id) {
  if (id != timer_ || timer_ == 0) {
    CDialog::OnTimer(id);
    return;
  }
  try {
    Tick();
  } catch (...) {
    // No tick may run while the box waits for the user.
    StopTimer();
    ShowCurrentFailure(ZELQ_SOURCE_FILE, __LINE__);
    // Closes as Cancel does, so the snapshot is sent back after a failed tick.
    OnCancel();
  }
}

void CqvdacnslDlg::OnPaint() {
  if (!IsIconic()) {
    CDialog::OnPaint();
    return;
  }
  PAINTSTRUCT paint;
  HDC dc = ::BeginPaint(m_hWnd, &paint);
  ::SendMessageA(m_hWnd, WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc), 0);
  RECT client;
  GetClientRect(&client);
  // Centres the icon: a client width of 36 and an icon width of 32 give (36 - 32 + 1) / 2 = 2.
  const int x = (client.right - client.left - ::GetSystemMetrics(SM_CXICON) + 1) / 2;
  const int y = (client.bottom - client.top - ::GetSystemMetrics(SM_CYICON) + 1) / 2;
  ::DrawIcon(dc, x, y, icon_);
  ::EndPaint(m_hWnd, &paint);
}

HCURSOR CqvdacnslDlg::OnQueryDragIcon() { return reinterpret_cast<HCURSOR>(icon_); }
