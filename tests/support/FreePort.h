// A TCP port on 127.0.0.1 that was free a moment ago, for test servers that cannot take
// port 0 themselves. Another process may take it before it is bound again: servers that
// can report their own port should be started on port 0 instead.
#pragma once

namespace support {

// Throws std::runtime_error when no socket can be bound.
int FreePort();

}  // namespace support
