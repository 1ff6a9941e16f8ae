// New ids for cells, sugar blocks and groups: random (version 4) GUIDs in their 36-character
// lower-case hyphenated text form, e.g. "3f2b8c1e-9a4d-4e7f-8b21-0c5d6e7f8a9b".
#pragma once

#include <string>

// Draws from the system's cryptographic random source; throws std::runtime_error only if that
// source is unavailable.
std::string NewGuid();
