/*
 * Declares the per-level callbacks that the library's entry point passes to the binding layer.
 */
#pragma once

#include <godot_cpp/godot.hpp>

void initialize_daubwell_module(godot::ModuleInitializationLevel p_level);
void uninitialize_daubwell_module(godot::ModuleInitializationLevel p_level);
