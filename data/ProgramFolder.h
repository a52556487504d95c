#pragma once

#include <QString>

/// The program's own folder, where the workstation files (OfficeIP.txt, Route.rt, Export,
/// refitter) and the report files live: the executable's folder unless a test points it elsewhere.
[[nodiscard]] QString ProgramFolder();
void SetProgramFolder(const QString &folder);

/// A file in the program folder.
[[nodiscard]] QString ProgramFile(const QString &name);
