#include "Startup.h"

#include "Ui.h"

#include <QTextStream>

int RunTillbook()
{
    QTextStream(stderr) << "Tillbook: the database is ready; the start-up screen is not built yet.\n";
    return 0;
}
