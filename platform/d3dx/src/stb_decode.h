// Image decoding by stb_image, compiled into this library (stb_decode.cpp) rather than taken from
// the system's shared build of stb. That build keeps stb's internal consistency assertions, and a
// corrupt JPEG can trip one of them, which aborts the process; here they are left out, so that
// such a file is refused as corrupt like any other.
#pragma once

namespace sc::d3dx::stb {

int Info(const unsigned char *data, int size, int *width, int *height, int *channels);
unsigned char *Load(const unsigned char *data, int size, int *width, int *height, int *channels, int wanted);
float *LoadFloat(const unsigned char *data, int size, int *width, int *height, int *channels, int wanted);
void Free(void *pixels);
// The reason for the calling thread's last failure, or null.
const char *FailureReason();

} // namespace sc::d3dx::stb
