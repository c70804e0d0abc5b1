#pragma once

// The least distance form along one row of pixels: which of several candidate records owns each column.
//
// Within one call of blend_spans the first record that reaches a pixel claims it, so a footprint made of several
// elements (dabs, the pieces of a path stroke) must hand each pixel to exactly one of them: the one whose form, as
// the rasteriser evaluates it, is least there, ties to the earlier element. Deciding that pixel by pixel costs a
// comparison per pixel and candidate. Here the difference of two forms, a quadratic in the column, is solved with
// room for rounding: only the few columns around its roots are compared one by one, and each stretch between them,
// where the sign of the difference is certain, takes the owner that sign gives.

#include <cstdint>
#include <vector>

namespace daubwell_tools {

// One element's candidate columns on a row and its record there. Its form is a squared distance: never below 0 in
// exact arithmetic (quad_b² <= quad_a·quad_c), so that an evaluation below 0, read as 0, is rounding.
struct RowItem {
	double first = 0.0; // columns, whole numbers, first <= last
	double last = 0.0;
	double quad_a = 0.0;
	double quad_b = 0.0;
	double quad_c = 0.0;
	double center_x = 0.0;
	uint32_t order = 0; // the element's place in the footprint: ties go to the lower; an element's items do not overlap
};

// Bounds of the rounding in comparing two forms along a row: a share of the forms' magnitudes, and a floor for forms
// near 0 (generous: every step of an evaluated form and of its expansion is rounded once, within 2^-53 of its
// magnitude). The zone round a root is widened by ROOT_SLACK_PIXELS and ROOT_SLACK_PER_PIXEL of its distance and
// of the distance between the roots, for the rounding of the root itself; where the roots are ill-conditioned (a
// near-double root, within DOUBLE_ROOT_SHARE of the discriminant's terms), every column is compared. A dab's columns
// narrowed by a neighbour's are widened by SPLIT_SLACK_PIXELS and a share of their distance.
constexpr double FORM_ERROR_PER_MAGNITUDE = 0x1p-48;
constexpr double FORM_ERROR_FLOOR = 0x1p-1000;
constexpr double ROOT_SLACK_PIXELS = 0x1p-20;
constexpr double ROOT_SLACK_PER_PIXEL = 0x1p-20;
constexpr double SPLIT_SLACK_PIXELS = 1.0;
constexpr double SPLIT_SLACK_PER_PIXEL = 0x1p-20;
constexpr double DOUBLE_ROOT_SHARE = 0x1p-20;

// Reused buffers, so that a footprint's rows allocate once.
struct RowEnvelopeScratch {
	std::vector<uint64_t> by_first;
	std::vector<uint32_t> cluster;
	struct Run {
		double first;
		double last;
		uint32_t item;
	};
	std::vector<Run> runs;
	std::vector<Run> next_runs;
};

// Narrows [r_first, r_last], the columns of a dab's item where it may have the least form, to those where
// p_neighbour's form is not certainly below it: elsewhere, whatever rounding does, the rasteriser's evaluation of the
// neighbour's form is strictly less, so the dab cannot be the nearest. Where the dab may be the nearest on both sides
// of a gap (a dab larger than its neighbour), nothing is narrowed.
void narrow_by_neighbour(const RowItem &p_item, const RowItem &p_neighbour, double &r_first, double &r_last);

// The rasteriser's evaluation of an item's form at column p_column.
double item_form(const RowItem &p_item, double p_column);

// Appends the records of row p_row, left to right: every column of any item goes to the item with the least
// evaluated form there (ties to the lower order), one record per run of neighbouring columns with the same owner.
// p_items may come in any order; it is reordered.
void append_row_envelope(
		double p_row, std::vector<RowItem> &p_items, RowEnvelopeScratch &r_scratch, std::vector<double> &r_spans);

} // namespace daubwell_tools
