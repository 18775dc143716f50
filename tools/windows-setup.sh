#!/usr/bin/env bash
# Builds the Windows setup BriefwartSetup-<version>.exe from a deployed program folder (Briefwart.exe,
# Linkwart.exe, the DLLs, audio\ ...) with makensis and data/windows/setup.nsi. The version is the one of
# the project's CMakeLists.txt; the setup's icon is drawn from ui/assets/app.svg.
#
#   tools/windows-setup.sh PROGRAM_FOLDER OUTPUT_FOLDER
#
# Prints the setup's path as its last line. Everything in the program folder goes into the setup, so the
# folder must hold the programs only: settings files (config.ini and what belongs to it) end the build.
set -euo pipefail
cd "$(dirname "$0")/.."
source tools/packages.sh
ensure_packages nsis librsvg2-bin python3

[ $# -eq 2 ] || { echo "usage: $0 PROGRAM_FOLDER OUTPUT_FOLDER" >&2; exit 2; }
program=$(cd "$1" && pwd)
mkdir -p "$2"
out=$(cd "$2" && pwd)

for needed in Briefwart.exe Linkwart.exe; do
    [ -f "$program/$needed" ] || { echo "$program lacks $needed" >&2; exit 1; }
done
if find "$program" -iname 'config.ini*' -o -iname 'password*' | grep -q .; then
    echo "$program holds settings (config.ini or a password file); a program folder for the setup holds none" >&2
    exit 1
fi

version=$(sed -n -E 's/^project\(Briefwart VERSION ([0-9]+(\.[0-9]+)*).*/\1/p' CMakeLists.txt)
[ -n "$version" ] || { echo "no version in CMakeLists.txt" >&2; exit 1; }
setup=$out/BriefwartSetup-$version.exe
work=$out/setup-build
rm -rf "$work"
mkdir -p "$work"

# The icon: the program's picture in the sizes the shell shows, each stored as PNG.
sizes=(16 24 32 48 64 256)
for size in "${sizes[@]}"; do
    rsvg-convert -w "$size" -h "$size" ui/assets/app.svg -o "$work/icon-$size.png"
done
python3 - "$work/briefwart.ico" "${sizes[@]/#/$work/icon-}" << 'PYTHON'
import struct, sys
target, pictures = sys.argv[1], [p + ".png" for p in sys.argv[2:]]
data = [open(p, "rb").read() for p in pictures]
header = struct.pack("<HHH", 0, 1, len(data))
offset = len(header) + 16 * len(data)
entries = b""
for blob in data:
    width, height = struct.unpack(">II", blob[16:24])
    entries += struct.pack("<BBBBHHII", width % 256, height % 256, 0, 0, 1, 32, len(blob), offset)
    offset += len(blob)
open(target, "wb").write(header + entries + b"".join(data))
PYTHON

# What the setup installs and its uninstaller removes, file by file, so that the uninstaller leaves every
# file it did not bring (config.ini, its lock file) where it is.
# files.txt lists them for the setup's tests, one relative path a line.
python3 - "$program" "$work/files.nsh" "$work/files.txt" << 'PYTHON'
import os, sys
program, target, manifest = sys.argv[1], sys.argv[2], sys.argv[3]
folders = {}
for root, dirs, files in os.walk(program):
    dirs.sort()
    relative = os.path.relpath(root, program)
    relative = "" if relative == "." else relative
    folders[relative] = sorted(files)
def windows(relative):
    return "$INSTDIR" + "".join("\\" + part for part in relative.split(os.sep) if part)
for relative, files in folders.items():
    for name in files + relative.split(os.sep):
        if any(c in name for c in '"$`\r\n'):
            sys.exit("a name the setup cannot carry: %r" % os.path.join(relative, name))
lines = ["!macro BriefwartInstallFiles"]
for relative, files in folders.items():
    lines.append('    SetOutPath "%s"' % windows(relative))
    lines += ['    File "%s"' % os.path.join(program, relative, name) for name in files]
lines += ["!macroend", "", "!macro BriefwartRemoveFiles"]
for relative, files in folders.items():
    lines += ['    Delete "%s\\%s"' % (windows(relative), name) for name in files]
# Deepest folders first; a folder that holds anything else stays.
for relative in sorted((r for r in folders if r), key=lambda r: -r.count(os.sep)):
    lines.append('    RMDir "%s"' % windows(relative))
lines.append("!macroend")
open(target, "w", encoding="utf-8").write("\n".join(lines) + "\n")
paths = sorted(os.path.join(relative, name) for relative, files in folders.items() for name in files)
open(manifest, "w", encoding="utf-8").write("".join(p + "\n" for p in paths))
PYTHON

started=$SECONDS
makensis -V2 -INPUTCHARSET UTF8 -DBRIEFWART_VERSION="$version" -DBRIEFWART_FILES="$work/files.nsh" \
    -DBRIEFWART_ICON="$work/briefwart.ico" -DBRIEFWART_OUTFILE="$setup" data/windows/setup.nsi
echo "setup built in $((SECONDS - started)) s, $(($(stat -c %s "$setup") / 1024)) KiB" >&2
echo "$setup"
