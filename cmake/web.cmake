# The web build (wasm32, emscripten): the engine-free pixel core, the tools
# library and the hosts that replay call scripts and write generated ones, run
# under Node.js (tools/compare-wasm.sh). The extension itself needs the
# engine's binding library built for the web, which is not at hand here.
if(DAUBWELL_GODOT_CPP_DIR)
  message(FATAL_ERROR "daubwell has no web build of the extension: the web build is the pixel core and its "
                      "script host alone (README.md, Installing the addon into a Godot project)")
endif()

# Node.js runs the programs on the machine's own files (NODERAWFS). The module
# is compiled before main runs: emscripten's loader would otherwise fetch()
# the .wasm by its file path, which Node's fetch does not take. Memory grows
# up to wasm32's 4 GB, as a large canvas and its maps need; past that, malloc
# answers null instead of aborting, so that the caches can refuse a call.
add_link_options(-sENVIRONMENT=node -sNODERAWFS=1 -sWASM_ASYNC_COMPILATION=0 -sEXIT_RUNTIME=1
  -sALLOW_MEMORY_GROWTH=1 -sMAXIMUM_MEMORY=4GB -sABORTING_MALLOC=0)

# Emscripten's JavaScript optimiser runs under node with Debian's acorn
# module, which a node from elsewhere does not find by itself; without it a
# link fails and leaves a .js that no longer fits its .wasm.
set(CMAKE_CXX_LINKER_LAUNCHER ${CMAKE_COMMAND} -E env NODE_PATH=/usr/share/nodejs)

add_subdirectory(src)
add_subdirectory(tools)
# The playground page: the core for the browser (web/).
add_subdirectory(web)

# The math functions' values as the core uses them, for the comparison with x86-64.
add_executable(libm-probe tools/libm-probe/libm_probe.cpp)
target_link_libraries(libm-probe PRIVATE daubwell_raster_core)

# The caches when their memory cannot be had: the module's memory capped at
# 128 MiB, where a 4096 x 4096 canvas's maps do not fit (tools/compare-wasm.sh).
add_executable(caches-without-memory tests/raster/caches_without_memory.cpp)
target_link_libraries(caches-without-memory PRIVATE daubwell_raster_core)
target_link_options(caches-without-memory PRIVATE -sMAXIMUM_MEMORY=128MB)
