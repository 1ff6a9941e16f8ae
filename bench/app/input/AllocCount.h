// Heap allocations made so far by this process (every operator new is counted).
#pragma once

long Allocations();
