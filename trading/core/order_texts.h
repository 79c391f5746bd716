#pragma once
// The texts that tell the client how an order ended: the result of a status
// code (the order dialog's log and the automatic orders' fault box) and the
// reason a server refused an automatic order outright (the header status).
// Russian, as shown; the English twins stay beside them in the source.
#include <string>

namespace trading {

// 13 margin, 14 too close, 15 timed out, -11 no reply, -4 market closed,
// -3 instrument, -2 account or lots; any other code: try again later.
std::string OrderResultText(int status);

// By the session's last status: 6 no rights, 7/10 no autotrading at all,
// 8/11 not for this kind of account, 9/12 not for this account; any other
// "Код ошибки = N".
std::string OrderRefusalText(int lastStatus);

}  // namespace trading
