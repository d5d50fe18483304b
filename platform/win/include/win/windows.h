// Everything of the window layer in one include, for code written against the Win32 names.
#pragma once

#include "base/clock.h"
#include "base/crt.h"
#include "base/files.h"
#include "base/types.h"
#include "win/ime.h"
#include "win/messages.h"
#include "win/registry.h"
#include "win/window.h"
