extends RefCounted


static func run() -> int:
	return 0
