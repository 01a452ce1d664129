// Syntax checks of IP addresses and host names.
#include "orvcommon.h"

#include <cstring>

#include "common_log.h"

namespace
{
bool is_digit(char c)
{
	return '0' <= c && '9' >= c;
}

bool is_hex_digit(char c)
{
	return is_digit(c) || ('a' <= c && 'f' >= c) || ('A' <= c && 'F' >= c);
}

// Four groups of 1 to 3 decimal digits separated by single dots.
int check_ip4(const char* ip)
{
	int groups = 0;

	for (const char* p = ip;; p++)
	{
		int digits = 0;

		while (is_digit(*p))
		{
			digits++;
			p++;
		}

		if (0 == digits || 3 < digits)
			return FAIL;

		groups++;

		if ('\0' == *p)
			return 4 == groups ? SUCCEED : FAIL;

		if ('.' != *p || 4 == groups)
			return FAIL;
	}
}

int check_ip6(const char* ip)
{
	const char* p = ip;
	const char* last_colon = nullptr;
	int digits = 0, colons = 0, double_colons = 0;

	for (; '\0' != *p; p++)
	{
		if (is_hex_digit(*p))
		{
			if (4 < ++digits)
				return FAIL;
		}
		else if (':' == *p)
		{
			// An empty group after the first colon is the one allowed "::".
			if (0 == digits && 0 < colons && 1 < ++double_colons)
				return FAIL;

			digits = 0;
			colons++;
			last_colon = p;
		}
		else
			break;
	}

	if (2 > colons || 7 < colons)
		return FAIL;

	if ('\0' == *p)
		return SUCCEED;

	// The text stopped at another character: only an IPv4 tail such as
	// "::ffff:1.2.3.4" may follow the last colon.
	if (6 < colons)
		return FAIL;

	return is_ip4(last_colon + 1);
}

int log_check(const char* function, const char* ip, int (*check)(const char*))
{
	orv_common_log(LOG_LEVEL_DEBUG, "In %s() ip:'%s'", function, ip);

	int result = check(ip);

	orv_common_log(LOG_LEVEL_DEBUG, "End of %s():%s", function, orv_result_text(result));

	return result;
}
}  // namespace

int is_ip4(const char* ip)
{
	return log_check(__func__, ip, check_ip4);
}

int is_ip6(const char* ip)
{
	return log_check(__func__, ip, check_ip6);
}

int orv_is_ip_address(const char* ip)
{
	return (SUCCEED == is_ip4(ip) || SUCCEED == is_ip6(ip)) ? SUCCEED : FAIL;
}

int orv_validate_host_name(const char* name, std::string& error)
{
	size_t length = 0;

	for (const char* p = name; '\0' != *p; p++, length++)
	{
		char c = *p;

		if (('a' <= c && 'z' >= c) || ('A' <= c && 'Z' >= c) || is_digit(c) || ' ' == c || '.' == c ||
				'-' == c || '_' == c)
		{
			continue;
		}

		error = orv_format("name contains invalid character '%c'", c);
		return FAIL;
	}

	if (0 == length)
	{
		error = "name is empty";
		return FAIL;
	}

	if (ORV_MAX_HOST_NAME_LEN < length)
	{
		error = orv_format("name is too long (max %d characters)", static_cast<int>(ORV_MAX_HOST_NAME_LEN));
		return FAIL;
	}

	return SUCCEED;
}
