#pragma once

#include "check_windows.h"

namespace nomispot {

// The check windows of this build, for a program linked with them (the tests) and for the entry
// point of their library.
const CheckWindows& linkedCheckWindows();

} // namespace nomispot
