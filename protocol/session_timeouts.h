#pragma once
// How long a synchronous request waits for its reply, by what it asks. A
// request that times out is cancelled and its caller gets no reply.
namespace session_timeouts {

inline constexpr int kNoLimit = -1;               // instruments, user information
inline constexpr int kLatestQuote = 5000;
inline constexpr int kEnvironmentReport = 10000;  // environment reports, server date
inline constexpr int kLogin = 30000;              // login, registration
inline constexpr int kConfirmation = 30000;       // confirmations, pending-order and stop/limit changes
inline constexpr int kAccountQuery = 100000;      // account, chat, profile, daily high/low
inline constexpr int kOrder = 300000;             // orders and quotes

}  // namespace session_timeouts
