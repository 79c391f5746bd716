#pragma once
// The request classes: what the terminal sends. Each CreateResponse gives
// the response class of the same command id (response_commands.h).
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "protocol/command_parts.h"

// Subscribes to the rates stream; empty payload.
template <>
class CCommand<ctRequest, cmdRates> final : public CCommand<> {
 public:
  CCommand() : CCommand<>(ctRequest, cmdRates) {}
  CCommand<>* CreateResponse() const override;

 protected:
  bool SerializePayload(CIOBuffer&) const override { return true; }
  void DeSerializePayload(CIOBuffer&) override {}
};

// The 103-byte logon record (logon_messages.h fills it).
template <>
class CCommand<ctRequest, cmdLogon> final : public FixedRecordCommand<LogonRequestRecord> {
 public:
  CCommand() : FixedRecordCommand(ctRequest, cmdLogon) {}
  CCommand<>* CreateResponse() const override;
};

// Asks for the instrument list; empty payload.
template <>
class CCommand<ctRequest, cmdInstruments> final : public CCommand<> {
 public:
  CCommand() : CCommand<>(ctRequest, cmdInstruments) {}
  CCommand<>* CreateResponse() const override;

 protected:
  bool SerializePayload(CIOBuffer&) const override { return true; }
  void DeSerializePayload(CIOBuffer&) override {}
};

// The 25-byte key field of the user-profile commands: the key text in
// windows-1251, cut to 25 bytes and padded with NULs.
UserProfileKey MakeUserProfileKey(std::string_view utf8);
std::string UserProfileKeyText(const UserProfileKey& key);

template <>
class CCommand<ctRequest, cmdGetUserProfile> final : public CCommand<> {
 public:
  CCommand() : CCommand<>(ctRequest, cmdGetUserProfile) {}
  CCommand<>* CreateResponse() const override;

  void SetKey(std::string_view utf8) { m_key = MakeUserProfileKey(utf8); }
  std::string GetKey() const { return UserProfileKeyText(m_key); }

 protected:
  bool SerializePayload(CIOBuffer& buffer) const override { return buffer.AddData(m_key); }
  void DeSerializePayload(CIOBuffer& buffer) override { buffer.GetData(m_key); }

 private:
  UserProfileKey m_key{};
};

template <>
class CCommand<ctRequest, cmdSetUserProfile> final : public CCommand<> {
 public:
  CCommand() : CCommand<>(ctRequest, cmdSetUserProfile) {}
  CCommand<>* CreateResponse() const override;

  void SetKey(std::string_view utf8) { m_key = MakeUserProfileKey(utf8); }
  std::string GetKey() const { return UserProfileKeyText(m_key); }
  void SetValue(std::string utf8) { m_value = std::move(utf8); }
  const std::string& GetValue() const { return m_value; }

 protected:
  bool SerializePayload(CIOBuffer& buffer) const override;
  void DeSerializePayload(CIOBuffer& buffer) override;

 private:
  UserProfileKey m_key{};
  std::string m_value;
};

// The numbered query: u32 query number, u32 parameter count, the parameters
// as NUL-terminated texts.
template <>
class CCommand<ctRequest, cmdTransparent> final : public CCommand<> {
 public:
  CCommand() : CCommand<>(ctRequest, cmdTransparent) {}
  CCommand<>* CreateResponse() const override;

  std::uint32_t GetQueryNumber() const { return m_queryNumber; }
  void SetQueryNumber(std::uint32_t number) { m_queryNumber = number; }
  const std::vector<std::string>& GetParams() const { return m_params; }
  void AddParam(std::string utf8) { m_params.push_back(std::move(utf8)); }
  void ClearParams() { m_params.clear(); }

 protected:
  bool SerializePayload(CIOBuffer& buffer) const override;
  void DeSerializePayload(CIOBuffer& buffer) override;

 private:
  std::uint32_t m_queryNumber = 0;
  std::vector<std::string> m_params;
};

template <>
class CCommand<ctRequest, cmdChart> final : public FixedRecordCommand<ChartRequestRecord> {
 public:
  CCommand() : FixedRecordCommand(ctRequest, cmdChart) {}
  CCommand<>* CreateResponse() const override;
};

template <>
class CCommand<ctRequest, cmdOrder> final : public FixedRecordCommand<OrderRecord> {
 public:
  CCommand() : FixedRecordCommand(ctRequest, cmdOrder) {}
  CCommand<>* CreateResponse() const override;
};

template <>
class CCommand<ctRequest, cmdQuote> final : public FixedRecordCommand<QuoteRequestRecord> {
 public:
  CCommand() : FixedRecordCommand(ctRequest, cmdQuote) {}
  CCommand<>* CreateResponse() const override;
};

// The latest rate of one instrument; answered in the rates layout.
template <>
class CCommand<ctRequest, cmdGetRate> final : public FixedRecordCommand<std::uint32_t> {
 public:
  CCommand() : FixedRecordCommand(ctRequest, cmdGetRate) {}
  CCommand<>* CreateResponse() const override;

  std::uint32_t GetInstrumentId() const { return GetRecord(); }
  void SetInstrumentId(std::uint32_t id) { GetRecord() = id; }
};
