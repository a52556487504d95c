/*
 * Gives the program folder: the executable's directory, or a folder set by SetProgramFolder, where
 * an empty folder restores the default.
 */
#include "ProgramFolder.h"

#include <QCoreApplication>
#include <QDir>

namespace {
QString overridden;
}

QString ProgramFolder()
{
    return overridden.isEmpty() ? QCoreApplication::applicationDirPath() : overridden;
}

void SetProgramFolder(const QString &folder) { overridden = folder; }

QString ProgramFile(const QString &name) { return QDir(ProgramFolder()).filePath(name); }
