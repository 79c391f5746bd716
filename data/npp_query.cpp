/*
 * Builds numbered requests by turning each typed value into text and appending it to the command,
 * so call order is parameter order.
 */
#include "data/npp_query.h"

#include <stdexcept>

#include "platform/text/text.h"

GenericQuery::GenericQuery(std::uint32_t number, int emptyParams) {
  m_request.SetQueryNumber(number);
  for (int i = 0; i < emptyParams; ++i) m_request.AddParam({});
}

std::string GenericQuery::IntText(int value) { return platform::text::FormatC("%d", value); }
// Six decimals are kept: 1.23456789 is sent as "1.234568".
std::string GenericQuery::DoubleText(double value) { return platform::text::FormatC("%f", value); }
std::string GenericQuery::DateText(const OleDateTime& date) { return date.Format("%Y-%m-%d %H:%M:%S"); }

GenericQuery& GenericQuery::AddParam(std::string_view text) {
  m_request.AddParam(std::string(text));
  return *this;
}

GenericQuery& GenericQuery::AddParam(int value) { return AddParam(IntText(value)); }
GenericQuery& GenericQuery::AddParam(double value) { return AddParam(DoubleText(value)); }
GenericQuery& GenericQuery::AddParam(const OleDateTime& date) { return AddParam(DateText(date)); }

GenericQuery& GenericQuery::SetParam(std::size_t index, int value) {
  // Works on a copy because ClearParams empties the command before the texts are added back in
  // order. With "a", "b", "c", setting index 1 to 7 gives "a", "7", "c". A bad index throws before
  // anything changes.
  std::vector<std::string> params = m_request.GetParams();
  if (index >= params.size())
    throw std::out_of_range("GenericQuery::SetParam: parameter " + std::to_string(index) + " of " +
                            std::to_string(params.size()));
  params[index] = IntText(value);
  m_request.ClearParams();
  for (std::string& p : params) m_request.AddParam(std::move(p));
  return *this;
}
