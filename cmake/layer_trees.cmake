# The include trees of the layers. Each layer's library is compiled against a tree of its own in
# the build directory, made of links into src/, that holds only what the layer may include; no
# layer sees src/ itself. So an include that crosses a layer finds no header and fails in the
# compiler:
# - program/: the program's folders and the platform's service headers, which are
#   self-contained: none of them reaches the machine, its host or the host interfaces;
# - platform/: the platform (the machine, BIOS, DOS, PRINT) and the host interfaces
#   (platform/host/*.h), none of the host devices and nothing of the program;
# - host/: the platform and every host device, nothing of the program.
# The process entry, the tests, the benchmarks and the fuzz targets wire or exercise the layers
# and see the whole tree (tq_whole_tree). What the compiler cannot refuse (a system header, a
# host facility that a standard header declares) cmake/check_layers.cmake refuses.

set(TQ_PROGRAM_DIRS startup screen manager viewer spooler)
# The platform's services to the program.
set(TQ_PLATFORM_SERVICES
    platform/heap.h
    platform/list_store.h
    platform/pool.h
    platform/run_time.h
    platform/cp437.h
    platform/bios/bios.h
    platform/bios/bios_data.h
    platform/bios/mouse.h
    platform/dos/dos.h
    platform/print/print.h)
set(TQ_HEADER_REGEX "\\.(h|hh|hpp|hxx|inc|inl|ipp|tpp|tcc)$")

# Links `path` (below `src`) into the tree `tree`.
function(tq_link_into tree src path)
  get_filename_component(parent "${tree}/${path}" DIRECTORY)
  file(MAKE_DIRECTORY "${parent}")
  file(CREATE_LINK "${src}/${path}" "${tree}/${path}" SYMBOLIC)
endfunction()

# Makes the trees program/, platform/ and host/ below `out` from the sources in `src`.
function(tq_make_layer_trees src out)
  file(REMOVE_RECURSE "${out}")

  foreach(dir IN LISTS TQ_PROGRAM_DIRS)
    tq_link_into("${out}/program" "${src}" "${dir}")
  endforeach()
  foreach(header IN LISTS TQ_PLATFORM_SERVICES)
    if(NOT EXISTS "${src}/${header}")
      message(FATAL_ERROR "the platform service header ${header} does not exist")
    endif()
    tq_link_into("${out}/program" "${src}" "${header}")
  endforeach()

  # A new header or folder of the platform shows in its tree at the next build.
  file(GLOB entries CONFIGURE_DEPENDS RELATIVE "${src}" "${src}/platform/*"
       "${src}/platform/host/*")
  foreach(entry IN LISTS entries)
    if(entry STREQUAL "platform/host")
      continue()
    elseif(IS_DIRECTORY "${src}/${entry}")
      if(NOT entry MATCHES "^platform/host/")
        tq_link_into("${out}/platform" "${src}" "${entry}")
      endif()
    elseif(entry MATCHES "${TQ_HEADER_REGEX}")
      tq_link_into("${out}/platform" "${src}" "${entry}")
    endif()
  endforeach()

  tq_link_into("${out}/host" "${src}" platform)
endfunction()
