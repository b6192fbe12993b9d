// The request function of every command, sent through CallApi: one per
// opcode from 3 to 177, named like the command (GetDeviceModel sends 4).
#pragma once
#include "ApiCommands.h"
#include "DriverSession.h"

#define ZELQ_CALLAPI_REQUEST(...) ZELQ_API_REQUEST_FUNCTION(CallApi, __VA_ARGS__)
ZELQ_API_COMMANDS(ZELQ_CALLAPI_REQUEST)
#undef ZELQ_CALLAPI_REQUEST
