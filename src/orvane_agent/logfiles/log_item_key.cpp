// Parsing the key of a log kind of item.
#include "log_item_key.h"

int log_item_key::parse(const char* key, int max_params, std::string& error)
{
	if (SUCCEED != orv_parse_item_request(key, request_))
	{
		error = "Invalid item key format.";
		return FAIL;
	}

	if (0 == request_.param_count())
	{
		error = "Invalid number of parameters.";
		return FAIL;
	}

	if (max_params < request_.param_count())
	{
		error = "Too many parameters.";
		return FAIL;
	}

	return SUCCEED;
}

std::string log_item_key::operator[](int i) const
{
	const char* value = orv_item_param(request_, i);

	return nullptr != value ? value : "";
}
