/*
 * Registers two start-up services and the command that opens the export window. The exporter's
 * starter publishes the exporter through SetCurrent, where ShowWindow finds it. The stop function
 * undoes this in order: the window goes first because it holds a reference to the exporter, then
 * the published pointer, then the exporter.
 */
#include "export/ui/quote_export_commands.h"

#include <QApplication>
#include <QPointer>
#include <memory>

#include "data/client_data.h"
#include "export/core/dde_quote_service.h"
#include "export/core/quote_exporter.h"
#include "export/ui/dlg_quote_export.h"
#include "platform/paths/paths.h"
#include "shell/core/app_profile.h"
#include "shell/ui/main_frame.h"
#include "shell/ui/marlo_app.h"

namespace quote_export {

namespace {

// The run's window, made at the first use of the command; deleted when the
// application quits, before the exporter stops.
QPointer<Dlg_QuoteExport>& Window() {
  // A QPointer turns null when its window is deleted, so the deletes at aboutToQuit and in the
  // exporter's stop function can both run: the later one deletes null.
  static QPointer<Dlg_QuoteExport> window;
  return window;
}

void ShowWindow() {
  QuoteExporter* exporter = QuoteExporter::Current();
  if (!exporter) return;
  if (!Window()) {
    Window() = new Dlg_QuoteExport(*exporter);
    QObject::connect(qApp, &QCoreApplication::aboutToQuit, [] { delete Window().data(); });
  }
  Window()->show();
  Window()->raise();
  Window()->activateWindow();
}

}  // namespace

void InstallQuoteExport() {
  CMarloApp::SetServiceStarter("quote server", [](platform::ui::WindowHandle main) -> CMarloApp::ServiceStop {
    DdeQuoteService::Global().Init(main);
    return [] { DdeQuoteService::Global().Stop(); };
  });
  CMarloApp::SetServiceStarter("quote exporter", [](platform::ui::WindowHandle) -> CMarloApp::ServiceStop {
    ServerSettings servers;
    ProxySettings proxy;
    ReadProfile(servers, proxy);
    auto exporter = std::make_shared<QuoteExporter>(ClientData::instance().Instruments(), servers.addresses[0],
                                                    platform::paths::ProgramFolder() / "export.cfg");
    // Loaded before it is published, so the window cannot open on an unfilled table.
    exporter->LoadConfig();
    QuoteExporter::SetCurrent(exporter.get());
    return [exporter]() mutable {
      delete Window().data();
      QuoteExporter::SetCurrent(nullptr);
      exporter.reset();
    };
  });
  CMainFrame::SetCommandRunner(frame_cmd::kDdeExport, [](QWidget*) { ShowWindow(); }, false);
}

}  // namespace quote_export
