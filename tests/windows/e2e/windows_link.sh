#!/usr/bin/env bash
# The enrolment link opened the Windows way under wine, on a virtual display: LinkwartSetup.exe --install
# registers the deployed folder's Linkwart.exe for vavurevadedoda:// links in the prefix's user classes;
# "start" hands the link to the shell (ShellExecuteEx), which runs the registered command; Linkwart.exe starts
# Briefwart.exe's add-account dialog, which shows the link's account (read by OCR, see windows_count.sh);
# "Ja" (Enter) stores the account, whose password is sealed, and Enter acknowledges the success message.
#   windows_link.sh DEPLOYED-PROGRAM-FOLDER
# Exit code 77 (skipped) only where a tool is missing or the virtual display cannot start.
set -euo pipefail
# shellcheck source=tests/windows/e2e/wine_lib.sh
source "$(dirname "$0")/wine_lib.sh"
wine_e2e_start "$1" import convert tesseract python3

"$wine" "$work/program/LinkwartSetup.exe" --install </dev/null >"$work/setup.log" 2>&1 || fail "LinkwartSetup.exe --install failed"
command=$("$wine" reg query 'HKCU\Software\Classes\vavurevadedoda\shell\open\command' /ve 2>/dev/null | tr -d '\r')
grep -qF "\"$(windows_path "$work/program/Linkwart.exe")\" \"%1\"" <<<"$command" \
    || fail "the registered command is not the folder's Linkwart.exe: $command"
echo "ok: LinkwartSetup.exe registered the folder's Linkwart.exe"
# Windows merges the user's classes into HKEY_CLASSES_ROOT, where the shell looks a scheme up; wine 8 does
# not, so the key LinkwartSetup wrote is copied there as it stands.
"$wine" reg export 'HKCU\Software\Classes\vavurevadedoda' "$(windows_path "$work/user.reg")" /y >/dev/null 2>&1 \
    || fail "the registration cannot be exported"
iconv -f UTF-16 -t UTF-8 "$work/user.reg" | sed 's/^\[HKEY_CURRENT_USER\\Software\\Classes\\/[HKEY_CLASSES_ROOT\\/' |
    iconv -f UTF-8 -t UTF-16 >"$work/classes.reg"
"$wine" reg import "$(windows_path "$work/classes.reg")" >/dev/null 2>&1 || fail "the registration cannot be merged"
wineserver -w

cat >"$work/run.sh" <<'INNER'
set -u
source "$WINE_E2E_LIB"
on_wine_display "$@"
sleep 1
"$wine" start "$ENROL_LINK" >"$work/start.log" 2>&1 || fail "start could not open the link: $(cat "$work/start.log")"
dialog=$(await_named_window 'Account hinzufügen') || fail "the add-account dialog did not open"
await_text "$dialog" dialog 'mail.example.org/notify'
grep -q 'Soll der oben genannte Account nun angelegt werden' "$work/dialog.txt" || fail "the dialog does not ask its question"
# Enter presses "Ja", the dialog's default button, as in the Linux test. (Under wine on icewm a click
# into a window that has an owner has no effect, a plain Qt dialog's alike; see the README.)
xdotool windowfocus --sync "$dialog" sleep 0.3 key --clearmodifiers Return
# The success message: a second window of the same caption.
box=""
for _ in $(seq 1 300); do
    for w in $(xdotool search --onlyvisible --name '^Account hinzufügen$' 2>/dev/null); do
        [ "$w" != "$dialog" ] && box=$w
    done
    [ -n "$box" ] && break
    sleep 0.1
done
[ -n "$box" ] || fail_on_screen "no success message after \"Ja\""
xdotool windowfocus --sync "$box" sleep 0.3 key --clearmodifiers Return
await '[ -z "$(xdotool search --onlyvisible --name "^Account hinzufügen\$" 2>/dev/null)" ]' 300 \
    || fail "the dialog stays after the success message"
INNER
run_on_display "$work/run.sh" "$work" "$wine"
config=$work/program/config.ini
[ -f "$config" ] || fail "no config.ini in the program folder"
grep -qx 'acc0_user=user' <(tr -d '\r' <"$config") || fail "the account's user is not stored: $(cat "$config")"
grep -qx 'acc0_url=https://mail.example.org/notify' <(tr -d '\r' <"$config") || fail "the account's address is not stored"
grep -q '^acc0_pass=bwp1:' <(tr -d '\r' <"$config") || fail "the password is not stored sealed"
echo "ok: \"Ja\" stored the account with its password sealed"
