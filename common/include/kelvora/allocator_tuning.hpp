#pragma once
// Process start-up setting for the C allocator.

namespace kelvora {

// Serves every allocation of 256 KiB or more from its own mapping, returned to
// the system when freed. glibc otherwise raises that threshold each time such a
// block is freed, so the node buffers of a large conversion, which grow to
// megabytes and are freed by the thousand, end up as holes in the heap that
// stay resident: a third of the peak memory of a 30 M point run. Called once by
// each program's main before any threads start.
void tune_allocator();

}  // namespace kelvora
