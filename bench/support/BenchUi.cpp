/*
 * Drives a modal dialog without an event loop: show it, run the script if one is set, hide it and
 * return the dialog's result.
 */
#include "BenchUi.h"

#include <QDialog>
#include <cstdlib>

int BenchUi::runModal(QDialog &dialog)
{
    dialog.show();
    if (script)
        script(dialog);
    dialog.hide();
    return dialog.result();
}

void BenchUi::endProgram() { std::abort(); }
