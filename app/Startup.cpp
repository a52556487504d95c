#include "Startup.h"

#include "Main.h"
#include "MainCommands.h"

#include <QApplication>

namespace {

/// The screens of the other subsystems, as the main window and the login open them. A command
/// whose screen is not registered here stays disabled.
void RegisterScreens()
{
}

} // namespace

int RunTillbook()
{
    RegisterScreens();
    Main();
    return QApplication::exec();
}
