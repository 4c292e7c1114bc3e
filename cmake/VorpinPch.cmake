# Precompiled headers. On two cores most of a clean build is spent parsing the same Qt, QCoro
# and test framework headers again for every file; each tree precompiles them once here and
# every library of the areas reuses that one header (same flags, so GCC accepts it).
option(VORPIN_PCH "Precompile the common headers" ON)

if(VORPIN_PCH)
  add_library(vorpin_pch OBJECT ${CMAKE_SOURCE_DIR}/cmake/pch/pch.cpp)
  target_link_libraries(vorpin_pch PRIVATE Qt6::Core QCoro6::Core)
  target_precompile_headers(vorpin_pch PRIVATE ${CMAKE_SOURCE_DIR}/cmake/pch/CorePch.h)
endif()

# vorpin_use_pch(<target> [TESTS]): the target includes the common headers precompiled.
function(vorpin_use_pch target)
  if(NOT VORPIN_PCH)
    return()
  endif()
  if(ARGN STREQUAL "TESTS")
    target_precompile_headers(${target} PRIVATE ${CMAKE_SOURCE_DIR}/cmake/pch/TestPch.h)
  else()
    target_precompile_headers(${target} REUSE_FROM vorpin_pch)
  endif()
endfunction()
