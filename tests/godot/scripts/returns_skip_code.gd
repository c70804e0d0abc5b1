# Fails with CTest's skip code, which must still count as a failure.
extends RefCounted


static func run() -> int:
	return 77
