# Installation and packaging: the two programs, their manual pages, the
# example settings file and the scheduling examples, the systemd units; a
# .deb and an .rpm on Linux and a ZIP of a Windows build.
include(GNUInstallDirs)

set(FOLDERSWEEP_MAINTAINER
  "foldersweep maintainers <maintainers@foldersweep.example.org>"
  CACHE STRING "Maintainer named in the packages")
set(FOLDERSWEEP_SYSTEMD_UNITDIR "lib/systemd/system"
  CACHE STRING "Where the systemd units go, relative to the prefix")

if(WIN32)
  # A MinGW build that links its runtime dynamically needs the runtime's
  # DLLs beside the programs; a static one needs none. The set holds what
  # the programs really import, of the toolchain's own lib*.dll only: the
  # system's DLLs are on every Windows machine.
  install(TARGETS foldersweep foldersweep-preview
    RUNTIME_DEPENDENCY_SET foldersweep_runtime
    RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  set(runtime_dirs)
  foreach(dll libstdc++-6.dll libgcc_s_seh-1.dll libgcc_s_dw2-1.dll libwinpthread-1.dll)
    execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${dll}
      OUTPUT_VARIABLE found OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
    if(IS_ABSOLUTE "${found}" AND EXISTS "${found}")
      get_filename_component(found_dir "${found}" DIRECTORY)
      list(APPEND runtime_dirs "${found_dir}")
    endif()
  endforeach()
  if(CMAKE_CROSSCOMPILING AND NOT CMAKE_GET_RUNTIME_DEPENDENCIES_TOOL)
    set(CMAKE_GET_RUNTIME_DEPENDENCIES_PLATFORM windows+pe)
    set(CMAKE_GET_RUNTIME_DEPENDENCIES_TOOL objdump)
    set(CMAKE_GET_RUNTIME_DEPENDENCIES_COMMAND ${CMAKE_OBJDUMP})
  endif()
  install(RUNTIME_DEPENDENCY_SET foldersweep_runtime
    PRE_INCLUDE_REGEXES "^lib[^/]*\\.dll$"
    PRE_EXCLUDE_REGEXES ".*"
    DIRECTORIES ${runtime_dirs}
    DESTINATION ${CMAKE_INSTALL_BINDIR})
elseif(FOLDERSWEEP_LINUX_ROOT)
  # The programs built inside the Debian 11 root, not the native ones: they
  # need no C library newer than 2.31 (doc/packaging.md). Stripped there,
  # as CPack would strip the native ones.
  set(release_dir ${CMAKE_BINARY_DIR}/linux-release)
  add_custom_target(linux_release ALL
    COMMAND bash ${PROJECT_SOURCE_DIR}/scripts/release-programs.sh
            ${FOLDERSWEEP_LINUX_ROOT} ${release_dir} ${CMAKE_BUILD_TYPE}
    BYPRODUCTS ${release_dir}/bin/foldersweep ${release_dir}/bin/foldersweep-preview
    COMMENT "Building the release programs inside ${FOLDERSWEEP_LINUX_ROOT}"
    VERBATIM)
  install(PROGRAMS ${release_dir}/bin/foldersweep ${release_dir}/bin/foldersweep-preview
    DESTINATION ${CMAKE_INSTALL_BINDIR})
else()
  message(STATUS "Packages carry this machine's build of the programs, which needs its C library; "
    "-DFOLDERSWEEP_LINUX_ROOT (scripts/release.sh) builds them for glibc 2.31 and later")
  install(TARGETS foldersweep foldersweep-preview
    RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()

set(example_files
  example/example.ini
  dist/cron/foldersweep.cron
  dist/windows/schedule-task.cmd)
if(NOT WIN32)
  # Drop-ins for monitors: OnFailure= and the run record for the node
  # exporter's textfile collector; the alert rules that read the record.
  list(APPEND example_files dist/systemd/onfailure.conf dist/systemd/textfile.conf
    dist/prometheus/foldersweep.rules.yml)
endif()
install(FILES ${example_files} DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples)
install(FILES README.md DESTINATION ${CMAKE_INSTALL_DOCDIR})
# The pages the README links to, where its links find them.
install(FILES
  doc/behaviour.md doc/packaging.md doc/safety.md doc/scheduling.md doc/windows.md
  DESTINATION ${CMAKE_INSTALL_DOCDIR}/doc)
if(WIN32)
  # The ZIP carries the licence at its top; a Debian package states it in
  # its copyright file instead, which holds the same text.
  install(FILES LICENSE DESTINATION .)
endif()

set(man_pages doc/foldersweep.1 doc/foldersweep-preview.1)
find_program(FOLDERSWEEP_GZIP gzip)
if(NOT WIN32 AND FOLDERSWEEP_GZIP)
  # Debian wants manual pages and changelogs compressed, and reproducibly
  # so: -n keeps the name and time out of the archive.
  set(gz_dir ${CMAKE_CURRENT_BINARY_DIR}/gz)
  set(gz_files)
  foreach(src ${man_pages} dist/debian/changelog)
    get_filename_component(name ${src} NAME)
    add_custom_command(OUTPUT ${gz_dir}/${name}.gz
      COMMAND ${CMAKE_COMMAND} -E make_directory ${gz_dir}
      COMMAND ${FOLDERSWEEP_GZIP} -9nc ${CMAKE_CURRENT_SOURCE_DIR}/${src}
              > ${gz_dir}/${name}.gz
      DEPENDS ${src} VERBATIM)
    list(APPEND gz_files ${gz_dir}/${name}.gz)
  endforeach()
  add_custom_target(compressed_docs ALL DEPENDS ${gz_files})
  install(FILES ${gz_dir}/foldersweep.1.gz ${gz_dir}/foldersweep-preview.1.gz
    DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  install(FILES ${gz_dir}/changelog.gz dist/debian/copyright
    DESTINATION ${CMAKE_INSTALL_DOCDIR})
else()
  install(FILES ${man_pages} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endif()

if(NOT WIN32)
  # The service names the program by its installed path, which is known only
  # at install time: a package is staged under its own prefix.
  set(unit_in ${CMAKE_CURRENT_SOURCE_DIR}/dist/systemd/foldersweep@.service.in)
  set(unit_out ${CMAKE_CURRENT_BINARY_DIR}/units/foldersweep@.service)
  install(CODE "
    set(bindir \"${CMAKE_INSTALL_BINDIR}\")
    if(NOT IS_ABSOLUTE \"\${bindir}\")
      set(bindir \"\${CMAKE_INSTALL_PREFIX}/\${bindir}\")
    endif()
    set(FOLDERSWEEP_BIN \"\${bindir}/foldersweep\")
    configure_file(\"${unit_in}\" \"${unit_out}\" @ONLY)
  ")
  install(FILES ${unit_out} dist/systemd/foldersweep@.timer
    dist/systemd/foldersweep-failure@.service
    DESTINATION ${FOLDERSWEEP_SYSTEMD_UNITDIR})
  # The jobs' folder, where the settings go before any run: the units'
  # StateDirectory= names it whatever the prefix. Shipped 0755 as the
  # packages' folders are; the maintainer scripts close it to 0750, as the
  # units' StateDirectoryMode= does.
  install(DIRECTORY DESTINATION /var/lib/foldersweep
    DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE
      GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
endif()

# --- packages -----------------------------------------------------------
set(CPACK_PACKAGE_NAME foldersweep)
set(CPACK_PACKAGE_VENDOR "foldersweep maintainers")
set(CPACK_PACKAGE_CONTACT "${FOLDERSWEEP_MAINTAINER}")
set(CPACK_RESOURCE_FILE_LICENSE ${CMAKE_CURRENT_SOURCE_DIR}/LICENSE)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
  "delete the expired files of one folder, unattended")
set(CPACK_STRIP_FILES ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
  OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
  WORLD_READ WORLD_EXECUTE)

if(WIN32)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_SYSTEM_NAME win64)
  if(CMAKE_SIZEOF_VOID_P EQUAL 4)
    set(CPACK_SYSTEM_NAME win32)
  endif()
else()
  set(CPACK_GENERATOR DEB)
  find_program(FOLDERSWEEP_RPMBUILD rpmbuild)
  if(FOLDERSWEEP_RPMBUILD)
    list(APPEND CPACK_GENERATOR RPM)
  endif()
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  set(CPACK_DEBIAN_PACKAGE_SECTION utils)
  set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
  set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
  # Maintainer scripts: the manager reloaded, and on removal every job's
  # timer and service stopped and disabled (dist/debian/prerm).
  set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA
    ${CMAKE_CURRENT_SOURCE_DIR}/dist/debian/postinst
    ${CMAKE_CURRENT_SOURCE_DIR}/dist/debian/prerm
    ${CMAKE_CURRENT_SOURCE_DIR}/dist/debian/postrm)
  # The summary above is the synopsis; CPack indents these lines itself.
  set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
"foldersweep is a console job for schedulers. Each job has a settings file
that names a folder, masks of files to keep and a number of days; a run
deletes the plain files of that folder last written at or before local
midnight that many days ago, spares directories, links, read-only and
hidden files and every file a mask names, and records each deletion in the
job's log.

foldersweep-preview shows what a run would delete without deleting
anything. Template units foldersweep@.service and foldersweep@.timer run a
job daily in a sandbox.")

  # The same files as the .deb. rpmbuild finds the C library as the one
  # requirement itself; the package owns none of the system's folders.
  set(CPACK_RPM_FILE_NAME RPM-DEFAULT)
  set(CPACK_RPM_PACKAGE_RELEASE 1)
  set(CPACK_RPM_PACKAGE_LICENSE MIT)
  set(CPACK_RPM_PACKAGE_GROUP "Applications/System")
  set(CPACK_RPM_PACKAGE_URL "https://foldersweep.example.org/")
  set(CPACK_RPM_PACKAGE_SUMMARY
    "Delete the expired files of one folder, unattended")
  set(CPACK_RPM_PACKAGE_DESCRIPTION "${CPACK_DEBIAN_PACKAGE_DESCRIPTION}")
  set(CPACK_RPM_PACKAGE_RELOCATABLE OFF)
  set(CPACK_RPM_EXCLUDE_FROM_AUTO_FILELIST_ADDITION
    /usr/lib/systemd /usr/lib/systemd/system /usr/share/doc
    /usr/share/man /usr/share/man/man1 /var /var/lib)
  # The .deb's maintainer scripts in the RPM's terms: an upgrade keeps the
  # enabled timers, an erase stops and disables them (dist/rpm/preun.sh).
  set(CPACK_RPM_POST_INSTALL_SCRIPT_FILE ${CMAKE_CURRENT_SOURCE_DIR}/dist/rpm/post.sh)
  set(CPACK_RPM_PRE_UNINSTALL_SCRIPT_FILE ${CMAKE_CURRENT_SOURCE_DIR}/dist/rpm/preun.sh)
  set(CPACK_RPM_POST_UNINSTALL_SCRIPT_FILE ${CMAKE_CURRENT_SOURCE_DIR}/dist/rpm/postun.sh)
  # The programs as CPack stripped them, the .deb's very bytes: no second
  # strip, no debug package, no build-id links beside them.
  set(CPACK_RPM_SPEC_MORE_DEFINE
"%define packager ${FOLDERSWEEP_MAINTAINER}
%define debug_package %{nil}
%define _build_id_links none
%define __os_install_post %{nil}")
  set(CPACK_RPM_CHANGELOG_FILE ${CMAKE_CURRENT_SOURCE_DIR}/dist/rpm/changelog)
endif()

if(WIN32)
  include(${CMAKE_CURRENT_LIST_DIR}/msi.cmake)
else()
  # The Windows sub-build's packages (cmake/windows-build.cmake) come with
  # the Linux ones.
  find_program(FOLDERSWEEP_WIXL wixl)
  find_program(FOLDERSWEEP_MSIBUILD msibuild)
  set(CPACK_FOLDERSWEEP_WINDOWS_DIR ${CMAKE_BINARY_DIR}/windows)
  set(CPACK_FOLDERSWEEP_PACKAGE_DIR ${CMAKE_BINARY_DIR})
  set(CPACK_FOLDERSWEEP_CPACK ${CMAKE_CPACK_COMMAND})
  set(CPACK_FOLDERSWEEP_CMAKE ${CMAKE_COMMAND})
  set(CPACK_FOLDERSWEEP_MSI OFF)
  if(FOLDERSWEEP_WIXL AND FOLDERSWEEP_MSIBUILD)
    set(CPACK_FOLDERSWEEP_MSI ON)
  endif()
  set(CPACK_POST_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/package-windows.cmake)
endif()

include(CPack)
