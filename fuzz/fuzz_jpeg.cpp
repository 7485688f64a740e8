// fuzz_jpeg: every input goes to the JPEG decoder, whose errors must come back as failures.
#include "graphics/jpeg.h"
#include "picture_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    kuvix::fuzz_picture_reader(data, size, kuvix::jpeg_decode);
    return 0;
}
