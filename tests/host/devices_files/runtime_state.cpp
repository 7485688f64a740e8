// The start-up facts the drive queries read; without the 64-bit query the cluster arithmetic is used.
#include "executor/runtime.h"

namespace kuvix {
RuntimeState g_runtime;
}
