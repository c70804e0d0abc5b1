# Uses the global class Tally (scripts/lib/tally.gd) by its class_name.
extends RefCounted


static func run() -> int:
	var tally := Tally.new().add(2).add(40)
	print("tally=%d" % tally.total)
	return 0 if tally.total == 42 else 1
