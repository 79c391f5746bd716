/*
 * Shows a chart script running on a worker thread and lets the user move it from one stop to the
 * next. The hook methods run on the worker: they copy rows and texts out of the run state and pass
 * them to Post, and ShowUpdates later puts them into the widgets on the interface thread. OnNode
 * publishes the state in m_current and blocks on m_resume; a step button, reject or the destructor
 * releases it. m_current and m_released change only under m_lock, which keeps releases and stops
 * paired. The atomic flags tell the worker whether to stop, pass over calls or stay silent.
 */
#include "strategy/ui/dlg_debugger.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTreeWidget>

#include "foundation/localized_text.h"
#include "platform/qt/shown_text.h"
#include "script/el_script.h"

using namespace debugger_id;

namespace {

QString L(const char* russian, const char* english) { return QString::fromStdString(LocalizedText(russian, english)); }

// The widest a bar's time reads ("%Y/%m/%d   %H ч  %M мин  %S сек").
constexpr const char* kWidestTime = "0000/00/00   00 ч  00 мин  00 сек";

// A text put into a field reads from its start: setting a text leaves the
// caret at its end, and a text longer than the field would show its tail.
void ShowFromStart(QLineEdit* edit, const QString& text) {
  edit->setText(text);
  edit->setCursorPosition(0);
}

QTreeWidget* MakeVariableList(int id, QWidget* parent) {
  auto* list = new QTreeWidget(parent);
  list->setObjectName(QString::number(id));
  list->setRootIsDecorated(false);
  list->setSelectionBehavior(QAbstractItemView::SelectRows);
  list->setHeaderLabels({L("Имя", "Name"), L("Значение", "Value")});
  list->header()->resizeSection(0, 100);
  list->header()->resizeSection(1, 150);
  return list;
}

// The listing's lines indented four blanks per level.
std::vector<std::string> IndentedLines(const script::EL_TreeDump& listing) {
  // The output has one entry per listing line, so line numbers from lineOfNode also serve as row
  // numbers in the code list. A line at level 2 gets 8 blanks; a missing or negative level gives
  // none.
  std::vector<std::string> lines;
  lines.reserve(listing.lines.size());
  for (std::size_t i = 0; i < listing.lines.size(); ++i) {
    const int level = i < listing.levels.size() ? listing.levels[i] : 0;
    lines.push_back(std::string(static_cast<std::size_t>(std::max(0, level)) * 4, ' ') + listing.lines[i]);
  }
  return lines;
}

}  // namespace

template <typename F>
void Dlg_Debugger::Post(F f) {
  {
    // The lock covers only the append, so the worker is held up for no longer than a swap or
    // another append takes.
    std::lock_guard lock(m_updatesLock);
    m_updates.emplace_back(std::move(f));
  }
  // By name: the queued call is made inside Qt from nothing of this thread.
  QMetaObject::invokeMethod(this, "ShowUpdates", Qt::QueuedConnection);
}

void Dlg_Debugger::ShowUpdates() {
  std::vector<std::function<void()>> updates;
  {
    // Swapping the queue out lets the updates run without the lock, so slow widget work doesn't
    // block the worker in Post. Each Post queues its own call: after three quick posts the first
    // call runs all three in order and the other two find an empty queue.
    std::lock_guard lock(m_updatesLock);
    updates.swap(m_updates);
  }
  for (const auto& update : updates) update();
}

Dlg_Debugger::Dlg_Debugger(const script::EL_RunState& state, script::ScriptRunTarget& target, QWidget* parent)
    : QDialog(parent), m_runState(state), m_target(target) {
  m_runState.m_hook = this;
  setObjectName("Dlg_Debugger");
  setWindowTitle(L("Отладчик скриптов", "Script debugger"));
  resize(720, 520);
  auto* grid = new QGridLayout(this);
  m_code = new QListWidget(this);
  m_code->setObjectName(QString::number(kCode));
  QFont fixed("Courier New");
  fixed.setStyleHint(QFont::TypeWriter);
  m_code->setFont(fixed);
  grid->addWidget(m_code, 0, 0, 4, 2);

  auto* buttons = new QVBoxLayout;
  const std::pair<int, QString> steps[] = {{kStepOver, L("Перешагнуть", "Step over")},
                                           {kStepInto, L("Войти в ф.", "Step into")},
                                           {kStepOut, L("Выйти из ф.", "Step out")}};
  for (int i = 0; i < 3; ++i) {
    m_steps[i] = new QPushButton(steps[i].second, this);
    m_steps[i]->setObjectName(QString::number(steps[i].first));
    // Without this, Enter in the expression field could press a step button instead of the default
    // button, Evaluate.
    m_steps[i]->setAutoDefault(false);
    buttons->addWidget(m_steps[i]);
  }
  connect(m_steps[0], &QPushButton::clicked, this, &Dlg_Debugger::StepOver);
  connect(m_steps[1], &QPushButton::clicked, this, &Dlg_Debugger::StepInto);
  connect(m_steps[2], &QPushButton::clicked, this, &Dlg_Debugger::StepOut);
  auto* stop = new QPushButton(L("Остановить отладку", "Stop debugging"), this);
  stop->setObjectName("2");
  stop->setAutoDefault(false);
  connect(stop, &QPushButton::clicked, this, &Dlg_Debugger::reject);
  buttons->addWidget(stop);
  buttons->addStretch();
  grid->addLayout(buttons, 0, 2);

  const std::pair<int, const char*> fields[] = {{kCurrentBar, "CURRENT BAR"}, {kMaxBarsBack, "MAX BARS BACK"},
                                                {kOpen, "O"}, {kClose, "C"}, {kHigh, "H"}, {kLow, "L"},
                                                {kVolume, "V"}, {kTime, "T"}};
  auto* form = new QGridLayout;
  int row = 0;
  for (const auto& [id, label] : fields) {
    auto* edit = new QLineEdit(this);
    edit->setObjectName(QString::number(id));
    edit->setReadOnly(true);
    edit->setAutoFillBackground(true);
    // Room for the bar's whole date and time.
    edit->setMinimumWidth(platform::qt::LineEditWidthFor(*edit, QString::fromUtf8(kWidestTime)));
    form->addWidget(new QLabel(label, this), row, 0);
    form->addWidget(edit, row++, 1);
    // ShowFields and PaintFlags index this map without a check, so every id they use must get its
    // edit here.
    m_fields[id] = edit;
  }
  grid->addLayout(form, 1, 2);

  grid->addWidget(new QLabel(L("Стэк вызовов функций", "Call stack"), this), 4, 0);
  m_stack = new QListWidget(this);
  m_stack->setObjectName(QString::number(kStack));
  grid->addWidget(m_stack, 5, 0);
  grid->addWidget(new QLabel(L("Аргументы", "Arguments"), this), 4, 1);
  m_arguments = MakeVariableList(kArguments, this);
  grid->addWidget(m_arguments, 5, 1);
  grid->addWidget(new QLabel(L("Локальные переменные", "Local variables"), this), 4, 2);
  m_locals = MakeVariableList(kLocals, this);
  grid->addWidget(m_locals, 5, 2);

  auto* watch = new QGroupBox(L("Пользовательское выражение", "User expression"), this);
  auto* watchRow = new QHBoxLayout(watch);
  m_expression = new QLineEdit(watch);
  m_expression->setObjectName(QString::number(kExpression));
  m_result = new QLineEdit(watch);
  m_result->setObjectName(QString::number(kResult));
  m_result->setReadOnly(true);
  auto* evaluate = new QPushButton(L("Вычислить", "Evaluate"), watch);
  evaluate->setObjectName(QString::number(kEvaluate));
  evaluate->setDefault(true);
  connect(evaluate, &QPushButton::clicked, this, &Dlg_Debugger::Evaluate);
  watchRow->addWidget(m_expression, 2);
  watchRow->addWidget(evaluate);
  watchRow->addWidget(m_result, 2);
  grid->addWidget(watch, 6, 0, 1, 3);

  // The phase is read again ten times a second, so the buttons also follow changes for which no
  // call is posted.
  connect(&m_phasePoll, &QTimer::timeout, this, &Dlg_Debugger::UpdateButtons);
  m_phasePoll.start(100);
  // Runs on the interface thread every 20 ms once reject has started it. Setting m_stopped is the
  // last thing the stopper thread does, so the join hardly waits. The base reject is called
  // directly because the override returns at once while m_closing is set.
  connect(&m_closer, &QTimer::timeout, this, [this] {
    if (!m_stopped.load()) return;
    m_closer.stop();
    if (m_stopper.joinable()) m_stopper.join();
    QDialog::reject();
  });
  UpdateButtons();
}

Dlg_Debugger::~Dlg_Debugger() {
  // The worker must be gone before the dialog it posts to.
  {
    // OnNode tests m_suspended under this same lock before it publishes its state. The worker has
    // therefore either published and is released here, or will see the flag and not wait at all.
    std::lock_guard lock(m_lock);
    Set(m_suspended);
    Set(m_stepOver);
    if (m_current && !m_released) {
      m_released = true;
      m_resume.release();
    }
  }
  // The stopper thread uses m_target and m_stopped, and destroying a joinable std::thread ends the
  // program, so it is joined first. After a close through reject, StopRun is called a second time
  // below.
  if (m_stopper.joinable()) m_stopper.join();
  if (m_started.load()) m_target.StopRun();
}

void Dlg_Debugger::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  Start();
}

void Dlg_Debugger::Start() {
  // The exchange lets just one caller through, so showing the dialog again, or calling Start
  // before showing it, doesn't begin a second run.
  if (m_started.exchange(true)) return;
  m_target.Run(m_runState);
  UpdateButtons();
}

// The stop is tested before the target is asked, because a worker waiting in OnNode is still
// inside its run. Once released, the phase is Running or Ended until OnNode publishes the next
// stop.
Dlg_Debugger::Phase Dlg_Debugger::RunPhase() const {
  if (!m_started.load()) return Phase::NotStarted;
  {
    std::lock_guard lock(m_lock);
    if (m_current && !m_released) return Phase::Stopped;
  }
  return m_target.IsRecalculating() ? Phase::Running : Phase::Ended;
}

QLineEdit* Dlg_Debugger::Field(int id) const {
  const auto it = m_fields.find(id);
  return it == m_fields.end() ? nullptr : it->second;
}

// ---------------------------------------------------------------- buttons

void Dlg_Debugger::Resume() {
  {
    // The semaphore holds at most one permit, and releasing it beyond that is undefined.
    // m_released is set together with the release, so a second press before the worker wakes finds
    // it true and returns.
    std::lock_guard lock(m_lock);
    if (!m_current || m_released) return;
    m_released = true;
    m_resume.release();
  }
  UpdateButtons();
}

void Dlg_Debugger::StepOver() {
  // The flag must be set before the release, since the worker may read it through StepsOver as
  // soon as it wakes. OnNode clears it at the next stop, so it lasts for one step.
  Set(m_stepOver);
  Resume();
}

void Dlg_Debugger::StepInto() {
  Clear(m_stepOver);
  Resume();
}

void Dlg_Debugger::StepOut() {
  // While m_suspended is set, OnNode returns without stopping. The next OnCall that reports a
  // leaving clears both flags, so the stop comes at the first node after it. Passing over calls as
  // well is meant to keep deeper calls from ending the step early.
  Set(m_stepOut);
  Set(m_suspended);
  StepOver();
}

void Dlg_Debugger::reject() {
  // A second Escape while the worker is ending must not get further: assigning to m_stopper while
  // it is joinable would terminate the program.
  if (m_closing) return;
  m_closing = true;
  {
    // The flags and the release come before StopRun, because a worker still blocked on the
    // semaphore could never finish. The lock closes the gap between OnNode's last test of
    // m_suspended and its wait.
    std::lock_guard lock(m_lock);
    Set(m_suspended);
    Set(m_stepOver);
    if (m_current && !m_released) {
      m_released = true;
      m_resume.release();
    }
  }
  // With no run there is nothing to wait for, so the dialog closes at once.
  if (!m_started.load()) {
    QDialog::reject();
    return;
  }
  // The worker never waits for this thread, so it ends on its own; this
  // thread keeps painting until it has.
  m_stopper = std::thread([this] {
    m_target.StopRun();
    m_stopped.store(true);
  });
  m_closer.start(20);
}

void Dlg_Debugger::Evaluate() {
  script::EL_RunState copy;
  {
    // The lock is held for the copy only, as OnNode resets m_current under it. The expression then
    // works on the copy and cannot change the script's own state.
    std::lock_guard lock(m_lock);
    if (!m_current || m_released) {
      ShowFromStart(m_result, L("Неопределенный контекст", "Undefined Context"));
      return;
    }
    copy = *m_current;
  }
  // The worker stays stopped: only this thread releases it.
  ShowFromStart(m_result, QString::fromStdString(debug_snapshot::Evaluate(copy, m_expression->text().toStdString())));
}

// ---------------------------------------------------------------- display

void Dlg_Debugger::UpdateButtons() {
  const bool enabled = RunPhase() == Phase::Stopped && !m_closing;
  // A step button that had the keyboard keeps it through the step: while
  // the run goes on, the keys wait on the code (Qt would hand them on to
  // «Остановить отладку», and the next Enter would end the debugging), and
  // the button takes them back once the script stops again.
  if (!enabled)
    for (int i = 0; i < 3; ++i)
      if (focusWidget() == m_steps[i] && m_steps[i]->isEnabled()) {
        // The focus has to move before the buttons are disabled below, because Qt passes it on at
        // that moment. The index is remembered: with Enter on "Step into" it is 1, and that button
        // gets the focus at the next stop.
        m_keysOnStep = i;
        m_code->setFocus(Qt::OtherFocusReason);
      }
  for (QPushButton* button : m_steps) button->setEnabled(enabled);
  if (enabled && m_keysOnStep >= 0) {
    // The focus returns only if it is still on the code; if the user has moved elsewhere
    // meanwhile, it stays there. The memory is dropped in both cases.
    if (focusWidget() == m_code) m_steps[m_keysOnStep]->setFocus(Qt::OtherFocusReason);
    m_keysOnStep = -1;
  }
}

void Dlg_Debugger::ShowRows(QTreeWidget* list, const std::vector<debug_snapshot::Row>& rows, bool valuesOnly) {
  // Changing only the value column keeps the selection and scroll position from one stop to the
  // next. Names are not compared, so the caller must pass the same variables in the same order; a
  // different row count leads to a full rebuild.
  if (valuesOnly && list->topLevelItemCount() == static_cast<int>(rows.size())) {
    for (int i = 0; i < list->topLevelItemCount(); ++i)
      list->topLevelItem(i)->setText(1, QString::fromStdString(rows[static_cast<std::size_t>(i)].value));
    return;
  }
  list->clear();
  for (const auto& row : rows)
    new QTreeWidgetItem(list, {QString::fromStdString(row.name), QString::fromStdString(row.value)});
}

void Dlg_Debugger::ShowFields(const debug_snapshot::BarFields& fields) {
  const std::pair<int, const std::string*> texts[] = {
      {kCurrentBar, &fields.currentBar}, {kMaxBarsBack, &fields.maxBarsBack}, {kOpen, &fields.open},
      {kClose, &fields.close},           {kHigh, &fields.high},               {kLow, &fields.low},
      {kVolume, &fields.volume},         {kTime, &fields.time}};
  for (const auto& [id, text] : texts) ShowFromStart(m_fields[id], QString::fromStdString(*text));
}

void Dlg_Debugger::PaintFlags() {
  // The flags are read when this call runs, not when it was posted. A flag that was set and
  // cleared in between therefore shows no colour.
  m_shortfallShown = m_shortfall.load() != 0;
  m_newBarShown = m_newBar.load() != 0;
  auto paint = [](QLineEdit* edit, bool on, QColor background, QColor text) {
    // Starting from the style's standard palette means that a cleared flag also removes the
    // colours of an earlier one.
    QPalette palette = edit->style()->standardPalette();
    if (on) {
      palette.setColor(QPalette::Base, background);
      palette.setColor(QPalette::Text, text);
    }
    edit->setPalette(palette);
  };
  paint(m_fields[kMaxBarsBack], m_shortfallShown, QColor(255, 0, 0), QColor(255, 255, 0));
  paint(m_fields[kCurrentBar], m_newBarShown, QColor(0, 0, 255), QColor(0, 255, 255));
}

// ---------------------------------------------------------------- hook (worker)

const script::EL_TreeDump* Dlg_Debugger::ListingOf(script::ELang_Script* script) {
  if (!script) return nullptr;
  // The lookup adds an empty entry for a new script, which is filled once and then reused. The
  // listing lives behind a unique_ptr, so its address stays fixed while the map grows, and OnCall
  // can compare it with m_shown.
  auto& listing = m_listings[script];
  if (!listing) {
    listing = std::make_unique<script::EL_TreeDump>();
    script->Dump(*listing, 0);
  }
  return listing.get();
}

// Returns false when it passes without stopping and true after a stop that was resumed. The
// listing is only looked up here; OnCall is what creates it. A node with no line in it gives -1,
// which leaves no row selected.
bool Dlg_Debugger::OnNode(script::EL_RunState& state, const script::ELang_Node* node) {
  if (m_suspended.load()) return false;
  script::ELang_Script* script = debug_snapshot::CurrentScript(state);
  const auto it = m_listings.find(script);
  const script::EL_TreeDump* listing = it == m_listings.end() ? nullptr : it->second.get();
  int line = -1;
  if (listing) {
    const auto at = listing->lineOfNode.find(node);
    if (at != listing->lineOfNode.end()) line = at->second;
  }
  std::vector<debug_snapshot::Row> locals;
  if (script) locals = debug_snapshot::Locals(state, *script);
  // Posted before the state is published, so the row and values of this stop are queued ahead of
  // the call that enables the buttons.
  Post([this, line, locals = std::move(locals)] {
    m_code->setCurrentRow(line);
    if (line < 0) m_code->clearSelection();
    ShowRows(m_locals, locals, true);
  });
  {
    std::lock_guard lock(m_lock);
    // Tested again under the lock, since reject or the destructor may have set the flag while the
    // locals were being copied. Without this the worker could wait after the last release had been
    // given.
    if (m_suspended.load()) return false;
    // The pointer is good only while this call is blocked, since the state belongs to the caller.
    // It is reset below before the script goes on.
    m_current = &state;
    m_released = false;
  }
  Clear(m_stepOver);
  Post([this] { UpdateButtons(); });
  m_resume.acquire();
  {
    std::lock_guard lock(m_lock);
    m_current = nullptr;
    m_released = false;
  }
  // The marks belong to the stop just left. An error or a new bar reported between two stops stays
  // coloured during the second one and goes out when that is resumed.
  Clear(m_shortfall);
  Clear(m_newBar);
  Post([this] { PaintFlags(); });
  return true;
}

void Dlg_Debugger::OnCall(script::EL_RunState& state, const std::string& function, bool entering) {
  // This comes before the test of m_suspended, so the leaving that ends a step out is itself shown
  // and its row taken off the stack.
  if (!entering && m_stepOut.load()) {
    Clear(m_stepOut);
    Clear(m_suspended);
  }
  if (m_suspended.load()) return;
  script::ELang_Script* script = debug_snapshot::CurrentScript(state);
  const script::EL_TreeDump* listing = ListingOf(script);
  std::vector<std::string> lines;
  // Between bars no script runs: the last listing stays shown.
  const bool refill = listing && listing != m_shown;
  if (refill) {
    lines = IndentedLines(*listing);
    m_shown = listing;
  }
  std::vector<debug_snapshot::Row> locals, arguments;
  if (script) {
    locals = debug_snapshot::Locals(state, *script);
    arguments = debug_snapshot::Arguments(state, *script);
  }
  // Everything is captured by value, and the bar fields are read now on the worker. By the time
  // the call runs, the state may have moved on.
  Post([this, refill, lines = std::move(lines), locals = std::move(locals), arguments = std::move(arguments),
        fields = debug_snapshot::Fields(state), function, entering] {
    if (refill) {
      m_code->clear();
      for (const auto& line : lines) m_code->addItem(QString::fromStdString(line));
    }
    ShowRows(m_locals, locals, false);
    ShowRows(m_arguments, arguments, false);
    ShowFields(fields);
    // The innermost call is row 0. takeItem hands over ownership of the row, so it is deleted
    // here; on an empty list it gives null, and the delete does nothing.
    if (entering)
      m_stack->insertItem(0, QString::fromStdString(function));
    else
      delete m_stack->takeItem(0);
  });
}

void Dlg_Debugger::OnReturn(script::EL_RunState& state, script::EL_Word*) {
  if (m_suspended.load()) return;
  script::ELang_Script* script = debug_snapshot::CurrentScript(state);
  std::vector<debug_snapshot::Row> locals;
  if (script) locals = debug_snapshot::Locals(state, *script);
  // The list is rebuilt with its names rather than updated in place, so it doesn't depend on which
  // rows were there before.
  Post([this, locals = std::move(locals)] { ShowRows(m_locals, locals, false); });
}

void Dlg_Debugger::OnError() {
  if (m_suspended.load()) return;
  // The flag is set before the post, because PaintFlags reads it rather than receiving a value.
  // OnNewBar follows the same order.
  Set(m_shortfall);
  Post([this] { PaintFlags(); });
}

void Dlg_Debugger::OnNewBar() {
  if (m_suspended.load()) return;
  Set(m_newBar);
  Post([this] { PaintFlags(); });
}
