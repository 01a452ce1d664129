// COM for WMI, made ready once per thread and undone only by the thread that
// made it.
#include "../facilities.h"

#include "orvlog.h"
#include "orvsysinfo.h"

namespace
{

// Set once this thread's initialisation and security set-up succeeded.
thread_local bool com_ready = false;

}  // namespace

int orv_com_ready(orv_com_api& api)
{
	if (com_ready)
		return SUCCEED;

	if (SUCCEED != api.initialize())
	{
		orv_log(LOG_LEVEL_DEBUG, "cannot initialized COM library");
		return FAIL;
	}

	if (orv_com_security::failed == api.set_default_security())
	{
		orv_log(LOG_LEVEL_DEBUG, "cannot set default security levels for COM library");
		// The initialisation above was this thread's own: undo it at once
		// rather than leave it counted without a flag that would undo it.
		api.uninitialize();
		return FAIL;
	}

	com_ready = true;
	return SUCCEED;
}

void orv_com_release_thread(orv_com_api& api)
{
	if (!com_ready)
		return;

	api.uninitialize();
	com_ready = false;
}

void orv_com_release()
{
	if (orv_com_api* api = orv_winsys().com)
		orv_com_release_thread(*api);
}
