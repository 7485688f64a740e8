// Host version: POSIX sockets, so that the session layer runs natively in unit tests over 127.0.0.1.
#include "platform/sockets.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace kuvix::platform {

namespace {

// Wraps non-blocking IPv4 sockets; addresses and ports are in host byte order outside and are
// swapped at the system calls. A socket comes from udp_open, tcp_listen, tcp_accept or tcp_connect
// and ends with socket_close. tcp_connect only begins a connection, which tcp_connected must
// confirm before data is sent. The TCP send and receive calls return 0 for nothing possible yet
// and -1 for an end or error, and sockets_wait spares the caller from polling them in a loop.
sockaddr_in address_of(uint32_t address, uint16_t port) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(address);
    a.sin_port = htons(port);
    return a;
}

Socket open_socket(int type) {
    int s = ::socket(AF_INET, type, 0);
    if (s < 0) return NO_SOCKET;
    // The existing flags are read first so that only O_NONBLOCK is added.
    int flags = fcntl(s, F_GETFL, 0);
    if (flags < 0 || fcntl(s, F_SETFL, flags | O_NONBLOCK) != 0) {
        ::close(s);
        return NO_SOCKET;
    }
    return s;
}

// Must be called right after the failed call, before anything else can change errno. An
// interrupted call counts as try again.
bool would_block() {
    return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR;
}

} // namespace

bool sockets_start() {
    return true;
}

Socket udp_open(uint32_t address, uint16_t port, bool broadcast) {
    Socket s = open_socket(SOCK_DGRAM);
    if (s == NO_SOCKET) return s;
    int on = 1;
    // The system refuses to send to a broadcast address without this option.
    if (broadcast) setsockopt(static_cast<int>(s), SOL_SOCKET, SO_BROADCAST, &on, sizeof on);
    sockaddr_in a = address_of(address, port);
    if (::bind(static_cast<int>(s), reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        ::close(static_cast<int>(s));
        return NO_SOCKET;
    }
    return s;
}

// True only if the whole datagram was taken; a full send buffer also gives false.
bool udp_send(Socket socket, uint32_t address, uint16_t port, const void* data, int32_t size) {
    sockaddr_in a = address_of(address, port);
    return ::sendto(static_cast<int>(socket), data, static_cast<size_t>(size), 0,
                    reinterpret_cast<sockaddr*>(&a), sizeof a) == size;
}

int32_t udp_receive(Socket socket, void* target, int32_t capacity, uint32_t* address, uint16_t* port,
                    bool* truncated) {
    sockaddr_in a{};
    socklen_t length = sizeof a;
    // recvmsg is used because it reports in msg_flags whether the datagram was longer than the
    // buffer; the rest of such a datagram is lost.
    iovec part{target, static_cast<size_t>(capacity)};
    msghdr message{};
    message.msg_name = &a;
    message.msg_namelen = length;
    message.msg_iov = &part;
    message.msg_iovlen = 1;
    ssize_t n = ::recvmsg(static_cast<int>(socket), &message, 0);
    // The output parameters are set only once a datagram has arrived.
    if (n < 0) return would_block() ? 0 : -1;
    *truncated = (message.msg_flags & MSG_TRUNC) != 0;
    *address = ntohl(a.sin_addr.s_addr);
    *port = ntohs(a.sin_port);
    // An empty datagram is no message: the caller goes on to the next one.
    return n == 0 ? -1 : static_cast<int32_t>(n);
}

Socket tcp_listen(uint32_t address, uint16_t port) {
    Socket s = open_socket(SOCK_STREAM);
    if (s == NO_SOCKET) return s;
    sockaddr_in a = address_of(address, port);
    if (::bind(static_cast<int>(s), reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
        ::listen(static_cast<int>(s), 16) != 0) {
        ::close(static_cast<int>(s));
        return NO_SOCKET;
    }
    return s;
}

// NO_SOCKET also means that no connection is waiting, so it is no reason to close the listener.
Socket tcp_accept(Socket listener, uint32_t* address, uint16_t* port) {
    sockaddr_in a{};
    socklen_t length = sizeof a;
    int s = ::accept(static_cast<int>(listener), reinterpret_cast<sockaddr*>(&a), &length);
    if (s < 0) return NO_SOCKET;
    // On Linux an accepted socket does not take over O_NONBLOCK from its listener, so it is set
    // again.
    int flags = fcntl(s, F_GETFL, 0);
    int on = 1;
    if (flags < 0 || fcntl(s, F_SETFL, flags | O_NONBLOCK) != 0) {
        ::close(s);
        return NO_SOCKET;
    }
    // Sends small messages at once instead of holding them back to be joined with later ones.
    setsockopt(s, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    *address = ntohl(a.sin_addr.s_addr);
    *port = ntohs(a.sin_port);
    return s;
}

Socket tcp_connect(uint32_t address, uint16_t port) {
    Socket s = open_socket(SOCK_STREAM);
    if (s == NO_SOCKET) return s;
    int on = 1;
    setsockopt(static_cast<int>(s), IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    sockaddr_in a = address_of(address, port);
    // A non-blocking connect normally reports EINPROGRESS; only other errors end the attempt.
    if (::connect(static_cast<int>(s), reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 &&
        errno != EINPROGRESS) {
        ::close(static_cast<int>(s));
        return NO_SOCKET;
    }
    return s;
}

// Returns 1 when connected, 0 while still pending at the timeout and -1 on failure. A timeout of 0
// only looks.
int32_t tcp_connected(Socket socket, uint32_t timeout_ms) {
    pollfd p{static_cast<int>(socket), POLLOUT, 0};
    int n = ::poll(&p, 1, static_cast<int>(timeout_ms));
    if (n < 0) return would_block() ? 0 : -1;
    if (n == 0) return 0;
    // A failed attempt also makes the socket writable, so SO_ERROR has to tell the two apart.
    int error = 0;
    socklen_t length = sizeof error;
    if (getsockopt(static_cast<int>(socket), SOL_SOCKET, SO_ERROR, &error, &length) != 0 || error != 0)
        return -1;
    return 1;
}

// May take only part of the data; the caller sends the rest later. MSG_NOSIGNAL turns a closed
// connection into an error instead of a SIGPIPE that would end the process.
int32_t tcp_send(Socket socket, const void* data, int32_t size) {
    ssize_t n = ::send(static_cast<int>(socket), data, static_cast<size_t>(size), MSG_NOSIGNAL);
    if (n < 0) return would_block() ? 0 : -1;
    return static_cast<int32_t>(n);
}

int32_t tcp_receive(Socket socket, void* target, int32_t capacity) {
    ssize_t n = ::recv(static_cast<int>(socket), target, static_cast<size_t>(capacity), 0);
    if (n < 0) return would_block() ? 0 : -1;
    // For a stream, 0 bytes means that the other side has closed, which must not look like no data
    // yet. The capacity must therefore be above 0.
    if (n == 0) return -1;
    return static_cast<int32_t>(n);
}

void sockets_wait(const Socket* sockets, int32_t count, uint32_t timeout_ms, bool* readable) {
    // Too many sockets for the fixed arrays: all are reported readable without waiting, and the
    // caller finds out by reading, which does not block.
    if (count > SOCKETS_WAIT_LIMIT) {
        if (readable != nullptr) std::fill(readable, readable + count, true);
        return;
    }
    pollfd p[SOCKETS_WAIT_LIMIT];
    int32_t index[SOCKETS_WAIT_LIMIT];
    int n = 0;
    for (int32_t i = 0; i < count; ++i) {
        if (readable != nullptr) readable[i] = false;
        if (sockets[i] == NO_SOCKET) continue;
        // Empty entries are skipped, so index leads from a poll slot back to the caller's
        // position: with entry 0 empty, slot 0 stands for entry 1.
        index[n] = i;
        p[n++] = {static_cast<int>(sockets[i]), POLLIN, 0};
    }
    // With no open socket this is a plain sleep for the timeout. On timeout or error the flags
    // stay false.
    if (::poll(p, static_cast<nfds_t>(n), static_cast<int>(timeout_ms)) <= 0 || readable == nullptr) return;
    // Hang-ups and errors count as readable too, so that the next receive reports them.
    for (int k = 0; k < n; ++k)
        if (p[k].revents != 0) readable[index[k]] = true;
}

// Tells which port the system chose when the socket was bound to port 0; 0 means failure.
uint16_t socket_port(Socket socket) {
    sockaddr_in a{};
    socklen_t length = sizeof a;
    if (getsockname(static_cast<int>(socket), reinterpret_cast<sockaddr*>(&a), &length) != 0) return 0;
    return ntohs(a.sin_port);
}

void socket_close(Socket socket) {
    if (socket != NO_SOCKET) ::close(static_cast<int>(socket));
}

bool own_address_text(char* target, int32_t capacity) {
    char name[256];
    if (gethostname(name, sizeof name) != 0) return false;
    // A name that was cut short may come without its terminating zero.
    name[sizeof name - 1] = 0;
    addrinfo hints{};
    // Restricting the lookup to IPv4 is what makes the cast to sockaddr_in valid. The first
    // address found is taken.
    hints.ai_family = AF_INET;
    addrinfo* found = nullptr;
    if (getaddrinfo(name, nullptr, &hints, &found) != 0 || found == nullptr) return false;
    const auto* a = reinterpret_cast<const sockaddr_in*>(found->ai_addr);
    bool ok = inet_ntop(AF_INET, &a->sin_addr, target, static_cast<socklen_t>(capacity)) != nullptr;
    freeaddrinfo(found);
    return ok;
}

bool discovery_loopback_only() {
    const char* v = std::getenv("KUVIX_NET_DISCOVERY");
    return v != nullptr && std::strcmp(v, "loopback") == 0;
}

} // namespace kuvix::platform
