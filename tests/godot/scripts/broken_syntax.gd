# Does not compile: an operator without its right operand.
extends RefCounted


static func run() -> int:
	var total := 1 +
	return total
