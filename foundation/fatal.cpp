#include "foundation/fatal.h"

#include "platform/system.h"

namespace kuvix {

namespace {
ExitHandler exit_handler = nullptr;
}

void set_exit_handler(ExitHandler handler) {
    exit_handler = handler;
}

void fatal_exit(uint32_t code) {
    if (exit_handler) exit_handler(code);
    // A handler that returns still ends the process.
    kuvix::platform::exit_process(code);
}

} // namespace kuvix
