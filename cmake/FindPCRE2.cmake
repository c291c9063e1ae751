# Finds PCRE2's 8-bit and 16-bit libraries (the regular expressions of the keyword mode) and
# makes the targets PCRE2::8 and PCRE2::16. Debian: libpcre2-dev. PCRE2_ROOT may name the
# prefix it is installed in (the Windows cross build passes the one scripts/build-pcre2-mingw
# fills).

# A cross build's toolchain may search for libraries and headers only below its root paths
# (CMAKE_FIND_ROOT_PATH_MODE_* ONLY), where PCRE2_ROOT would be moved under each root and missed:
# it joins the root paths for these searches.
if(CMAKE_CROSSCOMPILING AND PCRE2_ROOT)
  set(_pcre2_find_root_path "${CMAKE_FIND_ROOT_PATH}")
  list(APPEND CMAKE_FIND_ROOT_PATH "${PCRE2_ROOT}")
endif()
find_path(PCRE2_INCLUDE_DIR pcre2.h)
find_library(PCRE2_8_LIBRARY NAMES pcre2-8)
find_library(PCRE2_16_LIBRARY NAMES pcre2-16)
if(DEFINED _pcre2_find_root_path)
  set(CMAKE_FIND_ROOT_PATH "${_pcre2_find_root_path}")
  unset(_pcre2_find_root_path)
endif()

if(PCRE2_INCLUDE_DIR AND EXISTS "${PCRE2_INCLUDE_DIR}/pcre2.h")
  file(STRINGS "${PCRE2_INCLUDE_DIR}/pcre2.h" _pcre2_version REGEX "^#define PCRE2_(MAJOR|MINOR) +[0-9]+")
  string(REGEX REPLACE ".*PCRE2_MAJOR +([0-9]+).*PCRE2_MINOR +([0-9]+).*" "\\1.\\2" PCRE2_VERSION "${_pcre2_version}")
  unset(_pcre2_version)
endif()

include(FindPackageHandleStandardArgs)
find_package_handle_standard_args(PCRE2 REQUIRED_VARS PCRE2_INCLUDE_DIR PCRE2_8_LIBRARY PCRE2_16_LIBRARY
                                  VERSION_VAR PCRE2_VERSION)

if(PCRE2_FOUND)
  foreach(width 8 16)
    if(NOT TARGET PCRE2::${width})
      add_library(PCRE2::${width} UNKNOWN IMPORTED)
      set_target_properties(PCRE2::${width} PROPERTIES
        IMPORTED_LOCATION "${PCRE2_${width}_LIBRARY}"
        INTERFACE_INCLUDE_DIRECTORIES "${PCRE2_INCLUDE_DIR}")
      # On Windows pcre2.h declares the functions as DLL imports unless PCRE2_STATIC is defined:
      # a static library (the cross build links libpcre2-8.a in) needs it, a DLL's import
      # library (libpcre2-8.dll.a) must not have it.
      if(WIN32 AND PCRE2_${width}_LIBRARY MATCHES "\\.a$" AND NOT PCRE2_${width}_LIBRARY MATCHES "\\.dll\\.a$")
        set_property(TARGET PCRE2::${width} APPEND PROPERTY INTERFACE_COMPILE_DEFINITIONS PCRE2_STATIC)
      endif()
    endif()
  endforeach()
endif()
mark_as_advanced(PCRE2_INCLUDE_DIR PCRE2_8_LIBRARY PCRE2_16_LIBRARY)
