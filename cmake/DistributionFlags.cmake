# The distribution's hardening flags (stack protector, _FORTIFY_SOURCE, full
# RELRO with BIND_NOW), as dpkg-buildflags gives them for a package built with
# every hardening feature. Optimisation and debug flags stay with the build
# type. scripts/package turns them on; a development tree may too (they are
# off by default so that its objects stay shared through ccache with the
# other trees). Not combined with the sanitizers, which bring their own checks.
find_program(DPKG_BUILDFLAGS dpkg-buildflags)
option(MIRELO_DISTRIBUTION_FLAGS "Build with dpkg-buildflags' hardening flags" OFF)
if(MIRELO_DISTRIBUTION_FLAGS AND (MIRELO_SANITIZE OR MIRELO_TSAN OR MIRELO_FUZZ))
  message(FATAL_ERROR "MIRELO_DISTRIBUTION_FLAGS cannot be combined with the sanitizers")
endif()

function(_mirelo_buildflags kind out)
  execute_process(COMMAND ${CMAKE_COMMAND} -E env DEB_BUILD_MAINT_OPTIONS=hardening=+all
                          ${DPKG_BUILDFLAGS} --get ${kind}
                  OUTPUT_VARIABLE _flags OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE _result)
  if(NOT _result EQUAL 0)
    message(FATAL_ERROR "dpkg-buildflags --get ${kind} failed")
  endif()
  separate_arguments(_flags UNIX_COMMAND "${_flags}")
  list(FILTER _flags EXCLUDE REGEX "^-O|^-g|^-ffile-prefix-map=")
  set(${out} ${_flags} PARENT_SCOPE)
endfunction()

if(MIRELO_DISTRIBUTION_FLAGS)
  if(NOT DPKG_BUILDFLAGS)
    message(FATAL_ERROR "MIRELO_DISTRIBUTION_FLAGS needs dpkg-buildflags (package dpkg-dev)")
  endif()
  _mirelo_buildflags(CPPFLAGS _cppflags)
  _mirelo_buildflags(CXXFLAGS _cxxflags)
  _mirelo_buildflags(LDFLAGS _ldflags)
  add_compile_options(${_cppflags} ${_cxxflags})
  add_link_options(${_ldflags})
  message(STATUS "Distribution flags: ${_cppflags} ${_cxxflags}; linking ${_ldflags}")
endif()
