// Service operations. Installing, removing, starting and stopping the
// service, and running under the service dispatcher, are not part of this
// build yet: every operation fails with one clear message.
#include "service.h"

#include "orvcommon.h"
#include "orvlog.h"

int orv_service_task(int)
{
	orv_log(LOG_LEVEL_CRIT, "service control is not implemented");
	return FAIL;
}
