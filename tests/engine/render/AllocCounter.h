// Counts heap allocations (global operator new is replaced in AllocCounter.cpp).
#pragma once

long AllocationCount();
