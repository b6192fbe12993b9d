// The Windows API subset the programs of this system use, on Linux.
#pragma once
#include "win32/types.h"
#include "win32/errors.h"
#include "win32/synch.h"
#include "win32/files.h"
#include "win32/devio.h"
#include "win32/codepage.h"
#include "win32/system.h"
#include "win32/shell.h"
#include "win32/registry.h"
#include "win32/process.h"
#include "win32/gdi.h"
#include "win32/module.h"
