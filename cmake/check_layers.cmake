# Refuses what crosses a layer and the compiler cannot refuse. Run as
#   cmake -DSOURCE_DIR=<the src folder> -P check_layers.cmake
# Each layer is compiled against an include tree that holds only what it may include
# (cmake/layer_trees.cmake), so a header of another layer is not found. The system headers are
# found by every layer, and a standard header may declare what reaches the host (<string> brings
# std::getenv and std::system). This reads every source and header file, whatever its suffix,
# and fails, naming every file and line at fault, when
# - a program file (startup/, screen/, manager/, viewer/, spooler/) includes a host header
#   (anything under platform/host/, the interfaces included: the program reaches the host only
#   through the platform's services), a POSIX or other system header, or a standard header
#   through which it would reach the host on its own (files, streams, the environment, clocks,
#   random devices, locales, signals, threads);
# - a program file names a host facility outside its comments and literals (see host_names);
# - a platform file (platform/ but for the host devices below platform/host/*/) includes a
#   header of the program or of a host device, or any of those system headers;
# - a host device (platform/host/*/) includes a header of the program;
# - any of them includes a header by a path that is not the full one from src/ (the compiler
#   looks beside the including file first: "../platform/host/host.h" would be found there), or
#   by a name the check cannot read.
# The process entry (main.cpp) builds the machine on the host devices and may include anything.

cmake_minimum_required(VERSION 3.25)
if(NOT SOURCE_DIR)
  message(FATAL_ERROR "check_layers.cmake: SOURCE_DIR is not set")
endif()
get_filename_component(SOURCE_DIR "${SOURCE_DIR}" ABSOLUTE)

set(program_dirs startup screen manager viewer spooler)

# The C++ standard library, but for the headers that reach the host: the program and the
# platform see the outside world only through the host interfaces.
# <chrono>, <ctime>, <random>, <locale> and <clocale> are not among them: they reach the host's
# clocks, time zone, random device and environment; nor are <condition_variable>,
# <execution> and <stacktrace> (threads, clocks, the program's own file).
set(standard_headers
    algorithm any array atomic barrier bit bitset charconv compare complex concepts coroutine
    deque exception expected flat_map flat_set format forward_list functional generator
    initializer_list iomanip ios iosfwd istream iterator latch limits list map mdspan memory
    memory_resource mutex new numbers numeric optional ostream queue ranges ratio regex
    scoped_allocator semaphore set shared_mutex source_location span spanstream sstream stack
    stdexcept stdfloat stop_token streambuf string string_view system_error tuple type_traits
    typeindex typeinfo unordered_map unordered_set utility valarray variant vector version
    cassert cctype cerrno cfenv cfloat cinttypes climits cmath csetjmp cstdarg cstddef cstdint
    cstring cuchar cwchar cwctype)
# What a program file may not name: the host facilities that the standard headers it may include
# still declare (<string> brings <cstdlib> and <cstdio> with it) or that a system header would.
# A name is refused wherever it is code: called, declared, qualified (std::, ::, any namespace),
# but not as a member (x.time, p->time). std::erase and std::erase_if do what std::remove of
# <algorithm> does; its name is the file-deleting one's too.
set(host_names
    # the environment and processes
    getenv secure_getenv setenv putenv unsetenv clearenv environ system popen pclose fork vfork
    execl execle execlp execv execve execvp execvpe posix_spawn posix_spawnp exit _Exit
    quick_exit atexit at_quick_exit abort signal raise kill
    # clocks, time and sleeping
    clock clock_gettime gettimeofday time timespec_get difftime mktime localtime localtime_r
    gmtime gmtime_r asctime ctime strftime chrono system_clock steady_clock
    high_resolution_clock utc_clock tai_clock gps_clock file_clock this_thread sleep usleep
    nanosleep thread jthread async
    # random devices
    random_device getrandom getentropy arc4random
    # files and streams
    FILE fopen fopen64 freopen fdopen fclose fflush fread fwrite fgets fputs fprintf printf
    puts putchar getchar scanf fscanf perror remove rename renameat tmpfile tmpnam tempnam
    mkstemp mkostemp mkdtemp mktemp realpath stdin stdout stderr cin cout cerr clog wcin wcout
    wcerr wclog filebuf fstream ifstream ofstream basic_filebuf basic_fstream basic_ifstream
    basic_ofstream wfilebuf wfstream wifstream wofstream filesystem
    # locales
    locale setlocale localeconv newlocale uselocale imbue put_time get_time)
string(JOIN "|" host_names_regex ${host_names})
set(name_regex "[^A-Za-z0-9_.>](${host_names_regex})[^A-Za-z0-9_]")
# The suffixes of C and C++ sources and headers: every one of them is read.
set(source_regex "\\.(h|hh|hpp|hxx|h\\+\\+|inc|inl|ipp|tpp|tcc|ixx|cppm|c|cc|cpp|cxx|c\\+\\+|C)$")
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
  elseif(target MATCHES "(^|/)\\.\\.?(/|$)")
    # "manager/../platform/host/host.h" is found through the program's own folder.
    set(fault "a ${layer} file includes \"${target}\": a path with . or .. in it is not checked")
  elseif(NOT target MATCHES "${source_regex}")
    set(fault "a ${layer} file includes \"${target}\", which is no source or header file")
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

# Sets `out` to `text` with what names nothing blanked out: comments, character and string
# literals and the include lines (checked on their own). Every line break stays, so that a
# position in `out` is on the line it is on in `text`.
function(code_of text out)
  set(text "\n${text}")
  string(REGEX REPLACE "'([^'\\\n]|\\\\[^\n][^'\n]*)'" "' '" text "${text}")
  string(REGEX REPLACE "\"([^\"\\\n]|\\\\[^\n])*\"" "\"\"" text "${text}")
  string(REGEX REPLACE "//[^\n]*" "" text "${text}")
  string(REGEX REPLACE "\n[ \t]*#[ \t]*(include|import)[^\n]*" "\n" text "${text}")
  while(text MATCHES "/\\*")
    string(FIND "${text}" "/*" open)
    string(SUBSTRING "${text}" ${open} -1 rest)
    string(FIND "${rest}" "*/" close)
    if(close LESS 0)
      set(close -1)
      set(comment "${rest}")
    else()
      math(EXPR close "${close} + 2")
      string(SUBSTRING "${rest}" 0 ${close} comment)
    endif()
    string(REGEX REPLACE "[^\n]" "" breaks "${comment}")
    string(SUBSTRING "${text}" 0 ${open} before)
    if(close LESS 0)
      set(after "")
    else()
      string(SUBSTRING "${rest}" ${close} -1 after)
    endif()
    set(text "${before} ${breaks}${after}")
  endwhile()
  set(${out} "${text}\n" PARENT_SCOPE)
endfunction()

# Sets `out` to the number of line breaks in `text`.
function(breaks_in text out)
  string(REGEX REPLACE "[^\n]" "" breaks "${text}")
  string(LENGTH "${breaks}" count)
  set(${out} ${count} PARENT_SCOPE)
endfunction()

file(GLOB_RECURSE sources RELATIVE "${SOURCE_DIR}" "${SOURCE_DIR}/*")
list(FILTER sources INCLUDE REGEX "${source_regex}")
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
  file(STRINGS "${SOURCE_DIR}/${relative}" lines REGEX "^[ \t]*#[ \t]*(include|import)")
  file(READ "${SOURCE_DIR}/${relative}" text)
  foreach(line IN LISTS lines)
    # The line number, for the message: that of the first line that reads exactly so.
    string(FIND "${text}" "${line}" at)
    string(SUBSTRING "${text}" 0 ${at} before)
    breaks_in("${before}" number)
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

  if(layer STREQUAL "program")
    code_of("${text}" code)
    # code_of put one line break in front: the line of a name is the breaks before it.
    set(number 0)
    while(code MATCHES "${name_regex}")
      set(found "${CMAKE_MATCH_0}")
      set(name "${CMAKE_MATCH_1}")
      string(FIND "${code}" "${found}" at)
      # The name's own position: the match starts with the character before it.
      math(EXPR name_at "${at} + 1")
      string(SUBSTRING "${code}" 0 ${name_at} before)
      breaks_in("${before}" lines_before)
      math(EXPR number "${number} + ${lines_before}")
      # The character after the name may be the one before the next.
      string(LENGTH "${found}" length)
      math(EXPR at "${at} + ${length} - 1")
      string(SUBSTRING "${code}" ${at} -1 code)
      message("${SOURCE_DIR}/${relative}:${number}: a program file names the host facility "
              "\"${name}\": the program reaches the host only through the platform")
      math(EXPR faults "${faults} + 1")
    endwhile()
  endif()
endforeach()

if(faults GREATER 0)
  message(FATAL_ERROR "${faults} fault(s) across a layer")
endif()
