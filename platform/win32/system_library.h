// Functions of system libraries bound by name on their first use, so that a library is loaded when a
// program first needs it rather than by every start-up (the Win32 services' own helper).
#pragma once

namespace kuvix::win32 {

// The address of function in library, loading the library the first time; nullptr when either is
// missing. The library stays loaded until the process ends. Callers keep the result.
void* system_function(const char* library, const char* function);

// Binds slot to function of library; false when it is missing (slot is then nullptr).
template <class Fn> bool bind(Fn& slot, const char* library, const char* function) {
    slot = reinterpret_cast<Fn>(system_function(library, function));
    return slot != nullptr;
}

} // namespace kuvix::win32
