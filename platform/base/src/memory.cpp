#include "base/memory.h"

#include <cstdlib> // defines __GLIBC__ where it is the library

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace sc {

void ReturnFreeMemory() {
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}

} // namespace sc
