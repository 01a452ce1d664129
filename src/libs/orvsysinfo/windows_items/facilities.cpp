#include "facilities.h"

orv_winsys_facilities& orv_winsys()
{
	static orv_winsys_facilities facilities = orv_winsys_defaults();
	return facilities;
}
