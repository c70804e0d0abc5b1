extends RefCounted
# Does not compile, on purpose: the check of the shipped GDScript must report it, or it could pass without having
# compiled anything.


func radius() -> float:
	return "fourteen"
