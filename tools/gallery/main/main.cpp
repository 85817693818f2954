// build/kestova-gallery: the kit's pages as PNG files, in a window, or as text dumps.
#include "gallery/program.hpp"

int main(int argc, char** argv) { return kestova::gallery::run(argc, argv); }
