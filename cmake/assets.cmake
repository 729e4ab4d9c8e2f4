# quorix_asset_table(NAME <library> DIR <folder> FUNCTION <function> [DEPENDS <file>...])
#
# Embeds every file under DIR, keyed by its path below DIR with a leading "/" ("/index.html"),
# into the static library <library>. Its generated header "<library>.hpp" declares
#   std::shared_ptr<const host::AssetTable> <function>();
# The table is generated again whenever a file under DIR changes, appears or goes away. DEPENDS
# replaces that watch when the build itself writes DIR (a generated fixture): the table is then
# made again whenever one of DEPENDS (files, e.g. a custom command's stamp) changes.
function(quorix_asset_table)
  cmake_parse_arguments(A "" "NAME;DIR;FUNCTION" "DEPENDS" ${ARGN})
  if(NOT A_NAME OR NOT A_DIR OR NOT A_FUNCTION)
    message(FATAL_ERROR "quorix_asset_table needs NAME, DIR and FUNCTION")
  endif()
  get_filename_component(dir "${A_DIR}" ABSOLUTE)
  set(out "${CMAKE_CURRENT_BINARY_DIR}/${A_NAME}")
  if(A_DEPENDS)
    # The build writes DIR: what writes it is the dependency, its files do not exist yet.
    set(inputs ${A_DEPENDS})
  else()
    # CONFIGURE_DEPENDS re-globs at every build, so added and removed files are seen too.
    file(GLOB_RECURSE files LIST_DIRECTORIES false CONFIGURE_DEPENDS "${dir}/*")
    # Ninja does not rebuild when a dependency disappears, so a removed file would stay in the
    # table; the list of names, rewritten only when it changes, is a dependency that does change.
    string(REPLACE ";" "\n" listing "${files}")
    file(CONFIGURE OUTPUT "${out}/${A_NAME}.files" CONTENT "${listing}\n" @ONLY)
    set(inputs "${out}/${A_NAME}.files" ${files})
  endif()
  add_custom_command(
    OUTPUT "${out}/${A_NAME}.cpp" "${out}/${A_NAME}.hpp" "${out}/${A_NAME}.bin"
    COMMAND asset_table "${dir}" "${out}" "${A_NAME}" "${A_FUNCTION}"
    DEPENDS asset_table ${inputs}
    COMMENT "Embedding ${dir} as ${A_NAME}"
    VERBATIM)
  add_library(${A_NAME} STATIC "${out}/${A_NAME}.cpp" "${out}/${A_NAME}.hpp")
  # The compiler's dependency file does not list the blob that .incbin reads.
  set_source_files_properties("${out}/${A_NAME}.cpp" PROPERTIES OBJECT_DEPENDS "${out}/${A_NAME}.bin")
  target_include_directories(${A_NAME} PUBLIC "${out}")
  target_link_libraries(${A_NAME} PUBLIC host_common PRIVATE asset_table_runtime)
endfunction()
