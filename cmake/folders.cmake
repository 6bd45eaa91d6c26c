# A folder joins the build once it has a CMakeLists.txt: the top, src/tools and tests add their
# sub-folders this way, so a new tool or test folder needs no line elsewhere.

# qm_add_folders([DIR ...]): add_subdirectory for each named folder (relative to the current source
# folder, in the order given) that has a CMakeLists.txt; without names, every such sub-folder in name
# order. A macro, so the folders are added from the caller's own scope, as if written there.
macro(qm_add_folders)
  set(_qm_folders ${ARGN})
  if(NOT _qm_folders)
    file(GLOB _qm_folders LIST_DIRECTORIES true RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR}/*)
    list(SORT _qm_folders)
  endif()
  foreach(_qm_folder IN LISTS _qm_folders)
    if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${_qm_folder}/CMakeLists.txt)
      add_subdirectory(${_qm_folder})
    endif()
  endforeach()
endmacro()
