/*
 * Installs a shell script in Briefwart's place and reads back the arguments it was started with.
 * Call install() before the start and release() once a record is there; callFiles() gives bare
 * names, to which the caller adds the folder before readCall().
 */
#include "RecordedStart.h"

#include "TempProgramFolder.h"

#include <QDir>
#include <QFile>

namespace recorded_start {

namespace {

const char* const kStandIn = R"(#!/bin/sh
dir=$(dirname "$0")
tmp=$(mktemp "$dir/args.XXXXXX")
for a in "$@"; do printf '%s\0' "$a" >> "$tmp"; done
mv "$tmp" "$tmp.call"
n=0
while [ ! -e "$dir/release" ] && [ $n -lt 600 ]; do sleep 0.05; n=$((n+1)); done
)";

} // namespace

void install(const TempProgramFolder& folder)
{
    folder.writeFile("Briefwart", kStandIn);
    QFile::setPermissions(QString::fromStdString(folder.dir()) + "Briefwart",
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

void release(const TempProgramFolder& folder) { folder.writeFile("release", ""); }

QStringList callFiles(const QString& dir)
{
    return QDir(dir).entryList({QStringLiteral("*.call")}, QDir::Files, QDir::Name);
}

QList<QByteArray> readCall(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QList<QByteArray> args = f.readAll().split('\0');
    // For example "a\0\0" splits into "a", "" and "": the last goes, the empty argument stays.
    args.removeLast(); // after the last terminator
    return args;
}

} // namespace recorded_start
