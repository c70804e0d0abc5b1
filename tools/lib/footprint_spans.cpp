#include "daubwell_tools/footprint_spans.h"

#include <algorithm>
#include <cmath>

#include "span_coverage.h"

namespace daubwell_tools {

namespace {

// Fields of a record, by position.
constexpr int ROW = 0;
constexpr int X_FIRST = 1;
constexpr int X_LAST = 2;
constexpr int QUAD_A = 3;
constexpr int QUAD_B = 4;
constexpr int QUAD_C = 5;
constexpr int CENTER_X = 6;

// The three coefficients of a record's form as a quadratic in u = X - p_origin, X the column's centre, and a bound of
// the form's magnitude over p_span columns from the origin.
struct LocalForm {
	double quadratic;
	double linear;
	double constant;
	double magnitude;
};

LocalForm local_form(const double *p_record, double p_origin, double p_span) {
	const double a = p_record[QUAD_A];
	const double twice_b = p_record[QUAD_B] + p_record[QUAD_B];
	const double c = p_record[QUAD_C];
	const double d = p_origin - p_record[CENTER_X];
	const double reach = std::fabs(d) > std::fabs(d + p_span) ? std::fabs(d) : std::fabs(d + p_span);
	return { a, (a * d) * 2.0 + twice_b, (a * d + twice_b) * d + c,
		(a * reach + std::fabs(twice_b)) * reach + std::fabs(c) };
}

// Narrows [r_first, r_last], the columns of p_record where its dab may have the least form, to those where
// p_neighbour's form is not certainly below it: elsewhere, whatever rounding does, the rasteriser's evaluation of the
// neighbour's form is strictly less, so the dab cannot be the nearest. The difference of the two forms is a
// quadratic in the column (linear for dabs of one shape); it is solved with room for rounding in the forms, their
// expansion and the roots. Where the dab may be the nearest on both sides of a gap (a dab larger than its
// neighbour), nothing is narrowed.
void narrow_by_neighbour(const double *p_record, const double *p_neighbour, double &r_first, double &r_last) {
	const double first = p_record[X_FIRST];
	const double span = p_record[X_LAST] - first;
	const LocalForm own = local_form(p_record, first + 0.5, span);
	const LocalForm other = local_form(p_neighbour, first + 0.5, span);
	const double quadratic = own.quadratic - other.quadratic;
	const double linear = own.linear - other.linear;
	// The difference may be this far above its computed value and the neighbour still not certainly below.
	const double constant = (own.constant - other.constant) -
			(FORM_ERROR_PER_MAGNITUDE * (own.magnitude + other.magnitude) + FORM_ERROR_FLOOR);
	// The dab may be the nearest where quadratic u^2 + linear u + constant <= 0: from low to high.
	double low = -INFINITY;
	double high = INFINITY;
	if (quadratic == 0.0) {
		if (linear > 0.0) {
			high = -constant / linear;
		} else if (linear < 0.0) {
			low = -constant / linear;
		} else if (constant > 0.0) {
			r_last = r_first - 1.0;
			return;
		} else {
			return;
		}
	} else if (quadratic > 0.0) {
		const double discriminant = linear * linear - (4.0 * quadratic) * constant;
		const double scale = linear * linear + std::fabs((4.0 * quadratic) * constant);
		if (!(std::fabs(discriminant) > DOUBLE_ROOT_SHARE * scale)) {
			return;
		}
		if (discriminant < 0.0) {
			r_last = r_first - 1.0;
			return;
		}
		const double root = std::sqrt(discriminant);
		const double half_sum = linear >= 0.0 ? -0.5 * (linear + root) : -0.5 * (linear - root);
		if (half_sum == 0.0) {
			return;
		}
		const double one = half_sum / quadratic;
		const double another = constant / half_sum;
		low = one < another ? one : another;
		high = one < another ? another : one;
	} else {
		return;
	}
	const double column_low = std::floor((first + low) - (SPLIT_SLACK_PIXELS + std::fabs(low) * SPLIT_SLACK_PER_PIXEL));
	if (column_low > r_first) {
		r_first = column_low;
	}
	const double column_high =
			std::ceil((first + high) + (SPLIT_SLACK_PIXELS + std::fabs(high) * SPLIT_SLACK_PER_PIXEL));
	if (column_high < r_last) {
		r_last = column_high;
	}
}

// Whether the dab's records could reach into the region; false only where they certainly do not.
bool may_reach(const Dab &p_dab, const PixelRegion &p_region) {
	const double radius = p_dab.radius_x > p_dab.radius_y ? p_dab.radius_x : p_dab.radius_y;
	const double reach = radius * REACH_PER_RADIUS + REACH_PIXELS +
			(std::fabs(p_dab.center_x) + std::fabs(p_dab.center_y) + radius) * REACH_PER_MAGNITUDE;
	return p_dab.center_x + reach >= (double)p_region.x &&
			p_dab.center_x - reach <= (double)p_region.x + (double)p_region.width &&
			p_dab.center_y + reach >= (double)p_region.y &&
			p_dab.center_y - reach <= (double)p_region.y + (double)p_region.height;
}

} // namespace

bool append_footprint_spans(const std::vector<Dab> &p_dabs, const CanvasSize &p_canvas, std::vector<double> &r_spans) {
	if (p_canvas.width < 1 || p_canvas.height < 1) {
		return false;
	}
	return append_footprint_spans_in(p_dabs, PixelRegion{ 0, 0, p_canvas.width, p_canvas.height }, r_spans);
}

bool append_footprint_spans_in(
		const std::vector<Dab> &p_dabs, const PixelRegion &p_region, std::vector<double> &r_spans) {
	for (const Dab &dab : p_dabs) {
		if (validate_dab(dab) != nullptr) {
			return false;
		}
	}
	if (p_region.width < 1 || p_region.height < 1) {
		return true;
	}
	// Every dab's own records within the region, in dab order. The canvas ends where the region does; its start is
	// cut below.
	const CanvasSize region_end{ int32_t(int64_t(p_region.x) + p_region.width),
		int32_t(int64_t(p_region.y) + p_region.height) };
	const double region_x = (double)p_region.x;
	const double region_y = (double)p_region.y;
	std::vector<double> records;
	for (const Dab &dab : p_dabs) {
		if (!may_reach(dab, p_region)) {
			continue;
		}
		const size_t first_new = records.size();
		size_t kept = first_new;
		append_dab_spans(dab, region_end, records);
		for (size_t i = first_new; i < records.size(); i += SPAN_FIELDS) {
			double *record = &records[i];
			if (record[ROW] < region_y || record[X_LAST] < region_x) {
				continue;
			}
			if (record[X_FIRST] < region_x) {
				record[X_FIRST] = region_x;
			}
			std::copy(record, record + SPAN_FIELDS, records.begin() + kept);
			kept += SPAN_FIELDS;
		}
		records.resize(kept);
	}
	// By row; within a row in dab order, which the stable sort keeps, so that ties go to the earlier dab.
	std::vector<size_t> order(records.size() / SPAN_FIELDS);
	for (size_t i = 0; i < order.size(); i++) {
		order[i] = i;
	}
	std::stable_sort(order.begin(), order.end(), [&](size_t p_left, size_t p_right) {
		return records[p_left * SPAN_FIELDS + ROW] < records[p_right * SPAN_FIELDS + ROW];
	});

	std::vector<double> least_form;
	std::vector<int64_t> owner; // a record index, or -1 where no record of the row reaches
	size_t group_start = 0;
	while (group_start < order.size()) {
		const double row = records[order[group_start] * SPAN_FIELDS + ROW];
		size_t group_end = group_start;
		double first = records[order[group_start] * SPAN_FIELDS + X_FIRST];
		double last = records[order[group_start] * SPAN_FIELDS + X_LAST];
		while (group_end < order.size() && records[order[group_end] * SPAN_FIELDS + ROW] == row) {
			first = std::min(first, records[order[group_end] * SPAN_FIELDS + X_FIRST]);
			last = std::max(last, records[order[group_end] * SPAN_FIELDS + X_LAST]);
			group_end++;
		}
		const size_t columns = size_t(last - first) + 1;
		// Every form within a record is finite, so the first record to reach a column takes it.
		least_form.assign(columns, INFINITY);
		owner.assign(columns, -1);
		for (size_t k = group_start; k < group_end; k++) {
			const double *record = &records[order[k] * SPAN_FIELDS];
			// Only where neither neighbouring dab of the row is certainly nearer can this one be the nearest.
			double x_first = record[X_FIRST];
			double x_last = record[X_LAST];
			if (k > group_start) {
				narrow_by_neighbour(record, &records[order[k - 1] * SPAN_FIELDS], x_first, x_last);
			}
			if (k + 1 < group_end) {
				narrow_by_neighbour(record, &records[order[k + 1] * SPAN_FIELDS], x_first, x_last);
			}
			// The rasteriser's own evaluation, so that the least form here is the least form there, to the bit.
			const double quad_b_twice = record[QUAD_B] + record[QUAD_B];
			size_t column = size_t(x_first - first);
			for (double x = x_first; x <= x_last; x += 1.0, column++) {
				const double form = daubwell::distance_form(
						(x + 0.5) - record[CENTER_X], record[QUAD_A], quad_b_twice, record[QUAD_C]);
				if (form < least_form[column]) {
					least_form[column] = form;
					owner[column] = int64_t(order[k]);
				}
			}
		}
		size_t run_start = 0;
		while (run_start < columns) {
			const int64_t run_owner = owner[run_start];
			size_t run_end = run_start + 1;
			while (run_end < columns && owner[run_end] == run_owner) {
				run_end++;
			}
			if (run_owner >= 0) {
				const double *record = &records[size_t(run_owner) * SPAN_FIELDS];
				r_spans.insert(r_spans.end(),
						{ row, first + (double)run_start, first + (double)(run_end - 1), record[QUAD_A], record[QUAD_B],
								record[QUAD_C], record[CENTER_X] });
			}
			run_start = run_end;
		}
		group_start = group_end;
	}
	return true;
}

PixelRegion footprint_region(const std::vector<Dab> &p_dabs, const CanvasSize &p_canvas) {
	double row_first = INFINITY;
	double row_last = -INFINITY;
	double column_first = INFINITY;
	double column_last = -INFINITY;
	std::vector<double> records;
	for (const Dab &dab : p_dabs) {
		records.clear();
		append_dab_spans(dab, p_canvas, records);
		for (size_t i = 0; i < records.size(); i += SPAN_FIELDS) {
			row_first = std::min(row_first, records[i + ROW]);
			row_last = std::max(row_last, records[i + ROW]);
			column_first = std::min(column_first, records[i + X_FIRST]);
			column_last = std::max(column_last, records[i + X_LAST]);
		}
	}
	if (!(row_first <= row_last)) {
		return {};
	}
	return { int32_t(column_first), int32_t(row_first), int32_t(column_last - column_first) + 1,
		int32_t(row_last - row_first) + 1 };
}

} // namespace daubwell_tools
