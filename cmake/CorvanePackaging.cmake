# Installation rules and the Debian packages made by CPack (`./corvane package`):
#   corvane             the program (component "program")
#   corvane-headoffice  the head office's SQL, its add-store script and README
#                       (component "headoffice")

set(CORVANE_PACKAGE_MAINTAINER "Corvane developers <packages@corvane.example.org>"
    CACHE STRING "Maintainer named in the Debian packages")
string(REGEX REPLACE "^.*<(.*)>.*$" "\\1" CORVANE_MAINTAINER_EMAIL "${CORVANE_PACKAGE_MAINTAINER}")
# Dates honour SOURCE_DATE_EPOCH, so a rebuild of one commit gives the same files.
string(TIMESTAMP CORVANE_RELEASE_DATE "%Y-%m-%d" UTC)
string(TIMESTAMP CORVANE_CHANGELOG_DATE "%a, %d %b %Y %H:%M:%S +0000" UTC)

set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

set(packaging_in "${CMAKE_SOURCE_DIR}/packaging")
set(packaging_out "${CMAKE_BINARY_DIR}/packaging")
set(app_id "org.corvane.Manager")

configure_file("${packaging_in}/${app_id}.metainfo.xml" "${packaging_out}/${app_id}.metainfo.xml" @ONLY)
configure_file("${packaging_in}/copyright" "${packaging_out}/copyright" @ONLY)

# Debian wants the man page and the changelogs compressed, without time stamps.
set(compressed)
function(corvane_gzip source name)
    set(plain "${packaging_out}/gz/${name}")
    add_custom_command(
        OUTPUT "${plain}.gz"
        COMMAND ${CMAKE_COMMAND} -E copy "${source}" "${plain}"
        COMMAND gzip -9nf "${plain}"
        DEPENDS "${source}"
        VERBATIM)
    set(compressed ${compressed} "${plain}.gz" PARENT_SCOPE)
endfunction()
configure_file("${packaging_in}/corvane-manager.1" "${packaging_out}/corvane-manager.1" @ONLY)
corvane_gzip("${packaging_out}/corvane-manager.1" corvane-manager.1)
foreach(package corvane corvane-headoffice)
    set(CORVANE_DEB_PACKAGE ${package})
    configure_file("${packaging_in}/changelog.in" "${packaging_out}/${package}/changelog" @ONLY)
    corvane_gzip("${packaging_out}/${package}/changelog" ${package}.changelog)
endforeach()
add_custom_target(corvane_packaging_files ALL DEPENDS ${compressed})

# The command: a relative link to the program, whose own folder it finds
# through the link (its child programs and shipped files go by that folder).
file(MAKE_DIRECTORY "${packaging_out}/bin")
file(RELATIVE_PATH program_from_bin "/bin" "/${CORVANE_INSTALL_PROGRAM_DIR}/CorvaneManager")
file(CREATE_LINK "${program_from_bin}" "${packaging_out}/bin/corvane-manager" SYMBOLIC)

# --- the program ---
install(TARGETS CorvaneManager CorvaneXlsReader
    RUNTIME DESTINATION "${CORVANE_INSTALL_PROGRAM_DIR}" COMPONENT program)
install(FILES "${packaging_out}/bin/corvane-manager" DESTINATION bin COMPONENT program)
# The shipped files as the build lays them beside the program (the workbooks
# are written at build time).
install(DIRECTORY "${CMAKE_BINARY_DIR}/bin/Files" "${CMAKE_BINARY_DIR}/bin/report"
    DESTINATION "${CORVANE_INSTALL_SHARE_DIR}" COMPONENT program)
install(FILES "${packaging_in}/${app_id}.desktop" DESTINATION share/applications COMPONENT program)
install(FILES "${packaging_out}/${app_id}.metainfo.xml" DESTINATION share/metainfo COMPONENT program)
install(FILES "${CMAKE_SOURCE_DIR}/src/core/ui/images/corvane.svg"
    DESTINATION share/icons/hicolor/scalable/apps RENAME "${app_id}.svg" COMPONENT program)
install(FILES "${packaging_out}/gz/corvane-manager.1.gz" DESTINATION share/man/man1 COMPONENT program)
install(FILES "${packaging_out}/copyright" DESTINATION share/doc/corvane COMPONENT program)
install(FILES "${packaging_out}/gz/corvane.changelog.gz"
    DESTINATION share/doc/corvane RENAME changelog.gz COMPONENT program)

# --- the head office ---
install(FILES "${CMAKE_SOURCE_DIR}/headoffice/schema.sql" "${CMAKE_SOURCE_DIR}/headoffice/migrate.sql"
    DESTINATION share/corvane-headoffice COMPONENT headoffice)
install(PROGRAMS "${CMAKE_SOURCE_DIR}/headoffice/add-store"
    DESTINATION share/corvane-headoffice COMPONENT headoffice)
install(FILES "${CMAKE_SOURCE_DIR}/headoffice/README.md" "${packaging_out}/copyright"
    DESTINATION share/doc/corvane-headoffice COMPONENT headoffice)
install(FILES "${packaging_out}/gz/corvane-headoffice.changelog.gz"
    DESTINATION share/doc/corvane-headoffice RENAME changelog.gz COMPONENT headoffice)

# --- CPack ---
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME corvane)
set(CPACK_PACKAGE_VENDOR "Corvane developers")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_CONTACT "${CORVANE_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL program headoffice)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)

set(CPACK_DEBIAN_PROGRAM_PACKAGE_NAME corvane)
set(CPACK_DEBIAN_PROGRAM_PACKAGE_SHLIBDEPS ON)
# What the program loads as plugins, which dpkg-shlibdeps cannot see: the
# database drivers and the SVG icon engine.
set(CPACK_DEBIAN_PROGRAM_PACKAGE_DEPENDS "libqt6sql6-sqlite, libqt6sql6-psql, libqt6svg6")
set(CPACK_DEBIAN_PROGRAM_PACKAGE_RECOMMENDS "fonts-noto-cjk, qt6-translations-l10n")
set(CPACK_DEBIAN_PROGRAM_PACKAGE_SUGGESTS "corvane-headoffice, cups")
set(CPACK_COMPONENT_PROGRAM_DESCRIPTION
"point of sale and shop management for milk-tea and cake shops
Corvane runs the counter and the back office of a milk-tea or cake shop:
sales by goods button, barcode or pinyin initials, receipts, the cash drawer
and the pole display, shifts, stock and stock-taking, cake orders, members
with stored value, points and vouchers, and reports to print or export.
A shop's data stay in one SQLite database in the user's data folder.")

set(CPACK_DEBIAN_HEADOFFICE_PACKAGE_NAME corvane-headoffice)
set(CPACK_DEBIAN_HEADOFFICE_PACKAGE_ARCHITECTURE all)
set(CPACK_DEBIAN_HEADOFFICE_PACKAGE_DEPENDS "postgresql-client")
set(CPACK_DEBIAN_HEADOFFICE_PACKAGE_SUGGESTS "postgresql")
set(CPACK_COMPONENT_HEADOFFICE_DESCRIPTION
"head-office database of a chain of Corvane shops
The PostgreSQL tables and functions that a chain's head office runs for its
Corvane stores, the add-store script that gives a store a login of its own,
and the README that sets a head office up step by step.")

include(CPack)
