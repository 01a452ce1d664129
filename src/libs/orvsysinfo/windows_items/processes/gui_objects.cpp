// Telling a count of zero GUI objects from a failed count.
#include "process_source.h"

#include "orvcommon.h"

namespace
{
int read_one(orv_gui_resources_api& api, bool user_objects, uint64_t& count)
{
	api.clear_last_error();

	const uint32_t value = api.count(user_objects);

	if (0 == value && 0 != api.last_error())
		return FAIL;

	count = value;
	return SUCCEED;
}
}  // namespace

int orv_read_gui_objects(orv_gui_resources_api& api, uint64_t& gdi, uint64_t& user)
{
	if (SUCCEED != read_one(api, false, gdi) || SUCCEED != read_one(api, true, user))
		return FAIL;

	return SUCCEED;
}
