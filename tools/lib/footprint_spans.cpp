#include "daubwell_tools/footprint_spans.h"

#include <algorithm>
#include <cstdint>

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

// The distance form at the centre of column p_x, in the rasteriser's own operations and order, so that the least
// form here is the least form there, to the bit.
double distance_form_at(const double *p_record, double p_x) {
	const double t = (p_x + 0.5) - p_record[CENTER_X];
	double p = t * p_record[QUAD_A];
	p = p + (p_record[QUAD_B] + p_record[QUAD_B]);
	p = p * t;
	p = p + p_record[QUAD_C];
	return p > 0.0 ? p : 0.0;
}

} // namespace

bool append_footprint_spans(const std::vector<Dab> &p_dabs, const CanvasSize &p_canvas, std::vector<double> &r_spans,
		size_t p_first_emitted) {
	if (p_canvas.width < 1 || p_canvas.height < 1) {
		return false;
	}
	for (const Dab &dab : p_dabs) {
		if (validate_dab(dab) != nullptr) {
			return false;
		}
	}
	// Every dab's own records, and the dab each came from.
	std::vector<double> records;
	std::vector<size_t> record_dab;
	for (size_t dab = 0; dab < p_dabs.size(); dab++) {
		append_dab_spans(p_dabs[dab], p_canvas, records);
		record_dab.resize(records.size() / SPAN_FIELDS, dab);
	}
	// By row; within a row in dab order, which the stable sort keeps, so that ties go to the earlier dab.
	std::vector<size_t> order(record_dab.size());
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
		least_form.assign(columns, 0.0);
		owner.assign(columns, -1);
		for (size_t k = group_start; k < group_end; k++) {
			const double *record = &records[order[k] * SPAN_FIELDS];
			size_t column = size_t(record[X_FIRST] - first);
			for (double x = record[X_FIRST]; x <= record[X_LAST]; x += 1.0, column++) {
				const double form = distance_form_at(record, x);
				if (owner[column] < 0 || form < least_form[column]) {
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
			if (run_owner >= 0 && record_dab[size_t(run_owner)] >= p_first_emitted) {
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

} // namespace daubwell_tools
