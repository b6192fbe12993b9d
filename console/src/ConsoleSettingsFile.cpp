/*
 * Writes and reads a console settings file: an identifier text, two integers and then the model's
 * own settings, with the identifier checked before the model is touched.
 */
#include "ConsoleSettingsFile.h"

#include <cstring>

#include "CStream.h"
#include "FWMediator.h"

namespace console_file {

void Save(FWMediator& model, CStream& stream) {
  stream.WriteCString(kIdentifier);
  stream.WriteInt(kFormat);
  stream.WriteInt(kExtras);
  model.SaveSettings(stream);
}

bool Load(FWMediator& model, CStream& stream) {
  if (stream.GetLength() == 0) return false;
  char identifier[256] = {};
  const int32_t taken = stream.ReadUntilLimit(identifier, 0, 255);
  // Not terminated within the limit, cut short or another text: not ours.
  if (taken < static_cast<int32_t>(sizeof kIdentifier) || taken > 255) return false;
  if (std::strcmp(identifier, kIdentifier) != 0) return false;
  // Read in the order Save wrote them; neither number is judged here, both go to the model.
  const int32_t format = stream.ReadInt();
  const int32_t extras = stream.ReadInt();
  model.LoadSettings(stream, format, extras);
  return true;
}

}  // namespace console_file
