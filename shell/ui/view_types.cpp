/*
 * Turns a window type number into a view. A fixed table holds what is known of a type in advance,
 * and a separate map, filled while the program runs, holds the makers that subsystems register.
 * Create looks in that map at each call, so registering a maker affects only views created
 * afterwards; a placeholder already made stays one.
 */
#include "shell/ui/view_types.h"

#include <map>
#include <memory>
#include <vector>

#include "foundation/localized_text.h"
#include "foundation/xml/tag.h"
#include "foundation/xml/writer.h"
#include "resources/string_ids.h"
#include "shell/core/window_titles.h"
#include <QPainter>

#include "shell/ui/empty_view.h"
#include "shell/ui/kept_element.h"

namespace {

std::string Res(unsigned id) { return RuResString(id).GetText(); }

// The icon number is independent of the type number: type 2 has picture 1, while type 11 has
// picture 0. Titles are functions, so the text is fetched whenever it is asked for and not once at
// start-up.
const ViewClass kTypes[] = {
    {1, "Empty", &GetEmptyWindowTitle, -1},
    {2, "Chart", [] { return Res(IDS_TITLE_CHART); }, 1},
    {3, "Table_Settled", &GetSettledTradesTitle, 5},
    {4, "Table_Trades", &GetOpenTradesTitle, 4},
    {5, "Table_GTC_Orders", &GetPendingOrdersTitle, 3},
    {6, "Table_RATES", &GetRatesTitle, 2},
    {7, "Table_History_ofOrders", [] { return Res(IDS_TITLE_ORDERS_HISTORY); }, 6},
    {8, "Table_Position_Review", &GetPositionReviewTitle, 9},
    {9, "Table_Position_Account", [] { return Res(IDS_TITLE_ACCOUNT_STATUS); }, 7},
    {10, "Ticks", &GetTickDataTitle, 8},
    {11, "News", [] { return Res(IDS_TITLE_NEWS); }, 0},
    {12, "ScriptEditor", &GetScriptEditorTitle, 10},
    {14, "Chat", [] { return Res(IDS_TITLE_CHAT); }, 11},
    {15, "SysMessages", &GetSysMessagesTitle, -1},
};

// Being local to the function, the map is constructed at the first call, so a registration made
// during static initialisation in another source file still finds it ready.
std::map<int, ViewMaker>& Makers() {
  static std::map<int, ViewMaker> makers;
  return makers;
}

// A view of a type whose subsystem has not registered its view yet.
class PlaceholderView : public CVelmoraView {
 public:
  explicit PlaceholderView(const ViewClass& cls) : m_class(cls) { SetCaptionText(cls.title()); }
  bool HasDataTask() const override { return false; }
  int GetViewType() const override { return m_class.type; }
  std::string GetViewName() const override { return m_class.name; }
  std::string GetTitle() const override { return m_class.title(); }
  ViewTaskKey GetTaskKey() const override { return {}; }
  void LoadXml(const XML_Parser::Tag& view) override {
    CVelmoraView::LoadXml(view);
    // A second load replaces the kept elements; without this, SaveXml would write the old ones as
    // well.
    m_content.clear();
    for (int i = 0; i < view.GetChildCount(); ++i) m_content.push_back(KeptElement::From(*view.GetChild(i)));
  }
  void SaveXml(XML_Parser::Writer& writer) override {
    for (const auto& element : m_content) element->Write(writer);
  }

 protected:
  void paintEvent(QPaintEvent* event) override {
    QPainter painter(this);
    painter.fillRect(GetContentRect(), Qt::white);
    DrawCaption(painter);
  }

 private:
  // Refers to the ViewClass that Create was called on. Entries of kTypes live as long as the
  // program; a temporary copy of one would leave this dangling.
  const ViewClass& m_class;
  std::vector<std::unique_ptr<KeptElement>> m_content;
};

}  // namespace

CVelmoraView* ViewClass::Create() const {
  if (type == 1) return new CEmptyView;
  auto it = Makers().find(type);
  if (it != Makers().end() && it->second) return it->second();
  return new PlaceholderView(*this);
}

const ViewClass* ViewClassFromType(int type) {
  for (const ViewClass& cls : kTypes)
    if (cls.type == type) return &cls;
  return nullptr;
}

const ViewClass* ViewClassFromXml(const XML_Parser::Tag& element) {
  return ViewClassFromType(element.GetIntAttribute("type"));
}

void RegisterViewClass(int type, ViewMaker make) {
  // Create answers type 1 before it looks at the map, so a maker stored for it would have no
  // effect.
  if (!ViewClassFromType(type) || type == 1) return;
  if (make) Makers()[type] = std::move(make);
  else Makers().erase(type);
}

bool ViewClassRegistered(int type) { return type == 1 || Makers().count(type) != 0; }
