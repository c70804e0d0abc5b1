#pragma once

// A footprint of elements painted as one: dabs, and the points and segments of path strokes.
//
// A path stroke is the polyline through the pointer's samples, painted by its distance in the brush's own metric
// (the ellipse of radius_x, radius_y and angle), so that every cross-section has the dab's radial profile whatever
// the samples' spacing. Its elements: a dab at every point of the path (the dab's own form serves there, at the two
// ends and round the outside of corners), and for every segment a slab, the pixels whose nearest point of the
// segment's line lies within the segment (between the two perpendiculars, in the brush metric), where the form is
// the squared normalised distance to the segment's line: a quadratic in the column. A point's dab takes only the
// pixels beyond both its segments' perpendiculars through it (the cap at an end, the wedge round the outside of a
// corner): elsewhere another point or segment of the path is nearer. Every pixel goes to the element
// with the least evaluated form, ties to the earlier one (row_envelope.h), so the least form is the squared
// normalised distance to the path, and a stroke of one sample is its dab.
//
// Pressure scales the radius per sample; a segment whose radius changes is cut into pieces of constant radius, so
// that the edge steps by at most MAX_EDGE_STEP pixels. A stroke of stamped dabs (a positive spacing, a share of the
// current radius) is the other look: its dabs' footprint, as append_footprint_spans makes it.

#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "daubwell_tools/dab_spans.h"
#include "daubwell_tools/footprint_spans.h"
#include "daubwell_tools/row_envelope.h"
#include "daubwell_tools/stroke_dabs.h"

namespace daubwell_tools {

// The largest step of a path stroke's edge where the pressure changes along a segment.
constexpr double MAX_EDGE_STEP = 0.25;
// A segment is cut into at most this many pieces: beyond, for brushes of hundreds of pixels, the step grows.
constexpr int32_t MAX_SEGMENT_PIECES = 1024;
// Stamped dabs lie at least this many pixels apart, also where the pressure is 0.
constexpr double MIN_STAMP_STEP = 0.25;
// A segment of stamped dabs that would stamp more than this many is refused: a few seconds' work in GDScript.
constexpr int32_t MAX_SEGMENT_STAMPS = 262144;
// Two slabs of one brush that turn by less than this (the cross product of their directions in units of the metric)
// leave the column or so they share to the row resolver.
constexpr double MIN_JOINT_TURN = 0x1p-10;
// Elements of one footprint beyond this are refused rather than exhausting memory.
constexpr size_t MAX_FOOTPRINT_ELEMENTS = size_t(1) << 24;
// The line two dabs of one brush share is placed with room of this many pixels and a share of its magnitudes for
// rounding, and used only where that room is at most MAX_PAIR_SLACK.
constexpr double PAIR_SLACK_PIXELS = 0x1p-10;
constexpr double MAX_PAIR_SLACK = 4.0;
// Side of the squares by which a footprint indexes its elements, so that a region costs the elements near it.
constexpr int32_t FOOTPRINT_TILE = 64;

class Footprint {
public:
	explicit Footprint(const CanvasSize &p_canvas);

	const CanvasSize &canvas() const { return canvas_; }
	size_t size() const { return elements_.size(); }

	// Appends a dab that competes with the footprint's other dabs wherever it reaches (validate_dab must accept it).
	// Answers the part of the canvas it may reach.
	PixelRegion add_dab(const Dab &p_dab);
	// Appends a path stroke's dab at a point of its path, the end of the slab element p_slab_before (or -1).
	PixelRegion add_path_point(const Dab &p_dab, int64_t p_slab_before);
	// Appends the slab of the segment from p_from to p_to (not equal) with the brush p_shape (its centre unused).
	PixelRegion add_slab(const Point &p_from, const Point &p_to, const Dab &p_shape);
	// The path point p_point is where the slab element p_slab starts: the point keeps to its side of the slab.
	void start_slab_at(size_t p_point, size_t p_slab);
	// The slab element p_after starts where p_before ends, with the same brush, turning: the two share the pixels on
	// the inside of the corner, where both are the nearest segment's slab, along their bisector, the pixels equally
	// far from both lines. Elsewhere a turn leaves them apart.
	void join_slabs(size_t p_before, size_t p_after);

	// From now on append_spans_in keeps each element's slices for later regions, as a stroke painted move by move
	// asks for the same elements again and again; they are forgotten when an element changes.
	void keep_slices() { keeps_slices_ = true; }

	// Appends the records of every element in p_region, which is cut to the canvas: rows top to bottom, runs left to
	// right, every pixel to the element of least form, one record per run of neighbouring pixels of one element.
	// Not for two threads at once on one footprint: it keeps its buffers between calls.
	void append_spans_in(const PixelRegion &p_region, std::vector<double> &r_spans) const;

private:
	struct Element {
		enum Kind : uint8_t { DAB, PATH_POINT, SLAB } kind;
		// Bounds of the element's records, before the canvas cuts them.
		double row_first;
		double row_last;
		double column_first;
		double column_last;
		// Dabs and points.
		DabRows dab_rows;
		// Path points: the slab elements ending and starting at the point, or -1.
		int64_t slab_before;
		int64_t slab_after;
		// Slabs: their joints (corners shared with the slab before and after), or -1.
		int64_t joint_before;
		int64_t joint_after;
		// Slabs: from, the segment, the brush metric applied to it and the line form's constants.
		double from_x;
		double from_y;
		double delta_x;
		double delta_y;
		double metric_delta_x; // (M d).x
		double metric_delta_y;
		double delta_form; // d·M·d
		double line_scale; // det M / d·M·d
		double line_scale_delta_y; // line_scale·dy
		double quad_a; // line_scale·dy·dy
		double reach; // |cross| at which the line form reaches the reject level
		// Dabs of the same brush as the dab before: on row y, beyond column pair_earlier_bound + pair_slope·y this
		// dab is certainly nearer than the one before, and beyond pair_later_bound + pair_slope·y the other way
		// round (both with room for their rounding). This dab's side is the right where pair_rightward.
		bool has_pair;
		bool pair_rightward;
		double pair_slope;
		double pair_earlier_bound;
		double pair_later_bound;
	};
	// Where two slabs of one brush meet at a corner: its point, the bisector's direction b = e_before - e_after for
	// the two segments' directions in units of the metric, and the turn's sign, that of cross(e_before, e_after).
	struct Joint {
		double x;
		double y;
		double bisector_x;
		double bisector_y;
		double turn;
		uint32_t slab_before;
		uint32_t slab_after;
	};
	struct RowSlice {
		double row;
		uint32_t element;
		double first;
		double last;
		double quad_a;
		double quad_b;
		double quad_c;
		double center_x;
	};

	PixelRegion index(size_t p_element);
	void append_element_slices(uint32_t p_index, double p_row_first, double p_row_last, double p_region_x,
			double p_region_last_x, std::vector<RowSlice> &r_slices) const;
	void append_kept_slices(uint32_t p_index, double p_row_first, double p_row_last, double p_region_x,
			double p_region_last_x, std::vector<RowSlice> &r_slices) const;
	void forget_slices(size_t p_element);
	void pair_with_dab_before(size_t p_dab);
	void trim_by_pairs(size_t p_dab, double p_row, double &r_first, double &r_last) const;
	void bound_point(Element &r_point) const;
	bool slab_columns(const Element &p_slab, double p_row, double &r_first, double &r_last) const;
	bool slab_domain(const Element &p_slab, double p_row, double &r_first, double &r_last) const;
	void keep_beyond(const Element &p_slab, double p_row, bool p_beyond_end, double &r_first, double &r_last) const;
	static void push_slice(
			RowSlice p_slice, double p_region_x, double p_region_last_x, std::vector<RowSlice> &r_slices);
	bool joint_share(const Joint &p_joint, bool p_of_after, double p_row, double p_first, double p_last,
			double &r_first, double &r_last) const;

	// Buffers a region's records are made in, kept so that a move allocates nothing once they have grown.
	struct Scratch {
		std::vector<uint32_t> candidates;
		std::vector<RowSlice> slices;
		std::vector<size_t> row_starts;
		std::vector<size_t> placed;
		std::vector<uint32_t> order;
		std::vector<RowItem> items;
		std::vector<RowItem> narrowed;
		RowEnvelopeScratch envelope;
	};

	// An element's slices on the whole canvas, from first_row on, and where each row's start.
	struct KeptSlices {
		double first_row = 0.0;
		std::vector<RowSlice> slices;
		std::vector<size_t> starts;
	};
	// The slices kept for later regions are dropped, all at once, beyond this many (16 MiB or so).
	static constexpr size_t MAX_KEPT_SLICES = size_t(1) << 18;

	CanvasSize canvas_;
	bool keeps_slices_ = false;
	mutable std::unordered_map<uint32_t, KeptSlices> kept_;
	mutable size_t kept_slices_ = 0;
	int32_t tiles_across_;
	mutable Scratch scratch_;
	std::vector<Element> elements_;
	std::vector<Joint> joints_;
	std::unordered_map<int64_t, std::vector<uint32_t>> tiles_;
};

// Why a stroke's brush cannot be used, or nullptr: radii within MIN_DAB_RADIUS to MAX_DAB_RADIUS, a finite angle, and
// a spacing of 0 (a path stroke) or a finite share of the radius above 0 (stamped dabs).
const char *validate_stroke_brush(double p_radius_x, double p_radius_y, double p_angle, double p_spacing);

// Builds a stroke sample by sample into a footprint.
class StrokeBuilder {
public:
	// p_footprint outlives the builder; validate_stroke_brush must accept the brush.
	StrokeBuilder(Footprint &p_footprint, double p_radius_x, double p_radius_y, double p_angle, double p_spacing);

	// Why a sample cannot be added, or nullptr: a finite position, a finite pressure of 0 or more whose radii stay
	// within MAX_DAB_RADIUS, and room in the footprint.
	const char *validate_point(double p_x, double p_y, double p_pressure) const;
	// Adds the next sample; the pressure scales the radii (0: the stroke paints nothing there). Answers the part of
	// the canvas the new piece of the stroke reaches, cut to the canvas (empty when it reaches none), or an empty
	// region and nothing added when validate_point refuses.
	PixelRegion add_point(double p_x, double p_y, double p_pressure);

private:
	void add_path_segment(const Point &p_to, double p_pressure, PixelRegion &r_region);
	void add_stamps(const Point &p_to, double p_pressure, PixelRegion &r_region);
	Dab scaled(double p_x, double p_y, double p_pressure) const;

	Footprint &footprint_;
	Dab shape_;
	double largest_radius_;
	double spacing_;
	bool started_ = false;
	Point last_;
	double last_pressure_ = 0.0;
	int64_t last_slab_ = -1; // the slab element ending at the last sample, or -1
	double last_slab_pressure_ = 0.0;
	std::vector<size_t> last_points_; // the path point elements at the last sample
	double to_next_stamp_ = 0.0;
};

// A stroke painted a pointer move at a time: the twin of the addon's DaubwellStroke. Restore add_point's region
// from the picture before the stroke, then paint there the records of spans_in: the stroke comes out byte for byte
// as if painted in one call.
class Stroke {
public:
	Stroke(const CanvasSize &p_canvas, double p_radius_x, double p_radius_y, double p_angle, double p_spacing = 0.0);
	const Footprint &footprint() const { return footprint_; }
	const char *validate_point(double p_x, double p_y, double p_pressure) const {
		return builder_.validate_point(p_x, p_y, p_pressure);
	}
	PixelRegion add_point(double p_x, double p_y, double p_pressure) {
		return builder_.add_point(p_x, p_y, p_pressure);
	}
	void append_spans_in(const PixelRegion &p_region, std::vector<double> &r_spans) const {
		footprint_.append_spans_in(p_region, r_spans);
	}

private:
	Footprint footprint_;
	StrokeBuilder builder_;
};

// The smallest region holding both, or the other when one is empty.
PixelRegion region_union(const PixelRegion &p_one, const PixelRegion &p_other);

} // namespace daubwell_tools
