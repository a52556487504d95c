#pragma once

/// Wires the screens of every subsystem into the program and runs it; returns the exit code.
int RunTillbook();
