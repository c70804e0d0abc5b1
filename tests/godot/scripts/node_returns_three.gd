# A Node test: joins the tree, awaits a frame, then fails with code 3.
extends Node


func run() -> int:
	await get_tree().process_frame
	print("inside_tree=%s" % is_inside_tree())
	return 3
