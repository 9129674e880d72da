// The C host of link_host.c compiled as C++.
#include "link_host.c"
