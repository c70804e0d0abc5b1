#pragma once

// The dabs of one call as one footprint: span records that do not overlap.
//
// Within one call of blend_spans the first record that reaches a pixel claims it, even where its dab then leaves the
// pixel unpainted (beyond the pixel's jittered edge). Dabs laid down one after the other would let each dab's rim
// claim pixels deep inside the next. Here every pixel goes to the dab whose distance form is least at its centre,
// ties to the earlier dab: the edge jitter belongs to the pixel, not the dab, so that dab paints the pixel if any
// dab of the call can.

#include <cstddef>
#include <vector>

#include "daubwell_tools/dab_spans.h"

namespace daubwell_tools {

// Appends, row by row from the top and left to right within a row, one record per run of pixels that go to the same
// dab, with that dab's coefficients for the row. The pixels are exactly those of the dabs' own records
// (append_dab_spans), so a single dab gets its own records. Dabs before p_first_emitted take part but add no
// records: a stroke painted a segment a call passes the last dabs of the earlier segments there, which keeps the
// pixels nearer to them out of the new segment. Answers false and appends nothing when a dab is refused by
// validate_dab or the canvas is not at least 1 x 1.
bool append_footprint_spans(const std::vector<Dab> &p_dabs, const CanvasSize &p_canvas, std::vector<double> &r_spans,
		size_t p_first_emitted = 0);

} // namespace daubwell_tools
