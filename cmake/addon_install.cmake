# `cmake --install BUILD --prefix GODOT_PROJECT` lays out the addon a Godot
# project loads: addons/daubwell/daubwell.gdextension, the GDScript helpers
# daubwell_spans.gd and daubwell_stroke.gd, the class's editor icon
# daubwell_raster.svg, the LICENSE, and the library built here under
# the name that file gives for this platform. The file names every platform, so that libraries
# built elsewhere can be dropped beside it.
set(DAUBWELL_ADDON_DIR addons/daubwell)

# Godot's feature tags, each with the library file it loads.
set(DAUBWELL_ADDON_PLATFORMS
    "linux.x86_64=libdaubwell.linux.x86_64.so"
    "linux.arm64=libdaubwell.linux.arm64.so"
    "windows.x86_64=daubwell.windows.x86_64.dll"
    "macos=libdaubwell.macos.dylib")

# The processor as Godot's feature tags name it, not as the system does.
include(${CMAKE_CURRENT_LIST_DIR}/godot_feature_tags.cmake)
daubwell_godot_processor_tag("${CMAKE_SYSTEM_PROCESSOR}" _addon_architecture _addon_architecture_known)
if(NOT _addon_architecture_known)
  message(WARNING "Godot has no feature tag for the processor '${CMAKE_SYSTEM_PROCESSOR}'; "
                  "the addon names it '${_addon_architecture}', which no Godot build will pick.")
endif()
if(APPLE)
  set(DAUBWELL_ADDON_TAG macos)
elseif(WIN32)
  set(DAUBWELL_ADDON_TAG windows.${_addon_architecture})
else()
  set(DAUBWELL_ADDON_TAG linux.${_addon_architecture})
endif()

set(DAUBWELL_ADDON_LIBRARY_NAME "")
set(DAUBWELL_ADDON_LIBRARIES "")
foreach(_addon_platform IN LISTS DAUBWELL_ADDON_PLATFORMS)
  string(REPLACE "=" ";" _addon_platform "${_addon_platform}")
  list(GET _addon_platform 0 _addon_tag)
  list(GET _addon_platform 1 _addon_file)
  string(APPEND DAUBWELL_ADDON_LIBRARIES "${_addon_tag} = \"res://${DAUBWELL_ADDON_DIR}/bin/${_addon_file}\"\n")
  if(_addon_tag STREQUAL DAUBWELL_ADDON_TAG)
    set(DAUBWELL_ADDON_LIBRARY_NAME ${_addon_file})
  endif()
endforeach()
if(NOT DAUBWELL_ADDON_LIBRARY_NAME)
  # A platform the table does not know yet still gets a working entry.
  set(DAUBWELL_ADDON_LIBRARY_NAME
      ${CMAKE_SHARED_LIBRARY_PREFIX}daubwell.${DAUBWELL_ADDON_TAG}${CMAKE_SHARED_LIBRARY_SUFFIX})
  string(APPEND DAUBWELL_ADDON_LIBRARIES
         "${DAUBWELL_ADDON_TAG} = \"res://${DAUBWELL_ADDON_DIR}/bin/${DAUBWELL_ADDON_LIBRARY_NAME}\"\n")
endif()
string(STRIP "${DAUBWELL_ADDON_LIBRARIES}" DAUBWELL_ADDON_LIBRARIES)

# The stand-in build is only good for testing here: Godot would refuse it or
# worse. Whoever installs it is told so, and so is whoever opens the project.
set(DAUBWELL_ADDON_WARNING "")
if(NOT DAUBWELL_GODOT_CPP_DIR)
  string(CONCAT _addon_standin_text
         "This library is the STAND-IN build of daubwell: it was built against the project's own stand-in binding "
         "layer, not godot-cpp, and will not load into Godot. Rebuild with -DDAUBWELL_GODOT_CPP_DIR=<godot-cpp 4.5 "
         "checkout> and install again.")
  set(DAUBWELL_ADDON_WARNING "; ${_addon_standin_text}\n\n")
  file(WRITE ${CMAKE_BINARY_DIR}/addon/STANDIN-BUILD.txt "${_addon_standin_text}\n")
  install(FILES ${CMAKE_BINARY_DIR}/addon/STANDIN-BUILD.txt DESTINATION ${DAUBWELL_ADDON_DIR})
  install(CODE "message(WARNING \"${_addon_standin_text}\")")
endif()

configure_file(${CMAKE_CURRENT_LIST_DIR}/daubwell.gdextension.in ${CMAKE_BINARY_DIR}/addon/daubwell.gdextension @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/addon/daubwell.gdextension DESTINATION ${DAUBWELL_ADDON_DIR})
# The GDScript helpers that turn dabs and strokes into span records, the editor's icon of DaubwellRaster, and the
# licence, which travels with the addon into every project that ships it.
install(FILES ${PROJECT_SOURCE_DIR}/addon/daubwell_spans.gd ${PROJECT_SOURCE_DIR}/addon/daubwell_stroke.gd
              ${PROJECT_SOURCE_DIR}/addon/daubwell_raster.svg ${PROJECT_SOURCE_DIR}/LICENSE
        DESTINATION ${DAUBWELL_ADDON_DIR})
install(FILES $<TARGET_FILE:daubwell> DESTINATION ${DAUBWELL_ADDON_DIR}/bin RENAME ${DAUBWELL_ADDON_LIBRARY_NAME})
