#pragma once
// Installs the quote export in the terminal: the start-up services "quote
// server" (the DDE quote server) and "quote exporter" (made after the
// instruments are loaded, its configuration read before its listener
// starts; stopped at shut-down), and the main frame's command
// "Экспорт котировок по DDE", which makes the window once and shows it on
// each use.
namespace quote_export {

void InstallQuoteExport();

}  // namespace quote_export
