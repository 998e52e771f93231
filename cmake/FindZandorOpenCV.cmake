# OpenCV's core and imgproc modules, found without OpenCVConfig.cmake or opencv4.pc:
# Debian ships those only in libopencv-dev, which cannot be installed for arm64 beside
# the host's OpenCV. The headers and libraries of libopencv-core-dev and
# libopencv-imgproc-dev are enough; with the cross toolchain CMake looks under the
# target's multiarch folders (CMAKE_LIBRARY_ARCHITECTURE).
#   ZandorOpenCV::ZandorOpenCV  imported target with both libraries and the headers
find_path(ZandorOpenCV_INCLUDE_DIR opencv2/core.hpp PATH_SUFFIXES opencv4)
find_library(ZandorOpenCV_CORE_LIBRARY opencv_core)
find_library(ZandorOpenCV_IMGPROC_LIBRARY opencv_imgproc)

include(FindPackageHandleStandardArgs)
find_package_handle_standard_args(ZandorOpenCV
  REQUIRED_VARS ZandorOpenCV_INCLUDE_DIR ZandorOpenCV_CORE_LIBRARY ZandorOpenCV_IMGPROC_LIBRARY)

if(ZandorOpenCV_FOUND AND NOT TARGET ZandorOpenCV::ZandorOpenCV)
  add_library(ZandorOpenCV::ZandorOpenCV INTERFACE IMPORTED)
  set_target_properties(ZandorOpenCV::ZandorOpenCV PROPERTIES
    INTERFACE_INCLUDE_DIRECTORIES "${ZandorOpenCV_INCLUDE_DIR}"
    INTERFACE_LINK_LIBRARIES "${ZandorOpenCV_IMGPROC_LIBRARY};${ZandorOpenCV_CORE_LIBRARY}")
endif()
mark_as_advanced(ZandorOpenCV_INCLUDE_DIR ZandorOpenCV_CORE_LIBRARY ZandorOpenCV_IMGPROC_LIBRARY)
