#pragma once
// The one way the order window opens: with the trading right only, and only
// on an instrument there is to trade.
#include <cstdint>

#include "trading/ui/dlg_order.h"

class QWidget;

// Opens the order window (amount 0: one lot; instrument 0: the default
// one). Without the trading right it shows "У Вас нет прав на заключение
// сделок" and opens nothing; null then, and when there is no instrument.
Dlg_Order* OpenOrderDialog(QWidget* parent, int instrument, long long amount, bool sell, bool pending,
                           int tradeToClose);
// The same over given services (the harness runs no data manager).
Dlg_Order* OpenOrderDialog(QWidget* parent, int instrument, long long amount, bool sell, bool pending,
                           int tradeToClose, trading::OrderTicketContext context, OrderDialogFeeds feeds);

// Makes manual strategy orders open the order window (on the GUI thread,
// whichever thread the strategy runs on), with the "StratOrder" sound.
void InstallOrderDialogOpener();
