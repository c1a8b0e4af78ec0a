// The C header from C++ as old as C++98: extern "C", nothing newer.
#include <hingeway/hingeway.h>

int HingewayHeaderCxx98Check();
int HingewayHeaderCxx98Check() { return HW_VERSION_MAJOR + (hw_strerror(HW_OK) != 0 ? 0 : 1); }
