// Street texts for server tests and benchmarks: a generated street of any size, the gzip form
// of a text, and the library parser's verdict that the fast checks are compared against.
#pragma once

#include <string>

namespace support {

// A street as the app writes it: groups of 4 to 30 cells in rows, every fifth cell with a
// block; about 190 bytes of JSON per cell. The same seed gives the same text.
std::string GeneratedStreet(int cells, unsigned seed = 7);

// The gzip stream of text (zlib level 1 to 9).
std::string Gzip(const std::string& text, int level = 6);

// Whether nlohmann's parser takes text as a JSON object nested at most maxDepth deep.
bool LibraryAcceptsObject(const std::string& text, int maxDepth);

}  // namespace support
