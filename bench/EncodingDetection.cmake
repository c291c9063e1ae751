# encoding_detection: how often the encoding detector, uchardet and ICU read real text right
# (see docs/ENCODING-DETECTION.md). Built, never run as a test.
add_executable(encoding_detection "${CMAKE_CURRENT_LIST_DIR}/encoding_detection.cpp")
target_link_libraries(encoding_detection PRIVATE ktr_components Qt6::Core ICU::uc)
find_package(PkgConfig QUIET)
if(PkgConfig_FOUND)
  pkg_check_modules(UCHARDET QUIET IMPORTED_TARGET uchardet)
endif()
if(UCHARDET_FOUND)
  target_link_libraries(encoding_detection PRIVATE PkgConfig::UCHARDET)
  target_compile_definitions(encoding_detection PRIVATE KTR_HAVE_UCHARDET=1)
else()
  message(STATUS "encoding_detection: no uchardet, measured against ICU only")
endif()
