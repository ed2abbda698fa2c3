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
