#pragma once
// What the program knows about the logged-in client: the instruments (and,
// as the start-up grows, the client's registration data).
#include "data/instrument_list.h"

class ClientData {
 public:
  static ClientData& instance();

  InstrumentList& Instruments() { return m_instruments; }
  const InstrumentList& Instruments() const { return m_instruments; }

 private:
  ClientData() = default;
  InstrumentList m_instruments;
};
