/*
 * Loads a string resource; a missing id gives an empty string, as the buffer starts zeroed.
 */
#include "ResourceText.h"

#include "FlyOverClient.h"
#include "mfc/app.h"

std::string LoadResourceText(UINT id) {
  char text[FlyOverClient::kMaxTextChars + 1] = {};
  LoadStringA(AfxGetResourceHandle(), id, text, sizeof text);
  return text;
}
