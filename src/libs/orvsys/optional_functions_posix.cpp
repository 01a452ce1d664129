// The native build has no optional Windows functions to look up.
#include "orvsys.h"

void orv_import_optional_functions()
{
}
