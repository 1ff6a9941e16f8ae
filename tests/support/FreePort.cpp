/*
 * Binds a loopback socket to port 0, so that the system picks a free port, reads the number back
 * with getsockname and closes the socket again.
 */
#include "support/FreePort.h"

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>

namespace support {

int FreePort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) throw std::runtime_error(std::string("socket: ") + std::strerror(errno));
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    const bool ok = ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
                    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) == 0;
    // Copied before close(), which may change errno.
    const std::string why = ok ? "" : std::strerror(errno);
    ::close(fd);
    if (!ok) throw std::runtime_error("no free port on 127.0.0.1: " + why);
    // The port is stored in network byte order.
    return ntohs(a.sin_port);
}

}  // namespace support
