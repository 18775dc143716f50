#!/usr/bin/env bash
# Makes the program folder a Windows user gets from a Windows build: Briefwart.exe, Linkwart.exe,
# LinkwartSetup.exe, the sounds in audio\, the audio module in lib\, every DLL the programs and their
# plugins load (Qt, the MP3 decoder, OpenSSL's two DLLs, which the program opens at run time) and Qt's
# Windows platform plugin, native style and German texts; every file stripped. The folder is made afresh.
#   tools/windows/deploy.sh BUILD-DIR OUTPUT-DIR QTBASE-PREFIX QTMULTIMEDIA-PREFIX MPG123-PREFIX OPENSSL-PREFIX
set -euo pipefail
[ $# -eq 6 ] || { sed -n 's/^#   //p' "$0" >&2; exit 2; }
build=$1 out=$2 qtbase=$3 qtmultimedia=$4 mpg123=$5 openssl=$6
host=x86_64-w64-mingw32
programs=$build/bin

rm -rf "$out"
mkdir -p "$out/lib" "$out/plugins/platforms" "$out/plugins/styles" "$out/translations"
cp "$programs/Briefwart.exe" "$programs/Linkwart.exe" "$programs/LinkwartSetup.exe" "$out/"
cp -r "$programs/audio" "$out/"
cp "$programs"/lib/*.dll "$out/lib/"
cp "$qtbase/plugins/platforms/qwindows.dll" "$out/plugins/platforms/"
cp "$qtbase/plugins/styles/qwindowsvistastyle.dll" "$out/plugins/styles/"
cp "$mpg123/bin/libmpg123-0.dll" "$openssl/bin/libssl-3-x64.dll" "$openssl/bin/libcrypto-3-x64.dll" "$out/"
# Qt's own texts (message box buttons, file dialog) in German, as on Linux.
cp /usr/share/qt6/translations/qtbase_de.qm "$out/translations/"
printf '[Paths]\r\nPrefix=.\r\nPlugins=plugins\r\nTranslations=translations\r\n' > "$out/qt.conf"

# The DLLs each file imports, followed from file to file. A DLL found in none of the folders below is
# the system's own (KERNEL32.dll, ...); the mingw runtime's folders are among them, so a file that needs
# the C++ runtime as a DLL takes it along.
search=("$qtbase/bin" "$qtmultimedia/bin" "$mpg123/bin" "$openssl/bin" /usr/lib/gcc/$host/*-posix
    "/usr/$host/lib")
imports() { "$host-objdump" -p "$1" | sed -n 's/^\tDLL Name: //p'; }
find_dll()
{
    local dir match
    for dir in "${search[@]}"; do
        match=$(find "$dir" -maxdepth 1 -iname "$1" -print -quit 2>/dev/null)
        [ -n "$match" ] && { echo "$match"; return 0; }
    done
    return 1
}
queue=()
while IFS= read -r -d '' file; do queue+=("$file"); done < <(find "$out" \( -name '*.exe' -o -name '*.dll' \) -print0)
declare -A seen
while [ ${#queue[@]} -gt 0 ]; do
    file=${queue[0]}
    queue=("${queue[@]:1}")
    for dll in $(imports "$file"); do
        key=${dll,,}
        [ -z "${seen[$key]:-}" ] || continue
        seen[$key]=1
        [ -e "$out/$dll" ] && continue
        source=$(find_dll "$dll") || continue
        cp "$source" "$out/"
        queue+=("$out/$(basename "$source")")
    done
done

find "$out" \( -name '*.exe' -o -name '*.dll' \) -exec "$host-strip" --strip-unneeded {} +
echo "program folder: $out ($(du -sh "$out" | cut -f1))"
find "$out" -type f | sed "s|^$out/||" | sort
