# Does not compile: a String assigned to an int.
extends RefCounted


static func run() -> int:
	var count: int = 0
	count = "three"
	return count
