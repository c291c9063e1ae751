# Finds PCRE2's 8-bit and 16-bit libraries (the regular expressions of the keyword mode) and
# makes the targets PCRE2::8 and PCRE2::16. Debian: libpcre2-dev. PCRE2_ROOT may name the
# prefix it is installed in.
find_path(PCRE2_INCLUDE_DIR pcre2.h)
find_library(PCRE2_8_LIBRARY NAMES pcre2-8)
find_library(PCRE2_16_LIBRARY NAMES pcre2-16)

include(FindPackageHandleStandardArgs)
find_package_handle_standard_args(PCRE2 REQUIRED_VARS PCRE2_INCLUDE_DIR PCRE2_8_LIBRARY PCRE2_16_LIBRARY)

if(PCRE2_FOUND)
  foreach(width 8 16)
    if(NOT TARGET PCRE2::${width})
      add_library(PCRE2::${width} UNKNOWN IMPORTED)
      set_target_properties(PCRE2::${width} PROPERTIES
        IMPORTED_LOCATION "${PCRE2_${width}_LIBRARY}"
        INTERFACE_INCLUDE_DIRECTORIES "${PCRE2_INCLUDE_DIR}")
      # A static library (the Windows build links PCRE2 in) wants its users to say so.
      if(PCRE2_${width}_LIBRARY MATCHES "\\.a$")
        set_property(TARGET PCRE2::${width} APPEND PROPERTY INTERFACE_COMPILE_DEFINITIONS PCRE2_STATIC)
      endif()
    endif()
  endforeach()
endif()
mark_as_advanced(PCRE2_INCLUDE_DIR PCRE2_8_LIBRARY PCRE2_16_LIBRARY)
