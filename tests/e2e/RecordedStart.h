// A stand-in for Briefwart beside a copied Linkwart, which records the arguments it is started with.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

class TempProgramFolder;

namespace recorded_start {

// Writes the stand-in as "Briefwart" into the folder. Each start records its arguments, each ended by a
// NUL byte, in a file "*.call" of its own (written under another name and renamed, so a reader never
// sees half a file), then stays alive until release() (30 s at most), so a Linkwart that waited for it
// would overrun the time the tests allow it.
void install(const TempProgramFolder& folder);
// Lets every stand-in of the folder end.
void release(const TempProgramFolder& folder);

// The "*.call" files of the folder, and the arguments one of them holds.
QStringList callFiles(const QString& dir);
QList<QByteArray> readCall(const QString& path);

} // namespace recorded_start
