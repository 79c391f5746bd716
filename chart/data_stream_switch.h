#pragma once
// Data streams: a script on one chart reads the bars of another chart of
// its screen as DATAn (n = that chart's stream number, 2 to 50). The switch
// is what the chart gives its scripts' run state; the chart view decides
// which chart answers a number and waits for its first bars, then the
// script reads the other chart aligned by time to its own current bar.
#include <string>

#include "script/el_run_state.h"

class Gpp_DataStreamHost {
 public:
  virtual ~Gpp_DataStreamHost() = default;
  // The state switched to stream n (or left as it is for n <= 1 or > 50);
  // throws EL_Exception_ExecutionError when the stream cannot be read.
  virtual script::EL_RunState& AttachDataStream(script::EL_RunState& state, int n) = 0;
};

class Gpp_DataStreamSwitch : public script::EL_DataStreamSwitch {
 public:
  explicit Gpp_DataStreamSwitch(Gpp_DataStreamHost& host) : m_host(host) {}
  script::EL_RunState& ForStream(int stream, script::EL_RunState& from) override {
    return m_host.AttachDataStream(from, stream);
  }

 private:
  Gpp_DataStreamHost& m_host;
};

// Texts of the stream failures (Russian shown; "%s %d" with the number).
std::string Gpp_UndefinedStreamText(int n);
std::string Gpp_CannotAttachStreamText(int n);

// Points the state at `other` (the chart registered for stream n) and moves
// the context's cursor of stream n to the last bar of `other` not later
// than the own chart's current bar; that bar becomes the current one, and
// the stream's first-bar mark the active one. The cursor only moves
// forward from where the last call left it.
script::EL_RunState& Gpp_AlignDataStream(script::EL_RunState& state, int n, script::EL_ChartScope& other);
