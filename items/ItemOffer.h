#pragma once

/// The condition on `VwWhItem` that makes an item of a warehouse sellable at the till and in the
/// pickers: enabled (1, or -1 as older data stores "true"), with a price and a cost above 0.
/// Written with plain comparisons so that the planner can estimate it: a page of a million-item
/// warehouse then walks the code index instead of starting parallel workers.
inline constexpr const char *OfferedItem = " Enabled in (1, -1) and Price > 0 and Cost > 0";
