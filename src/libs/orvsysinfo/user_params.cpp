// User parameters: registration from the UserParameter values, the check of
// request parameters for characters that the command interpreter would give a
// meaning to, and the $1..$9 substitution into the command line.
#include "orvsysinfo.h"

#include "orvlog.h"

#include "user_command.h"

#include <cstdlib>
#include <cstring>

namespace
{

// Characters refused in user parameter arguments unless UnsafeUserParameters
// is set, in the order the refusal message lists them. '%' and '^' are among
// them because cmd.exe expands variables and escapes with them.
constexpr char unsafe_chars[] = "\\'\"`*?[]{}~$!&;()<>|#@%^\n";

std::string unsafe_chars_list()
{
	std::string list;
	for (const char* c = unsafe_chars; *c != '\0'; c++)
	{
		if (c != unsafe_chars)
			list += ", ";
		if (*c == '\n')
			list += "0x0a";
		else
			list += *c;
	}
	return list;
}

}  // namespace

int orv_check_unsafe_chars(const char* param, std::string& error)
{
	if (orv_metric_settings().unsafe_user_parameters != 0)
		return SUCCEED;

	if (std::strpbrk(param, unsafe_chars) == nullptr)
		return SUCCEED;

	error = orv_format("Special characters \"%s\" are not allowed in the parameters.", unsafe_chars_list().c_str());
	return FAIL;
}

int orv_expand_user_command(const char* command, const orv_item_request& request, std::string& out,
		std::string& error)
{
	out.clear();

	for (const char* p = command; *p != '\0'; p++)
	{
		if (*p != '$')
		{
			out += *p;
			continue;
		}

		const char next = p[1];

		if (next == '\0')
		{
			out += '$';
			break;
		}

		if (next == '0')
		{
			out += command;
		}
		else if (next >= '1' && next <= '9')
		{
			const char* param = orv_item_param(request, next - '1');
			if (param != nullptr)
			{
				if (orv_check_unsafe_chars(param, error) != SUCCEED)
				{
					out.clear();
					return FAIL;
				}
				out += param;
			}
		}
		else if (next == '$')
		{
			out += '$';
		}
		else
		{
			out += '$';
			out += next;
		}

		p++;
	}

	return SUCCEED;
}

int orv_user_param_add(const char* key, const char* command, std::string& error)
{
	orv_item_request request;
	if (orv_parse_item_request(key, request) != SUCCEED)
	{
		error = "syntax error";
		return FAIL;
	}

	orv_metric metric;

	if (request.param_count() == 0)
	{
		metric.flags = METRIC_FLAG_USER;
	}
	else if (request.param_count() == 1 && std::strcmp(key + request.key.size(), "[*]") == 0)
	{
		metric.flags = METRIC_FLAG_USER | METRIC_FLAG_PARAMS;
	}
	else
	{
		error = "syntax error";
		return FAIL;
	}

	metric.key = request.key;
	metric.handler = orv_user_param_run;
	metric.test_params = command;

	return orv_metrics_add(metric, error);
}

int orv_user_param_add_value(const char* value, std::string& message)
{
	const char* comma = std::strchr(value, ',');
	if (comma == nullptr)
	{
		message = orv_format("cannot add user parameter \"%s\": not comma-separated", value);
		return FAIL;
	}

	const std::string key(value, static_cast<size_t>(comma - value));
	std::string error;
	if (orv_user_param_add(key.c_str(), comma + 1, error) != SUCCEED)
	{
		message = orv_format("cannot add user parameter \"%s\": %s", value, error.c_str());
		return FAIL;
	}

	return SUCCEED;
}

int orv_user_params_load(const std::vector<std::string>& values, std::string& error)
{
	for (const std::string& value : values)
	{
		if (orv_user_param_add_value(value.c_str(), error) != SUCCEED)
			return FAIL;
	}

	return SUCCEED;
}
