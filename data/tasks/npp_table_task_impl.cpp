/*
 * Two calculations that table tasks repeat when rates arrive: moving a trailing level and valuing
 * a position. Both look up the instrument in ClientData on each call and keep no state of their
 * own.
 */
#include "data/tasks/npp_table_task_impl.h"

#include "data/client_data.h"

namespace npp_trading {

double TrailLevel(int instrumentId, int side, double trail, double rate, double level) {
  const auto instrument = ClientData::instance().Instruments().GetById(instrumentId);
  const double pips = instrument ? instrument->pips() : 0;
  if (side != 0) {
    // With rate 1.5, trail 20 and pips 0.0001 the candidate is 1.498: a level of 1.495 rises to
    // it, one of 1.499 stays.
    const double candidate = rate - trail * pips;
    if (level < candidate) level = candidate;
  } else {
    const double candidate = rate + trail * pips;
    if (candidate < level) level = candidate;
  }
  return level;
}

double PositionProfit(double& profit, int instrumentId, int side, int lots, double openRate, double closeRate,
                      const Npp_Table<QueryResponse::TICK>& rates) {
  const Npp_Instrument instrument = ClientData::instance().Instruments().GetById(instrumentId).value_or(Npp_Instrument());
  // The units in 32 bits, as the server's lot arithmetic has them; wider
  // products wrap rather than overflow.
  const auto units = static_cast<std::int32_t>(static_cast<std::uint32_t>(side != 0 ? 1 : -1) *
                                               static_cast<std::uint32_t>(lots) *
                                               static_cast<std::uint32_t>(instrument.m_imm));
  // Side 0, 2 lots and m_imm 1000 give -2000 units; from 1.5 to 1.25 that is 500. An ask of 1.25
  // then makes it 400 inverted, 625 otherwise.
  double result = units * (closeRate - openRate);
  if (instrument.m_idPL != 0) {
    std::uint32_t index = 0;
    if (!rates.findInstrument(instrument.m_idPL, index)) return profit;  // no rate to convert with: unchanged
    const double ask = rates.at(index).Ask;
    result = instrument.m_shouldInvPL ? result / ask : result * ask;
  }
  profit = result;
  return profit;
}

}  // namespace npp_trading
