# The main scene of a run_scripts.mjs run. Loads each script named after "--"
# on the engine's command line and, unless the first argument is
# --check-compile, calls its run(): a static run(), or run() on a new
# instance (a Node instance joins the tree first, so that _ready() and
# get_tree() work). run() may await. A script passes when it compiles and,
# when run, returns 0. Quits with 0 when every script passed, else with the
# first failing script's nonzero return, or 1.
extends Node


func _ready() -> void:
	var args := OS.get_cmdline_user_args()
	var check_only := not args.is_empty() and args[0] == "--check-compile"
	if check_only:
		args = args.slice(1)
	var passed := 0
	var failed := 0
	var exit_code := 0
	for path in args:
		var code: int = await _check(path, check_only)
		if code == 0:
			passed += 1
		else:
			failed += 1
			if exit_code == 0:
				exit_code = code
	print("%d passed, %d failed" % [passed, failed])
	get_tree().quit(exit_code)


# 0 when the script at `path` passes, else the exit code it fails with.
func _check(path: String, check_only: bool) -> int:
	var script := load(path) as Script
	# A script that fails to compile still loads, but cannot be instantiated.
	if script == null or not script.can_instantiate():
		printerr("FAIL %s: does not compile" % path)
		return 1
	if check_only:
		print("PASS %s compiles" % path)
		return 0
	var run_method := _find_run(script)
	if run_method.is_empty():
		printerr("FAIL %s: has no run() function" % path)
		return 1
	var result: Variant = await _call_run(script, run_method.flags & METHOD_FLAG_STATIC != 0)
	if typeof(result) != TYPE_INT:
		printerr("FAIL %s: run() returned %s, not an int" % [path, var_to_str(result)])
		return 1
	if result != 0:
		printerr("FAIL %s: run() returned %d" % [path, result])
		return result
	print("PASS %s" % path)
	return 0


func _find_run(script: Script) -> Dictionary:
	for method in script.get_script_method_list():
		if method.name == "run":
			return method
	return {}


func _call_run(script: Script, is_static: bool) -> Variant:
	if is_static:
		return await script.call("run")
	var instance: Object = script.new()
	if instance is Node:
		add_child(instance)
	var result: Variant = await instance.call("run")
	if instance is Node:
		instance.queue_free()
	elif not instance is RefCounted:
		instance.free()
	return result
