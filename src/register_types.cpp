/*
 * Makes DaubwellRaster available to the engine: the entry point hands two callbacks to the binding
 * layer, which calls them as initialization levels start and end.
 */
#include "register_types.h"

#include <gdextension_interface.h>
#include <godot_cpp/core/class_db.hpp>
#include <godot_cpp/core/defs.hpp>
#include <godot_cpp/godot.hpp>

#include "raster/daubwell_raster.h"

using namespace godot;

void initialize_daubwell_module(ModuleInitializationLevel p_level) {
	// Called once per level, so in the editor, without this test, the later editor level would
	// register the class a second time.
	if (p_level != MODULE_INITIALIZATION_LEVEL_SCENE) {
		return;
	}
	GDREGISTER_CLASS(DaubwellRaster);
}

void uninitialize_daubwell_module(ModuleInitializationLevel p_level) {
	// The binding layer unregisters the class when the scene level goes.
	(void)p_level;
}

extern "C" {

// The engine finds this function by its exported name, which C linkage keeps unmangled.
GDExtensionBool GDE_EXPORT daubwell_init(GDExtensionInterfaceGetProcAddress p_get_proc_address,
		GDExtensionClassLibraryPtr p_library, GDExtensionInitialization *r_initialization) {
	GDExtensionBinding::InitObject init_obj(p_get_proc_address, p_library, r_initialization);
	init_obj.register_initializer(initialize_daubwell_module);
	init_obj.register_terminator(uninitialize_daubwell_module);
	init_obj.set_minimum_library_initialization_level(MODULE_INITIALIZATION_LEVEL_SCENE);
	return init_obj.init();
}

} // extern "C"
