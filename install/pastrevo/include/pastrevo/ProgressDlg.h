// The setup program's small modeless progress dialog (resource 101), used
// only through its text (1001).
#pragma once
#include "mfc/dialog.h"
#include "pastrevo/SetupUi.h"
#include "zelq/resources.h"

namespace pastrevo {

class CProgressDlg : public CDialog, public ProgressDisplay {
 public:
  enum { IDD = 101 };
  static constexpr int kTextId = 1001;

  // Creates the dialog, modeless and without a parent, hidden.
  BOOL Create() { return CDialog::Create(IDD, nullptr); }

  // A dialog that could not be created shows nothing; the setup goes on.
  void SetProgressText(const std::u16string& text) override;
  void Show() override;
  void Hide() override;
};

// The program's resources: the progress dialog.
zelq::ResourceTables SetupResources();

}  // namespace pastrevo
