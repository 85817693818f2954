// build/kestova-rack-harness: the rack editor over a real application object, as PNG, as text
// dumps, scripted, or in a window.
#include "rack_harness/harness.hpp"

int main(int argc, char** argv) { return kestova::rack_harness::run(argc, argv); }
