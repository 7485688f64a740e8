// Arbitrary bytes as a program image, loaded and compiled: every image the loader accepts compiles
// into items whose jumps stay inside the exec buffer and whose calls name a compiled body.
#include <cstddef>
#include <cstdint>

#include "compiler/compile.h"
#include "exec/calls.h"
#include "foundation/memory.h"
#include "foundation/pools.h"
#include "image/language.h"
#include "image/loader.h"
#include "startup/subsystems.h"

using namespace kuvix;

namespace {

void require(bool condition) {
    if (!condition) __builtin_trap();
}

void check_buffer() {
    require(exec_start >= 0 && (exec_count == 0 || exec_start < exec_count));
    for (int32_t i = 0; i < exec_count; ++i) {
        const ExecItem& item = exec_buffer[i];
        require(item.fn.command != nullptr);
        require(item.jump >= 0 && int64_t(i) + item.jump <= exec_count);
        if (is_call_function(item.fn)) require(item.param >= 0 && item.param < exec_count);
    }
    for (int d : pending_depth) require(d == 0);
    require(pending_list_depth == 0);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    memory_init();
    RecordKind<MapRecord>::free = map_record_free;
    install_subsystems(runtime_subsystems());
    register_subsystem_elements();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (size_t(1) << 22)) return 0;
    ProgramImage image{data, static_cast<uint32_t>(size), false};
    if (load_program_image(image) == LoadResult::OK) {
        compile_program();
        check_buffer();
        exec_buffer_free();
    }
    pools_clear();
    loader_release();
    return 0;
}
