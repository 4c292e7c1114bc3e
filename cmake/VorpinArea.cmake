# The files of an area are compiled together in batches (CMake unity builds): the Qt, QCoro and
# sanitizer code that every file instantiates is generated once per batch instead of once per
# file. From clean that saves about a third of the areas' compile time in both trees; an edit
# recompiles its whole batch (configure with -DVORPIN_UNITY_SOURCES=OFF for one file per compile).
# Files of one batch share one scope: file-local helpers need names that differ across the area
# (docs/testing.md).
option(VORPIN_UNITY_SOURCES "Compile the areas' files in batches" ON)
set(VORPIN_UNITY_SOURCES_BATCH_SIZE 8 CACHE STRING "Files per batch of VORPIN_UNITY_SOURCES (0: the whole area)")

# vorpin_area(<name> [DEPS <targets>...])
# Builds every .cpp of the current folder into the static library vorpin_<name>
# (a header-only interface library while the folder has no .cpp yet).
function(vorpin_area name)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  file(GLOB headers CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  if(sources)
    add_library(vorpin_${name} STATIC ${sources} ${headers})
    target_include_directories(vorpin_${name} PUBLIC ${CMAKE_SOURCE_DIR}/src)
    target_link_libraries(vorpin_${name} PUBLIC ${ARG_DEPS})
    vorpin_use_pch(vorpin_${name})
    if(VORPIN_UNITY_SOURCES)
      set_target_properties(vorpin_${name} PROPERTIES UNITY_BUILD ON UNITY_BUILD_MODE BATCH
        UNITY_BUILD_BATCH_SIZE ${VORPIN_UNITY_SOURCES_BATCH_SIZE})
      # A type in a file's anonymous namespace is the file's own, also inside a batch; g++
      # only knows that of the file it was given (as for the tests' units).
      target_compile_options(vorpin_${name} PRIVATE -Wno-subobject-linkage)
    endif()
  else()
    add_library(vorpin_${name} INTERFACE)
    target_include_directories(vorpin_${name} INTERFACE ${CMAKE_SOURCE_DIR}/src)
    target_link_libraries(vorpin_${name} INTERFACE ${ARG_DEPS})
  endif()
  set_property(GLOBAL APPEND PROPERTY VORPIN_AREA_LIBS vorpin_${name})
endfunction()
