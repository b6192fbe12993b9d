/*
 * Carries a driver status with its call site and throws it unless successful.
 */
#include "CnslError.h"

CnslException::CnslException(const char* file, int32_t line) : status{}, file(file), line(line) {}

void ThrowIfDriverError(const CnslException& site) {
  if (site.status.code != kStatusSuccess) throw site;
}
