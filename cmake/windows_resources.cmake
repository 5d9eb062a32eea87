# SPDX-License-Identifier: GPL-3.0-or-later
# vor_windows_resources(TARGET FILE_NAME DESCRIPTION): gives a Windows executable the project's icon,
# a VERSIONINFO resource (product, version, the kit) and the application manifest (per-monitor DPI
# awareness, common controls 6, asInvoker).
function(vor_windows_resources target file_name description)
  set(VOR_RC_FILE_NAME ${file_name})
  set(VOR_RC_DESCRIPTION ${description})
  set(VOR_RC_ICON ${PROJECT_SOURCE_DIR}/packaging/windows/vor-upgrade.ico)
  set(VOR_RC_MANIFEST ${PROJECT_SOURCE_DIR}/packaging/windows/vor-upgrade.manifest)
  set(VOR_RC_FILE_FLAGS 0)
  if(VOR_PRERELEASE)
    set(VOR_RC_FILE_FLAGS VS_FF_PRERELEASE)
  endif()
  set(rc ${CMAKE_CURRENT_BINARY_DIR}/${target}_resources.rc)
  configure_file(${PROJECT_SOURCE_DIR}/packaging/windows/version.rc.in ${rc} @ONLY)
  target_sources(${target} PRIVATE ${rc})
endfunction()
