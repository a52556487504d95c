/*
 * The newest host built becomes Instance; its destructor clears it only while it is still current.
 */
#include "MainWindowHost.h"

namespace {
MainWindowHost *open = nullptr;
}

MainWindowHost *MainWindowHost::Instance() { return open; }

MainWindowHost::MainWindowHost() { open = this; }

MainWindowHost::~MainWindowHost()
{
    if (open == this)
        open = nullptr;
}
