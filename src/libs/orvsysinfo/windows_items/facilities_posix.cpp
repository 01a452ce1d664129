// The native build has no Windows facilities: its metric table has none of
// their items, and tests install fakes.
#include "facilities.h"

orv_winsys_facilities orv_winsys_defaults()
{
	return {};
}

