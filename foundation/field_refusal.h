#pragma once
// The boxes that refuse what was typed into a field name the field and
// quote what it holds, as the connection settings do, around the short text
// the trader knows from every dialog ("Неверная цена", "Введите целое
// число.", "Введите число."): with several fields on a form, the box alone
// tells which one to mend.
#include <string>

// A field's name in the dialog's words, as a Russian/English pair.
struct FieldName {
  const char* ru;
  const char* en;
};

// "Неверная цена в поле «Стоп»: «1.O800»."; for an empty field
// "Неверная цена в поле «Цена ордера»: цена не указана."
std::string WrongPriceText(FieldName field, const std::string& typed);
// "Поле «№ группы»: «12a» — не целое число. Введите целое число."; for an
// empty field "Поле «№ группы» пусто. Введите целое число."
std::string NoWholeNumberText(FieldName field, const std::string& typed);
// "Поле «Период»: «abc» — не число. Введите число."; for an empty field
// "Поле «Период» пусто. Введите число."
std::string NoNumberText(FieldName field, const std::string& typed);
