# Removes what the installs from a build put in place, from the record they keep:
#   cmake -DKESTOVA_INSTALL_RECORD=<build folder>/install_record.txt -P cmake/uninstall.cmake
# The record lists the files installed, then the folders the installs created (ending in "/").
# Every file goes; each folder goes once it is empty, the deepest first, so a folder that was
# there before, or that holds anything else by now, stays.
if(NOT KESTOVA_INSTALL_RECORD)
  message(FATAL_ERROR "usage: cmake -DKESTOVA_INSTALL_RECORD=<record> -P uninstall.cmake")
endif()
if(NOT EXISTS "${KESTOVA_INSTALL_RECORD}")
  message(STATUS "Nothing to uninstall: ${KESTOVA_INSTALL_RECORD} does not exist")
  return()
endif()

file(STRINGS "${KESTOVA_INSTALL_RECORD}" lines)
set(dirs "")
foreach(line IN LISTS lines)
  if(line MATCHES "^(.+)/$")
    list(APPEND dirs "${CMAKE_MATCH_1}")
  elseif(EXISTS "${line}" OR IS_SYMLINK "${line}")
    message(STATUS "Removing: ${line}")
    file(REMOVE "${line}")
    if(EXISTS "${line}" OR IS_SYMLINK "${line}")
      message(FATAL_ERROR "Could not remove ${line}")
    endif()
  endif()
endforeach()

# A folder sorts after its parent; reversed, every folder comes before its parent.
list(SORT dirs)
list(REVERSE dirs)
foreach(dir IN LISTS dirs)
  if(IS_DIRECTORY "${dir}" AND NOT IS_SYMLINK "${dir}")
    file(GLOB entries LIST_DIRECTORIES true "${dir}/*" "${dir}/.*")
    if(NOT entries)
      message(STATUS "Removing: ${dir}/")
      file(REMOVE_RECURSE "${dir}")
    endif()
  endif()
endforeach()
file(REMOVE "${KESTOVA_INSTALL_RECORD}")
