// The process entry of kuvix.exe.
#include "startup/startup.h"

#include <windows.h>

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    kuvix::run_startup();
}
