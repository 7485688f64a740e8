// exit-with <code>|hang: ends with the given 32-bit exit code, or never ends; checks the Wine bench.
#include <windows.h>

#include <cstdlib>
#include <cstring>

int main(int argc, char** argv) {
    if (argc > 1 && std::strcmp(argv[1], "hang") == 0) {
        for (;;) Sleep(1000);
    }
    ExitProcess(argc > 1 ? static_cast<UINT>(std::strtoul(argv[1], nullptr, 10)) : 0);
}
