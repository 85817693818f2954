# Every system library the project uses, found once so that any folder can link it.
pkg_check_modules(SNDFILE REQUIRED IMPORTED_TARGET sndfile)
pkg_check_modules(FFTW3F REQUIRED IMPORTED_TARGET fftw3f)
pkg_check_modules(FFTW3 REQUIRED IMPORTED_TARGET fftw3)
pkg_check_modules(PORTAUDIO REQUIRED IMPORTED_TARGET portaudio-2.0)
pkg_check_modules(JACK REQUIRED IMPORTED_TARGET jack)
pkg_check_modules(ALSA REQUIRED IMPORTED_TARGET alsa)
pkg_check_modules(AUBIO REQUIRED IMPORTED_TARGET aubio)
pkg_check_modules(SDL2 REQUIRED IMPORTED_TARGET sdl2)
pkg_check_modules(GL REQUIRED IMPORTED_TARGET gl)
find_package(ICU REQUIRED COMPONENTS uc i18n)
find_package(TBB REQUIRED)
find_package(Freetype REQUIRED)
pkg_check_modules(HARFBUZZ REQUIRED IMPORTED_TARGET harfbuzz)
find_package(nlohmann_json REQUIRED)
if(KESTOVA_BENCHMARKS)
  find_package(benchmark REQUIRED)
endif()
# zita-convolver ships a header and a shared library, no pkg-config file.
find_library(ZITA_CONVOLVER_LIB zita-convolver REQUIRED)
set(STB_INCLUDE_DIR /usr/include/stb)
# The packaged C rendering of the VST3 interfaces (dpf-source).
set(TRAVESTY_INCLUDE_DIR /usr/share/dpf/distrho/src)
# The plug-in editor's child window: Xlib, MIT-SHM; XTest drives it in tests.
pkg_check_modules(X11 REQUIRED IMPORTED_TARGET x11)
pkg_check_modules(XEXT REQUIRED IMPORTED_TARGET xext)
# The tests' own: XTest, and EGL for the reference rasteriser (Mesa's software OpenGL).
if(KESTOVA_TESTS)
  pkg_check_modules(XTST REQUIRED IMPORTED_TARGET xtst)
  pkg_check_modules(EGL REQUIRED IMPORTED_TARGET egl)
  # The benchmarks' reference window: Dear ImGui's demo on GLFW and OpenGL 3 (libimgui-dev, libglfw3-dev).
  pkg_check_modules(IMGUI REQUIRED IMPORTED_TARGET imgui)
  pkg_check_modules(GLFW3 REQUIRED IMPORTED_TARGET glfw3)
endif()
