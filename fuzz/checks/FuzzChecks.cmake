# The fuzz checks as libraries, shared by the libFuzzer targets (fuzz/) and by the replay
# test of the normal suite (tests/faults/), which runs every stored input through them.
# ktr_fuzz_checks needs the engine and the components; ktr_fuzz_checks_app, with the
# command-line check, also the application library.
if(TARGET ktr_fuzz_checks)
  return()
endif()
set(dir "${CMAKE_CURRENT_LIST_DIR}")
add_library(ktr_fuzz_checks STATIC
  "${dir}/FuzzChecks.h"
  "${dir}/FuzzInput.cpp" "${dir}/FuzzInput.h"
  "${dir}/LinePosCheck.cpp"
  "${dir}/ReferenceLines.cpp" "${dir}/ReferenceLines.h"
  "${dir}/ScanCheck.cpp"
  "${dir}/TextFileCheck.cpp"
  "${dir}/WildCardCheck.cpp")
target_include_directories(ktr_fuzz_checks PUBLIC "${CMAKE_CURRENT_LIST_DIR}")
target_link_libraries(ktr_fuzz_checks PUBLIC ktr_engine ktr_components Qt6::Core)

add_library(ktr_fuzz_checks_app STATIC "${dir}/app/CommandLineCheck.cpp")
target_link_libraries(ktr_fuzz_checks_app PUBLIC ktr_fuzz_checks ktr_app)
