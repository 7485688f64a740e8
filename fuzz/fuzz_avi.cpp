// fuzz_avi: every input is read as an AVI whose first frame becomes a picture.
#include "picture_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    kuvix::fuzz_picture_reader(data, size, kuvix::avi_read_frame);
    return 0;
}
