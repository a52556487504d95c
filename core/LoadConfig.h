#pragma once

#include <functional>

/// Reads the Config row into AppContext, with the lock, version and exchange-rate checks.
/// False when the row cannot be opened; may end the program (blocked system, required update).
bool LoadConfig();

/// Opens the configuration editor modally; LoadConfig calls it when the exchange rate is 0.
/// The configuration editor installs itself here.
void SetConfigEditorOpener(std::function<void()> opener);
