// Win32 version: Winsock 2, bound by name at the first use, so that a program without network sessions
// never loads WS2_32.DLL (and kuvix.exe imports nothing of it).
#include "platform/sockets.h"

#include <cstring>
#include <winsock2.h>
// After winsock2.h, which must come first.
#include <windows.h>

#include "platform/win32/system_library.h"

namespace kuvix::platform {

namespace {

// Only bind_winsock fills these slots. Calls through g_ws are valid once it has returned true,
// which holds for whoever has a socket from udp_open, tcp_listen, tcp_accept or tcp_connect.
struct WinsockFunctions {
    decltype(&WSAStartup) startup;
    decltype(&WSAGetLastError) last_error;
    decltype(&::socket) socket;
    decltype(&::bind) bind;
    decltype(&ioctlsocket) ioctl;
    decltype(&setsockopt) set_option;
    decltype(&getsockopt) get_option;
    decltype(&sendto) send_to;
    decltype(&recvfrom) receive_from;
    decltype(&::listen) listen;
    decltype(&::accept) accept;
    decltype(&::connect) connect;
    decltype(&::select) select;
    decltype(&::send) send;
    decltype(&::recv) receive;
    decltype(&closesocket) close;
    decltype(&getsockname) socket_name;
    decltype(&gethostname) host_name;
    decltype(&gethostbyname) host_by_name;
};
WinsockFunctions g_ws;

// Binds the functions and starts Winsock once, at the first call. The result is kept, so a failure
// is final for the process and later calls cost only a test.
bool bind_winsock() {
    static const bool started = [] {
        const char* l = "WS2_32.DLL";
        bool ok = win32::bind(g_ws.startup, l, "WSAStartup");
        // The bind call comes before && so that it runs even after an earlier failure.
        ok = win32::bind(g_ws.last_error, l, "WSAGetLastError") && ok;
        ok = win32::bind(g_ws.socket, l, "socket") && ok;
        ok = win32::bind(g_ws.bind, l, "bind") && ok;
        ok = win32::bind(g_ws.ioctl, l, "ioctlsocket") && ok;
        ok = win32::bind(g_ws.set_option, l, "setsockopt") && ok;
        ok = win32::bind(g_ws.get_option, l, "getsockopt") && ok;
        ok = win32::bind(g_ws.send_to, l, "sendto") && ok;
        ok = win32::bind(g_ws.receive_from, l, "recvfrom") && ok;
        ok = win32::bind(g_ws.listen, l, "listen") && ok;
        ok = win32::bind(g_ws.accept, l, "accept") && ok;
        ok = win32::bind(g_ws.connect, l, "connect") && ok;
        ok = win32::bind(g_ws.select, l, "select") && ok;
        ok = win32::bind(g_ws.send, l, "send") && ok;
        ok = win32::bind(g_ws.receive, l, "recv") && ok;
        ok = win32::bind(g_ws.close, l, "closesocket") && ok;
        ok = win32::bind(g_ws.socket_name, l, "getsockname") && ok;
        ok = win32::bind(g_ws.host_name, l, "gethostname") && ok;
        ok = win32::bind(g_ws.host_by_name, l, "gethostbyname") && ok;
        if (!ok) return false;
        WSADATA data;
        // Asks for Winsock 2.2. No other socket function may be called before this start has
        // succeeded.
        return g_ws.startup(MAKEWORD(2, 2), &data) == 0;
    }();
    return started;
}

// Changes between the host's little-endian order and network order, and works in both directions.
// Port 8080 is 0x1F90 and becomes 0x901F.
uint16_t swap16(uint16_t v) {
    return static_cast<uint16_t>((v >> 8) | (v << 8));
}
uint32_t swap32(uint32_t v) {
    return (v >> 24) | ((v >> 8) & 0xFF00u) | ((v << 8) & 0xFF0000u) | (v << 24);
}

// Callers give address and port in host order; the swap to network order happens here, and the
// receiving functions swap back.
sockaddr_in address_of(uint32_t address, uint16_t port) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = swap32(address);
    a.sin_port = swap16(port);
    return a;
}

SOCKET handle(Socket s) {
    return static_cast<SOCKET>(s);
}

bool make_non_blocking(SOCKET s) {
    u_long on = 1;
    return g_ws.ioctl(s, FIONBIO, &on) == 0;
}

// Turns off the gathering of small writes, so short messages leave at once. The result is ignored
// because the connection also works without the option.
void no_delay(SOCKET s) {
    BOOL on = TRUE;
    g_ws.set_option(s, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&on), sizeof on);
}

// A socket leaves here non-blocking or not at all. udp_receive, tcp_send and tcp_receive rely on
// that: on a blocking socket they would stall instead of returning 0.
Socket open_socket(int type, int protocol) {
    if (!bind_winsock()) return NO_SOCKET;
    SOCKET s = g_ws.socket(AF_INET, type, protocol);
    if (s == INVALID_SOCKET) return NO_SOCKET;
    if (!make_non_blocking(s)) {
        g_ws.close(s);
        return NO_SOCKET;
    }
    return static_cast<Socket>(s);
}

// Tells a call that merely has to be repeated or waited for from a real failure. Ask right after
// the failed call, since another Winsock call may replace the last error.
bool would_block() {
    int e = g_ws.last_error();
    return e == WSAEWOULDBLOCK || e == WSAEINTR || e == WSAEINPROGRESS;
}

// select's set of one socket, filled without the library's FD_SET helpers.
fd_set one_socket(SOCKET s) {
    fd_set set;
    set.fd_count = 1;
    set.fd_array[0] = s;
    return set;
}

} // namespace

bool sockets_start() {
    return bind_winsock();
}

// The options are set before bind because exclusive use has no effect on a socket that is already
// bound. Their results are not checked; only a failed open or bind gives NO_SOCKET.
Socket udp_open(uint32_t address, uint16_t port, bool broadcast) {
    Socket s = open_socket(SOCK_DGRAM, IPPROTO_UDP);
    if (s == NO_SOCKET) return s;
    BOOL on = TRUE;
    if (broadcast)
        g_ws.set_option(handle(s), SOL_SOCKET, SO_BROADCAST, reinterpret_cast<const char*>(&on), sizeof on);
    // Exclusive use, so that two programs never share a discovery port.
    g_ws.set_option(handle(s), SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<const char*>(&on),
                    sizeof on);
    // A datagram refused by a closed port is no error for the next receive.
    DWORD off = 0, returned = 0;
    if (auto ioctl = reinterpret_cast<decltype(&WSAIoctl)>(win32::system_function("WS2_32.DLL", "WSAIoctl")))
        ioctl(handle(s), _WSAIOW(IOC_VENDOR, 12), &off, sizeof off, nullptr, 0, &returned, nullptr, nullptr);
    sockaddr_in a = address_of(address, port);
    if (g_ws.bind(handle(s), reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        g_ws.close(handle(s));
        return NO_SOCKET;
    }
    return s;
}

// True only when the whole datagram was accepted for sending. That says nothing about its arrival,
// and a full send buffer also gives false.
bool udp_send(Socket socket, uint32_t address, uint16_t port, const void* data, int32_t size) {
    sockaddr_in a = address_of(address, port);
    return g_ws.send_to(handle(socket), static_cast<const char*>(data), size, 0,
                        reinterpret_cast<sockaddr*>(&a), sizeof a) == size;
}

// Returns the bytes received, 0 when nothing is waiting and -1 on failure. address and port are
// set only when a datagram was taken; truncated is written in every case.
int32_t udp_receive(Socket socket, void* target, int32_t capacity, uint32_t* address, uint16_t* port,
                    bool* truncated) {
    sockaddr_in a{};
    int length = sizeof a;
    int n = g_ws.receive_from(handle(socket), static_cast<char*>(target), capacity, 0,
                              reinterpret_cast<sockaddr*>(&a), &length);
    *truncated = false;
    if (n == SOCKET_ERROR) {
        int e = g_ws.last_error();
        if (e == WSAEWOULDBLOCK || e == WSAEINTR) return 0;
        // The datagram was larger than the buffer. Its first capacity bytes are in target and the
        // rest is gone, so this counts as received, with truncated set.
        if (e != WSAEMSGSIZE) return -1;
        *truncated = true;
        n = capacity;
    }
    *address = swap32(a.sin_addr.s_addr);
    *port = swap16(a.sin_port);
    // 0 already means that nothing is waiting, so an empty datagram is reported as -1.
    return n == 0 ? -1 : n;
}

Socket tcp_listen(uint32_t address, uint16_t port) {
    Socket s = open_socket(SOCK_STREAM, IPPROTO_TCP);
    if (s == NO_SOCKET) return s;
    sockaddr_in a = address_of(address, port);
    if (g_ws.bind(handle(s), reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
        g_ws.listen(handle(s), 16) != 0) {
        // Once the socket is open, each failing step has to close it before returning, or the
        // handle would leak.
        g_ws.close(handle(s));
        return NO_SOCKET;
    }
    return s;
}

// NO_SOCKET covers both no connection waiting and a failure. address and port are written only
// when a connection is returned.
Socket tcp_accept(Socket listener, uint32_t* address, uint16_t* port) {
    sockaddr_in a{};
    int length = sizeof a;
    SOCKET s = g_ws.accept(handle(listener), reinterpret_cast<sockaddr*>(&a), &length);
    if (s == INVALID_SOCKET) return NO_SOCKET;
    if (!make_non_blocking(s)) {
        g_ws.close(s);
        return NO_SOCKET;
    }
    no_delay(s);
    *address = swap32(a.sin_addr.s_addr);
    *port = swap16(a.sin_port);
    return static_cast<Socket>(s);
}

// Starts a connection without waiting for it. The returned socket may still be connecting, so
// tcp_connected has to report 1 before data is exchanged.
Socket tcp_connect(uint32_t address, uint16_t port) {
    Socket s = open_socket(SOCK_STREAM, IPPROTO_TCP);
    if (s == NO_SOCKET) return s;
    no_delay(handle(s));
    sockaddr_in a = address_of(address, port);
    // On a non-blocking socket, connect normally fails with WSAEWOULDBLOCK while the attempt goes
    // on. Only other errors end it here.
    if (g_ws.connect(handle(s), reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 && !would_block()) {
        g_ws.close(handle(s));
        return NO_SOCKET;
    }
    return s;
}

// Returns 1 when connected, 0 when still undecided after timeout_ms and -1 on failure. A timeout
// of 0 only looks, without waiting.
int32_t tcp_connected(Socket socket, uint32_t timeout_ms) {
    fd_set writable = one_socket(handle(socket));
    // Winsock reports a failed connection attempt in the exception set, not in the writable one,
    // so both sets are needed.
    fd_set failed = one_socket(handle(socket));
    // Split into seconds and microseconds: 2500 ms gives 2 and 500000.
    timeval wait{static_cast<long>(timeout_ms / 1000), static_cast<long>(timeout_ms % 1000 * 1000)};
    int n = g_ws.select(0, nullptr, &writable, &failed, &wait);
    if (n == SOCKET_ERROR) return -1;
    if (failed.fd_count != 0) return -1;
    return writable.fd_count != 0 ? 1 : 0;
}

// May accept fewer bytes than size, and 0 when the send buffer is full; the caller keeps the rest
// and tries again. -1 means the connection failed.
int32_t tcp_send(Socket socket, const void* data, int32_t size) {
    int n = g_ws.send(handle(socket), static_cast<const char*>(data), size, 0);
    if (n == SOCKET_ERROR) return would_block() ? 0 : -1;
    return n;
}

int32_t tcp_receive(Socket socket, void* target, int32_t capacity) {
    int n = g_ws.receive(handle(socket), static_cast<char*>(target), capacity, 0);
    if (n == SOCKET_ERROR) return would_block() ? 0 : -1;
    // recv gives 0 when the other side has closed the connection. That becomes -1, because 0 here
    // means no data yet.
    return n == 0 ? -1 : n;
}

// Waits until a socket is readable or the time is over. readable may be nullptr when only the wait
// matters; otherwise it needs count entries. NO_SOCKET entries are skipped and stay false.
void sockets_wait(const Socket* sockets, int32_t count, uint32_t timeout_ms, bool* readable) {
    // Without a usable select, each socket is reported readable at once. The caller then tries
    // them all, and the non-blocking receives return 0 where nothing is waiting.
    if (count > SOCKETS_WAIT_LIMIT || !bind_winsock()) {
        if (readable != nullptr)
            for (int32_t i = 0; i < count; ++i) readable[i] = true;
        return;
    }
    fd_set set;
    set.fd_count = 0;
    for (int32_t i = 0; i < count; ++i) {
        if (readable != nullptr) readable[i] = false;
        if (sockets[i] != NO_SOCKET) set.fd_array[set.fd_count++] = handle(sockets[i]);
    }
    // Winsock's select fails at once when it has no socket to watch, so the wait is done with
    // Sleep.
    if (set.fd_count == 0) {
        if (timeout_ms != 0) Sleep(timeout_ms);
        return;
    }
    timeval wait{static_cast<long>(timeout_ms / 1000), static_cast<long>(timeout_ms % 1000 * 1000)};
    // On a timeout or an error the flags stay false, as the loop above set them.
    if (g_ws.select(0, &set, nullptr, nullptr, &wait) <= 0 || readable == nullptr) return;
    // select leaves in the set the sockets that are readable.
    for (u_int k = 0; k < set.fd_count; ++k)
        for (int32_t i = 0; i < count; ++i)
            if (sockets[i] != NO_SOCKET && handle(sockets[i]) == set.fd_array[k]) readable[i] = true;
}

// Gives the local port in host order, or 0 on failure. It tells which port the system chose when
// the socket was bound to port 0.
uint16_t socket_port(Socket socket) {
    sockaddr_in a{};
    int length = sizeof a;
    if (g_ws.socket_name(handle(socket), reinterpret_cast<sockaddr*>(&a), &length) != 0) return 0;
    return swap16(a.sin_port);
}

void socket_close(Socket socket) {
    if (socket != NO_SOCKET && bind_winsock()) g_ws.close(handle(socket));
}

bool own_address_text(char* target, int32_t capacity) {
    if (!bind_winsock() || capacity < 16) return false;
    char name[256];
    if (g_ws.host_name(name, sizeof name) != 0) return false;
    name[sizeof name - 1] = 0;
    const hostent* host = g_ws.host_by_name(name);
    if (host == nullptr || host->h_addrtype != AF_INET || host->h_addr_list == nullptr ||
        host->h_addr_list[0] == nullptr)
        return false;
    // The address bytes are in network order, so they print from first to last without a swap.
    const auto* b = reinterpret_cast<const uint8_t*>(host->h_addr_list[0]);
    wsprintfA(target, "%u.%u.%u.%u", b[0], b[1], b[2], b[3]);
    return true;
}

bool discovery_loopback_only() {
    char value[16];
    // The result is the length without the terminator, or the needed size when the buffer is too
    // small. A value below sizeof value therefore means that the text is complete.
    DWORD n = GetEnvironmentVariableA("KUVIX_NET_DISCOVERY", value, sizeof value);
    return n > 0 && n < sizeof value && std::strcmp(value, "loopback") == 0;
}

} // namespace kuvix::platform
