# Texts the program shows are written once, in UTF-8, in a table beside the
# code that uses them (NAME_texts.def: lines of VQ_TEXT(Id, "...")).
# marrowby_texts(target NAME_texts.def...) turns each table at build time into
# a header of CP932 byte strings, VQ::Texts::Id, at the table's own path in
# the build tree: "engine/tools/tool_texts.h" is engine/tools/tool_texts.def.
# A text CP932 cannot hold fails the build. See tools/texts/README.md.
include_guard(GLOBAL)

# The generator is one of the build's own programs in tools/.
if(NOT TARGET text_table_gen)
  add_subdirectory(${PROJECT_SOURCE_DIR}/tools ${PROJECT_BINARY_DIR}/tools)
endif()

function(marrowby_texts target)
  marrowby_texts_of(${target} "" ${ARGN})
endfunction()

# The same for a target written in C: the header holds one macro VQ_TEXT_Id
# per text, the string literal of its CP932 bytes.
function(marrowby_c_texts target)
  marrowby_texts_of(${target} "--c" ${ARGN})
endfunction()

function(marrowby_texts_of target form)
  set(texts_dir ${PROJECT_BINARY_DIR}/texts)
  foreach(table ${ARGN})
    get_filename_component(table_path ${table} ABSOLUTE)
    file(RELATIVE_PATH table_name ${PROJECT_SOURCE_DIR} ${table_path})
    string(REGEX REPLACE "\\.def$" ".h" header_name ${table_name})
    set(header ${texts_dir}/${header_name})
    get_filename_component(header_dir ${header} DIRECTORY)
    file(MAKE_DIRECTORY ${header_dir})
    add_custom_command(OUTPUT ${header}
      COMMAND text_table_gen ${table_path} ${header} ${table_name} ${form}
      DEPENDS ${table_path} text_table_gen
      COMMENT "Texts of ${table_name} as CP932"
      VERBATIM)
    target_sources(${target} PRIVATE ${header})
  endforeach()
  target_include_directories(${target} PUBLIC ${texts_dir})
endfunction()
