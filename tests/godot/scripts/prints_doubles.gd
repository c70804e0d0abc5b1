# Prints doubles as NAME=TEXT lines for the host test to read back exactly.
# The values are made exactly (arithmetic, bits): a decimal literal may parse
# to a neighbouring double.
extends RefCounted


static func run() -> int:
	var smallest_subnormal := PackedByteArray([1, 0, 0, 0, 0, 0, 0, 0]).decode_double(0)
	var largest := PackedByteArray([255, 255, 255, 255, 255, 255, 239, 127]).decode_double(0)
	var two_to_53 := float(1 << 53)
	print("sum=%s" % String.num_scientific(0.1 + 0.2))
	print("third=%s" % String.num_scientific(1.0 / 3.0))
	print("two_to_53=%s" % String.num_scientific(two_to_53))
	print("smallest_subnormal=%s" % String.num_scientific(smallest_subnormal))
	print("largest=%s" % String.num_scientific(largest))
	# var_to_str is exact too, but for doubles that are also floats (2^53).
	print("third_var_to_str=%s" % var_to_str(1.0 / 3.0))
	return 0
