// A scanned code, the scale prefix and the weight length come from the scanner and the
// configuration; the split must keep the code's characters and give a quantity of four places.
#include "FuzzInput.h"
#include "ScaleLabel.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzInput in(data, size);
    const int weightLength = int(int8_t(in.byte()));
    const QString prefix = in.text();
    const QString code = in.rest();
    const ScannedCode s = SplitScaleLabel(code, prefix, weightLength);
    if (s.itemCode.size() > code.size())
        std::abort();
    if (s.qty.isNegative() || !s.qty.fits(38, Decimal::QtyScale))
        std::abort();
    return 0;
}
