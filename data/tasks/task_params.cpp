/*
 * Turns the views' task parameters into XML and back, and sets their starting values. readXml and
 * writeXml handle the element that wraps a class's parameters and leave its content to the virtual
 * readFields and writeFields. A field must be read under the same name it is written with, since a
 * missing one takes its default without any error. The chart parameters also decide here when two
 * charts ask for the same data.
 */
#include "data/tasks/task_params.h"

#include "foundation/xml/tag.h"
#include "foundation/xml/writer.h"

namespace {

// The date element's Y, M, D, H, N, S; the empty date when it is missing.
OleDateTime ReadDate(const XML_Parser::Tag& element, const char* name) {
  const XML_Parser::Tag* date = element.FindChild(name);
  return date ? date->ToTime() : OleDateTime();
}

}  // namespace

void Npp_TaskParams::readXml(const XML_Parser::Tag& parent) {
  // Without the element the current values stay as they are.
  if (const XML_Parser::Tag* element = parent.FindChild(elementName())) readFields(*element);
}

void Npp_TaskParams::writeXml(XML_Parser::Writer& writer) const {
  writer.OpenElement(elementName());
  writeFields(writer);
  writer.CloseElement(elementName());
}

// The header's macro only declares these constructors, so each needs its definition here.
Npp_AccountStatParam::Npp_AccountStatParam() = default;
Npp_TradesParam::Npp_TradesParam() = default;
Npp_RatesParam::Npp_RatesParam() = default;
Npp_OrdersHistoryParam::Npp_OrdersHistoryParam() = default;
Npp_SettledParams::Npp_SettledParams() = default;
Npp_PositionReviewParam::Npp_PositionReviewParam() = default;

Npp_GTCOrdersParam::Npp_GTCOrdersParam() { filter().Period().SetFrom(ProgramBeginningDate()); }

void Npp_TickParams::readFields(const XML_Parser::Tag& element) { m_instrument = element.GetInt("Instrument", 0); }

void Npp_TickParams::writeFields(XML_Parser::Writer& writer) const { writer.WriteIntElement("Instrument", m_instrument); }

Npp_ChartParams::Npp_ChartParams() {
  // The clock is read once so that both ends fall on the same day even when midnight passes in
  // between.
  const OleDateTime now = OleDateTime::GetCurrentTime();
  m_from = OleDateTime(now.GetYear(), now.GetMonth(), now.GetDay(), 0, 0, 0);
  m_to = OleDateTime(now.GetYear(), now.GetMonth(), now.GetDay(), 23, 59, 59);
}

void Npp_ChartParams::readFields(const XML_Parser::Tag& element) {
  m_instrument = element.GetInt("Instrument", 0);
  m_period = element.GetInt("Period", 0);
  m_barsCount = element.GetInt("BarsCount", 560);
  m_isHistorical = element.GetInt("IsHistorical", 0);
  // A missing date replaces the constructor's day with the empty date.
  m_from = ReadDate(element, "From");
  m_to = ReadDate(element, "To");
  m_isUpTillNow = element.GetInt("IsUpTillNow", 0);
}

void Npp_ChartParams::writeFields(XML_Parser::Writer& writer) const {
  writer.WriteIntElement("Instrument", m_instrument);
  writer.WriteIntElement("Period", m_period);
  writer.WriteIntElement("BarsCount", m_barsCount);
  writer.WriteIntElement("IsHistorical", m_isHistorical);
  writer.WriteDateAttributes("From", m_from);
  writer.WriteDateAttributes("To", m_to);
  writer.WriteIntElement("IsUpTillNow", m_isUpTillNow);
}

bool Npp_ChartParams::isEqual(const Npp_ChartParams& other) const {
  if (m_instrument != other.m_instrument || m_period != other.m_period || m_isHistorical != other.m_isHistorical)
    return false;
  // Two live charts of 560 bars match even if their dates differ, as the dates count only for
  // historical charts.
  if (!m_isHistorical) return m_barsCount == other.m_barsCount;
  if (m_from != other.m_from || m_isUpTillNow != other.m_isUpTillNow) return false;
  // Both flags are equal by now, so testing one is enough; when it is set, the end dates may
  // differ.
  return m_isUpTillNow || m_to == other.m_to;
}

void ChatRoomParams::readFields(const XML_Parser::Tag& element) { m_roomId = element.GetInt("RoomId", 0); }

void ChatRoomParams::writeFields(XML_Parser::Writer& writer) const { writer.WriteIntElement("RoomId", m_roomId); }

void Npp_ChatParam::readFields(const XML_Parser::Tag& element) {
  ChatRoomParams::readFields(element);
  m_roomName = element.GetChildText("RoomName", "");
  m_isOwnedByUser = element.GetChildBool("IsOwnedByUser", false);
}

void Npp_ChatParam::writeFields(XML_Parser::Writer& writer) const {
  ChatRoomParams::writeFields(writer);
  writer.WriteTextElement("RoomName", m_roomName);
  writer.WriteBoolElement("IsOwnedByUser", m_isOwnedByUser);
}
