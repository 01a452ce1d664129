// Item key splitting, parameter counting and unquoting, request parsing.
#include "orvsysinfo.h"

#include <cstring>

namespace
{

enum class scan_state
{
	between,   // before a parameter, or inside an array between elements
	quoted,    // inside a double-quoted parameter or element
	unquoted,  // inside a plain parameter or element
};

constexpr int SCAN_MALFORMED = -1;

// Where the characters of the wanted parameter(s) go: one parameter (want is
// 1-based), every parameter (all), or nowhere (counting only).
struct scan_sink
{
	int want = 0;
	std::string* one = nullptr;
	std::vector<std::string>* all = nullptr;

	std::string* target(int num) const
	{
		if (all != nullptr)
			return &(*all)[static_cast<size_t>(num - 1)];
		return (num == want) ? one : nullptr;
	}
};

// Walks a raw parameter text with the three states and the array depth d.
// Parameters are numbered from 1 and advance on every comma at depth 0.
// Returns the number of parameters seen, or SCAN_MALFORMED. With a single
// wanted parameter the walk stops as soon as that parameter is complete, so
// damage after it is not seen.
int scan_params(const char* raw, const scan_sink& sink)
{
	int num = 1;
	int d = 0;
	scan_state state = scan_state::between;
	const char* p = raw;

	if (sink.all != nullptr)
		sink.all->assign(1, std::string());

	while (*p != '\0')
	{
		std::string* out = sink.target(num);
		const char c = *p;

		switch (state)
		{
			case scan_state::between:
				if (c == ' ')
				{
					// Leading blanks of a parameter or element are dropped.
					p++;
				}
				else if (c == '"')
				{
					if (out != nullptr && d > 0)
						out->push_back(c);
					state = scan_state::quoted;
					p++;
				}
				else if (c == ',')
				{
					if (d == 0)
					{
						if (sink.all == nullptr && num == sink.want)
							return num;
						num++;
						if (sink.all != nullptr)
						{
							// Collecting stops at the bound, before a record
							// per comma could cost many times the key's size.
							if (ORV_ITEM_PARAMS_MAX < num)
								return SCAN_MALFORMED;
							sink.all->emplace_back();
						}
					}
					else if (out != nullptr)
					{
						out->push_back(c);
					}
					p++;
				}
				else if (c == '[')
				{
					// The outer bracket of an array parameter is dropped.
					if (out != nullptr && d > 0)
						out->push_back(c);
					d++;
					p++;
				}
				else if (c == ']' && d > 0)
				{
					if (out != nullptr && d > 1)
						out->push_back(c);
					p++;
					while (*p == ' ')
						p++;
					if (*p != ',' && *p != '\0' && !(d > 1 && *p == ']'))
						return SCAN_MALFORMED;
					d--;
				}
				else
				{
					// Anything else (including "]" at depth 0) starts a plain
					// parameter; the character is handled there as content.
					state = scan_state::unquoted;
				}
				break;

			case scan_state::quoted:
				if (c == '\\' && p[1] == '"')
				{
					// An escaped quote: inside an array it is kept as written.
					if (out != nullptr)
					{
						if (d > 0)
							out->push_back('\\');
						out->push_back('"');
					}
					p += 2;
				}
				else if (c == '"')
				{
					if (out != nullptr && d > 0)
						out->push_back(c);
					p++;
					while (*p == ' ')
						p++;
					if (*p != ',' && *p != '\0' && !(d > 0 && *p == ']'))
						return SCAN_MALFORMED;
					state = scan_state::between;
				}
				else
				{
					if (out != nullptr)
						out->push_back(c);
					p++;
				}
				break;

			case scan_state::unquoted:
				if (c == ',' || (c == ']' && d > 0))
				{
					// The ending character is handled again between parameters.
					state = scan_state::between;
				}
				else
				{
					if (out != nullptr)
						out->push_back(c);
					p++;
				}
				break;
		}
	}

	if (state == scan_state::quoted || d > 0)
		return SCAN_MALFORMED;

	return num;
}

// Extracts parameter n into value; FAIL when it is missing or malformed.
int extract_param(const char* raw, int n, std::string& value)
{
	if (raw == nullptr || n < 1)
		return FAIL;

	scan_sink sink;
	sink.want = n;
	sink.one = &value;
	value.clear();

	const int seen = scan_params(raw, sink);
	if (seen == SCAN_MALFORMED || seen < n)
	{
		value.clear();
		return FAIL;
	}

	return SUCCEED;
}

}  // namespace

bool orv_key_char_allowed(char c)
{
	return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '-' ||
			c == '_';
}

orv_key_form orv_split_item_key(const char* text, std::string& name, std::string& raw)
{
	if (text == nullptr)
		return orv_key_form::invalid;

	size_t name_len = 0;
	while (orv_key_char_allowed(text[name_len]))
		name_len++;

	if (name_len == 0)
		return orv_key_form::invalid;

	if (text[name_len] == '\0')
	{
		name.assign(text, name_len);
		raw.clear();
		return orv_key_form::name_only;
	}

	if (text[name_len] != '[')
		return orv_key_form::invalid;

	// The block runs to the last character of the text, which must be a "]"
	// other than the opening bracket itself.
	const size_t len = name_len + std::strlen(text + name_len);
	if (len - 1 == name_len || text[len - 1] != ']')
		return orv_key_form::invalid;

	name.assign(text, name_len);
	raw.assign(text + name_len + 1, len - name_len - 2);
	return orv_key_form::with_params;
}

int orv_count_key_params(const char* raw)
{
	if (raw == nullptr)
		return 0;

	const int count = scan_params(raw, scan_sink{});
	return count == SCAN_MALFORMED ? 0 : count;
}

int orv_copy_key_param(const char* raw, int n, char* buf, size_t size)
{
	if (buf == nullptr || size == 0)
		return FAIL;

	std::string value;
	if (extract_param(raw, n, value) != SUCCEED || value.size() + 1 > size)
		return FAIL;

	std::memcpy(buf, value.c_str(), value.size() + 1);
	return SUCCEED;
}

std::optional<std::string> orv_dup_key_param(const char* raw, int n)
{
	std::string value;
	if (extract_param(raw, n, value) != SUCCEED)
		return std::nullopt;

	return value;
}

int orv_parse_item_request(const char* text, orv_item_request& request)
{
	orv_free_item_request(request);

	std::string name, raw;
	const orv_key_form form = orv_split_item_key(text, name, raw);

	if (form == orv_key_form::invalid)
		return FAIL;

	if (form == orv_key_form::with_params)
	{
		// One walk both validates the whole block and collects every parameter.
		scan_sink sink;
		std::vector<std::string> params;
		sink.all = &params;
		if (scan_params(raw.c_str(), sink) == SCAN_MALFORMED)
			return FAIL;
		request.params = std::move(params);
	}

	request.key = std::move(name);
	return SUCCEED;
}

void orv_free_item_request(orv_item_request& request)
{
	request.key.clear();
	request.params.clear();
}

void orv_clear_item_params(orv_item_request& request)
{
	request.params.clear();
}

void orv_add_item_param(orv_item_request& request, const char* value)
{
	request.params.emplace_back(value != nullptr ? value : "");
}

const char* orv_item_param(const orv_item_request& request, int i)
{
	if (i < 0 || i >= request.param_count())
		return nullptr;

	return request.params[static_cast<size_t>(i)].c_str();
}

bool orv_item_param_is_default(const orv_item_request& request, int i)
{
	const char* value = orv_item_param(request, i);
	return value == nullptr || *value == '\0';
}
