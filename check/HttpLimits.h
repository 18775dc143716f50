// The bounds on a check request: its time-outs and deadline, and the caps on what a server's answer may
// hold. The name look-up's bounds are in config/NameLookupLimits.h, shared with the clock synchronisation;
// the cookie jar's caps (per cookie, per site, for the jar and the Cookie header) stand beside its rules in
// check/CookieJar.h.
#pragma once

#include <cstddef>

namespace briefwart::check {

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

} // namespace briefwart::check
