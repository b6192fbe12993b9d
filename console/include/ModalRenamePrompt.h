// The mixer model's rename prompt as the console gives it: one modal
// "Edit Bus Name" dialog per request.
#pragma once
#include <string>

#include "MixerClients.h"

class CWnd;

class ModalRenamePrompt : public RenameBusPrompt {
 public:
  // Without a parent the main window owns the dialog.
  explicit ModalRenamePrompt(CWnd* parent = nullptr) : parent_(parent) {}

  // True after OK, with the edited text (possibly empty).
  bool EditBusName(const char* current, std::string* edited) override;

 private:
  CWnd* parent_;
};
