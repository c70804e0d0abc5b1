#include "daubwell_tools/row_envelope.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "daubwell_tools/dab_spans.h"

using namespace daubwell_tools;

namespace {

// The owner of every column by brute force: the item of least evaluated form, ties to the lower order; -1 where no
// item reaches.
std::vector<int64_t> brute_force_owners(const std::vector<RowItem> &p_items, int64_t p_columns) {
	std::vector<int64_t> owners(size_t(p_columns), -1);
	std::vector<double> least(size_t(p_columns), INFINITY);
	for (size_t i = 0; i < p_items.size(); i++) {
		for (double x = p_items[i].first; x <= p_items[i].last; x += 1.0) {
			const double form = item_form(p_items[i], x);
			const size_t column = size_t(x);
			const bool earlier_tie = form == least[column] && owners[column] >= 0 &&
					p_items[size_t(owners[column])].order > p_items[i].order;
			if (form < least[column] || earlier_tie) {
				least[column] = form;
				owners[column] = int64_t(i);
			}
		}
	}
	return owners;
}

// Random squared distances of every kind the footprints make: dabs (ellipses, some of one shape), lines through the
// row (a slab's form, a square), constants, copies of one form, on random stretches of columns.
TEST(RowEnvelope, EveryColumnGoesToItsLeastFormItem) {
	std::mt19937_64 random(20261231);
	std::uniform_real_distribution<double> unit(0.0, 1.0);
	const int64_t columns = 300;
	size_t compared = 0;
	for (int trial = 0; trial < 3000; trial++) {
		std::vector<RowItem> items;
		const int count = 1 + int(random() % 12);
		const double shared_a = 0.001 + unit(random) * 0.05;
		for (int k = 0; k < count; k++) {
			RowItem item;
			const double first = std::floor(unit(random) * columns);
			const double last = std::floor(first + unit(random) * (columns - first));
			item.first = first;
			item.last = last < columns - 1 ? last : columns - 1;
			item.order = uint32_t(k);
			item.center_x = std::floor(unit(random) * columns) + (trial % 3 == 0 ? 0.5 : unit(random));
			switch (random() % 5) {
				case 0: // a dab of the row's shared shape: quad_b² <= quad_a·quad_c, as for any ellipse
					item.quad_a = shared_a;
					item.quad_c = unit(random);
					item.quad_b = (unit(random) - 0.5) * 2.0 * std::sqrt(item.quad_a * item.quad_c);
					break;
				case 1: // a dab of its own shape
					item.quad_a = 0.0005 + unit(random) * 0.1;
					item.quad_c = unit(random) * 1.3;
					item.quad_b = (unit(random) - 0.5) * 2.0 * std::sqrt(item.quad_a * item.quad_c);
					break;
				case 2: { // a line's form: a square in the column
					const double slope = unit(random) * 0.2;
					const double cross = (unit(random) - 0.5) * 4.0;
					item.quad_a = slope * slope;
					item.quad_b = slope * cross;
					item.quad_c = cross * cross;
					break;
				}
				case 3: // a constant, as a slab along the row gives
					item.quad_c = trial % 7 == 0 ? 0.0 : unit(random);
					break;
				default: // a copy of an earlier item: ties everywhere
					if (k > 0) {
						const RowItem &earlier = items[random() % items.size()];
						item.quad_a = earlier.quad_a;
						item.quad_b = earlier.quad_b;
						item.quad_c = earlier.quad_c;
						item.center_x = earlier.center_x;
					}
					break;
			}
			items.push_back(item);
		}
		const std::vector<int64_t> owners = brute_force_owners(items, columns);
		std::vector<RowItem> resolved = items;
		RowEnvelopeScratch scratch;
		std::vector<double> spans = { 9.0 };
		append_row_envelope(7.0, resolved, scratch, spans);
		ASSERT_EQ(spans[0], 9.0) << "appends";
		std::vector<int64_t> found(size_t(columns), -1);
		for (size_t r = 1; r < spans.size(); r += SPAN_FIELDS) {
			ASSERT_EQ(spans[r], 7.0);
			// Records left to right, neighbours of one element joined.
			if (r > 1) {
				ASSERT_LT(spans[r - SPAN_FIELDS + 2], spans[r + 1]) << "trial " << trial;
			}
			for (double x = spans[r + 1]; x <= spans[r + 2]; x += 1.0) {
				int64_t owner = -1;
				for (size_t i = 0; i < items.size(); i++) {
					if (items[i].quad_a == spans[r + 3] && items[i].quad_b == spans[r + 4] &&
							items[i].quad_c == spans[r + 5] && items[i].center_x == spans[r + 6] &&
							x >= items[i].first && x <= items[i].last) {
						owner = int64_t(i);
						break; // copies share their coefficients: the earliest stands for them
					}
				}
				found[size_t(x)] = owner;
			}
		}
		for (int64_t x = 0; x < columns; x++) {
			int64_t expected = owners[size_t(x)];
			// Copies of one form are one owner as far as the records show.
			if (expected >= 0) {
				for (size_t i = 0; i < items.size(); i++) {
					const RowItem &a = items[i];
					const RowItem &b = items[size_t(expected)];
					if (a.quad_a == b.quad_a && a.quad_b == b.quad_b && a.quad_c == b.quad_c &&
							a.center_x == b.center_x && double(x) >= a.first && double(x) <= a.last) {
						expected = int64_t(i);
						break;
					}
				}
			}
			ASSERT_EQ(found[size_t(x)], expected) << "trial " << trial << ", column " << x;
			compared += expected >= 0;
		}
	}
	EXPECT_GT(compared, 300000u);
}

} // namespace
