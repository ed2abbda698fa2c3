# The client's installation: one relocatable version folder, PREFIX/bin with the client and its
# companion programs and PREFIX/share/zorvane with its resources. Nothing in it names PREFIX:
# the client finds its companions and resources relative to its own program file, so that
# scripts/install-user can keep several versions side by side (PREFIX/versions/VERSION) and the
# update companion can switch between them.
include(GNUInstallDirs)

if(TARGET zorvane)
  install(TARGETS zorvane RUNTIME DESTINATION bin COMPONENT client)
endif()
foreach(companion zorvane-update zorvane-utils zorvane-scan)
  if(TARGET ${companion})
    install(TARGETS ${companion} RUNTIME DESTINATION bin COMPONENT client)
  endif()
endforeach()
# The web process extension that tells the client which frame raised an alert; the client
# looks for it in web-extensions beside its program file.
if(TARGET zorvane-frame-guard)
  install(TARGETS zorvane-frame-guard LIBRARY DESTINATION bin/web-extensions COMPONENT client)
endif()

# The installed version's own record (scripts/package-update stamps another one into a copy).
file(WRITE ${CMAKE_BINARY_DIR}/install-resources/version "${PROJECT_VERSION}\n")
install(FILES ${CMAKE_BINARY_DIR}/install-resources/version
        DESTINATION share/zorvane COMPONENT client)

# The reference service and the pages it serves (it finds them in share/zorvane/service-pages
# beside its bin folder). They go into the package but not into a plain `cmake --install`, which
# makes the client's own installation and its update archives (scripts/install-user,
# scripts/package-update); `cmake --install build --component service` adds them.
if(TARGET zorvane-service)
  install(TARGETS zorvane-service RUNTIME DESTINATION bin COMPONENT service EXCLUDE_FROM_ALL)
  install(DIRECTORY ${CMAKE_SOURCE_DIR}/service/pages/
          DESTINATION share/zorvane/service-pages COMPONENT service EXCLUDE_FROM_ALL
          PATTERN README.md EXCLUDE)
endif()

# The manual pages, with the version and the release date filled in, compressed as the desktop's
# man readers expect them.
string(TIMESTAMP ZV_MAN_DATE "%Y-%m-%d" UTC)
find_program(ZV_GZIP gzip)
set(ZV_MAN_PAGES)
foreach(page zorvane zorvane-service)
  if(TARGET ${page})
    list(APPEND ZV_MAN_PAGES ${page})
  endif()
endforeach()
set(ZV_MAN_OUTPUTS)
foreach(page IN LISTS ZV_MAN_PAGES)
  if(page STREQUAL "zorvane-service")
    set(component service EXCLUDE_FROM_ALL)
  else()
    set(component client)
  endif()
  set(man ${CMAKE_BINARY_DIR}/share/man/man1/${page}.1)
  configure_file(${CMAKE_SOURCE_DIR}/data/man/${page}.1.in ${man} @ONLY)
  if(ZV_GZIP)
    add_custom_command(OUTPUT ${man}.gz
                       COMMAND ${ZV_GZIP} -9 -n -c ${man} > ${man}.gz
                       DEPENDS ${man} COMMENT "Manual page ${page}(1)")
    list(APPEND ZV_MAN_OUTPUTS ${man}.gz)
    install(FILES ${man}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT ${component})
  else()
    install(FILES ${man} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT ${component})
  endif()
endforeach()
if(ZV_MAN_OUTPUTS)
  add_custom_target(zv_man_pages ALL DEPENDS ${ZV_MAN_OUTPUTS})
endif()
