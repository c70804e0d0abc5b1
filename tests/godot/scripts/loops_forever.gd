extends RefCounted


static func run() -> int:
	var turns := 0
	while true:
		turns += 1
	return turns
