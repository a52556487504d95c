#pragma once

/// The screens of the other subsystems, as the main window and the login open them. A command
/// whose screen is not registered stays disabled.
void RegisterScreens();

/// Wires the screens of every subsystem into the program and runs it; returns the exit code.
int RunTillbook();
