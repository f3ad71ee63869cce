# The IP location data: scripts/install-deps.sh fetches it into data/geo/. The build copies it
# beside the executables' directory (<build>/share/iploc, as <build>/bin/../share/iploc) and
# install() puts it in <prefix>/share/iploc, so every executable finds it at
# <directory of the executable>/../share/iploc (geodata/data_location.h).
include(GNUInstallDirs)

set(IPLOC_GEODATA_DIR "${PROJECT_SOURCE_DIR}/data/geo" CACHE PATH
    "Directory holding the IP location data (scripts/install-deps.sh fetches it into data/geo/)")
set(IPLOC_GEODATA_FILES
    ip2region.db ip2region-LICENSE geo-whois-asn-country.mmdb geo-whois-asn-country-NRO_LICENSE)

list(JOIN IPLOC_GEODATA_FILES ", " file_names)
foreach(file IN LISTS IPLOC_GEODATA_FILES)
    if(NOT EXISTS "${IPLOC_GEODATA_DIR}/${file}")
        message(FATAL_ERROR
            "The IP location data file ${IPLOC_GEODATA_DIR}/${file} is missing.\n"
            "Run scripts/install-deps.sh: it fetches the data into data/geo/ (with the Debian "
            "packages). Or point -DIPLOC_GEODATA_DIR at a directory that holds ${file_names}.")
    endif()
endforeach()

# The data directory relative to the directory of the installed executables ("../share/iploc").
file(RELATIVE_PATH IPLOC_DATA_FROM_BIN "/${CMAKE_INSTALL_BINDIR}" "/${CMAKE_INSTALL_DATADIR}/iploc")
# The build tree keeps the same relation to its bin/ directory.
get_filename_component(IPLOC_GEODATA_BUILD_DIR "${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/${IPLOC_DATA_FROM_BIN}" ABSOLUTE)

set(copied_files)
foreach(file IN LISTS IPLOC_GEODATA_FILES)
    add_custom_command(
        OUTPUT "${IPLOC_GEODATA_BUILD_DIR}/${file}"
        COMMAND ${CMAKE_COMMAND} -E copy "${IPLOC_GEODATA_DIR}/${file}" "${IPLOC_GEODATA_BUILD_DIR}/${file}"
        DEPENDS "${IPLOC_GEODATA_DIR}/${file}"
        COMMENT "Copying the IP location data file ${file}")
    list(APPEND copied_files "${IPLOC_GEODATA_BUILD_DIR}/${file}")
endforeach()
# Executables that read the data depend on this target.
add_custom_target(iploc_geodata_files ALL DEPENDS ${copied_files})

list(TRANSFORM IPLOC_GEODATA_FILES PREPEND "${IPLOC_GEODATA_DIR}/" OUTPUT_VARIABLE installed_files)
install(FILES ${installed_files} DESTINATION "${CMAKE_INSTALL_DATADIR}/iploc")
