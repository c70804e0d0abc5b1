#include "daubwell_tools/row_envelope.h"

#include <algorithm>
#include <cmath>

#include "span_coverage.h"

namespace daubwell_tools {

namespace {

using Run = RowEnvelopeScratch::Run;

// An item's form as a quadratic in u = column - p_first over p_span columns, and a bound of its magnitude there.
struct LocalForm {
	double quadratic;
	double linear;
	double constant;
	double magnitude;
};

LocalForm local_form(const RowItem &p_item, double p_first, double p_span) {
	const double a = p_item.quad_a;
	const double twice_b = p_item.quad_b + p_item.quad_b;
	const double c = p_item.quad_c;
	const double d = (p_first + 0.5) - p_item.center_x;
	const double reach = std::fabs(d) > std::fabs(d + p_span) ? std::fabs(d) : std::fabs(d + p_span);
	return { a, (a * d) * 2.0 + twice_b, (a * d + twice_b) * d + c,
		(a * reach + std::fabs(twice_b)) * reach + std::fabs(c) };
}

// Columns around the roots of the difference of two forms, where its sign is not certain: up to two zones, in u.
struct UncertainZones {
	int count; // -1: every column
	double low[2];
	double high[2];
};

void add_zone(UncertainZones &r_zones, double p_root, double p_width) {
	const double width = p_width + (ROOT_SLACK_PIXELS + std::fabs(p_root) * ROOT_SLACK_PER_PIXEL);
	r_zones.low[r_zones.count] = p_root - width;
	r_zones.high[r_zones.count] = p_root + width;
	r_zones.count++;
}

// Where quadratic u^2 + linear u + constant may be within p_error of 0; elsewhere its sign is that of the exact
// difference of the two evaluated forms.
UncertainZones uncertain_zones(double p_quadratic, double p_linear, double p_constant, double p_error) {
	UncertainZones zones{ 0, { 0.0, 0.0 }, { 0.0, 0.0 } };
	if (p_quadratic == 0.0) {
		if (p_linear == 0.0) {
			if (!(std::fabs(p_constant) > p_error)) {
				zones.count = -1;
			}
			return zones;
		}
		add_zone(zones, -p_constant / p_linear, p_error / std::fabs(p_linear));
		return zones;
	}
	const double discriminant = p_linear * p_linear - (4.0 * p_quadratic) * p_constant;
	const double scale = p_linear * p_linear + std::fabs((4.0 * p_quadratic) * p_constant);
	if (!(std::fabs(discriminant) > DOUBLE_ROOT_SHARE * scale)) {
		zones.count = -1;
		return zones;
	}
	if (discriminant < 0.0) {
		// No root: the least magnitude is at the vertex.
		if (!(-discriminant / (4.0 * std::fabs(p_quadratic)) > p_error)) {
			zones.count = -1;
		}
		return zones;
	}
	const double root = std::sqrt(discriminant);
	const double half_sum = p_linear >= 0.0 ? -0.5 * (p_linear + root) : -0.5 * (p_linear - root);
	const double one = half_sum / p_quadratic;
	const double another = p_constant / half_sum;
	// Within this of a root the difference may be below the error; between close roots, the depth between them.
	const double separation = root / std::fabs(p_quadratic);
	double width = (2.0 * p_error) / root;
	if (width + width > separation) {
		const double depth = std::sqrt(p_error / std::fabs(p_quadratic));
		width = width > depth ? width : depth;
	}
	width = width + separation * ROOT_SLACK_PER_PIXEL;
	add_zone(zones, one < another ? one : another, width);
	add_zone(zones, one < another ? another : one, width);
	return zones;
}

// Adds p_run after the runs so far, joined to the last one when it goes on with the same owner.
void push_run(std::vector<Run> &r_runs, double p_first, double p_last, uint32_t p_item) {
	if (p_first > p_last) {
		return;
	}
	if (!r_runs.empty() && r_runs.back().item == p_item && r_runs.back().last + 1.0 == p_first) {
		r_runs.back().last = p_last;
		return;
	}
	r_runs.push_back(Run{ p_first, p_last, p_item });
}

// Columns p_first to p_last, held by item p_held and reached by the later item p_new: each goes to p_new where its
// form is strictly less.
void split_overlap(const std::vector<RowItem> &p_items, uint32_t p_held, uint32_t p_new, double p_first, double p_last,
		std::vector<Run> &r_runs) {
	const RowItem &held = p_items[p_held];
	const RowItem &challenger = p_items[p_new];
	const double span = p_last - p_first;
	const LocalForm held_form = local_form(held, p_first, span);
	const LocalForm new_form = local_form(challenger, p_first, span);
	const double error = FORM_ERROR_PER_MAGNITUDE * (held_form.magnitude + new_form.magnitude) + FORM_ERROR_FLOOR;
	const double quadratic = new_form.quadratic - held_form.quadratic;
	const double linear = new_form.linear - held_form.linear;
	const double constant = new_form.constant - held_form.constant;
	UncertainZones zones = uncertain_zones(quadratic, linear, constant, error);
	if (zones.count < 0) {
		zones = UncertainZones{ 1, { 0.0, 0.0 }, { span, 0.0 } };
	}
	// Whole columns, in u, from 0 to span: [low, high] compared column by column.
	double zone_low[2];
	double zone_high[2];
	int zone_count = 0;
	for (int z = 0; z < zones.count; z++) {
		double low = std::floor(zones.low[z]);
		double high = std::ceil(zones.high[z]);
		if (low < 0.0) {
			low = 0.0;
		}
		if (high > span) {
			high = span;
		}
		if (!(low <= high)) {
			continue;
		}
		if (zone_count > 0 && low <= zone_high[zone_count - 1] + 1.0) {
			if (high > zone_high[zone_count - 1]) {
				zone_high[zone_count - 1] = high;
			}
			continue;
		}
		zone_low[zone_count] = low;
		zone_high[zone_count] = high;
		zone_count++;
	}
	double column = p_first;
	for (int z = 0; z <= zone_count; z++) {
		// A stretch up to the zone, where the difference's sign is certain and the same throughout.
		const double stretch_last = z < zone_count ? p_first + zone_low[z] - 1.0 : p_last;
		if (column <= stretch_last) {
			const double u = column - p_first;
			const bool taken = (quadratic * u + linear) * u + constant < 0.0;
			push_run(r_runs, column, stretch_last, taken ? p_new : p_held);
			column = stretch_last + 1.0;
		}
		if (z == zone_count) {
			break;
		}
		for (const double zone_last = p_first + zone_high[z]; column <= zone_last; column += 1.0) {
			const bool taken = item_form(challenger, column) < item_form(held, column);
			push_run(r_runs, column, column, taken ? p_new : p_held);
		}
	}
}

// Resolves a cluster of overlapping items, taken in element order, into runs.
void resolve_cluster(const std::vector<RowItem> &p_items, RowEnvelopeScratch &r_scratch) {
	std::vector<uint32_t> &cluster = r_scratch.cluster;
	std::sort(cluster.begin(), cluster.end(), [&](uint32_t p_left, uint32_t p_right) {
		if (p_items[p_left].order != p_items[p_right].order) {
			return p_items[p_left].order < p_items[p_right].order;
		}
		return p_items[p_left].first < p_items[p_right].first;
	});
	std::vector<Run> &runs = r_scratch.runs;
	std::vector<Run> &next = r_scratch.next_runs;
	runs.clear();
	for (const uint32_t index : cluster) {
		const RowItem &item = p_items[index];
		next.clear();
		double column = item.first; // the item's first column not yet placed
		for (const Run &run : runs) {
			if (run.last < item.first || run.first > item.last) {
				if (run.first > item.last && column <= item.last) {
					push_run(next, column, item.last, index);
					column = item.last + 1.0;
				}
				push_run(next, run.first, run.last, run.item);
				continue;
			}
			if (column < run.first) {
				push_run(next, column, run.first - 1.0, index);
			}
			push_run(next, run.first, item.first - 1.0, run.item);
			const double overlap_first = run.first > item.first ? run.first : item.first;
			const double overlap_last = run.last < item.last ? run.last : item.last;
			if (p_items[run.item].order == item.order) {
				push_run(next, overlap_first, overlap_last, run.item);
			} else {
				split_overlap(p_items, run.item, index, overlap_first, overlap_last, next);
			}
			push_run(next, item.last + 1.0, run.last, run.item);
			column = overlap_last + 1.0;
		}
		push_run(next, column, item.last, index);
		runs.swap(next);
	}
}

// Appends one record, joined to the row's last record when it goes on with the same element.
void emit(std::vector<double> &r_spans, size_t p_row_start, double p_row, double p_first, double p_last,
		const RowItem &p_item, uint32_t &r_last_order) {
	if (r_spans.size() > p_row_start && r_last_order == p_item.order && r_spans[r_spans.size() - 5] + 1.0 == p_first) {
		r_spans[r_spans.size() - 5] = p_last;
		return;
	}
	r_spans.insert(
			r_spans.end(), { p_row, p_first, p_last, p_item.quad_a, p_item.quad_b, p_item.quad_c, p_item.center_x });
	r_last_order = p_item.order;
}

} // namespace

void narrow_by_neighbour(const RowItem &p_item, const RowItem &p_neighbour, double &r_first, double &r_last) {
	const double first = p_item.first;
	const double span = p_item.last - first;
	const LocalForm own = local_form(p_item, first, span);
	const LocalForm other = local_form(p_neighbour, first, span);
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

double item_form(const RowItem &p_item, double p_column) {
	return daubwell::distance_form(
			(p_column + 0.5) - p_item.center_x, p_item.quad_a, p_item.quad_b + p_item.quad_b, p_item.quad_c);
}

void append_row_envelope(
		double p_row, std::vector<RowItem> &p_items, RowEnvelopeScratch &r_scratch, std::vector<double> &r_spans) {
	// Items apart from each other in the order given or its reverse, as a path's slabs mostly are: each is its own
	// record, joined to the one before where one element goes on.
	bool ascending = true;
	bool descending = true;
	for (size_t i = 1; i < p_items.size(); i++) {
		ascending = ascending && p_items[i].first > p_items[i - 1].last;
		descending = descending && p_items[i].last < p_items[i - 1].first;
	}
	if (ascending || descending) {
		const size_t row_start = r_spans.size();
		uint32_t last_order = 0;
		for (size_t i = 0; i < p_items.size(); i++) {
			const RowItem &item = p_items[ascending ? i : p_items.size() - 1 - i];
			emit(r_spans, row_start, p_row, item.first, item.last, item, last_order);
		}
		return;
	}
	// Items by first column, the index breaking ties: columns are below 2^31 and a row holds fewer than 2^32 items.
	std::vector<uint64_t> &by_first = r_scratch.by_first;
	by_first.clear();
	for (size_t i = 0; i < p_items.size(); i++) {
		by_first.push_back((uint64_t(p_items[i].first) << 32) | uint64_t(i));
	}
	std::sort(by_first.begin(), by_first.end());
	const size_t row_start = r_spans.size();
	uint32_t last_order = 0;
	size_t k = 0;
	while (k < by_first.size()) {
		const uint32_t head = uint32_t(by_first[k] & 0xffffffffu);
		double cluster_last = p_items[head].last;
		size_t end = k + 1;
		while (end < by_first.size() && p_items[uint32_t(by_first[end] & 0xffffffffu)].first <= cluster_last) {
			const double last = p_items[uint32_t(by_first[end] & 0xffffffffu)].last;
			if (last > cluster_last) {
				cluster_last = last;
			}
			end++;
		}
		if (end == k + 1) {
			emit(r_spans, row_start, p_row, p_items[head].first, p_items[head].last, p_items[head], last_order);
		} else {
			r_scratch.cluster.clear();
			for (size_t c = k; c < end; c++) {
				r_scratch.cluster.push_back(uint32_t(by_first[c] & 0xffffffffu));
			}
			resolve_cluster(p_items, r_scratch);
			for (const Run &run : r_scratch.runs) {
				emit(r_spans, row_start, p_row, run.first, run.last, p_items[run.item], last_order);
			}
		}
		k = end;
	}
}

} // namespace daubwell_tools
