# Installs a build into a scratch prefix as a packager would
# (cmake --install --prefix), then builds two C callers with the flags that
# pkg-config reads from the installed tervaneHDR.pc and runs them: one with
# tervane_hdr.h alone, one that asks for the internal headers.
# Arguments (-D): BUILD_DIR PREFIX LIBDIR CC PKG_CONFIG SOURCE_DIR EXTRA_FLAGS
file(REMOVE_RECURSE ${PREFIX})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${PREFIX} OUTPUT_QUIET
                RESULT_VARIABLE rc)
if(rc)
  message(FATAL_ERROR "cmake --install failed: ${rc}")
endif()
foreach(h tervane_hdr.h tervane/core.h tervane/roads.h tervane/entry_vars.h)
  if(NOT EXISTS ${PREFIX}/include/${h})
    message(FATAL_ERROR "not installed: include/${h}")
  endif()
endforeach()
execute_process(COMMAND ${CMAKE_COMMAND} -E env PKG_CONFIG_PATH=${PREFIX}/${LIBDIR}/pkgconfig
                        ${PKG_CONFIG} --cflags --libs tervaneHDR
                OUTPUT_VARIABLE pc OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE rc)
if(rc)
  message(FATAL_ERROR "pkg-config does not find the installed tervaneHDR.pc")
endif()
message(STATUS "pkg-config: ${pc}")
separate_arguments(pc UNIX_COMMAND "${pc}")
separate_arguments(extra UNIX_COMMAND "${EXTRA_FLAGS}")
foreach(src caller_names internal_request)
  execute_process(COMMAND ${CC} -std=c99 -Wall -Wextra -Werror -pedantic ${extra} ${SOURCE_DIR}/${src}.c ${pc}
                          -o ${PREFIX}/${src}
                  RESULT_VARIABLE rc)
  if(rc)
    message(FATAL_ERROR "${src}.c does not build against the installed headers and pkg-config flags")
  endif()
  execute_process(COMMAND ${CMAKE_COMMAND} -E env LD_LIBRARY_PATH=${PREFIX}/${LIBDIR} TERVANE_LOG_LEVEL=error
                          ${PREFIX}/${src}
                  RESULT_VARIABLE rc)
  if(rc)
    message(FATAL_ERROR "${src} against the installed library failed: ${rc}")
  endif()
endforeach()
