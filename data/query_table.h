#pragma once
// The table of every numbered query of the program: its number, the record
// type of its reply, its query class, who sends it, its time-out and its
// parameters. The probe and the local dealing server find a query's reply
// record here; the record kinds (record_kinds.h) know how to read it.
#include <cstdint>
#include <span>
#include <string_view>

// A parameter's kind, as a letter of Npp_QueryInfo::params.
enum class Npp_ParamKind : char {
  Int = 'i',     // "%d"
  Double = 'f',  // "%f"
  Date = 'd',    // "%Y-%m-%d %H:%M:%S"
  Text = 's',    // the text as it is
};

struct Npp_QueryInfo {
  // Time-outs that are not a number of milliseconds.
  static constexpr int kTaskTimeout = 0;  // a data task's request, taken later
  static constexpr int kNoLimit = -1;

  std::uint32_t number;
  // The reply record's name as record_kinds.h knows it ("TRADES",
  // "ResultRecord"); empty when the program drops the reply's table.
  const char* replyRecord;
  const char* queryClass;
  const char* sentBy;
  int timeoutMs;
  // Query 89 waits longer when an automatic strategy sends it; 0 elsewhere.
  int automaticTimeoutMs;
  // One Npp_ParamKind letter per parameter, in sending order.
  const char* params;
  // What the parameters mean.
  const char* paramText;
};

std::span<const Npp_QueryInfo> NumberedQueries();
// Null for a number the program never sends.
const Npp_QueryInfo* FindNumberedQuery(std::uint32_t number);
