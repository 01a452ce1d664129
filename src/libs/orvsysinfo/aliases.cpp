// Aliases: names that stand for whole item keys, from the Alias parameter and
// from performance counter definitions.
#include "orvsysinfo.h"

#include "orvlog.h"

#include <cstdlib>
#include <string_view>

namespace
{

// Keeps a list of alias names with their replacement keys. Loading splits each configured text at
// its colon and adds the pair, refusing a name that is already there; lookups then compare whole
// names. The list has no lock of its own.
struct alias_entry
{
	std::string name;   // the whole name, so that a long alias still matches itself
	std::string value;  // the replacement key
};

// Oldest first; lookups and listings walk it from the newest end.
std::vector<alias_entry>& alias_list()
{
	// Built on first use, so it is ready even if called while other static objects are being
	// built.
	static std::vector<alias_entry> list;
	return list;
}

}  // namespace

int orv_alias_add(const char* name, const char* value, std::string& error)
{
	const std::string stored(name);

	for (const alias_entry& alias : alias_list())
	{
		if (alias.name == stored)
		{
			error = orv_format("failed to add Alias \"%s\": duplicate name", name);
			return FAIL;
		}
	}

	alias_list().push_back({std::move(stored), value});
	orv_log(LOG_LEVEL_DEBUG, "Alias added: \"%s\" -> \"%s\"", name, value);
	return SUCCEED;
}

int orv_alias_parse(const char* value, std::string& name, std::string& key, std::string& error)
{
	const char* cursor = value;
	bool valid = orv_skip_item_key(cursor) == SUCCEED && *cursor == ':';
	const char* colon = cursor;

	if (valid)
	{
		cursor++;
		valid = orv_skip_item_key(cursor) == SUCCEED && *cursor == '\0';
	}

	if (!valid)
	{
		// Positions count from one: a cursor still at the start of the text is reported as
		// position 1.
		error = orv_format("cannot add alias \"%s\": invalid character at position %ld", value,
				static_cast<long>(cursor - value + 1));
		return FAIL;
	}

	// For "ping:agent.ping" the colon is at offset 4, so the name is "ping" and the key
	// "agent.ping".
	name.assign(value, static_cast<size_t>(colon - value));
	key.assign(colon + 1);
	return SUCCEED;
}

// Stops at the first bad entry; aliases added before it stay in the list.
int orv_aliases_load(const std::vector<std::string>& values, std::string& error)
{
	for (const std::string& value : values)
	{
		std::string name, key;

		if (orv_alias_parse(value.c_str(), name, key, error) != SUCCEED ||
				orv_alias_add(name.c_str(), key.c_str(), error) != SUCCEED)
		{
			return FAIL;
		}
	}

	return SUCCEED;
}

// Replaces once, without resolving the result again. The pointer is either the argument itself or
// text owned by the list, so it must not be kept across a later add or free.
const char* orv_resolve_alias(const char* text)
{
	if (text == nullptr)
		return text;

	const auto& list = alias_list();
	for (auto it = list.rbegin(); it != list.rend(); ++it)
	{
		if (it->name == text)
			return it->value.c_str();
	}

	return text;
}

std::vector<std::string> orv_alias_names()
{
	std::vector<std::string> names;
	const auto& list = alias_list();
	for (auto it = list.rbegin(); it != list.rend(); ++it)
		names.push_back(it->name);
	return names;
}

void orv_aliases_free()
{
	// Swapping with an empty vector also gives the memory back, which clear() would not do.
	std::vector<alias_entry>().swap(alias_list());
}
