// fuzz_bmp: every input is read as a picture file (the BMP path first, as the reader dispatches).
#include "picture_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    kuvix::fuzz_picture_reader(data, size, [](const kuvix::ByteSource& s, kuvix::PictureHandle* p) {
        int64_t start = s.position();
        bool ok = kuvix::picture_read(s, p);
        if (!ok) kuvix::fuzz_check(s.position() == start);
        return ok;
    });
    return 0;
}
