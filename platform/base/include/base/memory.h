// The process's memory as the system sees it.
#pragma once

namespace sc {

// Gives the memory the process has freed back to the system where the C library keeps it for
// reuse, so that the working memory of a large task that is done (a long script read) stops
// counting towards the resident size. Costs a walk over the free memory; nothing where the
// library cannot do it.
void ReturnFreeMemory();

} // namespace sc
