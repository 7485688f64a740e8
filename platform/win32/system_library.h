// Functions of system libraries bound by name on their first call, so that the library is loaded when a
// program first needs it rather than by every start-up (the Win32 services' own helper).
#pragma once

namespace kuvix::win32 {

// The address of function in library, loading the library the first time; nullptr when either is
// missing. The library stays loaded until the process ends. Callers keep the result.
void* system_function(const char* library, const char* function);

} // namespace kuvix::win32
