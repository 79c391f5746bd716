#!/usr/bin/env bash
# The registration pages and the payment dialogs through corvant-uiprobe:
# the application page's missing-data box and its read-only run after
# start-up, the questionnaire's password check, the agreement's one tick per
# rule, the demo form's checks, "Регистрация..." enabled in the login
# dialog; deposit, withdrawal and the change of password against
# corvant-dealer.
set -euo pipefail
source "$(dirname "$0")/lib/dealer_uiprobe.sh" "$1"
export LC_ALL=ru_RU.UTF-8 2>/dev/null || true
rules="$CORVANT_TEST_DATA_DIR/account/rules3.xml"
run() { kept "$uiprobe" "$@" | tr -d '\r'; }

# The bank details page repeats a payment order's cells, each framed empty.
out=$(run dialog reg-bank --dump)
for cell in "Вид оп." "Наз.пл." "Код" "Срок пл." "Очер.пл." "Рез.поле"; do
  grep -qF -- "$(printf -- '-1\tlabel\t%s\t' "$cell")" <<<"$out" || fail "no cell label $cell: $out"
done
[ "$(grep -c $'^-1\tQFrame\t\t' <<<"$out")" = 6 ] || fail "not six empty cells: $out"

out=$(run dialog reg-personal --do "check 1052" --do "press 1021")
expect "missing data" "$out" '^box: .* \| Вы не сможете зарегистрироваться, не указав ФИО/Полное наименование, адрес, реквизиты паспорта -> ok$'
[ "$(grep -c '^box:' <<<"$out")" -eq 1 ] || fail "not one box: $out"
refuse "missing data" "$out" '^result='
out=$(run dialog reg-personal --do "check 1052" --do "press 1021" --started --dump)
expect "read-only" "$out" '^result=1001$'
expect "read-only name" "$out" $'^1066\tedit\t.*\t0\t0\t0$'
expect "read-only forward" "$out" $'^1021\tbutton\t.*\t1\t0$'

out=$(run dialog reg-questionnaire --do "set 1000 a" --do "set 1005 b" --do "press 1019")
expect "mismatch first" "$out" '\| Пароль для online системы не совпадает! -> ok$'
refuse "mismatch first" "$out" 'ЛОГИН'
out=$(run dialog reg-agreement --params "$rules" --do "check 1052" --do "press 1019" --do "check 1052" \
      --do "press 1019" --do "check 1052" --do "press 1019")
expect "three rules" "$out" '^result=1001$'
out=$(run dialog reg-agreement --params "$rules" --do "check 1052" --do "press 1019" --do "press 1019")
expect "each rule ticked" "$out" 'поставите подпись!'
refuse "each rule ticked" "$out" '^result='
out=$(run dialog reg-agreement --do "check 1052" --do "press 1019")
expect "no rules" "$out" '^result=1001$'

out=$(run dialog reg-demo --do "press 1")
expect "demo login" "$out" '\| Пожалуйста введите логин -> ok$'
out=$(run dialog reg-demo --do "set 1003 newbie" --do "press 1")
expect "demo empty password" "$out" '\| Пожалуйста введите пароль -> ok$'
refuse "demo empty password" "$out" '^result='
out=$(run dialog reg-demo --do "set 1003 newbie" --do "set 1002 pw" --do "set 1005 pq" --do "press 1")
expect "demo second entry" "$out" '\| Пожалуйста введите пароль еще раз -> ok$'
refuse "demo second entry" "$out" '^result='
# Typing stops at the logon record's 19 characters (longer values and
# characters the server cannot store: tests/registration_ui).
out=$(run dialog reg-demo --do "set 1003 abcdefghijklmnopqrstu" --do "set 1002 pw" --do "set 1005 pw" --do "press 1" --dump)
expect "demo login cut at typing" "$out" $'^1003\tedit\tabcdefghijklmnopqrs\t'
out=$(run dialog reg-demo --do "set 1003 newbie" --do "set 1002 pw" --do "set 1005 pw" --do "press 1")
expect "demo" "$out" '^result=1$'
out=$(run dialog login --dump)
expect "register button" "$out" $'^1057\tbutton\tРегистрация\\.\\.\\.\t.*\t1\t1\t0$'

cat > "$work/data.dealer" <<'DATA'
account 1001 s3cr3t number=123456 kind=2 access=0
account 1002 s3cr3t number=123457 kind=2 access=0
account 1003 s3cr3t number=123458 kind=2 access=0
account 1004 s3cr3t number=123459 kind=2 access=0
account 1005 s3cr3t number=123460 kind=2 access=0
instrument 1 EUR/USD pips=0.0001 bid=1.0850 ask=1.0853 lot=100000 margin=1000
balance 1001 5000
user 1001 id=1 name=1001 lname="Иванов" fname="Иван" email=ivan@example.org aphone=123
query 47 params=77.000000 status=0 count=1 hex=fbffffff
query 46 params=5.000000 silent
query 46 params=6.000000 count=0
DATA
start_dealer "$work/data.dealer"
s=(--port "$port" --password s3cr3t)

out=$(run deposit "${s[@]}" --login 1001 --do "set 1000 100,5" --do "press 1" --dump)
expect "deposit sent" "$(log_value '/deposit: login=1001/p')" 'amount=100\.500000$'
expect "deposit box" "$out" '\| Заявка на внесение средств принята\. Теперь Вам следует'
expect "deposit account off" "$out" $'^1002\tcombo\t.*\t0\t0$'
expect "deposit amount off" "$out" $'^1000\tedit\t.*\t0\t0$'
expect "deposit ok off" "$out" $'^1\tbutton\tВнести\t.*\t0\t0$'
expect "deposit close" "$out" $'^2\tbutton\tЗакрыть\t'
out=$(run deposit "${s[@]}" --login 1002 --do "set 1000 abc" --do "press 1" --dump)
expect "not a number" "$out" '\| Please enter a number\. -> ok$'
expect "not a number stays" "$out" $'^1\tbutton\tВнести\t.*\t1\t0$'
# Amounts the payment forms cannot print are refused as the forms refuse
# them (below one kopeck they would print 0-00), and nothing goes to the
# dealer: its log then shows only the next deposit of that login.
for amount in -5 1e308 0 1e-320 0.004 0,009 999999999.9996; do
  out=$(run deposit "${s[@]}" --login 1004 --do "set 1000 $amount" --do "press 1" --dump)
  expect "deposit $amount refused" "$out" '\| Please enter a number\. -> ok$'
  expect "deposit $amount stays" "$out" $'^1\tbutton\tВнести\t.*\t1\t0$'
done
run deposit "${s[@]}" --login 1004 --do "set 1000 7" --do "press 1" >/dev/null
expect "deposit after refusals" "$(log_value '/deposit: login=1004/p')" 'amount=7\.000000$'
[ "$(grep -c 'deposit: login=1004' "$work/dealer.log")" -eq 1 ] || fail "a refused deposit was sent"
# Fractions of a kopeck go neither out nor onto the form: the amount is
# rounded half up as typed, and the edit shows what was sent.
out=$(run deposit "${s[@]}" --login 1005 --do "set 1000 0,015" --do "press 1" --dump)
expect "deposit in whole kopecks" "$(log_value '/deposit: login=1005/p')" 'amount=0\.020000$'
expect "deposit shows the kopecks sent" "$out" $'^1000\tedit\t0\.02\t'
out=$(run deposit "${s[@]}" --login 1002 --timeout 500 --do "set 1000 5" --do "press 1" --dump)
expect "silence" "$out" '\| Ответ брокера не получен: заявка на внесение средств могла быть принята\. Проверьте состояние счета\. -> ok$'
expect "silence sends once" "$out" $'^1\tbutton\tВнести\t.*\t0\t0$'
expect "silence outcome" "$out" '^code=-10 outcome=unknown$'
out=$(run deposit "${s[@]}" --login 1002 --do "set 1000 6" --do "press 1")
expect "no record" "$out" '\| Ошибка\. Нет связи\. -> ok$'

out=$(run withdraw "${s[@]}" --login 1003 --do "set 1000 77" --do "press 1" --dump)
expect "whole balance" "$out" $'^1001\ttext\tОшибка\\. С Вашего счета можно снять только весь остаток\\.\t.*\t1\t'
refuse "whole balance" "$out" '^box:'
out=$(run withdraw "${s[@]}" --login 1001 --do "set 1000 1000" --do "press 1" --dump)
expect "withdrawn" "$(log_value '/withdraw: login=1001/p')" 'amount=1000\.000000 result=0$'
expect "withdrawn text" "$out" $'^1001\ttext\tСнятие средств прошло успешно\\.'
run withdraw "${s[@]}" --login 1001 --do "set 1000 1.005" --do "press 1" >/dev/null
expect "withdrawal in whole kopecks" "$(log_value '/withdraw: login=1001 amount=1\./p')" 'amount=1\.010000 result=0$'
out=$(run withdraw "${s[@]}" --login 1002 --do "set 1000 0.004" --do "press 1" --dump)
expect "withdrawal below a kopeck refused" "$out" '\| Please enter a number\. -> ok$'
! grep -q 'withdraw: login=1002' "$work/dealer.log" || fail "a withdrawal below a kopeck was sent"

out=$(run change-password "${s[@]}" --login 1001 --do "press 1021")
expect "cancel" "$out" '^changed=0 '
out=$(run change-password "${s[@]}" --login 1001 --do "set 1005 donotchan" --do "set 1006 donotchan" --do "press 1019")
expect "changed" "$out" '\| User info was successfully updated\. -> ok$'
expect "kept" "$out" '^changed=1 logon password kept$'
expect "old password" "$out" '^again logon: ok$'
[ "$(grep -c 'query 118' "$work/dealer.log")" -eq 1 ] || fail "not one query 118"
echo "uiprobe account: ok"
