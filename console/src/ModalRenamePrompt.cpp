/*
 * Runs the rename dialog modally and writes *edited only when it closes with OK.
 */
#include "ModalRenamePrompt.h"

#include "ModalRenameBusDlg.h"

bool ModalRenamePrompt::EditBusName(const char* current, std::string* edited) {
  ModalRenameBusDlg dialog(parent_);
  dialog.SetName(current);
  if (dialog.DoModal() != IDOK) return false;
  *edited = dialog.Name();
  return true;
}
