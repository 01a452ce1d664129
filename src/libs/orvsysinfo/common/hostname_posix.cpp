// system.hostname natively: both kinds of name are the kernel's host name.
#include "hostname.h"

#include "orvlog.h"

#include <unistd.h>

#include <cerrno>

namespace
{

// The name, or the C library's error text.
bool kernel_host_name(std::string& name, std::string& error)
{
	char buffer[256];

	if (gethostname(buffer, sizeof(buffer)) != 0)
	{
		// The text is taken right after the failed call, before logging can change errno.
		error = orv_errno_text(errno);
		orv_log(LOG_LEVEL_ERR, "gethostname() failed: %s", error.c_str());
		return false;
	}

	// POSIX does not promise a terminator when the name is cut to fit, so the last byte is forced
	// to NUL before the buffer is read as a string. That leaves room for 255 characters.
	buffer[sizeof(buffer) - 1] = '\0';
	name = buffer;
	return true;
}

}  // namespace

// On this build only the wording of the failure message separates this function from
// orv_hostname_host.
int orv_hostname_computer(orv_metric_result& result)
{
	std::string name, error;

	if (!kernel_host_name(name, error))
	{
		orv_result_set_msg(result, orv_format("Cannot obtain computer name: %s", error.c_str()));
		return METRIC_FAIL;
	}

	orv_result_set_str(result, name);
	return METRIC_OK;
}

int orv_hostname_host(orv_metric_result& result)
{
	std::string name, error;

	if (!kernel_host_name(name, error))
	{
		orv_result_set_msg(result, orv_format("Cannot obtain host name: %s", error.c_str()));
		return METRIC_FAIL;
	}

	orv_result_set_str(result, name);
	return METRIC_OK;
}
