# A global class, known to other scripts only through the class cache.
class_name Tally
extends RefCounted

var total := 0


func add(amount: int) -> Tally:
	total += amount
	return self
