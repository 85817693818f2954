// The editor's window knowing a plug-in format's header (forbidden).
#include <travesty/view.h>

#include <vector>
