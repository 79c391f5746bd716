#include "trading/core/order_texts.h"

#include "foundation/localized_text.h"
#include "platform/text/text.h"

namespace trading {

std::string OrderResultText(int status) {
  switch (status) {
    case 13:
      return LocalizedText("Недостаточно свободных средств", "Not enough usable margin.");
    case 14:
      return LocalizedText("Предложенная Вами цена по отложенному ордеру слишком близка к рыночной",
                           "You GTC order is close to the market price.");
    case 15:
      return LocalizedText("Время истекло.", "Timed out.");
    case -11:
      return LocalizedText("Нет ответа от брокера.", "Can not receive broker's response.");
    case -4:
      return LocalizedText("Рынок закрыт.", "Market is closed.");
    case -3:
      return LocalizedText("Неверный актив.", "Invalid assets.");
    case -2:
      return LocalizedText("Неверный номер счета или количество лотов", "Invalid account or number of lots");
    default:
      return LocalizedText("Ошибка. Попробуйте еще раз позже.", "Error. Try later.");
  }
}

std::string OrderRefusalText(int lastStatus) {
  switch (lastStatus) {
    case 6:
      return LocalizedText("Нет прав", "You are not authorized");
    case 7:
    case 10:
      return LocalizedText("Автоторговля запрещена в системе", "No autotrading is allowed");
    case 8:
    case 11:
      return LocalizedText("Автоторговля запрещена для данного типа счетов",
                           "Autotrading is not allowed for this type of accounts");
    case 9:
    case 12:
      return LocalizedText("Автоторговля запрещена для данного аккаунта", "Autotrading for this account is disallowed");
    default:
      return platform::text::FormatC("%s = %d", LocalizedText("Код ошибки", "Error code").c_str(), lastStatus);
  }
}

}  // namespace trading
