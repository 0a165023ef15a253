#pragma once
// The Windows side of the socket layer: Winsock 2.2 is started once for the process at the first use
// of any socket call (a wake event may be made before the program's own start-up call).
namespace kvt::net {

// 0 when Winsock is ready, else the code WSAStartup gave.
int gf_ensureWinsock();

}  // namespace kvt::net
