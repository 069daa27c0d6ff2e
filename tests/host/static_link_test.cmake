# How the automatic static link of hr7413-sim is decided: each case configures the project in
# a scratch folder, asking for a sanitizer one of the ways a user does, and reads the decision
# the configure step prints. A sanitizer runtime is a shared library, so any of them must
# leave the link dynamic; flags that name no sanitizer must not.
#   cmake -DSOURCE=DIR -DSCRATCH=DIR -DCXX=COMPILER -DGENERATOR=NAME -P static_link_test.cmake

set(common -S ${SOURCE} -G ${GENERATOR} -DCMAKE_CXX_COMPILER=${CXX} -DHR7413_TESTS=OFF
  -DHR7413_BENCH=OFF)
set(failures "")

# configure(NAME OUT_DECISION [ENV VAR=VALUE...] [ARGS ARG...]): the decision printed, or
# "refused: " with the error when the configure step fails.
function(configure name out)
  cmake_parse_arguments(PARSE_ARGV 2 arg "" "" "ENV;ARGS")
  set(dir ${SCRATCH}/${name})
  file(REMOVE_RECURSE ${dir})
  execute_process(COMMAND ${CMAKE_COMMAND} -E env --unset=CXXFLAGS --unset=LDFLAGS ${arg_ENV}
      ${CMAKE_COMMAND} ${common} -B ${dir} ${arg_ARGS}
    RESULT_VARIABLE rc OUTPUT_VARIABLE output ERROR_VARIABLE errors)
  file(REMOVE_RECURSE ${dir})
  if(NOT rc EQUAL 0)
    string(REGEX REPLACE "[ \n]+" " " errors "${errors}")
    set(${out} "refused: ${errors}" PARENT_SCOPE)
  elseif(output MATCHES "hr7413-sim linked statically: ([A-Z]+)")
    set(${out} ${CMAKE_MATCH_1} PARENT_SCOPE)
  else()
    set(${out} "no decision printed" PARENT_SCOPE)
  endif()
endfunction()

# expect(NAME EXPECTED ...): one case; EXPECTED is ON, OFF or a text the refusal holds.
function(expect name expected)
  configure(${name} decision ${ARGN})
  if(expected MATCHES "^(ON|OFF)$")
    string(COMPARE EQUAL "${decision}" "${expected}" ok)
  else()
    string(FIND "${decision}" "${expected}" at)
    if(decision MATCHES "^refused: " AND at GREATER_EQUAL 0)
      set(ok TRUE)
    else()
      set(ok FALSE)
    endif()
  endif()
  if(ok)
    message(STATUS "${name}: ${expected}")
  else()
    set(failures "${failures}\n  ${name}: wanted ${expected}, got ${decision}" PARENT_SCOPE)
  endif()
endfunction()

# Without sanitizers the link is static where the archives are; elsewhere nothing here can
# tell a sanitizer's effect apart.
configure(plain baseline)
if(NOT baseline STREQUAL "ON")
  message("static link unavailable here (${baseline}): skipped")
  return()
endif()

expect(other_flags ON ARGS "-DCMAKE_CXX_FLAGS=-O2 -fno-sanitize=all -Wall")
expect(option OFF ARGS -DHR7413_SANITIZE=address,undefined)
expect(cxx_flags OFF ARGS -DCMAKE_CXX_FLAGS=-fsanitize=address,undefined)
expect(cxx_flags_among_others OFF ARGS "-DCMAKE_CXX_FLAGS=-O1 -g -fsanitize=undefined")
expect(linker_flags OFF ARGS -DCMAKE_EXE_LINKER_FLAGS=-fsanitize=address)
expect(build_type_flags OFF ARGS -DCMAKE_BUILD_TYPE=RelWithDebInfo
  "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O2 -g -fsanitize=address")
expect(build_type_linker_flags OFF ARGS -DCMAKE_BUILD_TYPE=Debug
  -DCMAKE_EXE_LINKER_FLAGS_DEBUG=-fsanitize=undefined)
expect(cxxflags_environment OFF ENV CXXFLAGS=-fsanitize=address)
expect(ldflags_environment OFF ENV LDFLAGS=-fsanitize=address)
expect(forced_static "cannot be linked statically" ARGS -DHR7413_STATIC_SIM=ON
  -DCMAKE_CXX_FLAGS=-fsanitize=address)

if(failures)
  message(FATAL_ERROR "the static link of hr7413-sim decided wrongly:${failures}")
endif()
