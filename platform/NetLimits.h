// The bounds on the network work: the time-outs and deadlines of check requests, name look-ups,
// connecting and the clock synchronisation, and the caps on what a server's answer may hold. The cookie
// jar's caps (per cookie, per site, for the jar and the Cookie header) stand beside its rules in
// check/CookieJar.h.
#pragma once

#include <cstddef>

namespace briefwart::platform {

// Check requests (HTTP).

// The whole of one check request, from the name look-up to the last byte of the body, sending included.
// Long enough for a slow name server (its own retries take up to about 30 s) plus a slow answer; short
// enough that a server trickling one byte at a time cannot hold a round for more than a minute.
inline constexpr int kRequestDeadlineMs = 60000;
// One connection attempt. A reachable server answers a connect in well under a second; ten seconds
// leaves room for a congested link and still lets a second address of the name be tried in time.
inline constexpr int kHttpConnectTimeoutMs = 10000;
// The longest silence while an answer is awaited: generous for a busy server's first byte.
inline constexpr int kHttpReadTimeoutMs = 30000;
// The wait for each piece of the body of a refused answer: only drained to keep the framing, never used.
inline constexpr int kRefusedBodyWaitMs = 2000;
// One status, header, chunk-size (extensions included) or trailer line.
inline constexpr std::size_t kMaxLineLength = 16384;
// All header lines of one response, those of interim answers and the trailer included. A status reply
// comes with a dozen or two; two hundred lines or 128 KiB leave room for many cookies and still bound
// what a hostile server can make the client hold.
inline constexpr std::size_t kMaxHeaderLines = 200;
inline constexpr std::size_t kMaxHeaderBytes = 128 * 1024;
// Interim (1xx) answers before the final one. A server sends one "100 Continue" or a few hints at most.
inline constexpr int kMaxInterimAnswers = 10;
// A status reply is a small XML document; a megabyte is far beyond any real one.
inline constexpr std::size_t kMaxBodySize = 1024 * 1024;

// Name look-ups and connecting.

// Addresses of one name tried in turn; a real name has a handful.
inline constexpr std::size_t kMaxAddressesPerName = 16;
// Look-ups given up by their caller that may still run in the background before new ones are refused.
// The system resolver ends each within its own time-outs, so a few are enough; the cap keeps a resolver
// that never answers from piling up threads.
inline constexpr int kMaxAbandonedLookups = 4;

// Clock synchronisation (Time protocol).

// The longest silence of the time server between two pieces of its answer (the answer is four bytes,
// so at most four such waits).
inline constexpr int kTimeReadTimeoutMs = 2500;
// One connection attempt to the time server, as for the check requests.
inline constexpr int kTimeConnectTimeoutMs = 10000;
// The name look-up and every connection attempt together: room for a slow name server and two full
// attempts, and then a time server that cannot be reached shows its error box instead of holding on.
inline constexpr int kTimeSetupDeadlineMs = 30000;

} // namespace briefwart::platform
