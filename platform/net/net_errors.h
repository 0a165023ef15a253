#pragma once
// Socket error codes in the numbering the program's error texts use (10004 interrupted ... 10065 no
// route to host), mapped from the POSIX errno values of this platform.
namespace kvt::net {

// The code of the last failed socket call on this thread (0 when errno holds no socket error).
int gf_lastSocketError();
// The code for one errno value; unknown values map to 0.
int gf_socketErrorCode(int errnoValue);

// "Connection timed out" in that numbering: the code of a send that could not complete in time.
inline constexpr int kSocketTimedOut = 10060;

}  // namespace kvt::net
