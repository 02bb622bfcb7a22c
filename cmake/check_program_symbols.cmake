# Refuses a program library or object that calls a host facility, however its source spells the
# call (a macro that pastes the name together, an alias, a pointer taken): what the linker is to
# bind the program's objects to must be none of the C or C++ library's ways to the host. The
# program's include tree and cmake/check_layers.cmake keep the names out; this keeps the calls
# out. Run as
#   cmake -DNM=<nm> -DLIBRARY=<archive or object> -P check_program_symbols.cmake
# It fails, naming each object and symbol.

cmake_minimum_required(VERSION 3.25)
if(NOT NM OR NOT LIBRARY)
  message(FATAL_ERROR "check_program_symbols.cmake: NM and LIBRARY must be set")
endif()

# C library functions, by their exact names.
set(host_functions
    # the environment and processes
    getenv secure_getenv setenv putenv unsetenv clearenv system popen pclose fork vfork execl
    execle execlp execv execve execvp execvpe fexecve posix_spawn posix_spawnp exit _exit _Exit
    quick_exit atexit abort kill raise signal sigaction dlopen dlsym pthread_create
    # clocks and sleeping
    time clock clock_gettime gettimeofday timespec_get localtime localtime_r gmtime gmtime_r
    mktime strftime nanosleep usleep sleep
    # random devices
    getrandom getentropy arc4random
    # files, streams and the terminal
    fopen fopen64 freopen freopen64 fdopen tmpfile tmpfile64 tmpnam tempnam mkstemp mkostemp
    mkdtemp remove rename renameat open open64 openat openat64 creat read write close unlink
    unlinkat stat stat64 fstat fstat64 lstat lstat64 opendir readdir readdir64 realpath getcwd
    chdir printf fprintf vfprintf puts fputs fputc fwrite fread fgets fgetc getchar putchar
    perror isatty ioctl tcgetattr tcsetattr
    # locales
    setlocale newlocale uselocale)
# C++ library symbols, demangled, by the start of their names.
set(host_prefixes
    "std::chrono::" "std::random_device::" "std::basic_filebuf" "std::basic_fstream"
    "std::basic_ifstream" "std::basic_ofstream" "std::filesystem::" "std::thread::"
    "std::this_thread::" "std::locale::locale(char const" "std::locale::global(")
set(host_streams cin cout cerr clog wcin wcout wcerr wclog)

execute_process(
  COMMAND "${NM}" -u -C "${LIBRARY}"
  OUTPUT_VARIABLE listing
  ERROR_VARIABLE errors
  RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "check_program_symbols.cmake: ${NM} failed on ${LIBRARY}: ${errors}")
endif()

string(JOIN "|" functions_regex ${host_functions})
string(JOIN "|" streams_regex ${host_streams})
# Every line of the listing is an object's name ("name.o:") or one undefined symbol.
string(REPLACE ";" "," listing "${listing}")
string(REPLACE "\n" ";" lines "${listing}")
set(object "${LIBRARY}")
set(faults 0)
foreach(line IN LISTS lines)
  if(line MATCHES "^(.+):$")
    set(object "${CMAKE_MATCH_1}")
    continue()
  endif()
  if(NOT line MATCHES "^ *U +(.+)$")
    continue()
  endif()
  set(symbol "${CMAKE_MATCH_1}")
  set(host FALSE)
  if(symbol MATCHES "^(${functions_regex})$" OR symbol MATCHES "^std::(${streams_regex})$")
    set(host TRUE)
  else()
    foreach(prefix IN LISTS host_prefixes)
      string(FIND "${symbol}" "${prefix}" at)
      if(at EQUAL 0)
        set(host TRUE)
      endif()
    endforeach()
  endif()
  if(host)
    message("${object}: the program calls the host facility ${symbol}")
    math(EXPR faults "${faults} + 1")
  endif()
endforeach()

if(faults GREATER 0)
  message(FATAL_ERROR "${faults} call(s) of the host by the program")
endif()
