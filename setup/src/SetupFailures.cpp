/*
 * Rethrows the exception being handled to show it by type, so call it only from a catch block.
 */
#include "SetupFailures.h"

void ShowCurrentFailure(const char* file, int32_t line) {
  try {
    throw;
  } catch (const FWCnslError& e) {
    e.Show();
  } catch (const FWCnslException& e) {
    e.Show();
  } catch (...) {
    FWCnslError(file, line, kCnslUnknown).Show();
  }
}
