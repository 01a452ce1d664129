// Counter paths are split and built here rather than by the helper's own
// parser: its parser cannot be relied on everywhere the agent runs, and the
// syntax is small.
#include "orv_perf_collector.h"

#include "orvcommon.h"
#include "orvlog.h"

namespace
{
bool all_digits(const std::string& text)
{
	if (text.empty())
		return false;

	for (char c : text)
	{
		if ('0' > c || '9' < c)
			return false;
	}

	return true;
}

// The position of the ')' that closes the '(' at open; instance names may
// hold brackets of their own ("Intel(R) Ethernet"). npos when unbalanced.
std::size_t closing_bracket(const std::string& path, std::size_t open)
{
	int depth = 0;

	for (std::size_t i = open; i < path.size(); i++)
	{
		if ('(' == path[i])
			depth++;
		else if (')' == path[i] && 0 == --depth)
		{
			if (i + 1 < path.size() && '\\' == path[i + 1])
				return i;
		}
	}

	// Unbalanced: the last ")\" ends the instance.
	const std::size_t last = path.rfind(")\\");
	return last != std::string::npos && last > open ? last : std::string::npos;
}
}  // namespace

int orv_parse_counter_path(const std::string& path, orv_counter_path_elements& elements)
{
	std::size_t pos = 0;

	elements = {};

	if (0 == path.compare(0, 2, "\\\\"))
	{
		const std::size_t end = path.find('\\', 2);

		if (std::string::npos == end || 2 == end)
			return FAIL;

		elements.machine = path.substr(2, end - 2);
		pos = end;
	}

	if (pos >= path.size() || '\\' != path[pos])
		return FAIL;

	pos++;

	const std::size_t object_end = path.find_first_of("(\\", pos);

	if (std::string::npos == object_end || object_end == pos)
		return FAIL;

	elements.object = path.substr(pos, object_end - pos);
	pos = object_end;

	if ('(' == path[pos])
	{
		const std::size_t close = closing_bracket(path, pos);

		if (std::string::npos == close)
			return FAIL;

		elements.instance = path.substr(pos + 1, close - pos - 1);
		elements.has_instance = true;
		pos = close + 1;
	}

	// pos is at the backslash before the counter name.
	if (pos + 1 >= path.size())
		return FAIL;

	elements.counter = path.substr(pos + 1);

	// A counter name with a backslash of its own is not a path of one object.
	if (std::string::npos != elements.counter.find('\\'))
		return FAIL;

	return SUCCEED;
}

int make_counter_path(const orv_counter_path_elements& elements, std::string& out)
{
	std::string path;

	if (!elements.machine.empty())
		path += "\\\\" + elements.machine;

	path += "\\" + elements.object;

	if (elements.has_instance)
		path += "(" + elements.instance + ")";

	path += "\\" + elements.counter;

	if (ORV_PERF_PATH_SIZE <= path.size())
	{
		orv_log(LOG_LEVEL_ERR, "%s(): cannot make counterpath for \"\\%s\\%s\": %s", __func__,
				elements.object.c_str(), elements.counter.c_str(), "The counter path is too long.");
		return FAIL;
	}

	out = std::move(path);
	return SUCCEED;
}

int check_counter_path(std::string& counterpath)
{
	orv_counter_path_elements elements;

	if (SUCCEED != orv_parse_counter_path(counterpath, elements))
	{
		orv_log(LOG_LEVEL_ERR, "cannot parse counter path '%s': %s", counterpath.c_str(),
				orv_pdh_api().error_text(ORV_PDH_INVALID_PATH).c_str());
		return FAIL;
	}

	bool converted = false;

	for (std::string* name : {&elements.object, &elements.counter})
	{
		unsigned index;

		if (all_digits(*name) && SUCCEED == orv_parse_unsigned(name->c_str(), ORV_PARSE_UNLIMITED, &index))
		{
			*name = get_counter_name(index);
			converted = true;
		}
	}

	if (!converted)
		return SUCCEED;

	if (SUCCEED != make_counter_path(elements, counterpath))
		return FAIL;

	orv_log(LOG_LEVEL_DEBUG, "counter path converted to '%s'", counterpath.c_str());
	return SUCCEED;
}
