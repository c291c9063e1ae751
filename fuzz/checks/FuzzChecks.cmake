# The fuzz checks as libraries, shared by the libFuzzer targets (fuzz/) and by the replay
# test of the normal suite (tests/faults/), which runs every stored input through them.
# ktr_fuzz_checks needs the engine and the components; ktr_fuzz_checks_app, with the
# command-line check, also the application library, and exists only where that does.
if(TARGET ktr_fuzz_checks)
  return()
endif()
file(GLOB ktr_fuzz_checks_sources CONFIGURE_DEPENDS
  "${CMAKE_CURRENT_LIST_DIR}/*.cpp" "${CMAKE_CURRENT_LIST_DIR}/*.h")
add_library(ktr_fuzz_checks STATIC ${ktr_fuzz_checks_sources})
target_include_directories(ktr_fuzz_checks PUBLIC "${CMAKE_CURRENT_LIST_DIR}")
target_link_libraries(ktr_fuzz_checks PUBLIC ktr_engine ktr_components Qt6::Core)

if(TARGET ktr_app)
  file(GLOB ktr_fuzz_checks_app_sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_LIST_DIR}/app/*.cpp")
  add_library(ktr_fuzz_checks_app STATIC ${ktr_fuzz_checks_app_sources})
  target_link_libraries(ktr_fuzz_checks_app PUBLIC ktr_fuzz_checks ktr_app)
endif()
