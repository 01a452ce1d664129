// The port the sender connects to.
#include "sender_port.h"

#include <algorithm>
#include <string_view>

#include "orvcommon.h"

namespace
{
bool is_digit(char c)
{
	return '0' <= c && '9' >= c;
}

// The number written in text in the C library's form: leading white space, an
// optional sign, then at least one digit and nothing after the digits. Gives
// its value in shown as "-" and the digits without leading zeros, so that any
// length of number is shown as it was given; value is that number, or a
// number beyond the port range when it does not fit.
bool read_number(std::string_view text, std::string& shown, long long& value)
{
	size_t pos = text.find_first_not_of(" \t\n\v\f\r");

	if (std::string_view::npos == pos)
		return false;

	bool negative = false;

	if ('+' == text[pos] || '-' == text[pos])
		negative = '-' == text[pos++];

	const size_t digits_start = pos;

	while (pos < text.size() && is_digit(text[pos]))
		pos++;

	if (digits_start == pos || text.size() != pos)
		return false;

	std::string_view digits = text.substr(digits_start);

	digits.remove_prefix(std::min(digits.find_first_not_of('0'), digits.size() - 1));

	constexpr long long beyond = ORV_SENDER_MAX_PORT + 1LL;

	value = 0;
	for (char c : digits)
	{
		value = value * 10 + (c - '0');

		if (beyond < value)
		{
			value = beyond;
			break;
		}
	}

	if (negative && "0" != digits)
	{
		value = -value;
		shown = "-";
	}
	else
		shown.clear();

	shown.append(digits);

	return true;
}
}  // namespace

int choose_sender_port(const std::optional<std::string>& option, unsigned short config_port, unsigned short& port,
		std::string& error)
{
	long long number = 0;
	std::string shown = "0";

	if (option.has_value() && !read_number(*option, shown, number))
	{
		error = orv_format("Incorrect port number \"%s\": not a number", option->c_str());
		return FAIL;
	}

	if (0 == number)
	{
		number = config_port;
		shown = std::to_string(number);
	}

	if (0 == number)
		number = ORV_SENDER_DEFAULT_PORT;

	if (ORV_SENDER_MIN_PORT > number || ORV_SENDER_MAX_PORT < number)
	{
		error = orv_format("Incorrect port number [%s]. Allowed [%d:%d]", shown.c_str(), ORV_SENDER_MIN_PORT,
				ORV_SENDER_MAX_PORT);
		return FAIL;
	}

	port = static_cast<unsigned short>(number);

	return SUCCEED;
}
