// The dispatcher: item key text in, result out. Called at the same time from
// every listener and active-checks thread; it keeps no state between calls.
#include "orvsysinfo.h"

namespace
{

int not_supported(orv_metric_result& result, const char* message)
{
	orv_result_set_msg(result, message);
	return NOTSUPPORTED;
}

}  // namespace

int orv_dispatch_item(const char* text, unsigned flags, orv_metric_result& result)
{
	// The caller's result may hold an earlier request's values.
	result = orv_metric_result();

	if ((flags & DISPATCH_ALIAS) != 0)
		text = orv_resolve_alias(text);

	orv_item_request request;
	if (orv_parse_item_request(text, request) != SUCCEED)
		return not_supported(result, "Invalid item key format.");

	if (request.key == "system.run" && orv_metric_settings().enable_remote_commands != 1 &&
			(flags & DISPATCH_LOCAL) == 0)
	{
		return not_supported(result, "Remote commands are not enabled.");
	}

	const orv_metric* metric = orv_metrics_find(request.key);
	if (metric == nullptr)
		return not_supported(result, "Unsupported item key.");

	if ((metric->flags & METRIC_FLAG_PARAMS) == 0 && request.param_count() != 0)
		return not_supported(result, "Item does not allow parameters.");

	if ((metric->flags & METRIC_FLAG_USER) != 0)
	{
		// A user parameter's handler gets exactly one parameter: the command
		// line, with the request's parameters substituted into it.
		const std::string command = metric->test_params.value_or(std::string());
		std::string command_line;

		if ((metric->flags & METRIC_FLAG_PARAMS) != 0)
		{
			std::string error;
			if (orv_expand_user_command(command.c_str(), request, command_line, error) != SUCCEED)
				return not_supported(result, error.c_str());
		}
		else
		{
			command_line = command;
		}

		orv_clear_item_params(request);
		orv_add_item_param(request, command_line.c_str());
	}

	if (metric->handler(request, result) != METRIC_OK)
		return NOTSUPPORTED;

	return SUCCEED;
}
