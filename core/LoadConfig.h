#pragma once

/// Reads the Config row into AppContext, with the lock, version and exchange-rate checks.
/// False when the row cannot be opened; may end the program (blocked system, required update).
/// A rate of 0 opens the configuration editor registered as MainCommands::Config, modally.
bool LoadConfig();
