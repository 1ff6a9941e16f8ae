// Counts heap allocations: linking street_alloc_counter replaces every global operator new
// of the program with a counting one.
#pragma once

namespace support {

// Allocations made so far by this process, on every thread.
long AllocationCount();

}  // namespace support
