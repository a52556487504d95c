#pragma once

/// The program's entry: reads the workstation files into AppContext and shows the start-up
/// screen. Ends the program when the office server's address is not defined.
void Main();
