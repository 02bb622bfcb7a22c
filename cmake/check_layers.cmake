# Refuses an include that crosses a layer. Run as
#   cmake -DSOURCE_DIR=<the src folder> -P check_layers.cmake
# It fails, naming every file and line at fault, when
# - a program file (startup/, screen/, manager/, viewer/, spooler/) includes a host header
#   (anything under platform/host/, the interfaces included: the program reaches the host only
#   through the machine), a POSIX or other system header, or a standard header through which it
#   would reach the host on its own (files, streams, the environment, signals, threads);
# - a platform file (platform/ but for the host devices below platform/host/*/) includes a
#   header of the program or of a host device, or any of those system headers;
# - a host device (platform/host/*/) includes a header of the program.
# The process entry (main.cpp) builds the machine on the host devices and may include anything.

cmake_minimum_required(VERSION 3.25)
if(NOT SOURCE_DIR)
  message(FATAL_ERROR "check_layers.cmake: SOURCE_DIR is not set")
endif()
get_filename_component(SOURCE_DIR "${SOURCE_DIR}" ABSOLUTE)

set(program_dirs startup screen manager viewer spooler)

# The C++ standard library, but for the headers that reach the host: the program and the
# platform see the outside world only through the host interfaces.
set(standard_headers
    algorithm any array atomic barrier bit bitset charconv chrono compare complex concepts
    condition_variable coroutine deque exception execution expected flat_map flat_set format
    forward_list functional generator initializer_list iomanip ios iosfwd istream iterator latch
    limits list locale map mdspan memory memory_resource mutex new numbers numeric optional
    ostream queue random ranges ratio regex scoped_allocator semaphore set shared_mutex
    source_location span spanstream sstream stack stacktrace stdexcept stdfloat stop_token
    streambuf string string_view system_error tuple type_traits typeindex typeinfo
    unordered_map unordered_set utility valarray variant vector version
    cassert cctype cerrno cfenv cfloat cinttypes climits clocale cmath csetjmp cstdarg cstddef
    cstdint cstring ctime cuchar cwchar cwctype)
# The compiler's SIMD intrinsics are no host's.
set(intrinsics_regex "^[a-z0-9]*intrin\\.h$")

# Sets `out` to the layer of the file at `relative` (a path below SOURCE_DIR).
function(layer_of relative out)
  string(REGEX MATCH "^[^/]+" top "${relative}")
  if(top IN_LIST program_dirs)
    set(${out} program PARENT_SCOPE)
  elseif(relative MATCHES "^platform/host/[^/]+/")
    set(${out} host PARENT_SCOPE)
  elseif(relative MATCHES "^platform/")
    set(${out} platform PARENT_SCOPE)
  else()
    set(${out} entry PARENT_SCOPE)
  endif()
endfunction()

# Sets `out` to why `layer` may not include `target` (written as <target> or "target"), or to
# the empty string when it may.
function(fault_of layer kind target out)
  set(fault "")
  if(layer STREQUAL "entry")
    # The process entry wires the layers together.
  elseif(kind STREQUAL "<")
    if(layer STREQUAL "program" OR layer STREQUAL "platform")
      if(NOT target IN_LIST standard_headers AND NOT target MATCHES "${intrinsics_regex}")
        string(CONCAT fault "a ${layer} file includes <${target}>: it may include only the "
                            "standard headers that do not reach the host")
      endif()
    endif()
  else()
    string(REGEX MATCH "^[^/]+" top "${target}")
    if(top IN_LIST program_dirs)
      if(NOT layer STREQUAL "program")
        set(fault "a ${layer} file includes the program's \"${target}\"")
      endif()
    elseif(target MATCHES "^platform/host/[^/]+/")
      if(NOT layer STREQUAL "host")
        set(fault "a ${layer} file includes the host device header \"${target}\"")
      endif()
    elseif(target MATCHES "^platform/host/")
      if(layer STREQUAL "program")
        set(fault "a program file includes the host interface \"${target}\"")
      endif()
    elseif(NOT target MATCHES "^platform/")
      set(fault "a ${layer} file includes \"${target}\", which is no header of this tree")
    endif()
  endif()
  set(${out} "${fault}" PARENT_SCOPE)
endfunction()

file(GLOB_RECURSE sources RELATIVE "${SOURCE_DIR}" "${SOURCE_DIR}/*.h" "${SOURCE_DIR}/*.cpp")
if(NOT sources)
  message(FATAL_ERROR "check_layers.cmake: no sources in ${SOURCE_DIR}")
endif()
list(SORT sources)
set(faults 0)
foreach(relative IN LISTS sources)
  layer_of("${relative}" layer)
  if(layer STREQUAL "entry")
    continue()
  endif()
  file(STRINGS "${SOURCE_DIR}/${relative}" lines REGEX "^[ \t]*#[ \t]*include")
  file(READ "${SOURCE_DIR}/${relative}" text)
  foreach(line IN LISTS lines)
    # The line number, for the message: that of the first line that reads exactly so.
    string(FIND "${text}" "${line}" at)
    string(SUBSTRING "${text}" 0 ${at} before)
    string(REGEX MATCHALL "\n" breaks "${before}")
    list(LENGTH breaks number)
    math(EXPR number "${number} + 1")
    if(line MATCHES "^[ \t]*#[ \t]*include[ \t]*<([^>]+)>")
      fault_of(${layer} "<" "${CMAKE_MATCH_1}" fault)
    elseif(line MATCHES "^[ \t]*#[ \t]*include[ \t]*\"([^\"]+)\"")
      fault_of(${layer} "\"" "${CMAKE_MATCH_1}" fault)
    else()
      set(fault "an include that names no header as written cannot be checked")
    endif()
    if(fault)
      message("${SOURCE_DIR}/${relative}:${number}: ${fault}")
      math(EXPR faults "${faults} + 1")
    endif()
  endforeach()
endforeach()

if(faults GREATER 0)
  message(FATAL_ERROR "${faults} include(s) across a layer")
endif()
