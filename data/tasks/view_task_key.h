#pragma once
// What a view asks the data manager for: a task-parameter object (derived
// from Npp_TaskParams) and a task kind, together a ViewTaskKey. Views with
// equal parameters of one kind share one task; the parameter object knows
// which task serves it (createTask) and how it is saved in the view's XML.
#include <memory>
#include <string>

#include "platform/ui/window_handle.h"

namespace XML_Parser {
class Tag;
class Writer;
}  // namespace XML_Parser

class SchedulerTask;

// Task kinds of the keys (13 and 16 do not occur; 0 is the empty key).
namespace task_kind {
inline constexpr int kNone = 0;
inline constexpr int kChart = 1;
inline constexpr int kRates = 2;
inline constexpr int kSettled = 3;
inline constexpr int kTrades = 4;
inline constexpr int kPendingOrders = 5;
inline constexpr int kOrdersHistory = 6;
inline constexpr int kPositionReview = 7;
inline constexpr int kAccount = 8;
inline constexpr int kTick = 9;
inline constexpr int kNews = 10;
inline constexpr int kSysMessages = 11;
inline constexpr int kNewsStory = 12;
inline constexpr int kChatMessages = 14;
inline constexpr int kChatUsers = 15;
}  // namespace task_kind

class Npp_TaskParams {
 public:
  virtual ~Npp_TaskParams() = default;

  virtual bool isValid() const { return true; }
  // A new task for these parameters, attached to nothing yet; null for the
  // kinds served by a permanent task. The data manager owns the result.
  virtual SchedulerTask* createTask(platform::ui::WindowHandle view) const = 0;
  // Finds the first child of `parent` named elementName and reads the
  // fields from it; nothing when there is none.
  virtual void readXml(const XML_Parser::Tag& parent);
  virtual void readFields(const XML_Parser::Tag& element) = 0;
  virtual void writeFields(XML_Parser::Writer& writer) const = 0;
  virtual const char* elementName() const = 0;
  // A new copy of the same class.
  virtual std::unique_ptr<Npp_TaskParams> clone() const = 0;

  // An element named elementName holding writeFields.
  void writeXml(XML_Parser::Writer& writer) const;

 protected:
  Npp_TaskParams() = default;
  Npp_TaskParams(const Npp_TaskParams&) = default;
  Npp_TaskParams& operator=(const Npp_TaskParams&) = default;
};

// A key owns its own copy of the parameters, and the command that carries
// it to the data manager owns the key; so a view may change or drop its
// parameters at once after Attach.
class ViewTaskKey {
 public:
  ViewTaskKey() = default;
  ViewTaskKey(std::unique_ptr<Npp_TaskParams> params, int kind) : m_params(std::move(params)), m_kind(kind) {}
  // A key holding a copy of the parameters.
  ViewTaskKey(const Npp_TaskParams& params, int kind) : m_params(params.clone()), m_kind(kind) {}
  ViewTaskKey(ViewTaskKey&&) noexcept = default;
  ViewTaskKey& operator=(ViewTaskKey&&) noexcept = default;

  // Another key with its own copy of the parameters.
  ViewTaskKey Clone() const { return m_params ? ViewTaskKey(*m_params, m_kind) : ViewTaskKey(); }

  const Npp_TaskParams* params() const { return m_params.get(); }
  int kind() const { return m_kind; }
  bool empty() const { return !m_params; }

  // The parameters as class P when the key is of that kind and class; null
  // otherwise.
  template <class P>
  const P* paramsAs(int kind) const {
    return m_kind == kind ? dynamic_cast<const P*>(m_params.get()) : nullptr;
  }

 private:
  std::unique_ptr<Npp_TaskParams> m_params;
  int m_kind = task_kind::kNone;
};
