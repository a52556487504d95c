// The route file and OfficeIP.txt are written by hand on each workstation: any text must either
// parse or be refused with a RouteFileError, never crash.
#include "FuzzInput.h"
#include "RouteFile.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString text = FuzzInput(data, size).rest();
    try {
        const QList<RouteEntry> entries = ParseRouteFile(text);
        for (const RouteEntry &e : entries) {
            // Every entry the parser accepts can be written back and read again unchanged.
            const RouteEntry again = ParseRouteLine(e.DisplayName + u':' + e.DataSource + u'\\' + e.Catalog);
            if (!(again == e))
                std::abort();
        }
    } catch (const RouteFileError &) {
    }
    (void)ParseOfficeServer(text);
    return 0;
}
