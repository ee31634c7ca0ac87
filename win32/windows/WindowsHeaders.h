// The system's headers, as every file of the Windows build sees them: the
// calls and types of <windows.h>, without what tarvex never calls
// (WIN32_LEAN_AND_MEAN) and without the min and max macros, which would
// stand in the way of std::min and std::max (NOMINMAX).
#pragma once

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
// ConvertSidToStringSidA.
#include <sddl.h>
// winuser.h maps these names onto the Char* calls; tarvex has routines of its
// own under them.
#undef AnsiToOem
#undef OemToAnsi
