// A share of the main window's idle time.
#pragma once

class MainIdleHandler {
 public:
  virtual ~MainIdleHandler() = default;
  virtual void OnMainIdle() = 0;
};
