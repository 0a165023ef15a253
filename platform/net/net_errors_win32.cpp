// Socket error codes on Windows: Winsock's own codes are already the program's numbering.
#include <winsock2.h>

#include "platform/net/net_errors.h"

#include <cerrno>

namespace kvt::net {

// The run-time library's errno values that have a socket code; Winsock codes pass unchanged.
int gf_socketErrorCode(int errnoValue) {
  if (errnoValue >= WSABASEERR && errnoValue <= WSABASEERR + 1000) return errnoValue;
  switch (errnoValue) {
    case EINTR: return WSAEINTR;
    case EBADF: return WSAEBADF;
    case EACCES: return WSAEACCES;
    case EFAULT: return WSAEFAULT;
    case EINVAL: return WSAEINVAL;
    case EMFILE: return WSAEMFILE;
    case ENAMETOOLONG: return WSAENAMETOOLONG;
    case ENOTEMPTY: return WSAENOTEMPTY;
    case EPIPE: return WSAESHUTDOWN;  // a send after the peer closed
    default: return 0;
  }
}

int gf_lastSocketError() { return ::WSAGetLastError(); }

}  // namespace kvt::net
