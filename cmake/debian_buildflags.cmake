# Debian's build flags for the Linux programs of the .deb (the `package` preset sets
# TABRIVANT_DEBIAN_BUILDFLAGS): CPPFLAGS, CXXFLAGS and LDFLAGS as dpkg-buildflags gives them
# with every hardening feature on (fortify, stack protector, full RELRO with bind-now, PIE),
# as a Debian package build compiles and links. They come after CMake's own flags, so their
# optimisation level is the one used (fortify needs one).
option(TABRIVANT_DEBIAN_BUILDFLAGS "Compile and link with dpkg-buildflags (hardening)" OFF)
if(TABRIVANT_DEBIAN_BUILDFLAGS AND NOT WIN32)
  find_program(TABRIVANT_DPKG_BUILDFLAGS dpkg-buildflags REQUIRED)
  foreach(kind CPPFLAGS CXXFLAGS LDFLAGS)
    execute_process(COMMAND ${CMAKE_COMMAND} -E env DEB_BUILD_MAINT_OPTIONS=hardening=+all
                            ${TABRIVANT_DPKG_BUILDFLAGS} --get ${kind}
                    WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
                    OUTPUT_VARIABLE flags OUTPUT_STRIP_TRAILING_WHITESPACE
                    COMMAND_ERROR_IS_FATAL ANY)
    separate_arguments(flags UNIX_COMMAND "${flags}")
    set(TABRIVANT_DEB_${kind} ${flags})
  endforeach()
  add_compile_options(${TABRIVANT_DEB_CPPFLAGS} ${TABRIVANT_DEB_CXXFLAGS})
  add_link_options(${TABRIVANT_DEB_LDFLAGS})
endif()
