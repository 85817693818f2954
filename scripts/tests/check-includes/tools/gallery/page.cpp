// A developer program over the product's interface and kit (allowed).
#include "ecomp/theme.hpp"
#include "ui/widgets/button.hpp"
